// adb commands of the maintenance buttons: the partition unlock, the two reboots, the interactive shell and the
// screenshots.
#pragma once

#include <QString>
#include <QStringList>

namespace adb::maintenance {

// ---- partition unlock
// "shell \"mount -o remount,rw " + mountPoint + "\"".
QString RemountCommand(const QString &mountPoint);
// The six command texts in the order they are sent.
QStringList UnlockCommands();

// ---- reboots
inline const QString kUpdateModeRebootCommand = QStringLiteral("shell reboot update");
inline const QString kFastbootRebootCommand = QStringLiteral("reboot fastboot");

// ---- interactive shell
// adb's arguments for the shell console: "-s", the serial as one argument, "shell".
QStringList ShellArguments(const QString &serial);

// ---- screenshot
// "shell screencap -p /sdcard/" + name.
QString CaptureCommand(const QString &name);
// "pull  /sdcard/" + name + " " + the local folder, quoted so that it reaches adb as one argument.
QString PullCommand(const QString &name, const QString &localFolder);
// "shell rm  /sdcard/" + name.
QString RemoveCommand(const QString &name);
// The console line that writes the box's screen as PNG into path (quoted for the console shell).
QString ScreenshotCommandLine(const QString &path);

} // namespace adb::maintenance
