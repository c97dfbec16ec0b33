// The adb runner and the device selector: what adb receives, and what a run hands back in each mode.
#include "adb/runner.h"
#include "adb_argv.h"
#include "platform/process.h"
#include "shell/systemstandardio.h"
#include "shell/toolboxcli.h"
#include "stubadb.h"
#include "test_files.h"
#include "wait_until.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <unistd.h>

namespace {

// A program folder whose "adb" is the given shell script.
struct ScriptAdb {
    QTemporaryDir dir;
    explicit ScriptAdb(const QByteArray &body)
    {
        QFile f(dir.filePath(QStringLiteral("adb")));
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\n" + body);
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        platform::SetProgramFolder(dir.path());
    }
    ~ScriptAdb() { platform::SetProgramFolder(QString()); }
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
};

// Restores PATH at the end of a test that changes it.
struct PathGuard {
    QByteArray saved = qgetenv("PATH");
    ~PathGuard() { qputenv("PATH", saved); }
};

bool waitGone(pid_t pid, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!platform::ProcessIsGone(pid) && !deadline.hasExpired())
        QThread::msleep(10);
    return platform::ProcessIsGone(pid);
}

} // namespace

TEST(DeviceSelector, SerialReachesAdbAsOneArgumentWhateverItHolds)
{
    const struct {
        QString serial;
        QStringList argv;
    } cases[] = {
        {QStringLiteral("192.168.1.198:5555"), {"-s", "192.168.1.198:5555", "reboot", "fastboot"}},
        {QStringLiteral("a b"), {"-s", "a b", "reboot", "fastboot"}},
        {QStringLiteral("x\" shell rm -rf /sdcard \""), {"-s", "x\" shell rm -rf /sdcard \"", "reboot", "fastboot"}},
        {QStringLiteral("ends\\"), {"-s", "ends\\", "reboot", "fastboot"}},
        // No device: the selector is " -s " alone, as the runner has always sent it.
        {QString(), {"-s", "reboot", "fastboot"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AdbArgv(QStringLiteral("reboot fastboot"), c.serial), c.argv) << c.serial.toStdString();
    EXPECT_EQ(adb::DeviceSelector(QString()), QStringLiteral(" -s "));
}

TEST(DeviceSelector, SelectorAndCommandBecomeAdbArgv)
{
    EXPECT_EQ(adb::Arguments("shell  id ", " -s 10.0.0.2:5555"), (QStringList{"-s", "10.0.0.2:5555", "shell", "id"}));
    EXPECT_EQ(adb::Arguments("devices", ""), QStringList{"devices"});
}

TEST(AdbRunner, CapturedRunKeepsBothStreamsApartWithTheExitCode)
{
    StubAdb stub;
    stub.SetRules(R"({"default": {"stdout": "Performing Streamed Install\n",
                                   "stderr": "adb: failed to install x.apk: Failure [INSTALL_FAILED]\n", "exit": 1}})");
    const adb::Result both = adb::Run(QStringLiteral("install \"x.apk\""), adb::DeviceSelector(QStringLiteral("S1")),
                                      {adb::Mode::Captured, adb::Capture::StdoutAndStderr});
    EXPECT_TRUE(both.started);
    EXPECT_EQ(both.output, QStringLiteral("Performing Streamed Install\n"));
    EXPECT_EQ(both.errorOutput, QStringLiteral("adb: failed to install x.apk: Failure [INSTALL_FAILED]\n"));
    EXPECT_EQ(both.exitCode, 1);
    EXPECT_FALSE(both.timedOut);
    EXPECT_FALSE(both.truncated);
    EXPECT_EQ(stub.Calls().first(), (QStringList{"-s", "S1", "install", "x.apk"}));

    const adb::Result plain = adb::Run(QStringLiteral("install \"x.apk\""), QString());
    EXPECT_EQ(plain.output, QStringLiteral("Performing Streamed Install\n"));
    EXPECT_EQ(plain.errorOutput, QString()); // went to the workbench's own standard error
}

// An adb that is there but cannot be started is reported by its path and the reason, in every hidden mode.
TEST(AdbRunner, AdbThatCannotStartIsNamedWithTheReason)
{
    ScriptAdb adb("");
    QFile broken(adb.path("adb"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("\x7f"
                 "ELF but no program"); // executable bit set, not a program the kernel can run
    broken.close();
    for (adb::Mode mode : {adb::Mode::Captured, adb::Mode::Detached}) {
        const adb::Result r = adb::Run(QStringLiteral("devices"), QString(), {mode});
        EXPECT_FALSE(r.started);
        EXPECT_FALSE(r.notFound);
        EXPECT_TRUE(r.error.startsWith(adb.path("adb") + QStringLiteral(": "))) << r.error.toStdString();
        EXPECT_GT(r.error.size(), adb.path("adb").size() + 2) << r.error.toStdString();
    }
}

TEST(AdbRunner, MissingAdbIsReportedInEveryMode)
{
    PathGuard path;
    QTemporaryDir empty;
    platform::SetProgramFolder(empty.path());
    qputenv("PATH", empty.path().toLocal8Bit());
    for (adb::Mode mode : {adb::Mode::Captured, adb::Mode::Detached}) {
        const adb::Result r = adb::Run(QStringLiteral("devices"), QString(), {mode});
        EXPECT_FALSE(r.started);
        EXPECT_TRUE(r.notFound);
        EXPECT_TRUE(r.error.contains(QStringLiteral("adb"))) << r.error.toStdString();
    }
    platform::SetProgramFolder(QString());
}

// The time limit ends the whole process group of the run (adb and what it started) and reaps it. The limit is long
// beside what the script does before it waits, so that even a busy machine has printed by then; the script's own
// end (its sleep) is far beyond it.
TEST(AdbRunner, TimeLimitEndsTheRunsProcessGroup)
{
    ScriptAdb adb("sleep 600 & echo $! > \"$0.child\"; echo started; wait\n");
    constexpr int kLimitMs = 3000;
    QElapsedTimer t;
    t.start();
    adb::Options options;
    options.timeLimitMs = kLimitMs;
    const adb::Result r = adb::Run(QStringLiteral("shell getprop"), QString(), options);
    EXPECT_GE(t.elapsed(), kLimitMs - 50);
    EXPECT_TRUE(r.started);
    EXPECT_TRUE(r.timedOut);
    EXPECT_EQ(r.exitCode, -1);
    EXPECT_EQ(r.output, QStringLiteral("started\n")); // what came before the limit is kept
    EXPECT_EQ(r.error, QStringLiteral("adb shell getprop 在 3 秒内没有结束，已被终止"));

    QFile pidFile(adb.path("adb.child"));
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    const pid_t grandchild = pid_t(pidFile.readAll().trimmed().toLong());
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(waitGone(grandchild, kEventWaitMs));
    EXPECT_EQ(platform::ChildProcessIds(getpid()), QList<pid_t>()); // the run itself was reaped
}

// The front end takes the captured runner's failure path at the time limit: the message on standard output, then
// the failure to the caller. The limit is the named setting unless the test variable replaces it.
TEST(AdbRunner, TimeLimitIsTheSettingAndAFailureOfTheFrontEnd)
{
    EXPECT_EQ(adb::TimeLimitMs(), adb::kCaptureTimeLimitMs);
    EXPECT_EQ(adb::TimeLimitMs(adb::kInstallTimeLimitMs), adb::kInstallTimeLimitMs);
    qputenv("QUILLON_ADB_TIME_LIMIT_MS", "400");
    EXPECT_EQ(adb::TimeLimitMs(), 400);
    EXPECT_EQ(adb::TimeLimitMs(adb::kInstallTimeLimitMs), 400);

    // the stub answers only long after the limit: the failure, not its answer, ends each run
    StubAdb stub;
    stub.SetRules(R"({"default": {"stdout": "late\n", "delay": 20}})");
    try {
        SystemStandardIO::AdbCMDBackground(QString(), QStringLiteral("shell getprop"), QStringLiteral(" -s S"));
        ADD_FAILURE() << "no failure at the time limit";
    } catch (const std::runtime_error &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("执行adb命令时发生异常：adb -s S shell getprop 在 0.4 秒内没有结束，已被终止"));
    }
    // The one-shot shell run (the device list) has the same limit.
    try {
        ToolBoxCLi::GetOutput(QStringLiteral("adb devices"));
        ADD_FAILURE() << "no failure at the time limit";
    } catch (const std::runtime_error &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("adb devices: 在 0.4 秒内没有结束，已被终止"));
    }
    qunsetenv("QUILLON_ADB_TIME_LIMIT_MS");
}

// Output beyond the limit is read to the end (adb finishes) and dropped; the text says so, and a character cut in
// two at the limit is left out rather than garbled.
TEST(AdbRunner, OutputBeyondTheLimitIsDrainedAndDroppedAndTheTextSaysSo)
{
    ScriptAdb adb("printf 'ab\\344\\270\\255'; head -c 3000000 /dev/zero | tr '\\0' x; echo; echo ok >&2\n");
    qputenv("QUILLON_ADB_OUTPUT_LIMIT", "4");
    const adb::Result r =
        adb::Run(QStringLiteral("shell dmesg"), QString(), {adb::Mode::Captured, adb::Capture::StdoutAndStderr});
    qunsetenv("QUILLON_ADB_OUTPUT_LIMIT");
    EXPECT_TRUE(r.truncated);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, QStringLiteral("ab") + adb::CutOutputText(4, 3000006));
    EXPECT_EQ(r.errorOutput, QStringLiteral("ok\n")); // each stream has its own limit
    EXPECT_EQ(adb::OutputLimit(), adb::kCaptureOutputLimit);
}

// A detached run returns while adb still runs: the script waits for a file that the test writes only once the
// run has returned (or gives up after a minute, so that a run that waited for it still ends).
TEST(AdbRunner, DetachedRunReturnsAtOnceAndIsReaped)
{
    ScriptAdb adb((WaitForFileCommand(QStringLiteral("\"$0.go\"")) + "echo \"$@\" > \"$0.ran\"\n").toUtf8());
    const adb::Result r =
        adb::Run(QStringLiteral("reboot fastboot"), adb::DeviceSelector(QStringLiteral("S")), {adb::Mode::Detached});
    EXPECT_TRUE(r.started);
    EXPECT_FALSE(QFile::exists(adb.path("adb.ran"))) << "the run returned only after adb had ended";
    EXPECT_EQ(platform::ChildProcessIds(getpid()).size(), 1);

    ASSERT_NO_FATAL_FAILURE(WriteFile(adb.path("adb.go"), ""));
    QDeadlineTimer deadline(kEventWaitMs);
    while (!platform::ChildProcessIds(getpid()).isEmpty() && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_EQ(platform::ChildProcessIds(getpid()), QList<pid_t>());
    QFile ran(adb.path("adb.ran"));
    ASSERT_TRUE(ran.open(QIODevice::ReadOnly));
    EXPECT_EQ(ran.readAll(), "-s S reboot fastboot\n");
}
