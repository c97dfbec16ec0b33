/*
 * Decisions for the maintenance buttons: which serials allow unlocking or a screenshot, whether
 * the answers of the unlock command set show a remount, and the confirm text, command and notice
 * of the two reboot actions.
 */
#include "domain/maintenance.h"

#include "adb/maintenance.h"
#include "adb/selector.h"

namespace maintenance {

bool IsUnlockSerial(const QString &serial)
{
    return !adb::IsBlankSerial(serial);
}

UnlockVerdict JudgeUnlock(const QStringList &answers)
{
    // Rows of the unlock set (adb/maintenance.h): 1 is "remount", 3 the remount of /system.
    const QString remount = answers.value(1);
    // value(1) gives an empty string for a list shorter than two, so a short list never passes
    // this test.
    const bool remountSaysSo = remount.contains(QLatin1String("remount succeeded"), Qt::CaseInsensitive)
                               || remount.contains(QLatin1String("remounted"), Qt::CaseInsensitive);
    // A /system remount that printed nothing counts as success, but only when at least four
    // answers exist.
    const bool systemMountQuiet = answers.size() > 3 && answers.at(3).trimmed().isEmpty();
    UnlockVerdict verdict;
    verdict.unlocked = remountSaysSo || systemMountQuiet;
    if (verdict.unlocked)
        return verdict;
    // On refusal, every distinct non-blank line of all answers is collected in order, so a line
    // repeated by several commands appears once.
    QStringList said;
    for (const QString &answer : answers)
        for (const QString &line : answer.split(u'\n')) {
            const QString text = line.trimmed();
            if (!text.isEmpty() && !said.contains(text))
                said.append(text);
        }
    // When every answer was blank, a fixed refusal text is used.
    verdict.refusal = said.isEmpty() ? QStringLiteral("设备没有确认重新挂载") : said.join(u'\n');
    return verdict;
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
    // Unlike the unlock check, only an empty serial is refused here, not a blank one; emulator
    // serials are refused too.
    return !serial.isEmpty() && !serial.contains(QLatin1String("emulator"));
}

QString ScreenshotFileName(const QDateTime &localTime)
{
    // Uses the same yyyyMMddHHmmsszzz pattern as the home-screen picture, so the names sort in
    // time order.
    return localTime.toString(QStringLiteral("yyyyMMddHHmmsszzz")) + QStringLiteral(".png");
}

} // namespace maintenance
