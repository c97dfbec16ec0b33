// For tests that run the real adb client and server: the test body runs inside a private network namespace
// (`unshare -n`, loopback only) with its own HOME and adb server port, and stops its own server at the end.
//
//     TEST(Suite, Name)
//     {
//         if (!RunInPrivateNetwork())
//             return;                     // the outer run: it re-ran this test inside the namespace
//         PrivateAdbServer server(17137); // HOME and ANDROID_ADB_SERVER_PORT for everything started from here
//         ...
//     }                                   // ~PrivateAdbServer: adb -P 17137 kill-server
//
// Pick a port outside 5555-5585 (adb treats listeners there as emulators).
#pragma once

#include "platform/process.h"

#include <QByteArray>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace private_network_detail {

inline std::string Interfaces()
{
    QFile dev(QStringLiteral("/proc/self/net/dev")); // this process's namespace (/sys/class/net is not)
    if (!dev.open(QIODevice::ReadOnly))
        return "?";
    QStringList names;
    for (const QByteArray &line : dev.readAll().split('\n').mid(2))
        if (line.contains(':'))
            names.append(QString::fromLatin1(line.left(line.indexOf(':')).trimmed()));
    return names.join(u' ').toStdString();
}

} // namespace private_network_detail

// True when something listens on 127.0.0.1:port.
inline bool LoopbackListening(quint16 port, int timeoutMs = 1000)
{
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), port);
    return s.waitForConnected(timeoutMs);
}

// In the outer run: re-runs the current test inside `unshare -n`, records its result as this test's, and returns
// false. In the inner run: brings loopback up, checks that it is the only interface, and returns true. Refuses
// (fails) rather than falling back to the real network.
inline bool RunInPrivateNetwork()
{
    if (qEnvironmentVariable("QUILLON_PRIVATE_NET") == QLatin1String("1")) {
        const platform::CapturedRun up =
            platform::RunCaptured(QStringLiteral("/usr/sbin/ip"), {"link", "set", "lo", "up"});
        const std::string interfaces = private_network_detail::Interfaces();
        if (!up.started || up.exitCode != 0 || interfaces != "lo") {
            ADD_FAILURE() << "not a private network namespace with loopback up (interfaces: " << interfaces << ")";
            return false;
        }
        return true;
    }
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
    EXPECT_EQ(run.exitCode, 0) << "the run inside the private network namespace failed (or unshare did)";
    EXPECT_TRUE(run.output.contains("[  PASSED  ] 1 test")) << "no private network namespace: refusing to run";
    return false;
}

// A private HOME and adb server port for this process and its children; stops that server at the end.
class PrivateAdbServer {
public:
    explicit PrivateAdbServer(quint16 port) : port_(port)
    {
        savedHome_ = qgetenv("HOME");
        qputenv("HOME", home_.path().toLocal8Bit());
        qputenv("ANDROID_ADB_SERVER_PORT", QByteArray::number(port));
    }
    ~PrivateAdbServer()
    {
        const QString adb = platform::FindExecutable(QStringLiteral("adb"));
        if (!adb.isEmpty() && LoopbackListening(port_, 300)) {
            platform::RunCaptured(adb, {QStringLiteral("-P"), QString::number(port_), QStringLiteral("kill-server")},
                                  platform::ErrorStream::Discard);
            for (int i = 0; i < 50 && LoopbackListening(port_, 100); ++i)
                QThread::msleep(100);
        }
        qputenv("HOME", savedHome_);
        qunsetenv("ANDROID_ADB_SERVER_PORT");
    }
    quint16 Port() const { return port_; }
    QString Home() const { return home_.path(); }

private:
    quint16 port_;
    QTemporaryDir home_;
    QByteArray savedHome_;
};
