// Command texts and output parsing of the information buttons, app management and file transfer.
#include "devicecommands.h"
#include "platform/process.h"

#include <gtest/gtest.h>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace dc = devicecommands;

namespace {

// What reaches adb after the program name (no selector).
QStringList Argv(const QString &command)
{
    return platform::SplitWindowsCommandLine(command);
}

} // namespace

TEST(DeviceCommands, InformationTextsAreExact)
{
    // Blanks and quotes count: each of these reaches the box as written.
    EXPECT_EQ(dc::kChipCodeCommand, QStringLiteral("shell \" cat /proc/device-tree/amlogic-dt-id \""));
    EXPECT_EQ(dc::kFlashSizeCommand, QStringLiteral("shell busybox fdisk -l /dev/block/mmcblk0  "));
    EXPECT_EQ(dc::kBootLogCommand, QStringLiteral("shell \" dmesg  \""));
    EXPECT_EQ(dc::kEmmcSizeCommand, QStringLiteral("shell  \" dmesg | grep  GiB  \""));
    EXPECT_EQ(dc::kAndroidVersionCommand, QStringLiteral("shell  getprop ro.build.version.release"));
    EXPECT_EQ(Argv(dc::kChipCodeCommand), (QStringList{"shell", " cat /proc/device-tree/amlogic-dt-id "}));
    EXPECT_EQ(dc::WrapShellCommand("dumpsys activity | grep 'mResumed'"),
              QStringLiteral("shell \"dumpsys activity | grep 'mResumed'\""));
}

TEST(DeviceCommands, CurrentAppCommandsByRelease)
{
    const QStringList only13{"dumpsys activity | grep 'topResumedActivity'"};
    const QStringList others{"dumpsys activity | grep 'mResumedActivity'", "dumpsys activity | grep 'mResumed'",
                             "dumpsys activity | grep 'mFocusedActivity'"};
    const struct {
        QString version;
        QStringList expected;
    } cases[] = {
        {"13", only13}, {"13.1", only13}, {"130", only13}, {"12", others}, {"14", others},
        {"erro", others}, {"", others}, {"1", others},
    };
    for (const auto &c : cases)
        EXPECT_EQ(dc::CurrentAppCommands(c.version), c.expected) << c.version.toStdString();
}

TEST(DeviceCommands, OutputMarkersAreCaseSensitive)
{
    EXPECT_TRUE(dc::IsChipModelOutput("CHIP_VERSION: Hi3798MV300\n"));
    EXPECT_FALSE(dc::IsChipModelOutput("chip_version: x"));
    EXPECT_TRUE(dc::IsEmmcSizeOutput("[    1.2] mmcblk0: mmc0:0001 8GTF4R 7.28 GiB\n"));
    EXPECT_FALSE(dc::IsEmmcSizeOutput("7.28 gib"));
    EXPECT_TRUE(dc::IsBlankSerial(" \t"));
    EXPECT_FALSE(dc::IsBlankSerial("127.0.0.1:6000"));
}

TEST(DeviceCommands, InstalledPackagesFromOutput)
{
    const struct {
        const char *name;
        QString output;
        QStringList expected;
    } cases[] = {
        {"two lines in order", "package:com.example.tv\npackage:org.demo.player\n",
         {"com.example.tv", "org.demo.player"}},
        {"CRLF lines", "package:a.b\r\npackage:c.d\r\n", {"a.b", "c.d"}},
        {"second field only", "package:a:b\n", {"a"}},
        {"lines without a colon are skipped", "something\n\nno colon here\n", {}},
        {"any line with a colon counts", "Error: closed\npackage:a\n", {" closed", "a"}},
        {"empty output", "", {}},
        {"no trimming", "package: a.b \n", {" a.b "}},
        {"a lone carriage return inside stays", "package:a\rb\n", {"a\rb"}},
        {"only one CR is dropped", "package:a\r\r\n", {"a\r"}},
        {"unterminated last line", "package:x.y", {"x.y"}},
        {"specials left out, others kept",
         "package:a\"b\npackage:a&b\npackage:a|b\npackage:a<b\npackage:a>b\npackage:a^b\npackage:a%b\npackage:ok\n",
         {"ok"}},
        {"empty name after the colon", "package:\n", {""}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(dc::ParseInstalledPackages(c.output), c.expected) << c.name;
}

TEST(DeviceCommands, PathsAndPackagesArriveAsOneArgument)
{
    const QString awkward[] = {
        "/home/u/apps/demo.apk", "/home/u/my apps/demo.apk", "   ", "", "/tmp/a\"b.apk", "/tmp/dir\\",
        "/tmp/back\\\"slash", "/tmp/$(reboot);x&y|z.apk", "-r", "名字 带空格.apk",
    };
    for (const QString &p : awkward) {
        EXPECT_EQ(Argv(dc::InstallCommand(p)), (QStringList{"install", p})) << p.toStdString();
        EXPECT_EQ(Argv(dc::UninstallCommand(p)), (QStringList{"uninstall", p})) << p.toStdString();
        EXPECT_EQ(Argv(dc::PushCommand(p, "/sdcard/")), (QStringList{"push", "-p", p, "/sdcard/"})) << p.toStdString();
        EXPECT_EQ(Argv(dc::PullCommand(p, "/home/u/x y")), (QStringList{"pull", "-p", p, "/home/u/x y"}))
            << p.toStdString();
    }
    // The texts users know: quoted paths, two blanks between source and destination.
    EXPECT_EQ(dc::InstallCommand("/apps/demo.apk"), QStringLiteral("install \"/apps/demo.apk\""));
    EXPECT_EQ(dc::UninstallCommand(""), QStringLiteral("uninstall \"\""));
    EXPECT_EQ(dc::PushCommand("/data/logs", "/sdcard/"), QStringLiteral("push -p \"/data/logs\"  \"/sdcard/\""));
    EXPECT_EQ(dc::PullCommand("/sdcard/", "/home/u"), QStringLiteral("pull -p \"/sdcard/\"  \"/home/u\""));
}

TEST(DeviceCommands, FolderListsQuoteTheFolderForTheBoxShell)
{
    // adb joins the arguments after "shell" with blanks; the box's shell splits that line again.
    auto deviceLine = [](const QString &command) { return Argv(command).mid(1).join(u' '); };
    const struct {
        QString folder;
        QString line;
    } cases[] = {
        {"/sdcard/", "ls -l '/sdcard/' -F"},
        {"/sdcard/My Files", "ls -l '/sdcard/My Files' -F"},
        {"/sdcard;reboot", "ls -l '/sdcard;reboot' -F"},
        {"/sdcard/$(id)`id`", "ls -l '/sdcard/$(id)`id`' -F"},
        {"/sdcard/it's", "ls -l '/sdcard/it'\\''s' -F"},
        {"/sdcard/\"q\"", "ls -l '/sdcard/\"q\"' -F"},
        {"", "ls -l '' -F"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(deviceLine(dc::PushFolderListCommand(c.folder)), c.line) << c.folder.toStdString();
        EXPECT_EQ(deviceLine(dc::PullFolderListCommand(c.folder)), c.line) << c.folder.toStdString();
    }
    // The two sides differ in one blank after "-l"; both end with the lone quote after "-F".
    EXPECT_EQ(dc::PushFolderListCommand("/sdcard/"), QStringLiteral("shell ls -l  \"'/sdcard/'\" -F\""));
    EXPECT_EQ(dc::PullFolderListCommand("/sdcard/"), QStringLiteral("shell ls -l \"'/sdcard/'\" -F\""));
}

TEST(DeviceCommands, SendSourceFromTheBrowse)
{
    const struct {
        QString chosen;
        QString expected;
    } cases[] = {
        {"/data/logs/ ", "/data/logs"},      // the pre-filled blank confirmed inside a folder
        {"/data/a.txt", "/data/a.txt"},
        {"/data/two  ", "/data/two  "},      // a name of two blanks is a name
        {"/data/a /b.txt", "/data/a /b.txt"},
        {"/ ", "/"},                         // the root keeps its slash
    };
    for (const auto &c : cases)
        EXPECT_EQ(dc::SendSourceFromDialog(c.chosen), c.expected) << c.chosen.toStdString();
}

TEST(DeviceCommands, AppResultShowsErrorsOnlyWhenAdbFailed)
{
    const dc::AppResult ok = dc::ComposeAppResult("Performing Streamed Install\nSuccess\n", "", 0);
    EXPECT_EQ(ok.text, QStringLiteral("Performing Streamed Install\nSuccess\n"));
    EXPECT_FALSE(ok.failed);
    // Server start lines on stderr do not make a success an error.
    EXPECT_FALSE(dc::ComposeAppResult("Success\n", "* daemon started successfully\n", 0).failed);

    const dc::AppResult failed = dc::ComposeAppResult(
        "Performing Streamed Install\n", "adb: failed to install /a.apk: Failure [INSTALL_FAILED_OLDER_SDK]\n", 1);
    EXPECT_TRUE(failed.failed);
    EXPECT_EQ(failed.text, QStringLiteral("Performing Streamed Install\n"
                                          "adb: failed to install /a.apk: Failure [INSTALL_FAILED_OLDER_SDK]\n"));
    EXPECT_EQ(dc::ComposeAppResult("partial", "error: closed\n", 1).text, QStringLiteral("partial\nerror: closed\n"));

    // The package manager's verdict line counts, wherever it stands; the word elsewhere does not.
    const struct {
        QString output;
        bool failed;
    } verdicts[] = {
        {"Failure [DELETE_FAILED_INTERNAL_ERROR]\n", true},
        {"Performing Streamed Install\nFailure [INSTALL_FAILED_INVALID_APK]\n", true},
        {"Success\n", false},
        {"Success: no Failure [here]\n", false},
        {"", false},
    };
    for (const auto &v : verdicts) {
        const dc::AppResult r = dc::ComposeAppResult(v.output, "", 0);
        EXPECT_EQ(r.failed, v.failed) << v.output.toStdString();
        EXPECT_EQ(r.text, v.output);
    }
    EXPECT_EQ(dc::ComposeAppResult("", "error: device 'x' not found\n", 1).text,
              QStringLiteral("error: device 'x' not found\n"));
}
