// The app and file commands, as adb receives them, and the parsers of what they print.
#include "adb/files.h"
#include "adb_argv.h"

#include <gtest/gtest.h>

namespace files = adb::files;

TEST(DeviceCommands, InstalledPackagesFromOutput)
{
    const struct {
        const char *name;
        QString output;
        QStringList expected;
    } cases[] = {
        {"two lines in order",
         "package:com.example.tv\npackage:org.demo.player\n",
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
        EXPECT_EQ(files::ParseInstalledPackages(c.output), c.expected) << c.name;
}

TEST(DeviceCommands, PathsAndPackagesArriveAsOneArgument)
{
    const QString awkward[] = {
        "/home/u/apps/demo.apk",
        "/home/u/my apps/demo.apk",
        "   ",
        "",
        "/tmp/a\"b.apk",
        "/tmp/dir\\",
        "/tmp/back\\\"slash",
        "/tmp/$(reboot);x&y|z.apk",
        "-r",
        "名字 带空格.apk",
    };
    // Each path goes into the command text and back through the Windows-rules split and must come
    // out as one unchanged argument. That holds for empty and blank paths, embedded quotes,
    // trailing backslashes, shell characters and a text like -r.
    for (const QString &p : awkward) {
        EXPECT_EQ(Argv(files::InstallCommand(p)), (QStringList{"install", p})) << p.toStdString();
        EXPECT_EQ(Argv(files::UninstallCommand(p)), (QStringList{"uninstall", p})) << p.toStdString();
        EXPECT_EQ(Argv(files::PushCommand(p, "/sdcard/")), (QStringList{"push", "-p", p, "/sdcard/"}))
            << p.toStdString();
        EXPECT_EQ(Argv(files::PullCommand(p, "/home/u/x y")), (QStringList{"pull", "-p", p, "/home/u/x y"}))
            << p.toStdString();
    }
    // The texts users know: quoted paths, two blanks between source and destination.
    EXPECT_EQ(files::InstallCommand("/apps/demo.apk"), QStringLiteral("install \"/apps/demo.apk\""));
    EXPECT_EQ(files::UninstallCommand(""), QStringLiteral("uninstall \"\""));
    EXPECT_EQ(files::PushCommand("/data/logs", "/sdcard/"), QStringLiteral("push -p \"/data/logs\"  \"/sdcard/\""));
    EXPECT_EQ(files::PullCommand("/sdcard/", "/home/u"), QStringLiteral("pull -p \"/sdcard/\"  \"/home/u\""));
}

TEST(DeviceCommands, FolderListsQuoteTheFolderForTheBoxShell)
{
    // adb joins the arguments after "shell" with blanks; the box's shell splits that line again.
    auto deviceLine = [](const QString &command) { return Argv(command).mid(1).join(u' '); };
    // The folder is wrapped in single quotes, and a single quote inside becomes '\'' (close,
    // escaped quote, reopen), so ; $() backticks and double quotes reach ls as plain text. An
    // empty folder stays an empty quoted argument.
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
        EXPECT_EQ(deviceLine(files::PushFolderListCommand(c.folder)), c.line) << c.folder.toStdString();
        EXPECT_EQ(deviceLine(files::PullFolderListCommand(c.folder)), c.line) << c.folder.toStdString();
    }
    // The two sides differ in one blank after "-l"; both end with the lone quote after "-F".
    EXPECT_EQ(files::PushFolderListCommand("/sdcard/"), QStringLiteral("shell ls -l  \"'/sdcard/'\" -F\""));
    EXPECT_EQ(files::PullFolderListCommand("/sdcard/"), QStringLiteral("shell ls -l \"'/sdcard/'\" -F\""));
}

TEST(DeviceCommands, AppResultShowsErrorsOnlyWhenAdbFailed)
{
    // With exit status 0 the text is stdout unchanged.
    const files::AppResult ok = files::ComposeAppResult("Performing Streamed Install\nSuccess\n", "", 0);
    EXPECT_EQ(ok.text, QStringLiteral("Performing Streamed Install\nSuccess\n"));
    EXPECT_FALSE(ok.failed);
    // Server start lines on stderr do not make a success an error.
    EXPECT_FALSE(files::ComposeAppResult("Success\n", "* daemon started successfully\n", 0).failed);

    // A nonzero exit status appends stderr to stdout, adding a line break only when stdout lacks
    // one: "partial" and "error: closed\n" give "partial\nerror: closed\n". With empty stdout the
    // text is stderr alone.
    const files::AppResult failed = files::ComposeAppResult(
        "Performing Streamed Install\n", "adb: failed to install /a.apk: Failure [INSTALL_FAILED_OLDER_SDK]\n", 1);
    EXPECT_TRUE(failed.failed);
    EXPECT_EQ(failed.text, QStringLiteral("Performing Streamed Install\n"
                                          "adb: failed to install /a.apk: Failure [INSTALL_FAILED_OLDER_SDK]\n"));
    EXPECT_EQ(files::ComposeAppResult("partial", "error: closed\n", 1).text,
              QStringLiteral("partial\nerror: closed\n"));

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
        const files::AppResult r = files::ComposeAppResult(v.output, "", 0);
        EXPECT_EQ(r.failed, v.failed) << v.output.toStdString();
        EXPECT_EQ(r.text, v.output);
    }
    EXPECT_EQ(files::ComposeAppResult("", "error: device 'x' not found\n", 1).text,
              QStringLiteral("error: device 'x' not found\n"));
}
