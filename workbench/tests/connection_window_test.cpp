// The connection handlers of the main window (offscreen) against the scripted stub adb: connect and pairing
// roads, the busy state, the device list and its selection, disconnect, AdbRoot, 关闭ADB and the KillAllAdb runs.
#include "busy_recording_dialogs.h"
#include "env_guard.h"
#include "mainwin.h"
#include "platform/dialogs.h"
#include "platform/ui.h"
#include "shell/cliboxhelperclass.h"
#include "shell/toolboxcli.h"
#include "stubadb.h"
#include "test_files.h"
#include "wait_until.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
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

// One message box as the user would have seen it, with whether the window was busy at that moment.

const QString kTerminalStub = QStringLiteral(R"(#!/bin/sh
# Stands in for the terminal emulator: notes its arguments, then stays open until the test lets it go.
printf '%s\n' "$@" > "$CONN_TERM_LOG.tmp" && mv "$CONN_TERM_LOG.tmp" "$CONN_TERM_LOG"
i=0
while [ ! -e "$CONN_TERM_RELEASE" ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done
)");

// Fixture that drives one offscreen main window against the scripted stub adb. Tests with a case
// table call TearDown and SetUp themselves between cases, because gtest runs SetUp only once per
// test, so each case starts with a new window, stub, recorder and environment.
class ConnectionWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every later path (terminal script, release file, log, working folder) lives in work_, so
        // nothing can run without it.
        ASSERT_TRUE(work_.isValid());
        stub_ = std::make_unique<StubAdb>();
        // readings_ is handed to OpenCountingWindow below. The tests expect 1 after a connect
        // whose root test printed an id line, and 0 on every road where that test failed or never
        // ran.
        readings_ = 0;
        // A release file left from an earlier case would let the terminal stub exit at once, so it
        // is removed before the window can start a kill run.
        QFile::remove(work_.filePath("release"));
        // A log from an earlier case would satisfy the waits and the "no visible kill run" checks,
        // so the log is removed as well.
        QFile::remove(termLog());
        // "adb devices" is run through /bin/sh, which looks on PATH: the stub must come first there too.
        env_.Set("PATH", stub_->Folder().toLocal8Bit() + ':' + qgetenv("PATH"));
        // The script written here stands in for the terminal program. It logs its arguments and
        // then blocks for up to 1200 × 0.05 s = 60 s, until the release file appears.
        WriteFile(work_.filePath("terminal"), kTerminalStub.toUtf8(), true);
        // The window is expected to start its visible kill run through the program named in
        // TERMINAL, so pointing it at the stub script keeps that run inside the test.
        env_.Set("TERMINAL", work_.filePath("terminal").toLocal8Bit());
        env_.Set("CONN_TERM_LOG", termLog().toLocal8Bit());
        env_.Set("CONN_TERM_RELEASE", work_.filePath("release").toLocal8Bit());
        oldCwd_ = QDir::currentPath();
        // The visible kill run uses ./KillAllAdb.sh of the current folder, so the working folder
        // is switched to work_. OutOfDateServer… then expects that script's absolute path under
        // work_ in the terminal log.
        QDir::setCurrent(work_.path());

        OpenCountingWindow(win_, dialogs_, readings_);
    }

    void TearDown() override
    {
        // The release file is written before waiting, so a terminal stub that is still looping can
        // end, and the worker that owns it can finish.
        WriteFile(work_.filePath("release"), "");
        EXPECT_TRUE(waitIdle()) << "a connection worker is still running";
        // the KillAllAdbThread ends with its terminal
        WaitUntil([this] { return !killThreadAlive(); });
        // The recorder is dropped before the window it was made for.
        dialogs_.reset();
        win_.reset();
        // ToolBoxCLi and CliboxHelperClass keep their state outside the window, so both are
        // cleared here. Otherwise a device selected in one case would still be current in the
        // next.
        ToolBoxCLi::ResetForTests();
        CliboxHelperClass::SetCurrentDevice(QString());
        QDir::setCurrent(oldCwd_);
        // The environment is restored before the stub is released, and the stub goes last because
        // its folder also holds config.ini and KillAllAdb.sh.
        env_.Restore();
        stub_.reset();
    }

    void rules(const QByteArray &json) { stub_->SetRules(json); }
    // Counts as busy only when both the connection group box and the whole tab control are
    // disabled. One disabled widget alone does not count.
    bool busy() const { return !win_->tabPage1->groupBox11->isEnabled() && !win_->tabControl1->isEnabled(); }
    // Polls until the window's worker set is empty. It returns false if the limit (kEventWaitMs by
    // default) passes first.
    bool waitIdle(int ms = kEventWaitMs)
    {
        return WaitUntil([this] { return win_->workers.Running() == 0; }, ms);
    }
    // Fills the address, port and pair-code boxes exactly as given, with no trimming. It then
    // clicks connect and returns at once; the work runs on a worker.
    void connectTo(const QString &ip, const QString &port, const QString &code = QString())
    {
        win_->tabPage1->tst2_IpAdress->setText(ip);
        win_->tabPage1->textPort->setText(port);
        win_->tabPage1->textBoxPairCode->setText(code);
        win_->tabPage1->btn_connect->click();
    }
    QList<QStringList> calls() const { return stub_->Calls(); }
    // Polls the stub's recorded argv lists until one equals argv exactly, order and all. Later
    // calls are also recorded, so the list is only searched, not compared whole.
    bool waitForCall(const QStringList &argv, int ms = kEventWaitMs)
    {
        return WaitUntil([&] { return calls().contains(argv); }, ms);
    }
    // Reads back the device combo box item by item, in display order, so tests can compare it
    // whole against the lines they expect.
    QStringList listed() const
    {
        QStringList items;
        for (int i = 0; i < win_->bottomRow->tsc2_ConnectedDevices->count(); ++i)
            items.append(win_->bottomRow->tsc2_ConnectedDevices->itemText(i));
        return items;
    }
    QString termLog() const { return work_.filePath("terminal.log"); }
    // Looks through every thread of this process in /proc for the kill run's thread name. The name
    // "KillAllAdbThread" has 16 characters, so comm holds only its first 15, "KillAllAdbThrea",
    // with a trailing newline that trimmed() removes.
    static bool killThreadAlive()
    {
        // the kernel keeps 15 characters of a thread's name
        for (const QString &task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (ReadFile(QStringLiteral("/proc/self/task/%1/comm").arg(task)).trimmed() == "KillAllAdbThrea")
                return true;
        return false;
    }

    QTemporaryDir work_;
    std::unique_ptr<StubAdb> stub_; // also the program folder: config.ini and the hidden KillAllAdb.sh live there
    std::unique_ptr<MainWin> win_;
    std::unique_ptr<BusyRecordingDialogs> dialogs_;
    int readings_ = 0;
    EnvGuard env_;
    QString oldCwd_;
};

const QString kBox = QStringLiteral("10.0.0.9:5555");
const QString kShellId = QStringLiteral("uid=2000(shell) gid=2000(shell) groups=2000(shell),1004(input)\n");
// Two answers for "shell id": one with uid 2000 and one with uid 0. The window is expected to
// label these 未开启ROOT and ROOT.
const QString kRootId = QStringLiteral("uid=0(root) gid=0(root) groups=0(root) context=u:r:su:s0\n");

// Builds the usual three stub rules, in this order: any argv starting with "connect ", exactly
// "devices", and "-s <serial> shell id" by regex. They are wrapped in an object under "rules".
QByteArray connectRules(const QString &connectOut, const QString &devicesOut, const QString &idOut)
{
    QJsonArray r;
    r.append(QJsonObject{{"prefix", "connect "}, {"stdout", connectOut}});
    r.append(QJsonObject{{"args", "devices"}, {"stdout", devicesOut}});
    r.append(QJsonObject{{"regex", "^-s \\S+ shell id$"}, {"stdout", idOut}});
    return QJsonDocument(QJsonObject{{"rules", r}}).toJson();
}

TEST_F(ConnectionWindow, ConnectRoads)
{
    const QString listOne = "List of devices attached\n" + kBox + "\tdevice\n\n";
    const QString label0 = QStringLiteral("ADB权限：");
    const QString rootLabel = QStringLiteral("ADB权限：ROOT ");
    const QString shellLabel = QStringLiteral("ADB权限：未开启ROOT ");
    struct Case {
        const char *what;
        QString connectOut, devicesOut, idOut;
        // Each Msg holds text, caption, icon and whether the window was busy when the box was
        // shown.
        QList<Msg> messages; // after the raw output box, which every case shows first
        bool refreshed;      // the device list was rebuilt and the root test ran
        QString label;
        int readings;
    };
    const Case cases[] = {
        {"root box", "connected to " + kBox + "\n", listOne, kRootId, {}, true, rootLabel, 1},
        {"shell box",
         "connected to " + kBox + "\n",
         listOne,
         kShellId,
         {{QStringLiteral("设备连接成功，ADB为普通权限，部分功能可能不正常！"), QStringLiteral("提示"),
           MsgIcon::Information, false}},
         true,
         shellLabel,
         1},
        {"already connected counts as connected",
         "already connected to " + kBox + "\n",
         listOne,
         kRootId,
         {},
         true,
         rootLabel,
         1},
        {"root test reports unauthorized",
         "connected to " + kBox + "\n",
         listOne,
         "error: device unauthorized.\n",
         {{"error: device unauthorized.\n", QStringLiteral("提示"), MsgIcon::Information, false}},
         true,
         label0,
         0},
        {"root test prints nothing",
         "connected to " + kBox + "\n",
         listOne,
         "",
         {{QStringLiteral("未知错误，点击Cmd命令行，手动连接设备！"), QStringLiteral("提示"), MsgIcon::Information,
           false}},
         true,
         label0,
         0},
        {"connect failed",
         "failed to connect to '" + kBox + "': Connection refused\n",
         listOne,
         kRootId,
         {{QStringLiteral("连接失败。请检查ADB服务状态和设备网络设置。"), "", MsgIcon::None, true}},
         false,
         label0,
         0},
        {"unauthorized connect",
         "failed to authenticate to " + kBox + ": unauthorized\n",
         listOne,
         kRootId,
         {{QStringLiteral("设备未授权。请在设备上允许USB调试。"), "", MsgIcon::None, true}},
         false,
         label0,
         0},
    };
    // Examples from the table: "connect failed" expects the raw box and then the busy-time failure
    // text, one call (connect), an empty list and label0. "shell box" adds devices and id calls,
    // the 普通权限 notice and the shellLabel.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        rules(connectRules(c.connectOut, c.devicesOut, c.idOut));

        // With no pair code this takes the plain road: connect first, then a refresh and the root
        // test only when the output says connected.
        connectTo("10.0.0.9", "5555");
        ASSERT_TRUE(waitIdle());
        EXPECT_FALSE(busy());

        // Every case opens with the raw connect output under 提示, shown while the window is still
        // busy. The table's messages follow it.
        QList<Msg> expected{{c.connectOut, QStringLiteral("提示"), MsgIcon::Information, true}};
        expected += c.messages;
        EXPECT_EQ(dialogs_->Messages(), expected);

        QList<QStringList> expectedCalls{{"connect", kBox}};
        if (c.refreshed)
            expectedCalls += QList<QStringList>{{"devices"}, {"-s", kBox, "shell", "id"}};
        EXPECT_EQ(calls(), expectedCalls);
        EXPECT_EQ(listed(), c.refreshed ? QStringList{kBox} : QStringList{});
        EXPECT_EQ(CliboxHelperClass::CurrentDevice(), c.refreshed ? kBox : QString());
        EXPECT_EQ(win_->bottomRow->labelAdbpri->text(), c.label);
        EXPECT_EQ(readings_, c.readings);
        // saved at once, whatever the outcome
        EXPECT_EQ(ReadFile(stub_->Folder() + "/config.ini"), "ip=10.0.0.9\r\nport=5555\r\n");
    }
}

TEST_F(ConnectionWindow, ConnectedButNotListedSkipsTheRootTest)
{
    // The box is connected but missing from the listing. With no device to test, the "shell id"
    // call is never made, no reading is counted, and only the raw output box appears.
    rules(connectRules("connected to " + kBox + "\n", "List of devices attached\n\n", kRootId));
    connectTo("10.0.0.9", "5555");
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(calls(), (QList<QStringList>{{"connect", kBox}, {"devices"}}));
    EXPECT_EQ(dialogs_->Messages().size(), 1);
    EXPECT_EQ(readings_, 0);
}

TEST_F(ConnectionWindow, InvalidAddressIsRefusedAfterTheWindowWentBusy)
{
    struct Case {
        QString ip, port;
    };
    // Each address would pass a looser check (trimmed, any Unicode digit, any host name). The
    // window is expected to refuse them all as typed, including a six-digit port.
    const Case cases[] = {
        {" 10.0.0.9", "5555"}, // not trimmed before the check
        {"10.0.0.9", "5555 "},
        {"10.0.0.9", "555555"},                // six-digit port
        {QStringLiteral("１0.0.0.9"), "5555"}, // full-width digit
        {"10.0.0.9", "5555\n"},
        {"box.local", "5555"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.ip + ":" + c.port).toStdString());
        TearDown();
        SetUp();
        rules(connectRules("connected to " + kBox + "\n", "", ""));
        // A pair code is given so the refusal is shown to come before the pairing road too. No
        // pair or connect call is recorded.
        connectTo(c.ip, c.port, "123456");
        EXPECT_EQ(win_->workers.Running(), 0);
        // The error box is marked busy, so the window had gone busy before the check. It must be
        // left enabled again afterwards.
        EXPECT_EQ(dialogs_->Messages(), (QList<Msg>{{QStringLiteral("请输入有效的IP地址"), QStringLiteral("错误"),
                                                     MsgIcon::Information, true}}));
        EXPECT_FALSE(busy());
        EXPECT_TRUE(calls().isEmpty());
        // No config is saved when the address is refused, unlike every connect that got past the
        // check.
        EXPECT_FALSE(QFile::exists(stub_->Folder() + "/config.ini"));
    }
}

TEST_F(ConnectionWindow, BusyWhileTheConnectRunsAndTheClickReturnsAtOnce)
{
    // A 0.5 s delay on connect keeps the worker alive long enough to observe the busy window and
    // the worker count right after the click.
    QJsonArray r{QJsonObject{{"prefix", "connect "}, {"stdout", "failed to connect to x\n"}, {"delay", 0.5}}};
    rules(QJsonDocument(r).toJson());
    connectTo("10.0.0.9", "5555");
    // The worker's first box needs the UI thread (the recorder asks it for the busy state), so a click that
    // ran the connect itself would already have recorded it.
    EXPECT_TRUE(dialogs_->Messages().isEmpty());
    EXPECT_EQ(win_->workers.Running(), 1);
    EXPECT_TRUE(busy());
    ASSERT_TRUE(waitIdle());
    // Two boxes: the raw output and the failure classification for "failed to connect".
    EXPECT_EQ(dialogs_->Messages().size(), 2);
    EXPECT_FALSE(busy());
}

TEST_F(ConnectionWindow, UnwritableConfigDoesNotStopTheConnect)
{
    // A folder named config.ini makes the save fail. The connect must still run in full and show
    // no extra box for it.
    ASSERT_TRUE(QDir(stub_->Folder()).mkdir("config.ini")); // a folder where the file should go
    rules(connectRules("connected to " + kBox + "\n", "List of devices attached\n" + kBox + "\tdevice\n", kRootId));
    connectTo("10.0.0.9", "5555");
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(dialogs_->Messages().size(), 1) << "no failure is shown";
    EXPECT_EQ(win_->bottomRow->labelAdbpri->text(), QStringLiteral("ADB权限：ROOT "));
    EXPECT_FALSE(busy());
}

TEST_F(ConnectionWindow, BlankPairCodeMeansPlainConnect)
{
    rules(connectRules("failed to connect to x\n", "", ""));
    // A pair code of three blanks trims to empty, so only connect is called and pair never
    // appears.
    connectTo("10.0.0.9", "5555", "   ");
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(calls(), (QList<QStringList>{{"connect", kBox}}));
}

TEST_F(ConnectionWindow, EmptyConnectOutputRunsTheHiddenKillScript)
{
    // The hidden run executes this script from the program (stub) folder. It writes "killed"
    // beside itself, so the test can see that it ran without a terminal.
    WriteFile(stub_->Folder() + "/KillAllAdb.sh", "echo ran > \"$(dirname \"$0\")/killed\"\n");
    // Output made only of blanks and a newline counts as no output. It yields the 没有输出 box and the
    // hidden kill run, with no refresh.
    rules(connectRules(" \n", "", ""));
    connectTo("10.0.0.9", "5555");
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(dialogs_->Messages(),
              (QList<Msg>{{" \n", QStringLiteral("提示"), MsgIcon::Information, true},
                          {QStringLiteral("没有输出。可能是ADB服务未启动或未响应。"), "", MsgIcon::None, true}}));
    EXPECT_TRUE(WaitUntil([&] { return QFile::exists(stub_->Folder() + "/killed"); }));
    EXPECT_FALSE(busy());
    EXPECT_EQ(calls(), (QList<QStringList>{{"connect", kBox}}));
    EXPECT_FALSE(QFile::exists(termLog())) << "the visible run is not the one for an empty output";
}

// Without adb in the program folder or on PATH, both roads say that adb cannot be found, instead of an empty
// output box and the guess that the server does not answer.
TEST_F(ConnectionWindow, MissingAdbIsNamedInTheMessage)
{
    WriteFile(stub_->Folder() + "/KillAllAdb.sh", "echo ran > \"$(dirname \"$0\")/killed\"\n");
    // Both the program folder's adb and every PATH entry are removed, so any adb invocation fails
    // to start and its error text is what the boxes should carry.
    ASSERT_TRUE(QFile::remove(stub_->Folder() + "/adb"));
    QTemporaryDir emptyPath;
    qputenv("PATH", emptyPath.path().toLocal8Bit());
    const QString cause = QStringLiteral("执行adb命令时发生异常：adb: not found in the program folder or on PATH");
    // the pairing road shows its failure before it leaves the busy state, the plain one after
    const struct {
        const char *code;
        QString message;
        bool busy;
    } roads[] = {{"", QStringLiteral("连接错误: ") + cause, false},
                 {"123456", QStringLiteral("配对码连接过程中发生错误: ") + cause, true}};
    for (const auto &road : roads) {
        SCOPED_TRACE(road.code);
        // A new recorder per road, so each expected list holds just that road's single box. The
        // plain road shows it after leaving the busy state; the pairing road shows it before.
        BusyRecordingDialogs dialogs(win_.get());
        connectTo("10.0.0.9", "5555", road.code);
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(dialogs.Messages(), (QList<Msg>{{road.message, QStringLiteral("错误"), MsgIcon::Error, road.busy}}));
        EXPECT_FALSE(busy());
    }
    // Neither kill run starts when adb cannot be run, even though the connect produced no output.
    EXPECT_FALSE(QFile::exists(stub_->Folder() + "/killed"));
    EXPECT_FALSE(QFile::exists(termLog()));

    // 刷新 names it too, instead of emptying the list in silence.
    BusyRecordingDialogs dialogs(win_.get());
    // The refresh reports the same cause under an English caption, as a box shown while not busy.
    win_->tabPage1->ButtonDevicesRefresh->click();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(dialogs.Messages(),
              (QList<Msg>{{QStringLiteral("Error refreshing devices: adb: not found in the program folder or on PATH"),
                           QStringLiteral("Error"), MsgIcon::Error, false}}));
}

TEST_F(ConnectionWindow, OutOfDateServerStartsTheVisibleKillRunAfterTheBusyStateEnded)
{
    // "out of date" output is expected to start the visible kill run in the terminal, not the
    // hidden one.
    rules(connectRules("adb server is out of date.  killing...\n", "", ""));
    connectTo("10.0.0.9", "5555");
    // The stub writes its log through a temporary file and a rename, so once the log exists its
    // contents are complete.
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(termLog()); }));
    EXPECT_FALSE(busy());
    // the terminal runs ./KillAllAdb.sh of the current folder with /bin/sh, on its own named thread
    const QList<QByteArray> args = ReadFile(termLog()).split('\n');
    ASSERT_GE(args.size(), 3);
    // The last three split pieces are /bin/sh, the script's absolute path in the working folder,
    // and the empty piece after the final newline.
    EXPECT_EQ(args.mid(args.size() - 3),
              (QList<QByteArray>{"/bin/sh", QDir(work_.path()).absoluteFilePath("KillAllAdb.sh").toUtf8(), ""}));
    EXPECT_TRUE(killThreadAlive());
    // The kill run is one of the window's workers too: it ends with its terminal.
    WriteFile(work_.filePath("release"), "");
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(dialogs_->Messages().size(), 1) << "only the raw output: no classification row matches";
    EXPECT_TRUE(WaitUntil([] { return !killThreadAlive(); }));
}

TEST_F(ConnectionWindow, PairingSuccessRefreshesThenConnectsSilentlyAfterAPause)
{
    const QString paired = "Successfully paired to 10.0.0.9:37000 [guid=adb-1]\n";
    QJsonArray r;
    r.append(QJsonObject{{"prefix", "pair "}, {"stdout", paired}});
    r.append(QJsonObject{{"prefix", "connect "}, {"stdout", "connected to " + kBox + "\n"}});
    r.append(QJsonObject{{"args", "devices"}, {"stdout", "List of devices attached\n" + kBox + "\tdevice\n"}});
    // The regex matches any "… shell id", so the root test after the silent connect is answered
    // whatever serial it uses.
    r.append(QJsonObject{{"regex", "shell id$"}, {"stdout", kRootId}});
    rules(QJsonDocument(r).toJson());

    QElapsedTimer clock;
    clock.start();
    // a code with blanks and shell characters still reaches adb as one argument, trimmed
    connectTo("10.0.0.9", "5555", "  12 34;rm -rf x  ");
    ASSERT_TRUE(waitIdle());
    // Pair, refresh, connect, refresh and root test together take at least 1000 ms, which shows a
    // pause between pairing and the silent connect.
    EXPECT_GE(clock.elapsed(), 1000);

    EXPECT_EQ(calls(), (QList<QStringList>{{"pair", kBox, "12 34;rm -rf x"},
                                           {"devices"},
                                           {"connect", kBox},
                                           {"devices"},
                                           {"-s", kBox, "shell", "id"}}));
    // Only the pairing result is shown. The following connect's output gets no box, unlike the
    // plain road's first box.
    EXPECT_EQ(dialogs_->Messages(), (QList<Msg>{{QStringLiteral("配对结果: ") + paired, QStringLiteral("配对信息"),
                                                 MsgIcon::Information, true}}));
    // The pair code is cleared after a successful pairing. On a failed one it stays (see
    // PairingFailureEndsTheRoad).
    EXPECT_TRUE(win_->tabPage1->textBoxPairCode->text().isEmpty());
    EXPECT_EQ(win_->bottomRow->labelAdbpri->text(), QStringLiteral("ADB权限：ROOT "));
    EXPECT_EQ(readings_, 1);
    EXPECT_FALSE(busy());
}

TEST_F(ConnectionWindow, PairingFailureEndsTheRoad)
{
    struct Case {
        const char *what;
        QJsonObject pairRule;
    };
    const Case cases[] = {
        {"adb reports a failed pairing", {{"prefix", "pair "}, {"stdout", "Failed: Wrong password\n"}}},
        {"adb has no pair command (stderr only)",
         {{"prefix", "pair "}, {"stderr", "adb: unknown command pair\n"}, {"exit", 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        rules(QJsonDocument(QJsonArray{c.pairRule}).toJson());
        connectTo("10.0.0.9", "5555", "123456");
        ASSERT_TRUE(waitIdle());
        // In the stderr-only case the rule has no stdout key, so out is empty and the first box
        // reads just "配对结果: ".
        const QString out = c.pairRule.value("stdout").toString();
        EXPECT_EQ(dialogs_->Messages(), (QList<Msg>{{QStringLiteral("配对结果: ") + out, QStringLiteral("配对信息"),
                                                     MsgIcon::Information, true},
                                                    {QStringLiteral("配对失败，请检查配对码是否正确"),
                                                     QStringLiteral("错误"), MsgIcon::Error, true}}));
        // After a failed pairing nothing more is called: no refresh and no connect.
        EXPECT_EQ(calls(), (QList<QStringList>{{"pair", kBox, "123456"}}));
        EXPECT_EQ(win_->tabPage1->textBoxPairCode->text(), "123456");
        EXPECT_FALSE(busy());
    }
}

TEST_F(ConnectionWindow, PairedButSecondConnectPrintsNothing)
{
    WriteFile(stub_->Folder() + "/KillAllAdb.sh", "echo ran > \"$(dirname \"$0\")/killed\"\n");
    QJsonArray r;
    r.append(QJsonObject{{"prefix", "pair "}, {"stdout", "Successfully paired to 10.0.0.9:37000\n"}});
    r.append(QJsonObject{{"args", "devices"}, {"stdout", "List of devices attached\n\n"}});
    rules(QJsonDocument(r).toJson());
    connectTo("10.0.0.9", "5555", "123456");
    ASSERT_TRUE(waitIdle());
    // The refresh after pairing lists nothing. Connect is still tried, and its empty output shows
    // no box and, unlike the plain road, runs no kill script.
    EXPECT_EQ(calls(), (QList<QStringList>{{"pair", kBox, "123456"}, {"devices"}, {"connect", kBox}}));
    EXPECT_EQ(dialogs_->Messages().size(), 1);
    EXPECT_FALSE(busy());
    EXPECT_FALSE(QFile::exists(stub_->Folder() + "/killed"));
}

TEST_F(ConnectionWindow, RefreshSelectsTheFirstDeviceAndKeepsTheCurrentOneWhenNoneIsListed)
{
    // The refresh click finishes its listing before returning, so each check right after devices()
    // sees the new list without waiting.
    auto devices = [&](const QString &out) {
        rules(QJsonDocument(QJsonArray{QJsonObject{{"args", "devices"}, {"stdout", out}}}).toJson());
        win_->tabPage1->ButtonDevicesRefresh->click();
    };
    devices("List of devices attached\nA1\tdevice\nB2\toffline\nC3\tunauthorized\n\n");
    EXPECT_EQ(listed(), (QStringList{"A1", "B2", "C3"}));
    EXPECT_EQ(win_->bottomRow->tsc2_ConnectedDevices->currentIndex(), 0);
    EXPECT_EQ(CliboxHelperClass::CurrentDevice(), "A1");

    // Changing the combo selection by hand is expected to update CliboxHelperClass's current
    // device directly.
    win_->bottomRow->tsc2_ConnectedDevices->setCurrentIndex(2); // the user picks another one
    EXPECT_EQ(CliboxHelperClass::CurrentDevice(), "C3");

    devices("List of devices attached\nA1\tdevice\nB2\toffline\nC3\tunauthorized\n\n");
    EXPECT_EQ(CliboxHelperClass::CurrentDevice(), "A1") << "every refresh selects the first device";

    // An output whose first line is an error is rejected whole, even though A1 appears later. The
    // list empties, no index is selected, and the previous current device stays.
    devices("error: protocol fault (couldn't read status): Connection reset by peer\nA1\tdevice\n");
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_EQ(win_->bottomRow->tsc2_ConnectedDevices->currentIndex(), -1);
    EXPECT_EQ(CliboxHelperClass::CurrentDevice(), "A1");

    devices("List of devices attached\n\n");
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_EQ(CliboxHelperClass::CurrentDevice(), "A1");

    // CRLF line ends are accepted. Of these three rows the test expects only D4, even though it is
    // offline, and it becomes current.
    devices("List of devices attached\r\nx&y\tdevice\r\nemulator-5554\tdevice\r\nD4\toffline\r\n\r\n");
    EXPECT_EQ(listed(), QStringList{"D4"});
    EXPECT_EQ(CliboxHelperClass::CurrentDevice(), "D4");
    EXPECT_TRUE(dialogs_->Messages().isEmpty());
}

TEST_F(ConnectionWindow, DisconnectNeedsADeviceAndThenDisconnectsEverything)
{
    rules(QJsonDocument(QJsonArray{QJsonObject{{"args", "devices"}, {"stdout", "List of devices attached\n\n"}}})
              .toJson());
    // With no current device the click only warns, outside the busy state, and sends nothing to
    // adb.
    win_->tabPage1->btnDisconnect->click();
    EXPECT_EQ(dialogs_->Messages(),
              (QList<Msg>{{QStringLiteral("未选择任何设备"), QStringLiteral("错误"), MsgIcon::Warning, false}}));

    CliboxHelperClass::SetCurrentDevice(kBox);
    win_->tabPage1->btnDisconnect->click();
    // the line goes to the shell without the device: every network device is disconnected
    ASSERT_TRUE(waitForCall({"disconnect"}));
    const QList<QStringList> all = calls();
    EXPECT_EQ(all.count(QStringList{"disconnect"}), 1) << "the first click sent nothing";
    EXPECT_TRUE(all.contains(QStringList{"devices"}));
    EXPECT_EQ(dialogs_->Messages().size(), 1);
}

TEST_F(ConnectionWindow, AdbRootSendsItsLineEvenWhenTheAddressIsInvalidThenReconnects)
{
    rules(connectRules("already connected to " + kBox + "\n", "List of devices attached\n" + kBox + "\tdevice\n",
                       kRootId));
    CliboxHelperClass::SetCurrentDevice(kBox);
    // The trailing blank makes the address invalid. The root line still goes to the selected
    // device, but no reconnect and no config save follow.
    win_->tabPage1->tst2_IpAdress->setText("10.0.0.9 ");
    win_->tabPage1->textPort->setText("5555");
    win_->tabPage1->buttonAdbRoot->click();
    EXPECT_EQ(dialogs_->Messages(),
              (QList<Msg>{{QStringLiteral("请输入有效的IP地址"), QStringLiteral("错误"), MsgIcon::Information, true}}));
    EXPECT_FALSE(busy());
    ASSERT_TRUE(waitForCall({"-s", kBox, "root"}));
    EXPECT_FALSE(calls().contains(QStringList{"connect", kBox}));
    EXPECT_FALSE(QFile::exists(stub_->Folder() + "/config.ini"));

    win_->tabPage1->tst2_IpAdress->setText("10.0.0.9");
    win_->tabPage1->textBoxPairCode->setText("123456"); // not used by the root reconnect
    // With a valid address the reconnect uses plain connect only; the pair code typed above is
    // ignored. It saves the config and ends on the raw connect output.
    win_->tabPage1->buttonAdbRoot->click();
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(calls().contains(QStringList{"pair", kBox, "123456"}));
    EXPECT_TRUE(calls().contains(QStringList{"connect", kBox}));
    EXPECT_EQ(dialogs_->Messages().last().text, "already connected to " + kBox + "\n");
    EXPECT_EQ(win_->bottomRow->labelAdbpri->text(), QStringLiteral("ADB权限：ROOT "));
    EXPECT_EQ(ReadFile(stub_->Folder() + "/config.ini"), "ip=10.0.0.9\r\nport=5555\r\n");
}

TEST_F(ConnectionWindow, KillAdbStopsTheServerOfTheSelectedDevice)
{
    // With no device selected, kill-server is sent without -s. After a device is selected, the
    // same click targets that serial.
    win_->tabPage1->buttonKillAdb->click();
    ASSERT_TRUE(waitForCall({"kill-server"}));
    CliboxHelperClass::SetCurrentDevice(kBox);
    win_->tabPage1->buttonKillAdb->click();
    ASSERT_TRUE(waitForCall({"-s", kBox, "kill-server"}));
}

} // namespace
