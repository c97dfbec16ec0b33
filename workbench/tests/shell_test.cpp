// The persistent console shell (real /bin/sh) and its front end.
#include "platform/process.h"
#include "shell/cliboxhelperclass.h"
#include "shell/toolboxcli.h"
#include "shell_children.h"
#include "stubadb.h"
#include "test_files.h"
#include "wait_until.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

// Collects the shell's output and error lines as the console handler would see them. The shell starts with the
// stub adb's folder as program folder, so a console line running "adb" never reaches a real adb server.
class ShellLines : public ::testing::Test {
protected:
    void SetUp() override
    {
        stub = std::make_unique<StubAdb>();
        ToolBoxCLi::ResetForTests();
        ToolBoxCLi::BeginOutputReadLine();
        ToolBoxCLi::BeginErrorReadLine();
        ToolBoxCLi::SetOutputDataReceived([this](const QString &l) { add(out, l); });
        ToolBoxCLi::SetErrorDataReceived([this](const QString &l) { add(err, l); });
    }
    void TearDown() override
    {
        ToolBoxCLi::ResetForTests();
        CliboxHelperClass::SetCurrentDevice(QString());
        stub.reset();
    }

    void add(QStringList &list, const QString &line)
    {
        QMutexLocker l(&mutex);
        list.append(line.isNull() ? QStringLiteral("<eof>") : line);
    }
    QStringList Out()
    {
        QMutexLocker l(&mutex);
        return out;
    }
    QStringList Err()
    {
        QMutexLocker l(&mutex);
        return err;
    }
    // Waits until `lines()` contains `line`.
    template <typename F>
    bool WaitFor(F lines, const QString &line, int ms = kEventWaitMs)
    {
        QDeadlineTimer d(ms);
        while (!d.hasExpired()) {
            if ((this->*lines)().contains(line))
                return true;
            QThread::msleep(5);
        }
        return false;
    }
    template <typename F>
    bool WaitUntil(F cond, int ms = kEventWaitMs)
    {
        QDeadlineTimer d(ms);
        for (;;) {
            if (cond())
                return true;
            if (d.hasExpired())
                return false;
            QThread::msleep(5);
        }
    }
    bool WaitOut(const QString &line, int ms = kEventWaitMs) { return WaitFor(&ShellLines::Out, line, ms); }
    bool WaitErr(const QString &line, int ms = kEventWaitMs) { return WaitFor(&ShellLines::Err, line, ms); }

    std::unique_ptr<StubAdb> stub;
    QMutex mutex;
    QStringList out, err;
};

QByteArray LinkText(const QByteArray &path)
{
    char buf[256];
    const ssize_t n = ::readlink(path.constData(), buf, sizeof buf);
    return n > 0 ? QByteArray(buf, int(n)) : QByteArray();
}

// The descriptor of this process on the same pipe as descriptor `fd` of process `pid`, or -1.
int OurEndOfPipe(pid_t pid, int fd)
{
    const QByteArray target = LinkText(QStringLiteral("/proc/%1/fd/%2").arg(pid).arg(fd).toLatin1());
    if (!target.startsWith("pipe:"))
        return -1;
    const QStringList fds =
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : fds)
        if (LinkText("/proc/self/fd/" + entry.toLatin1()) == target)
            return entry.toInt();
    return -1;
}

// Whether a thread of this process sleeps in read() on descriptor fd.
bool AThreadWaitsToRead(int fd)
{
    const QStringList tids = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &tid : tids) {
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
        QFile call(QStringLiteral("/proc/self/task/%1/syscall").arg(tid));
        if (!stat.open(QIODevice::ReadOnly) || !call.open(QIODevice::ReadOnly))
            continue;
        const QByteArray state = stat.readAll();
        const qsizetype nameEnd = state.lastIndexOf(')'); // "pid (name) S ..."
        const QList<QByteArray> fields = call.readAll().split(' ');
        bool ok = false;
        if (nameEnd > 0 && state.mid(nameEnd + 2, 1) == "S" && fields.size() > 1 && fields[0].toLong() == SYS_read
            && fields[1].toLong(&ok, 16) == fd && ok)
            return true;
    }
    return false;
}

} // namespace

TEST(DeviceLine, InsertsSelectorOnlyIntoLeadingAdbBlank)
{
    struct Case {
        const char *line;
        bool flag;
        const char *device;
        const char *sent;
    } cases[] = {
        {"adb devices", true, "10.0.0.2:5555", "adb -s 10.0.0.2:5555 devices"},
        {"ADB shell ls", true, "SER", "adb -s SER shell ls"},
        {"aDb  reboot", true, "SER", "adb -s SER  reboot"},
        {"adb devices", true, "", "adb devices"},     // no device selected
        {"adb devices", true, "   ", "adb devices"},  // blank counts as none
        {"adb devices", false, "SER", "adb devices"}, // flag off (untargeted disconnect)
        {"adb", true, "SER", "adb"},                  // the three letters alone
        {"adbd status", true, "SER", "adbd status"},  // followed by something else
        {"adb\tdevices", true, "SER", "adb\tdevices"},
        {" adb devices", true, "SER", " adb devices"}, // must begin with it
        {"echo adb x", true, "SER", "echo adb x"},
        {"adb shell echo adb done", true, "S", "adb -s S shell echo adb done"}, // only the first occurrence
    };
    for (const Case &c : cases)
        EXPECT_EQ(CliboxHelperClass::DeviceLine(c.line, c.flag, c.device), QString::fromUtf8(c.sent)) << c.line;
}

TEST(DeviceLine, ReplaceFirstOccurrenceIgnoresCase)
{
    EXPECT_EQ(CliboxHelperClass::ReplaceFirstOccurrence("xx ADB adb", "adb", "Q"), "xx Q adb");
    EXPECT_EQ(CliboxHelperClass::ReplaceFirstOccurrence("nothing", "adb", "Q"), "nothing");
}

TEST(CurrentDevice, ReadersOnOtherThreadsSeeWholeValues)
{
    const QString a = QStringLiteral("192.168.1.10:5555"), b = QStringLiteral("SERIAL-B");
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            while (!stop) {
                const QString v = CliboxHelperClass::CurrentDevice();
                if (v != a && v != b && !v.isEmpty())
                    ++bad;
            }
        });
    for (int i = 0; i < 200000; ++i)
        CliboxHelperClass::SetCurrentDevice(i % 2 ? a : b);
    stop = true;
    for (auto &t : readers)
        t.join();
    EXPECT_EQ(bad.load(), 0);
    CliboxHelperClass::SetCurrentDevice(QString());
}

// Standard output and error come through one pipe: the lines of both arrive to the output handler in the order
// the shell wrote them, and none reach the error handler.
TEST_F(ShellLines, OutputAndErrorLinesArriveInOrderWithPromptAndEcho)
{
    ToolBoxCLi::Execute("echo out; echo err >&2; printf 'crlf\\r\\n'; echo '中文'");
    ASSERT_TRUE(WaitOut("中文"));
    ToolBoxCLi::Execute("for i in 1 2 3; do echo o$i; echo e$i >&2; done");
    ASSERT_TRUE(WaitOut("e3"));
    EXPECT_EQ(Out(),
              (QStringList{">echo out; echo err >&2; printf 'crlf\\r\\n'; echo '中文'", "out", "err", "crlf", "中文",
                           ">for i in 1 2 3; do echo o$i; echo e$i >&2; done", "o1", "e1", "o2", "e2", "o3", "e3"}));
    EXPECT_EQ(Err(), QStringList());
}

// The echo is the workbench's own, made when the line is sent: it stands before the line's own output, and a
// line typed while an earlier one still runs is echoed at once.
TEST_F(ShellLines, EchoStandsBeforeItsOwnOutputAndIsMadeWhenTheLineIsSent)
{
    // the first line's output comes only once the second line has been sent (it waits for a file written then)
    const QString go = stub->Folder() + QStringLiteral("/go");
    const QString first = WaitForFileCommand(u'\'' + go + u'\'') + "echo first";
    ToolBoxCLi::Execute(first);
    ToolBoxCLi::Execute("echo second");
    ASSERT_NO_FATAL_FAILURE(WriteFile(go, ""));
    ASSERT_TRUE(WaitOut("second"));
    EXPECT_EQ(Out(), (QStringList{u'>' + first, ">echo second", "first", "second"}));
}

// A program the shell runs in the foreground reads the following lines exactly as they were typed.
TEST_F(ShellLines, ForegroundProgramReadsTheTypedLineItself)
{
    const QString typed = QStringLiteral("it's \"$HOME\" `id`; echo (  \\ end");
    ToolBoxCLi::Execute("cat");
    ASSERT_TRUE(WaitUntil([] { return ShellChildRunning("cat") > 0; }));
    ToolBoxCLi::Execute(typed);
    ASSERT_TRUE(WaitOut(typed)) << Out().join(u'|').toStdString();
    EXPECT_EQ(Out(), (QStringList{">cat", u'>' + typed, typed}));
}

// Progress text that rewrites its line with a bare CR shows each state as a line as soon as it is written: the
// command goes on only once the test has seen "20%" (it waits for a file the test writes then).
TEST_F(ShellLines, BareCarriageReturnEndsALineAtOnce)
{
    const QString go = stub->Folder() + QStringLiteral("/go");
    const QString line = "printf '10%%\\r20%%\\r30%%'; " + WaitForFileCommand(u'\'' + go + u'\'') + "echo done";
    ToolBoxCLi::Execute(line);
    ASSERT_TRUE(WaitOut("20%"));
    EXPECT_FALSE(Out().contains("30%done"));
    ASSERT_NO_FATAL_FAILURE(WriteFile(go, ""));
    ASSERT_TRUE(WaitOut("30%done"));
    EXPECT_EQ(Out(), (QStringList{u'>' + line, "10%", "20%", "30%done"}));
}

TEST_F(ShellLines, ShellSurvivesSyntaxErrorsAndKeepsItsState)
{
    ToolBoxCLi::Execute("echo (");
    ToolBoxCLi::Execute("echo ok");
    ASSERT_TRUE(WaitOut("ok"));
    EXPECT_TRUE(Out().filter("Syntax error").size() == 1) << Out().join(u'|').toStdString();
    ToolBoxCLi::Execute("cd /tmp && X='it'\\''s'");
    ToolBoxCLi::Execute("echo \"$(pwd) $X\"");
    ASSERT_TRUE(WaitOut("/tmp it's"));
}

TEST_F(ShellLines, AfterExitFurtherLinesPrintTheMessageAndTheProcessLives)
{
    const pid_t shell = ToolBoxCLi::ShellPid();
    ToolBoxCLi::Execute("exit");
    ASSERT_TRUE(WaitOut("<eof>"));
    QDeadlineTimer d(kEventWaitMs);
    while (!platform::ProcessIsGone(shell) && !d.hasExpired())
        QThread::msleep(5);

    testing::internal::CaptureStdout();
    ToolBoxCLi::Execute("echo again");
    ToolBoxCLi::Execute("echo and again");
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("执行命令时出现异常："), std::string::npos) << printed;
    EXPECT_EQ(ToolBoxCLi::ShellPid(), shell); // never started again
    QThread::msleep(100);
    EXPECT_FALSE(Out().contains("again"));
}

TEST_F(ShellLines, StopKillsTheRunningCommandAndTheShellStillAnswers)
{
    EXPECT_TRUE(ToolBoxCLi::ChildProcesses().isEmpty());
    ToolBoxCLi::AbortChildProcesses(); // nothing running: nothing happens

    ToolBoxCLi::Execute("sleep 100");
    ASSERT_TRUE(WaitUntil([] { return ShellChildRunning("sleep") > 0; }));
    const QList<pid_t> children = ToolBoxCLi::ChildProcesses();
    ASSERT_EQ(children.size(), 1);

    ToolBoxCLi::AbortChildProcessesAsync();
    QDeadlineTimer gone(kEventWaitMs);
    while (!platform::ProcessIsGone(children.first()) && !gone.hasExpired())
        QThread::msleep(5);
    EXPECT_TRUE(platform::ProcessIsGone(children.first()));

    ToolBoxCLi::Execute("echo alive");
    EXPECT_TRUE(WaitOut("alive"));
}

TEST_F(ShellLines, AdbLinesReachTheSelectedDeviceThroughTheProgramFolder)
{
    stub->SetRules(R"({"default": {"stdout": "from stub\n", "stderr": "stub err\n"}})");
    CliboxHelperClass::SetCurrentDevice("10.0.0.2:5555");
    int raised = 0;
    const int id = CliboxHelperClass::AddBeforeExecute([&] { ++raised; });
    CliboxHelperClass::Execute("Adb devices", true);
    CliboxHelperClass::Execute("adb disconnect", false);
    CliboxHelperClass::RemoveBeforeExecute(id);
    ToolBoxCLi::Execute("echo done");
    ASSERT_TRUE(WaitOut("done"));
    EXPECT_EQ(raised, 2);
    EXPECT_EQ(stub->Calls(), (QList<QStringList>{{"-s", "10.0.0.2:5555", "devices"}, {"disconnect"}}));
    EXPECT_EQ(Out().count("from stub"), 2);
    EXPECT_EQ(Out().count("stub err"), 2);
}

TEST_F(ShellLines, LinesBeforeReadingStartsOrWithoutHandlerAreDropped)
{
    ToolBoxCLi::CancelOutputRead();
    ToolBoxCLi::Execute("echo early");
    ToolBoxCLi::Execute("sleep 0.5");
    // once the sleep runs, "early" has been written; wait until the reader has taken it from the pipe and, having
    // handed it on (and dropped it), waits in its next read
    ASSERT_TRUE(WaitUntil([] { return ShellChildRunning("sleep") > 0; }));
    const int pipe = OurEndOfPipe(ToolBoxCLi::ShellPid(), 1);
    ASSERT_GE(pipe, 0);
    EXPECT_TRUE(WaitUntil([&] {
        int unread = -1;
        return ::ioctl(pipe, FIONREAD, &unread) == 0 && unread == 0;
    }));
    EXPECT_TRUE(WaitUntil([&] { return AThreadWaitsToRead(pipe); }));
    ToolBoxCLi::BeginOutputReadLine();
    ToolBoxCLi::Execute("echo late");
    ASSERT_TRUE(WaitOut("late"));
    EXPECT_FALSE(Out().contains("early"));
}

TEST(GetOutput, ReturnsStandardOutputOnlyAndLeavesNoZombie)
{
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(ToolBoxCLi::GetOutput("echo out; echo err >&2; exit 3"), "out\n");
    // (a console shell killed by an earlier test in this process may still be waiting for its reaper)
    QDeadlineTimer d(kEventWaitMs);
    while (!platform::ChildProcessIds(getpid()).isEmpty() && !d.hasExpired())
        QThread::msleep(10);
    EXPECT_EQ(platform::ChildProcessIds(getpid()), QList<pid_t>());
}
