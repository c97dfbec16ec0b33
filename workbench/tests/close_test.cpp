// Closing the workbench while a console command runs, against the real adb server. Runs inside a private network
// namespace with its own HOME and adb server port; refuses to run anywhere else.
#include "platform/process.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

constexpr quint16 kPort = 17137;

bool listening(quint16 port)
{
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), port);
    return s.waitForConnected(1000);
}

// Network interfaces of this process's namespace, joined by blanks.
std::string Interfaces()
{
    QFile dev(QStringLiteral("/proc/self/net/dev"));
    if (!dev.open(QIODevice::ReadOnly))
        return "?";
    QStringList names;
    for (const QByteArray &line : dev.readAll().split('\n').mid(2))
        if (line.contains(':'))
            names.append(QString::fromLatin1(line.left(line.indexOf(':')).trimmed()));
    return names.join(u' ').toStdString();
}

// Re-runs the current test inside `unshare -n`; returns true when this process is that inner run.
bool InPrivateNetwork()
{
    if (qEnvironmentVariable("QUILLON_PRIVATE_NET") == QLatin1String("1"))
        return true;
    const QString unshare = platform::FindExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty()) {
        ADD_FAILURE() << "unshare not found: refusing to run against the real network";
        return false;
    }
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString filter = QStringLiteral("--gtest_filter=%1.%2").arg(info->test_suite_name(), info->name());
    const platform::CapturedRun run = platform::RunCaptured(
        unshare, {QStringLiteral("-n"), QFile::symLinkTarget(QStringLiteral("/proc/self/exe")), filter},
        platform::ErrorStream::Inherit, {QStringLiteral("QUILLON_PRIVATE_NET=1")});
    std::fputs(run.output.constData(), stdout);
    EXPECT_TRUE(run.started) << run.error.toStdString();
    EXPECT_EQ(run.exitCode, 0) << "the test inside the private network namespace failed (or unshare did)";
    EXPECT_TRUE(run.output.contains("[  PASSED  ] 1 test")) << "no private network namespace: refusing to run";
    return false;
}

} // namespace

TEST(Close, KillsConsoleCommandAndShellEndsWithZeroAndAdbServerStays)
{
    if (!InPrivateNetwork())
        return;
    // Inside: loopback up, and nothing but loopback.
    ASSERT_EQ(platform::RunCaptured(QStringLiteral("/usr/sbin/ip"), {"link", "set", "lo", "up"}).exitCode, 0);
    ASSERT_EQ(Interfaces(), "lo");
    const QString adb = platform::FindExecutable(QStringLiteral("adb"));
    ASSERT_FALSE(adb.isEmpty());

    QTemporaryDir home, folder;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("ANDROID_ADB_SERVER_PORT", QByteArray::number(kPort));
    ASSERT_FALSE(listening(kPort));

    const QString report = folder.filePath("report");
    const platform::CapturedRun driver =
        platform::RunCaptured(QStringLiteral(CLOSE_DRIVER_PATH), {folder.path(), report});
    ASSERT_TRUE(driver.started);
    EXPECT_EQ(driver.exitCode, 0);

    QFile f(report);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> pids = f.readAll().trimmed().split('\n');
    ASSERT_EQ(pids.size(), 2);
    for (const QByteArray &pid : pids)
        EXPECT_TRUE(platform::ProcessIsGone(pid_t(pid.toInt()))) << "still running: " << pid.toStdString();

    EXPECT_TRUE(listening(kPort)) << "the adb server was stopped by the close";
    platform::RunCaptured(adb, {QStringLiteral("-P"), QString::number(kPort), QStringLiteral("kill-server")});
    for (int i = 0; i < 50 && listening(kPort); ++i)
        QThread::msleep(100);
    EXPECT_FALSE(listening(kPort));
}
