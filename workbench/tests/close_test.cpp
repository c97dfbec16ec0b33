// Closing the workbench while a console command runs, against the real adb server (private HOME and server port,
// inside the private network namespace this test binary runs in).
#include "platform/process.h"
#include "simbox_support.h"
#include "test_files.h"
#include "wait_until.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

bool LoopbackListening(quint16 port)
{
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), port);
    return s.waitForConnected(kEventWaitMs);
}

// True once the process has ended; SIGKILL takes effect asynchronously, so the kernel gets a moment.
bool EndsSoon(pid_t pid)
{
    QDeadlineTimer d(kEventWaitMs);
    while (!platform::ProcessIsGone(pid) && !d.hasExpired())
        QThread::msleep(10);
    return platform::ProcessIsGone(pid);
}

} // namespace

TEST(Close, KillsConsoleCommandAndShellEndsWithZeroAndAdbServerStays)
{
    simbox::AdbSandbox adb; // its destructor stops the server the driver's load started
    ASSERT_TRUE(adb.isValid()) << adb.error().toStdString();
    ASSERT_FALSE(LoopbackListening(adb.serverPort()));

    // The driver shows the window (its load restarts the adb server through the console shell), runs
    // "sleep 100" from the console, reports the shell's and the command's pids, and closes the window.
    QTemporaryDir folder;
    const QString report = folder.filePath("report");
    const QProcessEnvironment env = adb.environment();
    const platform::CapturedRun driver = platform::RunCaptured(
        QStringLiteral(CLOSE_DRIVER_PATH), {folder.path(), report}, platform::ErrorStream::Inherit,
        {QStringLiteral("HOME=") + env.value("HOME"),
         QStringLiteral("ANDROID_ADB_SERVER_PORT=") + env.value("ANDROID_ADB_SERVER_PORT")});
    ASSERT_TRUE(driver.started);
    EXPECT_EQ(driver.exitCode, 0);

    QFile f(report);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> pids = f.readAll().trimmed().split('\n');
    ASSERT_EQ(pids.size(), 2);
    for (const QByteArray &pid : pids)
        EXPECT_TRUE(EndsSoon(pid_t(pid.toInt()))) << "still running: " << pid.toStdString();

    EXPECT_TRUE(LoopbackListening(adb.serverPort())) << "the adb server was stopped by the close";
}

// A mirroring run outlives the workbench: after the close it still writes to its standard output and error and
// then finishes its work.
TEST(Close, MirroringProgramOutlivesTheWorkbench)
{
    simbox::AdbSandbox adb;
    ASSERT_TRUE(adb.isValid()) << adb.error().toStdString();
    QTemporaryDir folder;
    const QString started = folder.filePath("zqscrcpy-started");
    const QString finished = folder.filePath("zqscrcpy-finished");
    QFile stub(folder.filePath("zqscrcpy"));
    ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
    // it goes on only once the test has seen the workbench end (or gives up after a minute)
    stub.write(("#!/bin/sh\ntouch \"$0-started\"\n" + WaitForFileCommand(QStringLiteral("\"$0-go\""))
                + "echo out\necho err >&2\ntouch \"$0-finished\"\n")
                   .toUtf8());
    stub.close();
    stub.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QProcessEnvironment env = adb.environment();
    const platform::CapturedRun driver =
        platform::RunCaptured(QStringLiteral(CLOSE_DRIVER_PATH), {folder.path(), folder.filePath("report"), started},
                              platform::ErrorStream::Inherit,
                              {QStringLiteral("HOME=") + env.value("HOME"),
                               QStringLiteral("ANDROID_ADB_SERVER_PORT=") + env.value("ANDROID_ADB_SERVER_PORT")});
    ASSERT_TRUE(driver.started);
    EXPECT_EQ(driver.exitCode, 0);
    EXPECT_FALSE(QFile::exists(finished)) << "ended before the workbench closed";
    ASSERT_NO_FATAL_FAILURE(WriteFile(folder.filePath("zqscrcpy-go"), ""));
    QDeadlineTimer d(kEventWaitMs);
    while (!QFile::exists(finished) && !d.hasExpired())
        QThread::msleep(20);
    EXPECT_TRUE(QFile::exists(finished));
}

// Closing while a captured run waits for a box that does not answer: the run's process group is ended with the
// window, so nothing of the workbench keeps waiting after it, with nobody left to enforce the run's limit.
TEST(Close, EndsACapturedRunThatWaitsForAPausedBox)
{
    simbox::AdbSandbox adb;
    ASSERT_TRUE(adb.isValid()) << adb.error().toStdString();
    ASSERT_TRUE(adb.startServer());
    simbox::SimBox box;
    ASSERT_TRUE(box.isValid()) << box.error().toStdString();
    ASSERT_TRUE(adb.connect(box.serial()));
    ASSERT_TRUE(adb.waitForState(box.serial(), QStringLiteral("device")));

    QTemporaryDir folder;
    const QString report = folder.filePath("report");
    const QProcessEnvironment env = adb.environment();
    const platform::CapturedRun driver = platform::RunCaptured(
        QStringLiteral(CLOSE_DRIVER_PATH),
        {folder.path(), report, QStringLiteral("--reading=%1,%2").arg(box.serial()).arg(box.processId())},
        platform::ErrorStream::Inherit,
        {QStringLiteral("HOME=") + env.value("HOME"),
         QStringLiteral("ANDROID_ADB_SERVER_PORT=") + env.value("ANDROID_ADB_SERVER_PORT"),
         QStringLiteral("QUILLON_ADB_TIME_LIMIT_MS=600000")}); // the run cannot end by its own limit here
    // The box stays paused until the run is checked: resumed, it would answer and so end the run by itself.
    struct Resume {
        qint64 pid;
        ~Resume() { ::kill(pid_t(pid), SIGCONT); } // the driver paused it
    } resume{box.processId()};
    ASSERT_TRUE(driver.started);
    EXPECT_EQ(driver.exitCode, 0);

    QFile f(report);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> pids = f.readAll().trimmed().split('\n');
    ASSERT_EQ(pids.size(), 3);
    EXPECT_TRUE(EndsSoon(pid_t(pids[2].toInt())))
        << "the reading's adb run is still running: " << pids[2].toStdString();
}
