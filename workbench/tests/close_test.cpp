// Closing the workbench while a console command runs, against the real adb server, inside a private network
// namespace with its own HOME and adb server port.
#include "platform/process.h"
#include "private_network.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(Close, KillsConsoleCommandAndShellEndsWithZeroAndAdbServerStays)
{
    if (!RunInPrivateNetwork())
        return;
    PrivateAdbServer server(17137);
    ASSERT_FALSE(LoopbackListening(server.Port()));

    // The driver shows the window (its load restarts the adb server through the console shell), runs
    // "sleep 100" from the console, reports the shell's and the command's pids, and closes the window.
    QTemporaryDir folder;
    const QString report = folder.filePath("report");
    const platform::CapturedRun driver =
        platform::RunCaptured(QStringLiteral(CLOSE_DRIVER_PATH), {folder.path(), report});
    ASSERT_TRUE(driver.started);
    EXPECT_EQ(driver.exitCode, 0);

    QFile f(report);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> pids = f.readAll().trimmed().split('\n');
    ASSERT_EQ(pids.size(), 2);
    // SIGKILL takes effect asynchronously: allow the kernel a moment to end them.
    for (const QByteArray &pid : pids) {
        QDeadlineTimer d(5000);
        while (!platform::ProcessIsGone(pid_t(pid.toInt())) && !d.hasExpired())
            QThread::msleep(10);
        EXPECT_TRUE(platform::ProcessIsGone(pid_t(pid.toInt()))) << "still running: " << pid.toStdString();
    }

    EXPECT_TRUE(LoopbackListening(server.Port())) << "the adb server was stopped by the close";
}
