/*
 * Builds the adb command texts and the simple checks behind the maintenance buttons; it runs
 * nothing itself. The window code passes DeviceSelector's text, together with these commands, to
 * its runners. The unlock set and the screenshot's capture, pull and remove commands are returned
 * in the order they are meant to be sent.
 */
#include "maintenance.h"

#include "platform/process.h"

namespace maintenance {

QString DeviceSelector(const QString &serial)
{
    const QString selector = QStringLiteral(" -s ");
    // The leading blank lets the runner append the selector directly after other text.
    return serial.isEmpty() ? selector : selector + platform::QuoteWindowsArgument(serial);
}

bool IsUnlockSerial(const QString &serial)
{
    // Trimmed first, so a serial of only blanks is refused.
    return !serial.trimmed().isEmpty();
}

QString RemountCommand(const QString &mountPoint)
{
    return QStringLiteral("shell \"mount -o remount,rw ") + mountPoint + u'"';
}

QStringList UnlockCommands()
{
    // Sent in this order: the remount flag first, then adb remount, then each mount point.
    return {
        QStringLiteral("shell \"echo 1 > /sys/class/remount/need_remount\""),
        QStringLiteral("remount"),
        RemountCommand(QStringLiteral("/")),
        RemountCommand(QStringLiteral("/system")),
        RemountCommand(QStringLiteral("/vendor")),
        RemountCommand(QStringLiteral("/dev/block/system")),
    };
}

RebootAction UpdateModeReboot()
{
    return {QStringLiteral("确定要重启设备进入线刷模式吗？"), QStringLiteral("shell reboot update"),
            QStringLiteral("系统将重启，进入线刷模式！")};
}

RebootAction FastbootReboot()
{
    return {QStringLiteral("确定要重启设备进入fastboot模式吗？"), QStringLiteral("reboot fastboot"),
            QStringLiteral("系统将重启，进入fastboot模式！")};
}

QStringList AdbShellArguments(const QString &serial)
{
    return {QStringLiteral("-s"), serial, QStringLiteral("shell")};
}

bool IsScreenshotSerial(const QString &serial)
{
    // Case-sensitive, so a serial containing "Emulator" is accepted.
    return !serial.isEmpty() && !serial.contains(QLatin1String("emulator"));
}

QString ScreenshotFileName(const QDateTime &localTime)
{
    // "zzz" is milliseconds with three digits, so two shots in the same second still get different
    // names.
    return localTime.toString(QStringLiteral("yyyyMMddHHmmsszzz")) + QStringLiteral(".png");
}

QString CaptureCommand(const QString &name)
{
    return QStringLiteral("shell screencap -p /sdcard/") + name;
}

QString PullCommand(const QString &name, const QString &localFolder)
{
    // Only the local folder is quoted; the device-side name is inserted as it is.
    return QStringLiteral("pull  /sdcard/") + name + u' ' + platform::QuoteWindowsArgument(localFolder);
}

QString RemoveCommand(const QString &name)
{
    return QStringLiteral("shell rm  /sdcard/") + name;
}

} // namespace maintenance
