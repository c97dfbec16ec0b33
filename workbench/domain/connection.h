// Connection logic of the workbench that needs no window: the address check and what the connect road shows for
// what "adb connect" / "adb pair" print. The commands, the device-list parser and the root test are in
// adb/connection.h. The home tab's handlers in hometab_connection.cpp call these and only show what they return.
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
    int row = 0;                // 1..12, the row that decided
    QString message;            // the message box text; empty: nothing is shown
    bool runHiddenKill = false; // the output was empty: the hidden KillAllAdb run follows the message
};
OutputVerdict ClassifyConnectOutput(const QString &output);

} // namespace connection
