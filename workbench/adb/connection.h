// adb commands of the connection concern: connecting, pairing, the device list, the root test and the
// console lines of the connection buttons, with the parsers of what they print.
#pragma once

#include <QString>
#include <QStringList>

namespace adb::connection {

// Command texts (the part after "adb" and the device selector), split into argv by Windows command-line rules.
QString ConnectCommand(const QString &address);
// The address and the pairing code are quoted so that each always arrives as one argument.
QString PairCommand(const QString &address, const QString &code);
inline const QString kRootTestCommand = QStringLiteral("shell  id ");

// Lines for the console shell.
inline const QString kDevicesLine = QStringLiteral("adb devices");
inline const QString kDisconnectLine = QStringLiteral("adb disconnect");
inline const QString kRootLine = QStringLiteral("adb root");
inline const QString kKillServerLine = QStringLiteral("adb kill-server");
inline const QString kStartServerLine = QStringLiteral("adb start-server");

// Ordinal, case-sensitive substring tests on a connect or pair output.
bool IsConnected(const QString &output);       // "connected"
bool IsServerOutOfDate(const QString &output); // "adb server is out of date"
bool IsPaired(const QString &output);          // "Successfully paired", "配对成功" or "paired"

// Serials of an "adb devices" output, in listed order. Lines end in LF or CRLF. A first line beginning with
// "error" gives no device; lines without a tab (the header) and lines mentioning "emulator" are skipped;
// devices in any state are kept. Serials are written into shell lines later, so only serials made of ASCII
// letters, digits and ". _ : -" are admitted; any other serial is left out.
QStringList ParseDeviceList(const QString &output);

// Verdict of the root test ("adb shell id"), tested in this order.
enum class RootRights { Unauthorized, Root, Shell, Unknown };
RootRights ClassifyRootTest(const QString &output);

} // namespace adb::connection
