// The one-shot adb runners and the platform pieces under them.
#include "platform/process.h"
#include "recording_dialogs.h"
#include "shell/systemstandardio.h"
#include "shell/toolboxcli.h"
#include "stubadb.h"
#include "wait_until.h"
#include "windows_command_texts.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <unistd.h>

namespace {

// A failed open records a fatal failure but returns only from this helper; the calling test goes
// on to its next line.
void writeFile(const QString &path, const QByteArray &data = "x")
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(data);
}

// A file that cannot be opened reads as an empty string, which the comparison then reports as a
// mismatch.
QString readFile(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

// Restores PATH at the end of a test that changes it.
struct PathGuard {
    QByteArray saved = qgetenv("PATH");
    ~PathGuard() { qputenv("PATH", saved); }
};

} // namespace

// The texts must match character for character, blanks included. From the rows,
// BackgroundArguments(a, b, c) gives "/C " + a + " adb " + c + " " + b, so with a and c empty and
// b = devices it yields "/C  adb  devices". ConsoleArguments(b, c) gives "/C prompt $G &  adb" + c
// + " " + b + " & echo. & echo. & pause".
TEST(ArgumentTexts, MatchTheConsoleFormsBlankForBlank)
{
    struct Case {
        QString built, expected;
    } cases[] = {
        {windows_texts::BackgroundArguments("", "devices", ""), "/C  adb  devices"},
        {windows_texts::BackgroundArguments("", "shell  id ", " -s 192.168.1.9:5555"),
         "/C  adb  -s 192.168.1.9:5555 shell  id "},
        {windows_texts::ConsoleArguments("push -p a.txt /sdcard/", " -s SER"),
         "/C prompt $G &  adb -s SER push -p a.txt /sdcard/ & echo. & echo. & pause"},
        {windows_texts::ConsoleArguments("pull -p /sdcard/a .", ""),
         "/C prompt $G &  adb pull -p /sdcard/a . & echo. & echo. & pause"},
        {SystemStandardIO::MyTermArguments("echo . "), "/C prompt $G & echo .  & cmdhelp.bat "},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.built, c.expected);
}

// A CR that ends a chunk is held until the next chunk shows whether an LF follows. So {"a\r",
// "\nb"} gives the single line a, not a and an empty line, while {"a\r", "b\n"} gives a and b. The
// bytes of a UTF-8 character split between chunks are held too, and an invalid byte becomes
// U+FFFD.
TEST(LineSplitter, CrLfAndCrLfEachEndALineAcrossChunks)
{
    struct Case {
        QList<QByteArray> chunks;
        QStringList lines;
        // Finish returns true and fills rest only when text follows the last line end.
        QString rest; // unterminated tail delivered by Finish
    } cases[] = {
        {{"a\nb\r\n"}, {"a", "b"}, {}},
        {{"a\r\r\n"}, {"a", ""}, {}},               // a bare CR, then one CRLF
        {{"a\r", "\nb"}, {"a"}, "b"},               // CRLF split between reads
        {{"a\r", "b\n"}, {"a", "b"}, {}},           // a bare CR at the end of a read
        {{"10%\r20%\r30%"}, {"10%", "20%"}, "30%"}, // progress text
        {{"a\n\r"}, {"a", ""}, {}},                 // LF CR is two line ends
        {{"\r", "\n", "\n"}, {"", ""}, {}},
        {{"\n\n"}, {"", ""}, {}},
        {{"\xe4\xb8", "\xad\xe6\x96\x87\n"}, {"中文"}, {}}, // a character split between reads
        {{"bad\xff\n"}, {QStringLiteral("bad\uFFFD")}, {}},
        {{"no end"}, {}, "no end"},
    };
    for (const Case &c : cases) {
        platform::LineSplitter s;
        QStringList lines;
        for (const QByteArray &chunk : c.chunks)
            s.Feed(chunk.constData(), size_t(chunk.size()), lines);
        QString rest;
        const bool hasRest = s.Finish(rest);
        EXPECT_EQ(lines, c.lines) << c.chunks.first().toStdString();
        EXPECT_EQ(hasRest, !c.rest.isEmpty());
        EXPECT_EQ(rest, c.rest);
    }
}

// The command name in parentheses may itself hold blanks and parentheses, so the parent pid is the
// second field after the last ')'. In "77 (a) b (c) S 9 1 1" that is 9. Text without such a field
// gives -1.
TEST(ProcScan, ParentPidIsReadAfterTheLastParenthesis)
{
    EXPECT_EQ(platform::ParentPidFromStat("123 (sh) S 45 123 123 0 -1"), 45);
    EXPECT_EQ(platform::ParentPidFromStat("77 (a) b (c) S 9 1 1"), 9);
    EXPECT_EQ(platform::ParentPidFromStat("garbage"), -1);
    EXPECT_TRUE(platform::ChildProcessIds(getppid()).contains(getpid()));
}

// The selector -s "SER 1" must reach adb as the two arguments -s and SER 1. The doubled and
// trailing blanks in "shell  id " must leave no empty arguments. Only standard output comes back,
// even though the run exits with 1 and writes to standard error.
TEST(CapturedRun, ReturnsStandardOutputOnlyAndPassesArgv)
{
    StubAdb stub;
    stub.SetRules(R"({"rules": [{"argv": ["-s", "SER 1", "shell", "id"],
                      "stdout": "uid=0(root)\nline2\n", "stderr": "error: device 'x' not found\n", "exit": 1}]})");
    const QString out = SystemStandardIO::AdbCMDBackground("", "shell  id ", " -s \"SER 1\"");
    EXPECT_EQ(out, "uid=0(root)\nline2\n");
    ASSERT_EQ(stub.Calls().size(), 1);
    EXPECT_EQ(stub.Calls().first(), (QStringList{"-s", "SER 1", "shell", "id"}));
}

TEST(CapturedRun, StderrOnlyGivesEmptyResult)
{
    StubAdb stub;
    stub.SetRules(R"({"default": {"stderr": "error: no devices/emulators found\n", "exit": 1}})");
    EXPECT_EQ(SystemStandardIO::AdbCMDBackground("", "shell getprop", ""), QString());
}

TEST(CapturedRun, MissingAdbGivesEmptyResultWithoutException)
{
    // An empty program folder and an empty PATH leave no adb anywhere, so both the capturing run
    // and the fire-and-forget run must return quietly. The program folder is reset at the end so
    // that later tests search as usual.
    PathGuard path;
    QTemporaryDir empty;
    platform::SetProgramFolder(empty.path());
    qputenv("PATH", empty.path().toLocal8Bit());
    QString out = "unset";
    EXPECT_NO_THROW(out = SystemStandardIO::AdbCMDBackground("", "devices", ""));
    EXPECT_EQ(out, QString());
    EXPECT_NO_THROW(SystemStandardIO::AdbCMDBackgroundNoReturn("", "devices", ""));
    platform::SetProgramFolder(QString());
}

TEST(CapturedRun, AdbInProgramFolderWinsOverPath)
{
    StubAdb stub; // its folder is the program folder
    PathGuard path;
    QTemporaryDir other;
    // A second adb, a link to the same stub binary, is put first on PATH. The program folder's
    // copy must still be chosen, both by FindAdb and by command -v run through the one-shot shell.
    QFile::link(QStringLiteral(STUB_ADB_PATH), other.filePath("adb"));
    qputenv("PATH", other.path().toLocal8Bit() + ":/usr/bin:/bin");
    EXPECT_EQ(platform::FindAdb(), stub.Folder() + "/adb");
    // The one-shot shell run ("adb devices" for the device list) must find the same adb.
    EXPECT_EQ(ToolBoxCLi::GetOutput("command -v adb").trimmed(), stub.Folder() + "/adb");
}

TEST(Runs, NoZombieAfterManyCapturedAndFireAndForgetRuns)
{
    StubAdb stub;
    stub.SetRules(R"({"default": {"stdout": "ok\n", "stderr": "noise\n"}})");
    // Twenty rounds of one captured run and one fire-and-forget run make the 40 stub calls counted
    // at the end.
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(SystemStandardIO::AdbCMDBackground("", "version", ""), "ok\n");
        SystemStandardIO::AdbCMDBackgroundNoReturn("", "reboot", "");
    }
    // Every child, finished or not, shows up as a child of this process until it has been reaped.
    QDeadlineTimer deadline(kEventWaitMs);
    // Fire-and-forget runs may still be going when the loop ends, so the scan is repeated until
    // every child has been reaped or kEventWaitMs has passed.
    while (!platform::ChildProcessIds(getpid()).isEmpty() && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_EQ(platform::ChildProcessIds(getpid()), QList<pid_t>());
    EXPECT_EQ(stub.Calls().size(), 40);
}

TEST(VisibleConsole, TerminalRunsAdbArgvThenPromptAndCallerWaits)
{
    StubAdb stub;
    // The 0.3 s stub delay is what the elapsed-time check below measures: a caller that returned
    // before the terminal closed would take less than 250 ms.
    stub.SetRules(R"({"default": {"stdout": "pushed\n", "delay": 0.3}})");
    // A stand-in terminal: records its argv, then runs what follows "-e" without a tty.
    QTemporaryDir dir;
    const QString term = dir.filePath("term");
    // The script logs its argv one per line, drops the first argument (-e), and runs the rest with
    // stdin from /dev/null and all output going to TERM_OUT.
    writeFile(term,
              "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$TERM_LOG\"\nshift\nexec \"$@\" > \"$TERM_OUT\" 2>&1 </dev/null\n");
    QFile::setPermissions(term, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("TERMINAL", term.toLocal8Bit());
    qputenv("TERM_LOG", dir.filePath("argv").toLocal8Bit());
    qputenv("TERM_OUT", dir.filePath("out").toLocal8Bit());

    QElapsedTimer t;
    t.start();
    // A value with shell syntax must arrive as data, not run.
    SystemStandardIO::AdbCMD("push -p \"a $(touch " + dir.filePath("pwned") + ").txt\" /sdcard/", " -s SER");
    EXPECT_GE(t.elapsed(), 250); // waited for the terminal to close
    qunsetenv("TERMINAL");

    ASSERT_EQ(stub.Calls().size(), 1);
    EXPECT_EQ(stub.Calls().first(),
              (QStringList{"-s", "SER", "push", "-p", "a $(touch " + dir.filePath("pwned") + ").txt", "/sdcard/"}));
    // Had the $(touch ...) text been run by a shell rather than passed as data, the pwned file
    // would exist.
    EXPECT_FALSE(QFile::exists(dir.filePath("pwned")));
    EXPECT_TRUE(readFile(dir.filePath("argv")).startsWith("-e\n/bin/sh\n-c\n"));
    // The terminal's output is the stub's line, then two empty lines, then the pause prompt.
    EXPECT_EQ(readFile(dir.filePath("out")), "pushed\n\n\n请按任意键继续. . .\n");
}

TEST(NoDeviceMessage, IsAnErrorBoxWithTheFixedTexts)
{
    // RecordingDialogs answers the message box itself, so the call returns without showing a modal
    // window.
    RecordingDialogs dialogs;
    SystemStandardIO::NoDeviceConnected();
    ASSERT_EQ(dialogs.Messages().size(), 1);
    const auto m = dialogs.Messages().first();
    EXPECT_EQ(m.text, "No device connected. Please connect a device and select it.\t");
    EXPECT_EQ(m.caption, "Error - No device connected");
    EXPECT_EQ(m.icon, platform::MsgIcon::Error);
    EXPECT_EQ(m.buttons, platform::MsgButtons::OK);
}

// Builds under root files at several depths, a hidden file, links to a folder and to a file
// outside root, and a dangling link. The outside folder holds a file that must survive.
class ClearFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = tmp.path() + "/temp";
        outside = tmp.path() + "/outside";
        ASSERT_TRUE(QDir().mkpath(root + "/sub/deeper"));
        ASSERT_TRUE(QDir().mkpath(outside));
        writeFile(outside + "/keep.txt", "precious");
        writeFile(root + "/a.png");
        writeFile(root + "/b.png");
        writeFile(root + "/c.png");
        writeFile(root + "/sub/deeper/d.png");
        writeFile(root + "/sub/.hidden");
        ASSERT_TRUE(QFile::link(outside, root + "/link-to-dir"));
        ASSERT_TRUE(QFile::link(outside + "/keep.txt", root + "/sub/link-to-file"));
        ASSERT_TRUE(QFile::link(tmp.path() + "/nowhere", root + "/dangling"));
    }
    // Puts the real unlink back, even after a test that replaced it has failed.
    void TearDown() override { SystemStandardIO::SetUnlinkForTests(nullptr); }

    QStringList remaining() const
    {
        // Uses the widest listing, sorted by name, so that hidden names and links count as left
        // over too.
        return QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir tmp;
    QString root, outside;
};

TEST_F(ClearFolder, EmptiesNestedFoldersAndRemovesLinksWithoutFollowingThem)
{
    SystemStandardIO::ClearFolderContents(root);
    EXPECT_TRUE(QDir(root).exists());
    EXPECT_EQ(remaining(), QStringList());
    // keep.txt can be reached through both links; its unchanged content and folder show that
    // neither link was followed.
    EXPECT_EQ(readFile(outside + "/keep.txt"), "precious");
    EXPECT_EQ(QDir(outside).entryList(QDir::Files), QStringList{"keep.txt"});
}

TEST_F(ClearFolder, AFileThatCannotBeDeletedStopsTheEmptyingThere)
{
    // Every unlink goes through this hook. Only b.png fails, with EBUSY, and everything else is
    // really removed.
    SystemStandardIO::SetUnlinkForTests([](const QByteArray &path) {
        if (path.endsWith("/b.png")) {
            errno = EBUSY;
            return -1;
        }
        return ::unlink(path.constData());
    });
    EXPECT_THROW(SystemStandardIO::ClearFolderContents(root), std::runtime_error);
    // Files go first in name order: a.png went, b.png failed, everything after it stays.
    EXPECT_EQ(remaining(), (QStringList{"b.png", "c.png", "dangling", "link-to-dir", "sub"}));
}

TEST_F(ClearFolder, MissingFolderIsAFailure)
{
    // A folder that does not exist throws rather than counting as already empty.
    EXPECT_THROW(SystemStandardIO::ClearFolderContents(tmp.path() + "/absent"), std::runtime_error);
}

TEST(VisibleConsole, AFailedProgramShowsItsStatusInAsciiAndInChineseBeforeThePrompt)
{
    QTemporaryDir dir;
    const QString term = dir.filePath("term");
    writeFile(term, "#!/bin/sh\nshift\nexec \"$@\" > \"$TERM_OUT\" 2>&1 </dev/null\n");
    QFile::setPermissions(term, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("TERMINAL", term.toLocal8Bit());
    qputenv("TERM_OUT", dir.filePath("out").toLocal8Bit());
    platform::RunInTerminal({QStringLiteral("/bin/sh"), QStringLiteral("-c"), QStringLiteral("echo partial; exit 3")},
                            true);
    qunsetenv("TERMINAL");
    // The expected order is the program's own output, an empty line, then the status line naming
    // the program and its exit code 3, first in ASCII and then in Chinese, and finally the pause
    // prompt.
    EXPECT_EQ(readFile(dir.filePath("out")), "partial\n\nsh exit status 3\nsh 退出状态: 3\n\n\n请按任意键继续. . .\n");
}

// The terminal: the user's $TERMINAL as it is; otherwise the desktop's default, and when that is of the xterm
// family (its default font has no Chinese glyphs), with a CJK font.
TEST(VisibleConsole, TheXtermFamilyStartsWithACjkFont)
{
    QTemporaryDir dir;
    const QStringList font{"-fa", "DejaVu Sans Mono", "-fd", "Noto Sans Mono CJK SC", "-fs", "11"};
    auto program = [&](const QString &path) {
        QDir().mkpath(QFileInfo(path).path());
        writeFile(path, "#!/bin/sh\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    // Each alternative folder holds a terminal program and an x-terminal-emulator link to it. The
    // expected start names the link, and whether the font options follow depends on its target:
    // lxterm and uxterm get them, konsole does not.
    auto alternative = [&](const QString &folder, const QString &target) {
        program(dir.filePath(folder + "/" + target));
        QFile::link(dir.filePath(folder + "/" + target), dir.filePath(folder + "/x-terminal-emulator"));
    };
    alternative("lx", "lxterm");
    alternative("ux", "uxterm");
    alternative("kde", "konsole");
    // The plain folder holds only xterm, which is started by its bare name with the font options.
    program(dir.filePath("plain/xterm"));
    program(dir.filePath("own/myterm"));
    struct Case {
        const char *terminal; // $TERMINAL, or null
        const char *path;
        QStringList expected;
    } cases[] = {
        {nullptr, "lx", QStringList{dir.filePath("lx/x-terminal-emulator")} + font},
        {nullptr, "ux", QStringList{dir.filePath("ux/x-terminal-emulator")} + font},
        {nullptr, "kde", {dir.filePath("kde/x-terminal-emulator")}},
        {nullptr, "plain", QStringList{"xterm"} + font},
        {"myterm", "own:plain", {"myterm"}},
        {"xterm", "plain", {"xterm"}},                              // chosen by the user: the user's own settings
        {"no-such-terminal", "plain", QStringList{"xterm"} + font}, // not found: the default
    };
    const QByteArray oldPath = qgetenv("PATH");
    // Each case sets TERMINAL (or unsets it) and points PATH at its own folders, so the search
    // sees only the programs built above. A user's TERMINAL is taken as written, even xterm
    // without font options; a TERMINAL not found on PATH falls back to the default.
    for (const Case &c : cases) {
        if (c.terminal)
            qputenv("TERMINAL", c.terminal);
        else
            qunsetenv("TERMINAL");
        QStringList folders;
        for (const QString &f : QString::fromLatin1(c.path).split(u':'))
            folders << dir.filePath(f);
        qputenv("PATH", folders.join(u':').toLocal8Bit());
        EXPECT_EQ(platform::TerminalStart(), c.expected) << c.path << " " << (c.terminal ? c.terminal : "");
    }
    qputenv("PATH", oldPath);
    qunsetenv("TERMINAL");
}
