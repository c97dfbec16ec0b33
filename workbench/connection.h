// Connection logic of the workbench that needs no window: the address check, the classification of what
// "adb connect" / "adb pair" print, the device-list parser and the root test. The home tab's handlers in
// hometab_connection.cpp call these and only show what they return.
#pragma once

#include <QString>
#include <QStringList>

namespace connection {

// Four dot-separated groups of 1-3 ASCII digits, ':' and a port of 1-5 ASCII digits; or exactly eight
// colon-separated groups of 1-4 hex digits (the port counts as the eighth group). The whole text must match:
// no blank, no line break, no non-ASCII digit anywhere.
bool IsValidIPAddress(const QString &address);

// What the connect road shows for an "adb connect" output. The rows are tested in order and the first one
// whose text occurs in the output decides.
struct OutputVerdict {
    int row = 0;                 // 1..12, the row that decided
    QString message;             // the message box text; empty: nothing is shown
    bool runHiddenKill = false;  // the output was empty: the hidden KillAllAdb run follows the message
};
OutputVerdict ClassifyConnectOutput(const QString &output);

// Ordinal, case-sensitive substring tests on a connect or pair output.
bool IsConnected(const QString &output);        // "connected"
bool IsServerOutOfDate(const QString &output);  // "adb server is out of date"
bool IsPaired(const QString &output);           // "Successfully paired", "配对成功" or "paired"

// Serials of an "adb devices" output, in listed order. Lines end in LF or CRLF. A first line beginning with
// "error" gives no device; lines without a tab (the header) and lines mentioning "emulator" are skipped;
// devices in any state are kept. Serials are written into shell lines later, so only serials made of ASCII
// letters, digits and ". _ : -" are admitted; any other serial is left out.
QStringList ParseDeviceList(const QString &output);

// Verdict of the root test ("adb shell id"), tested in this order.
enum class RootRights { Unauthorized, Root, Shell, Unknown };
RootRights ClassifyRootTest(const QString &output);

// adb command texts (the part after "adb"), as the runner splits them into arguments by Windows
// command-line rules. The pairing code is quoted so that it always arrives as one argument.
QString ConnectCommand(const QString &address);
QString PairCommand(const QString &address, const QString &code);

} // namespace connection
