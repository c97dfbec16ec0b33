/*
 * Builds the fixed adb command texts of the maintenance buttons: the remount sequence, the shell
 * console's argv, and a screenshot taken in three steps (capture to /sdcard, pull, remove) that
 * share one file name.
 */
#include "adb/maintenance.h"

#include "platform/quoting.h"

namespace adb::maintenance {

QString RemountCommand(const QString &mountPoint)
{
    return QStringLiteral("shell \"mount -o remount,rw ") + mountPoint + u'"';
}

QStringList UnlockCommands()
{
    // The remount flag is written before adb's own remount, and the four mount points follow, root
    // first.
    return {
        QStringLiteral("shell \"echo 1 > /sys/class/remount/need_remount\""),
        QStringLiteral("remount"),
        RemountCommand(QStringLiteral("/")),
        RemountCommand(QStringLiteral("/system")),
        RemountCommand(QStringLiteral("/vendor")),
        RemountCommand(QStringLiteral("/dev/block/system")),
    };
}

QStringList ShellArguments(const QString &serial)
{
    return {QStringLiteral("-s"), serial, QStringLiteral("shell")};
}

QString CaptureCommand(const QString &name)
{
    return QStringLiteral("shell screencap -p /sdcard/") + name;
}

QString PullCommand(const QString &name, const QString &localFolder)
{
    return QStringLiteral("pull  /sdcard/") + name + u' ' + platform::QuoteWindowsArgument(localFolder);
}

QString RemoveCommand(const QString &name)
{
    return QStringLiteral("shell rm  /sdcard/") + name;
}

QString ScreenshotCommandLine(const QString &path)
{
    // Unlike the others this is a whole console line starting with "adb", and the path is
    // single-quoted because the console's shell performs the > redirection.
    return QStringLiteral("adb exec-out screencap -p > ") + platform::ShellQuote(path);
}

} // namespace adb::maintenance
