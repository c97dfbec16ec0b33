#include "domain/maintenance.h"

#include "adb/maintenance.h"
#include "adb/selector.h"

namespace maintenance {

bool IsUnlockSerial(const QString &serial)
{
    return !adb::IsBlankSerial(serial);
}

RebootAction UpdateModeReboot()
{
    return {QStringLiteral("确定要重启设备进入线刷模式吗？"), adb::maintenance::kUpdateModeRebootCommand,
            QStringLiteral("系统将重启，进入线刷模式！")};
}

RebootAction FastbootReboot()
{
    return {QStringLiteral("确定要重启设备进入fastboot模式吗？"), adb::maintenance::kFastbootRebootCommand,
            QStringLiteral("系统将重启，进入fastboot模式！")};
}

bool IsScreenshotSerial(const QString &serial)
{
    return !serial.isEmpty() && !serial.contains(QLatin1String("emulator"));
}

QString ScreenshotFileName(const QDateTime &localTime)
{
    return localTime.toString(QStringLiteral("yyyyMMddHHmmsszzz")) + QStringLiteral(".png");
}

} // namespace maintenance
