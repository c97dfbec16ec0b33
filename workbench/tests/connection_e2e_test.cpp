// The connect button and the device list end to end: the offscreen main window, Debian's real adb client and
// server (private HOME and server port) and the simulated box, inside a private network namespace.
#include "busy_recording_dialogs.h"
#include "e2e_support.h"
#include "mainwin.h"
#include "platform/dialogs.h"
#include "platform/process.h"
#include "platform/ui.h"
#include "shell/cliboxhelperclass.h"
#include "shell/toolboxcli.h"
#include "wait_until.h"
#include "window_pulse.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using platform::MsgIcon;

namespace {

// SetUp starts a private adb server, points the environment at it and opens the main window with
// recording dialogs and a reading counter. TearDown waits for the window's workers, resets the
// dialogs and the window, and then restores the environment.
class ConnectionEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(adb_.isValid()) << adb_.error().toStdString();
        // The server must run before UsePrivateServer records it, and the environment must be set
        // before the window starts anything.
        ASSERT_TRUE(adb_.startServer()) << adb_.error().toStdString();
        // everything the window starts (runners, the console shell) talks to the private server
        UsePrivateServer(env_, adb_);
        ASSERT_TRUE(folder_.isValid());
        platform::SetProgramFolder(folder_.path()); // no adb here: the one on PATH runs
        OpenCountingWindow(win_, dialogs_, readings_);
    }

    void TearDown() override
    {
        // If SetUp stopped before the window opened, there are no workers to wait for.
        if (win_) {
            EXPECT_TRUE(waitIdle());
        }
        dialogs_.reset();
        win_.reset();
        ForgetWorkbenchState();
        env_.Restore();
    }

    // Idle means none of the window's workers is running; returns false if that does not happen
    // within ms milliseconds.
    bool waitIdle(int ms = kEventWaitMs)
    {
        return WaitUntil([this] { return win_->workers.Running() == 0; }, ms);
    }
    // Busy requires both the connection group box and the tab control to be disabled.
    bool busy() const { return !win_->tabPage1->groupBox11->isEnabled() && !win_->tabControl1->isEnabled(); }
    // Fills in the loopback address and the box's port, then presses connect. The click returns
    // before the connection finishes, so callers wait with waitIdle.
    void connectTo(const simbox::SimBox &box)
    {
        win_->tabPage1->tst2_IpAdress->setText(QStringLiteral("127.0.0.1"));
        win_->tabPage1->textPort->setText(QString::number(box.port()));
        win_->tabPage1->btn_connect->click();
    }
    // The texts of the bottom row's device list, in list order.
    QStringList listed() const
    {
        QStringList items;
        for (int i = 0; i < win_->bottomRow->tsc2_ConnectedDevices->count(); ++i)
            items.append(win_->bottomRow->tsc2_ConnectedDevices->itemText(i));
        return items;
    }

    simbox::AdbSandbox adb_; // declared first: its server outlives the window and the shell
    // An empty program folder, so the adb found on PATH is the one that runs.
    QTemporaryDir folder_;
    EnvGuard env_;
    std::unique_ptr<MainWin> win_;
    std::unique_ptr<BusyRecordingDialogs> dialogs_;
    // Counts device readings; OpenCountingWindow receives it by reference.
    int readings_ = 0;
};

// A plain box produces two dialogs: the adb connect output, then the plain-rights notice. The box
// ends up listed and selected, the rights label shows no root, the device is read once, and the
// root test has sent "shell:id" to the box.
TEST_F(ConnectionEndToEnd, ShellBoxConnectsListsAndReportsPlainRights)
{
    simbox::SimBox box;
    ASSERT_TRUE(box.isValid()) << box.error().toStdString();
    connectTo(box);
    EXPECT_TRUE(busy());
    ASSERT_TRUE(waitIdle());

    EXPECT_EQ(dialogs_->Messages(),
              (QList<Msg>{{"connected to " + box.serial() + "\n", QStringLiteral("提示"), MsgIcon::Information, true},
                          {QStringLiteral("设备连接成功，ADB为普通权限，部分功能可能不正常！"), QStringLiteral("提示"),
                           MsgIcon::Information, false}}));
    EXPECT_FALSE(busy());
    EXPECT_EQ(listed(), QStringList{box.serial()});
    EXPECT_EQ(win_->bottomRow->tsc2_ConnectedDevices->currentText(), box.serial());
    EXPECT_EQ(CliboxHelperClass::CurrentDevice(), box.serial());
    EXPECT_EQ(win_->bottomRow->labelAdbpri->text(), QStringLiteral("ADB权限：未开启ROOT "));
    EXPECT_EQ(readings_, 1);
    EXPECT_TRUE(box.services().contains(QStringLiteral("shell:id")));
}

// A box whose profile sets root gets only the connect message; the plain-rights notice does not
// appear.
TEST_F(ConnectionEndToEnd, RootBoxShowsTheRootLabel)
{
    QTemporaryDir profiles;
    simbox::SimBox box(QStringLiteral("normal"),
                       simbox::SimBox::makeProfile(profiles.filePath("root"), QJsonObject{{"root", true}}));
    ASSERT_TRUE(box.isValid()) << box.error().toStdString();
    connectTo(box);
    ASSERT_TRUE(waitIdle());

    EXPECT_EQ(dialogs_->Messages(), (QList<Msg>{{"connected to " + box.serial() + "\n", QStringLiteral("提示"),
                                                 MsgIcon::Information, true}}));
    EXPECT_EQ(win_->bottomRow->labelAdbpri->text(), QStringLiteral("ADB权限：ROOT "));
    EXPECT_EQ(CliboxHelperClass::CurrentDevice(), box.serial());
    EXPECT_EQ(readings_, 1);
}

// Refused authentication is not taken as a connection. A second attempt finds the box already
// connected, lists it and runs the root test, which gets no output, but the device is never read.
TEST_F(ConnectionEndToEnd, UnauthorizedBoxIsListedButNotRead)
{
    simbox::SimBox box(QStringLiteral("refuse-auth"));
    ASSERT_TRUE(box.isValid()) << box.error().toStdString();

    // the first attempt fails to authenticate and is not taken as connected
    connectTo(box);
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(dialogs_->Messages().size(), 1);
    EXPECT_EQ(dialogs_->Messages().at(0).text, "failed to authenticate to " + box.serial() + "\n");
    EXPECT_TRUE(listed().isEmpty());

    // the second finds it already connected: listed (unauthorized), root test, and no reading
    connectTo(box);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(listed(), QStringList{box.serial()});
    const QList<Msg> messages = dialogs_->Messages();
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages.at(1).text, "already connected to " + box.serial() + "\n");
    // adb writes "error: device unauthorized." to stderr only, so the root test sees no output
    EXPECT_EQ(messages.at(2), (Msg{QStringLiteral("未知错误，点击Cmd命令行，手动连接设备！"), QStringLiteral("提示"),
                                   MsgIcon::Information, false}));
    EXPECT_EQ(win_->bottomRow->labelAdbpri->text(), QStringLiteral("ADB权限："));
    EXPECT_EQ(readings_, 0);
    EXPECT_FALSE(box.services().contains(QStringLiteral("shell:id")));
}

TEST_F(ConnectionEndToEnd, DisconnectWithoutADeviceSendsNothing)
{
    simbox::SimBox box;
    // ConnectBox connects through adb directly, outside the window, so the window has no current
    // device yet.
    ASSERT_TRUE(ConnectBox(adb_, box));

    win_->tabPage1->btnDisconnect->click();
    EXPECT_EQ(dialogs_->Messages(),
              (QList<Msg>{{QStringLiteral("未选择任何设备"), QStringLiteral("错误"), MsgIcon::Warning, false}}));
    EXPECT_EQ(adb_.deviceState(box.serial()), QStringLiteral("device"));

    // with a device selected, the shell disconnects every network device
    win_->tabPage1->ButtonDevicesRefresh->click();
    ASSERT_EQ(CliboxHelperClass::CurrentDevice(), box.serial());
    win_->tabPage1->btnDisconnect->click();
    EXPECT_TRUE(WaitUntil([&] { return adb_.deviceState(box.serial()).isEmpty(); }));
    // A successful disconnect adds no dialog to the earlier warning.
    EXPECT_EQ(dialogs_->Messages().size(), 1);
}

// Against the silent box, adb needs seconds to give up. WindowPulse checks that the event loop
// kept running meanwhile.
TEST_F(ConnectionEndToEnd, WindowStaysResponsiveWhileASilentBoxIsConnected)
{
    simbox::SimBox box(QStringLiteral("silent"));
    ASSERT_TRUE(box.isValid()) << box.error().toStdString();

    WindowPulse pulse(win_.get());
    QElapsedTimer clock;
    pulse.Start();
    clock.start();
    connectTo(box);
    // The connect runs in a single worker, so right after the click there is no dialog yet and the
    // window is busy.
    EXPECT_EQ(win_->workers.Running(), 1);
    EXPECT_TRUE(dialogs_->Messages().isEmpty());
    EXPECT_TRUE(busy());
    ASSERT_TRUE(waitIdle());
    const qint64 connectTook = clock.elapsed();
    pulse.Stop();

    // adb gives up on the box only after seconds; meanwhile the event loop kept running
    EXPECT_GE(connectTook, 3000);
    EXPECT_TRUE(pulse.KeptServing()) << "over " << connectTook << " ms";

    const QList<Msg> messages = dialogs_->Messages();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages.at(0).text.startsWith("failed to connect to")) << messages.at(0).text.toStdString();
    EXPECT_EQ(messages.at(1),
              (Msg{QStringLiteral("连接失败。请检查ADB服务状态和设备网络设置。"), QString(), MsgIcon::None, true}));
    // After the failure the window is enabled again and nothing is listed.
    EXPECT_FALSE(busy());
    EXPECT_TRUE(listed().isEmpty());
}

} // namespace
