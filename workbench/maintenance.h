// Maintenance actions that need no window: the partition-unlock command set, the two reboots, the interactive
// shell's adb arguments and the screenshot's file name and commands. hometab_maintenance.cpp and debugtab.cpp
// run what these return and show the texts.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace maintenance {

// The device selector handed to the runners: " -s " and the serial, quoted by Windows command-line rules when
// it holds a blank or a quote, so that the runner's split always gives it back as one argument. An empty
// serial leaves " -s " alone.
QString DeviceSelector(const QString &serial);

// ---- partition unlock
// The unlock button does nothing for a missing or blank serial.
bool IsUnlockSerial(const QString &serial);
// "shell \"mount -o remount,rw " + mountPoint + "\"".
QString RemountCommand(const QString &mountPoint);
// The six command texts in the order they are sent.
QStringList UnlockCommands();

// ---- reboots
struct RebootAction {
    QString confirmation; // asked with Yes / No
    QString command;      // the adb command text
    QString message;      // shown after sending
};
RebootAction UpdateModeReboot();
RebootAction FastbootReboot();

// ---- interactive shell
// adb's arguments for the shell console: "-s", the serial as one argument, "shell".
QStringList AdbShellArguments(const QString &serial);

// ---- screenshot
// A screenshot needs a selected device that is not an emulator ("emulator" anywhere, case-sensitive).
bool IsScreenshotSerial(const QString &serial);
// The local time formatted "yyyyMMddHHmmssfff" + ".png".
QString ScreenshotFileName(const QDateTime &localTime);
// "shell screencap -p /sdcard/" + name.
QString CaptureCommand(const QString &name);
// "pull  /sdcard/" + name + " " + the local folder, quoted so that it reaches adb as one argument.
QString PullCommand(const QString &name, const QString &localFolder);
// "shell rm  /sdcard/" + name.
QString RemoveCommand(const QString &name);

} // namespace maintenance
