// The maintenance and launcher texts, as the runners will split them into adb's arguments.
#include "adb_argv.h"
#include "domain/launchers.h"
#include "domain/maintenance.h"
#include "platform/process.h"
#include "shell/systemstandardio.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <stdexcept>

// Each row gives a serial and the answers the unlock and screenshot checks must give. A blank or
// whitespace-only serial never allows unlock, yet whitespace alone passes the screenshot check.
// Serials containing the lower-case word "emulator", as a prefix or after a hyphen, are refused
// only by the screenshot check.
TEST(Maintenance, SerialChecks)
{
    const struct {
        QString serial;
        bool unlock;
        bool screenshot;
    } cases[] = {
        {QString(), false, false},
        {QStringLiteral(" \t "), false, true},
        {QStringLiteral("emulator-5554"), true, false},
        {QStringLiteral("my-emulator"), true, false},
        {QStringLiteral("Emulator-5554"), true, true}, // the emulator test is case-sensitive
        {QStringLiteral("10.0.0.2:5555"), true, true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(maintenance::IsUnlockSerial(c.serial), c.unlock) << c.serial.toStdString();
        EXPECT_EQ(maintenance::IsScreenshotSerial(c.serial), c.screenshot) << c.serial.toStdString();
    }
}

// The unlock set's answers, in its order: the need_remount switch, remount, then /, /system, /vendor and
// /dev/block/system.
TEST(Maintenance, UnlockIsJudgedFromTheBoxsAnswers)
{
    // The first command's answer when the need_remount switch file is absent, the same on a rooted
    // and an unrooted box.
    const QString noSwitch =
        QStringLiteral("/system/bin/sh: can't create /sys/class/remount/need_remount: No such file "
                       "or directory\n");
    const QString notRoot = QStringLiteral("Not running as root. Try \"adb root\" first.\n");
    const QString denied = QStringLiteral("mount: Permission denied\n");
    // answers holds one output per command of the set, in its order; refusal is the text
    // JudgeUnlock must produce, empty when unlocked.
    const struct {
        const char *what;
        QStringList answers;
        bool unlocked;
        QString refusal;
    } cases[] = {
        {"root box: remount says so, mount is silent", {noSwitch, "remount succeeded\n", "", "", "", ""}, true, {}},
        {"newer adbd wording", {"", "Remounted /system as RW\n", denied, denied, denied, denied}, true, {}},
        {"remount refused but /system remounted quietly", {"", notRoot, denied, "", denied, denied}, true, {}},
        {"no root: the box's words, each line once",
         {noSwitch, notRoot, denied, denied, denied, denied},
         false,
         noSwitch.trimmed() + u'\n' + notRoot.trimmed() + u'\n' + denied.trimmed()},
        {"a box that printed nothing to remount and an error to mount",
         {"", "", "", denied, "", ""},
         false,
         denied.trimmed()},
        {"the set did not run to its end", {"", ""}, false, QStringLiteral("设备没有确认重新挂载")},
    };
    // A success word from remount, or silence from the /system mount, unlocks even when other
    // lines hold errors. A refusal joins the trimmed distinct lines with '\n': the four "denied"
    // answers appear once. Fewer than six answers always yield the fixed refusal, whatever they
    // say.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const maintenance::UnlockVerdict v = maintenance::JudgeUnlock(c.answers);
        EXPECT_EQ(v.unlocked, c.unlocked);
        EXPECT_EQ(v.refusal, c.refusal);
    }
}

TEST(Maintenance, RebootRows)
{
    // The update reboot goes through "shell reboot update", while fastboot uses adb's own reboot
    // subcommand. AdbArgv puts "-s" and the serial ahead of either command.
    const maintenance::RebootAction update = maintenance::UpdateModeReboot();
    EXPECT_EQ(update.confirmation, QStringLiteral("确定要重启设备进入线刷模式吗？"));
    EXPECT_EQ(update.message, QStringLiteral("系统将重启，进入线刷模式！"));
    EXPECT_EQ(AdbArgv(update.command, QStringLiteral("s1")), (QStringList{"-s", "s1", "shell", "reboot", "update"}));
    const maintenance::RebootAction fastboot = maintenance::FastbootReboot();
    EXPECT_EQ(fastboot.confirmation, QStringLiteral("确定要重启设备进入fastboot模式吗？"));
    EXPECT_EQ(fastboot.message, QStringLiteral("系统将重启，进入fastboot模式！"));
    EXPECT_EQ(AdbArgv(fastboot.command, QStringLiteral("s1")), (QStringList{"-s", "s1", "reboot", "fastboot"}));
}

TEST(Maintenance, ScreenshotNameIsSeventeenZeroPaddedDigits)
{
    // Year 4, month 2, day 2, hour 2, minute 2, second 2 and millisecond 3 digits make the 17. For
    // example 03:04:05.006 on 2026-01-02 gives 20260102 030405 006. Midnight pads every field with
    // zeros.
    const struct {
        QDateTime time;
        QString name;
    } cases[] = {
        {QDateTime(QDate(2024, 3, 15), QTime(14, 30, 25, 123)), QStringLiteral("20240315143025123.png")},
        {QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6)), QStringLiteral("20260102030405006.png")},
        {QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59, 999)), QStringLiteral("20251231235959999.png")},
        {QDateTime(QDate(2025, 7, 1), QTime(0, 0)), QStringLiteral("20250701000000000.png")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(maintenance::ScreenshotFileName(c.time), c.name);
}

TEST(Launchers, ApiLevelFromGetprop)
{
    // Rows with level -1 must throw; the others must return the level exactly.
    const struct {
        QString output;
        int level; // -1: the failure "无法解析API版本"
    } cases[] = {
        {QStringLiteral("[ro.build.version.release]: [5.1]\n[ro.build.version.sdk]: [22]\n"), 22},
        {QStringLiteral("[ro.build.version.sdk]: [23]\r\n"), 23},
        {QStringLiteral("[ro.build.version.sdk]: [30]"), 30},
        {QStringLiteral("[ro.build.version.sdk]: [0028]\n"), 28},
        // The first match decides.
        {QStringLiteral("[ro.build.version.sdk]: [19]\n[ro.build.version.sdk]: [29]\n"), 19},
        // The line may come later than other sdk-like lines.
        {QStringLiteral("[ro.build.version.min_supported_target_sdk]: [17]\n[ro.build.version.sdk]: [25]\n"), 25},
        {QString(), -1},
        {QStringLiteral("adb: no devices/emulators found\n"), -1},
        {QStringLiteral("[ro.build.version.sdk]: []\n"), -1},
        {QStringLiteral("[ro.build.version.sdk]: [2a]\n"), -1},
        {QStringLiteral("[ro.build.version.sdk]: [-1]\n"), -1},
        {QStringLiteral("[ro.build.version.sdk]: [99999999999]\n"), -1}, // does not fit 32 bits
        {QStringLiteral("[ro.build.version.sdk]: [２３]\n"), -1},        // full-width digits are not [0-9]
    };
    // ADD_FAILURE records a missing throw without ending the loop, so later rows still run. Only
    // std::runtime_error is caught, and its message must match exactly.
    for (const auto &c : cases) {
        if (c.level < 0) {
            try {
                launchers::ExtractApiVersion(c.output);
                ADD_FAILURE() << "no failure for " << c.output.toStdString();
            } catch (const std::runtime_error &e) {
                EXPECT_STREQ(e.what(), "无法解析API版本");
            }
        } else {
            EXPECT_EQ(launchers::ExtractApiVersion(c.output), c.level) << c.output.toStdString();
        }
    }
}

TEST(Launchers, FileManagerGeneration)
{
    // The split falls between 22 and 23: 0 and 22 choose the first program, 23 and 30 the V2 one.
    const struct {
        int level;
        const char *program;
    } cases[] = {{0, "MorvaneFile"}, {22, "MorvaneFile"}, {23, "MorvaneFileV2"}, {30, "MorvaneFileV2"}};
    for (const auto &c : cases)
        EXPECT_EQ(launchers::FileManagerProgram(c.level), QLatin1String(c.program)) << c.level;
    // The start-failure text is the program name after "./", ending in ": " so a cause can follow
    // it.
    EXPECT_EQ(launchers::FileManagerStartFailure(QStringLiteral("MorvaneFileV2")),
              QStringLiteral("无法启动 ./MorvaneFileV2: "));
}

TEST(Launchers, ScriptArgumentsAreSeparateElements)
{
    // The serial and the fixed text stay two list elements, so a serial with spaces or shell
    // characters reaches the script as one argument.
    EXPECT_EQ(launchers::DiyToolsArguments(QStringLiteral("192.168.1.198:5555"), QStringLiteral("test")),
              (QStringList{"192.168.1.198:5555", "test"}));
    // No device: the serial's place stays, empty.
    EXPECT_EQ(launchers::DiyToolsArguments(QString(), QStringLiteral("test")), (QStringList{"", "test"}));
    // Both the script path with its space and "$(id)" come through as whole elements after "-e
    // /bin/sh", so no shell ever sees them as text to split or expand.
    EXPECT_EQ(launchers::ScriptInTerminal(QStringLiteral("/usr/bin/xterm"), QStringLiteral("/w/my dir/DiyTools.sh"),
                                          {QStringLiteral("$(id)"), QStringLiteral("test")}),
              (QStringList{"/usr/bin/xterm", "-e", "/bin/sh", "/w/my dir/DiyTools.sh", "$(id)", "test"}));
}

TEST(Launchers, WebAddressesShareOneSite)
{
    // The feedback page must sit on the community site's host, and the community address must be a
    // valid https URL at the root path.
    const QUrl community = launchers::CommunityAddress();
    const QUrl feedback = launchers::FeedbackAddress();
    EXPECT_TRUE(community.isValid());
    EXPECT_EQ(community.scheme(), QStringLiteral("https"));
    EXPECT_EQ(community.path(), QStringLiteral("/"));
    EXPECT_EQ(feedback.path(), QStringLiteral("/qqtool.php"));
    EXPECT_EQ(feedback.host(), community.host());
}
