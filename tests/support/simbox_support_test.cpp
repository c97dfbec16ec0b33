// The C++ helpers against the real adb: what end-to-end tests of the workbench rely on.
#include "simbox_support.h"

#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ostream>

// Readable failure messages for QString comparisons.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

using simbox::AdbSandbox;
using simbox::SimBox;

namespace {

bool somethingListensOn(quint16 port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// Starts the private server and connects it to the box (adb connect only: the tests look at the state themselves).
::testing::AssertionResult ServeAndConnect(AdbSandbox &adb, const SimBox &box)
{
    if (!adb.isValid())
        return ::testing::AssertionFailure() << adb.error().toStdString();
    if (!adb.startServer())
        return ::testing::AssertionFailure() << "the server did not start: " << adb.error().toStdString();
    if (!box.isValid())
        return ::testing::AssertionFailure() << "the box did not start: " << box.error().toStdString();
    if (!adb.connect(box.serial()))
        return ::testing::AssertionFailure() << "adb connect " << box.serial().toStdString() << " failed";
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(SimBoxSupport, ConnectsRunsCommandsAndLogsThem)
{
    AdbSandbox adb;
    SimBox box;
    ASSERT_TRUE(ServeAndConnect(adb, box));
    // Right after connect, the default box is expected to be fully online, not "offline" or
    // "unauthorized".
    EXPECT_EQ(adb.deviceState(box.serial()), QStringLiteral("device"));

    const auto model = adb.adb({"-s", box.serial(), "shell", "getprop ro.product.model"});
    EXPECT_EQ(model.outText(), QStringLiteral("TVBOX-S905\n"));
    // The blanks around "id" are kept on purpose. The services check below then shows that the box
    // records the shell service text exactly as adb sent it, with nothing trimmed.
    const auto id = adb.adb({"-s", box.serial(), "shell", " id "});
    EXPECT_TRUE(id.outText().contains(QStringLiteral("uid=2000(shell)")));
    EXPECT_EQ(box.services(), (QStringList{"shell:getprop ro.product.model", "shell: id "}));
    EXPECT_TRUE(QFile::exists(adb.home() + "/.android/adbkey")) << "keys must be made in the private HOME";
}

// The child shell finds adb on its own and reaches the private server only through
// ANDROID_ADB_SERVER_PORT in the sandbox environment. Its "adb devices" output must list exactly
// this one box, in the device state.
TEST(SimBoxSupport, ChildProcessesGetTheSandboxEnvironment)
{
    AdbSandbox adb;
    SimBox box;
    ASSERT_TRUE(ServeAndConnect(adb, box));

    // A program under test starts adb itself, through a shell here, with the sandbox's environment.
    QProcess child;
    child.setProcessEnvironment(adb.environment());
    child.start("/bin/sh", {"-c", "adb devices"});
    ASSERT_TRUE(child.waitForFinished(20000));
    EXPECT_EQ(QString::fromUtf8(child.readAllStandardOutput()),
              QStringLiteral("List of devices attached\n%1\tdevice\n\n").arg(box.serial()));
    EXPECT_EQ(adb.environment().value("ANDROID_ADB_SERVER_PORT").toUShort(), adb.serverPort());
}

// The box's files are shared in two directions. A file pushed through adb appears under
// hostPath(), and a file written under hostPath() is seen by the box's ls.
TEST(SimBoxSupport, TestsReachTheBoxFilesDirectly)
{
    AdbSandbox adb;
    SimBox box;
    ASSERT_TRUE(ServeAndConnect(adb, box));

    QTemporaryDir local;
    QFile src(local.path() + "/report.txt");
    ASSERT_TRUE(src.open(QIODevice::WriteOnly));
    src.write("pushed by the test\n");
    src.close();
    ASSERT_EQ(adb.adb({"-s", box.serial(), "push", src.fileName(), "/sdcard/Download/"}).exitCode, 0);
    QFile arrived(box.hostPath("/sdcard/Download/report.txt"));
    ASSERT_TRUE(arrived.open(QIODevice::ReadOnly));
    EXPECT_EQ(arrived.readAll(), QByteArray("pushed by the test\n"));

    QFile planted(box.hostPath("/sdcard/planted.txt"));
    ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
    planted.write("x");
    planted.close();
    EXPECT_TRUE(adb.adb({"-s", box.serial(), "shell", "ls /sdcard/"}).outText().contains("planted.txt\n"));
    // hostPath resolves "." and ".." and clamps at the root, so climbing above "/" stays inside
    // rootDir. A relative path is treated as rooted, and "/" maps to rootDir itself.
    EXPECT_EQ(box.hostPath("/../../etc/passwd"), box.rootDir() + "/etc/passwd");
    EXPECT_EQ(box.hostPath("sdcard/./a/../b"), box.rootDir() + "/sdcard/b");
    EXPECT_EQ(box.hostPath("/"), box.rootDir());
}

TEST(SimBoxSupport, StopServerEndsThePrivateServer)
{
    AdbSandbox adb;
    ASSERT_TRUE(adb.isValid()) << adb.error().toStdString();
    ASSERT_TRUE(adb.startServer());
    // The raw loopback connect shows that the server listens on its private port after startServer
    // and no longer listens after stopServer.
    EXPECT_TRUE(somethingListensOn(adb.serverPort()));
    adb.stopServer();
    EXPECT_FALSE(somethingListensOn(adb.serverPort()));
}

TEST(SimBoxSupport, ProfilesAndBehavioursPerBox)
{
    AdbSandbox adb;
    ASSERT_TRUE(adb.isValid()) << adb.error().toStdString();
    ASSERT_TRUE(adb.startServer());
    QTemporaryDir dir;
    // The profile sets root to true, sets a model value that contains brackets, and removes
    // ro.serialno by passing a null QString. Everything else comes from the default profile, so
    // ro.build.version.sdk stays at 28.
    const QString rooted = SimBox::makeProfile(dir.path() + "/rooted", {{"root", true}},
                                               {{"ro.product.model", "Edge Box [x]"}, {"ro.serialno", QString()}});
    ASSERT_FALSE(rooted.isEmpty());
    SimBox rootBox(QStringLiteral("normal"), rooted);
    SimBox refusing(QStringLiteral("refuse-auth"));
    ASSERT_TRUE(rootBox.isValid() && refusing.isValid());

    ASSERT_TRUE(adb.connect(rootBox.serial()));
    EXPECT_TRUE(adb.adb({"-s", rootBox.serial(), "shell", "id"}).outText().contains("uid=0(root)"));
    const QString props = adb.adb({"-s", rootBox.serial(), "shell", "getprop"}).outText();
    EXPECT_TRUE(props.contains("[ro.product.model]: [Edge Box [x]]\n")) << props.toStdString();
    EXPECT_FALSE(props.contains("[ro.serialno]"));
    EXPECT_TRUE(props.contains("[ro.build.version.sdk]: [28]\n"));
    // The result of this connect is not asserted. The refusing box is checked through the state
    // reported by "adb devices", and an empty services() list shows that it was never asked for a
    // service.
    adb.connect(refusing.serial());
    EXPECT_TRUE(adb.waitForState(refusing.serial(), QStringLiteral("unauthorized")));
    EXPECT_TRUE(refusing.services().isEmpty());
}

TEST(SimBoxSupport, RootRestartIsSeenInTheEvents)
{
    AdbSandbox adb;
    SimBox box;
    ASSERT_TRUE(ServeAndConnect(adb, box));
    // "adb root" makes the box restart its link as root. The box event confirms this, and the
    // device state must return to "device" afterwards.
    EXPECT_EQ(adb.adb({"-s", box.serial(), "root"}).outText(), QStringLiteral("restarting adbd as root\n"));
    EXPECT_TRUE(box.waitForEvent(QStringLiteral("online as root"), 1, 20000)) << box.events().join('\n').toStdString();
    EXPECT_TRUE(adb.waitForState(box.serial(), QStringLiteral("device")));
}
