// The text viewer and the information buttons (offscreen window, scripted stub adb).
#include "viewer_test_support.h"
#include "wait_until.h"

#include <QFile>
#include <QKeyEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using platform::MsgIcon;

namespace {

// The box every button shows when no device is selected. Boxes compare field by field, so the
// trailing flags must match as well.
const Box kNoDevice{QStringLiteral("未选择任何设备"), QStringLiteral("错误"), MsgIcon::Error, false, true, 0};

} // namespace

// The fixture adds nothing to StubAdbWindow: each test starts from the stub adb's window with the
// device set to kSerial.
class ViewerWindow : public StubAdbWindow {};

TEST_F(ViewerWindow, WorkerButtonsRunTheirCommandAndOpenATitledViewer)
{
    // The default rule answers every call with the same two lines after a delay, so the worker is
    // still running when Busy() is checked right after the click.
    Rules(R"({"rules": [], "default": {"stdout": "line one\nline <b>two</b>\n", "delay": 0.3}})");
    const struct {
        // A pointer to member, so that one loop can click each DebugTab button in turn.
        QPushButton *DebugTab::*button;
        QStringList deviceArgs; // after "-s SERIAL"
        QString title;
    } cases[] = {
        {&DebugTab::btn_aml_dtb, {"shell", " cat /proc/device-tree/amlogic-dt-id "}, "芯片代号"},
        {&DebugTab::button_cmline, {"shell", "cat", "/proc/cmdline"}, "cpu信息"},
        {&DebugTab::button_flash, {"shell", "busybox", "fdisk", "-l", "/dev/block/mmcblk0"}, "闪存容量"},
        {&DebugTab::btn_dmesg, {"shell", " dmesg  "}, "开机日志信息"},
        {&DebugTab::btn_build, {"shell", "cat /system/build.prop "}, "系统信息"},
        {&DebugTab::btn_getprop, {"shell", "getprop "}, "系统信息"},
    };
    // Each case must make exactly one more adb call and open exactly one viewer. The viewer is
    // closed before the next case so that the count starts from zero again.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        // Calls are counted from here because the calls of earlier cases stay recorded.
        const qsizetype before = Calls().size();
        (win_->tabPage3->*c.button)->click();
        // The click returns at once; the window is busy until the worker has finished.
        EXPECT_TRUE(Busy());
        // The viewer opens only in the worker's completion step, so nothing about it can be
        // checked before every worker has ended.
        ASSERT_TRUE(win_->workers.WaitAll(kEventWaitMs));
        EXPECT_FALSE(Busy());
        ASSERT_EQ(Calls().size(), before + 1);
        // The argv is compared exactly: the stray spaces inside each command string have to be
        // there.
        EXPECT_EQ(Calls().last(), QStringList({"-s", kSerial}) + c.deviceArgs);
        const QList<Viewer *> viewers = OpenViewers();
        ASSERT_EQ(viewers.size(), 1);
        EXPECT_EQ(viewers.first()->windowTitle(), c.title);
        // Box output is plain text: markup stays as typed.
        EXPECT_EQ(viewers.first()->txt_output->toPlainText(), QStringLiteral("line one\nline <b>two</b>\n"));
        CloseAllViewers();
    }
    // A run that succeeds shows its output in a viewer and never in a box.
    EXPECT_TRUE(Boxes().isEmpty());
}

TEST_F(ViewerWindow, WorkerButtonsWithoutADeviceRunNothing)
{
    // An empty serial stands for no device.
    CliboxHelperClass::SetCurrentDevice(QString());
    // get_hisoc joins the six worker buttons here. Each of the seven clicks must show the same box
    // and start no adb.
    for (QPushButton *b :
         {win_->tabPage3->btn_aml_dtb, win_->tabPage3->button_cmline, win_->tabPage3->button_flash,
          win_->tabPage3->btn_dmesg, win_->tabPage3->btn_build, win_->tabPage3->btn_getprop, win_->tabPage3->get_hisoc})
        b->click();
    EXPECT_EQ(Boxes(), QList<Box>(7, kNoDevice));
    EXPECT_TRUE(Calls().isEmpty());
    EXPECT_FALSE(Busy());
    EXPECT_TRUE(OpenViewers().isEmpty());
}

TEST_F(ViewerWindow, WorkerFailureLeavesTheBusyStateAndShowsTheError)
{
    // An adb that exists but cannot be started: the runner reports a failure instead of output.
    QTemporaryDir folder;
    // The script's interpreter line names a program that does not exist, so the file is found but
    // cannot be started.
    QFile broken(folder.filePath("adb"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("#!/nonexistent/interpreter\n");
    broken.close();
    // Without the execute bit the start would fail on permissions instead of on the interpreter
    // line.
    broken.setPermissions(broken.permissions() | QFileDevice::ExeOwner);
    // The runners now look for adb in this folder. The stub's folder is put back at the end of the
    // test.
    platform::SetProgramFolder(folder.path());

    win_->tabPage3->btn_getprop->click();
    ASSERT_TRUE(win_->workers.WaitAll(kEventWaitMs));
    ASSERT_EQ(Boxes().size(), 1);
    // Only the prefix is fixed; the rest is whatever failure text the runner gives.
    EXPECT_TRUE(Boxes().first().text.startsWith(QStringLiteral("执行ADB命令时发生错误: ")));
    EXPECT_EQ(Boxes().first().caption, QStringLiteral("错误"));
    EXPECT_FALSE(Boxes().first().busy);
    EXPECT_FALSE(Busy());
    EXPECT_TRUE(OpenViewers().isEmpty());

    // The chip model reports the failure and then that it found nothing.
    win_->tabPage3->get_hisoc->click();
    // No wait comes before this check, so this button's run has already ended by the time click()
    // returns.
    ASSERT_EQ(Boxes().size(), 3);
    // Its prefix differs in wording from the worker buttons' prefix, and both wordings are checked
    // exactly.
    EXPECT_TRUE(Boxes().at(1).text.startsWith(QStringLiteral("执行ADB命令时出错: ")));
    EXPECT_EQ(Boxes().at(2), (Box{"无法获取芯片信息", "信息", MsgIcon::Information, false, true, 0}));

    // The eMMC button and the current app say so too, and open nothing.
    win_->tabPage3->btn_emmc_ifno->click();
    win_->tabPage1->button_activity->click();
    ASSERT_EQ(Boxes().size(), 5);
    EXPECT_TRUE(Boxes().at(3).text.startsWith(QStringLiteral("执行ADB命令时发生错误: ")));
    EXPECT_TRUE(Boxes().at(4).text.startsWith(QStringLiteral("执行ADB命令时发生错误: ")));
    EXPECT_TRUE(OpenViewers().isEmpty());
    // Later tests rely on the stub's folder again.
    platform::SetProgramFolder(stub_->Folder());
}

TEST_F(ViewerWindow, ListButtonWithoutADeviceShowsTheRunnersMessage)
{
    CliboxHelperClass::SetCurrentDevice(QString());
    win_->tabPage2->btnPushDestinationLS->click();
    ASSERT_EQ(Boxes().size(), 1);
    // This button shows the runner's own message, with an English caption, not kNoDevice.
    EXPECT_EQ(Boxes().first().caption, QStringLiteral("Error - No device connected"));
    EXPECT_FALSE(Busy());
    EXPECT_TRUE(Calls().isEmpty());
}

TEST_F(ViewerWindow, ChipModelNeedsTheVersionMarker)
{
    // The rule matches the whole argument string, and the output holds the upper-case CHIP_VERSION
    // marker.
    Rules(R"([{"args": "-s 10.0.0.2:5555 shell cat /proc/msp/sys", "stdout": "CHIP_VERSION: Hi3798MV300\n"}])");
    win_->tabPage3->get_hisoc->click();
    ASSERT_EQ(OpenViewers().size(), 1);
    EXPECT_EQ(OpenViewers().first()->windowTitle(), QStringLiteral("芯片信息"));
    EXPECT_EQ(OpenViewers().first()->txt_output->toPlainText(), QStringLiteral("CHIP_VERSION: Hi3798MV300\n"));
    CloseAllViewers();

    // A prefix rule answers every call. A lower-case marker opens no viewer, so the marker is
    // matched with its case.
    Rules(R"([{"prefix": "-s", "stdout": "chip_version lower case\n"}])");
    win_->tabPage3->get_hisoc->click();
    EXPECT_TRUE(OpenViewers().isEmpty());
    EXPECT_EQ(Boxes(), QList<Box>({{"无法获取芯片信息", "信息", MsgIcon::Information, false, true, 0}}));
}

TEST_F(ViewerWindow, EmmcJoinsBothOutputsOnlyWhenTheSizeLineIsThere)
{
    // One rule per command. The viewer shows the dmesg output followed by the cid output.
    Rules(R"([{"regex": "dmesg", "stdout": "mmcblk0: 7.28 GiB\n"}, {"regex": "cid", "stdout": "150100\n"}])");
    win_->tabPage3->btn_emmc_ifno->click();
    ASSERT_EQ(OpenViewers().size(), 1);
    EXPECT_EQ(OpenViewers().first()->windowTitle(), QStringLiteral("eMMC信息"));
    EXPECT_EQ(OpenViewers().first()->txt_output->toPlainText(), QStringLiteral("mmcblk0: 7.28 GiB\n150100\n"));
    CloseAllViewers();

    // No device: both runs still go out, with the selector alone, and nothing is shown.
    CliboxHelperClass::SetCurrentDevice(QString());
    // Only cid answers now. Without the size line nothing is shown, and no box appears either.
    Rules(R"([{"regex": "cid", "stdout": "150100\n"}])");
    const qsizetype before = Calls().size();
    win_->tabPage3->btn_emmc_ifno->click();
    ASSERT_EQ(Calls().size(), before + 2);
    // With no serial, "-s" is followed directly by "shell".
    EXPECT_EQ(Calls().at(before), QStringList({"-s", "shell", " dmesg | grep  GiB  "}));
    EXPECT_EQ(Calls().at(before + 1), QStringList({"-s", "shell", " cat /sys/block/mmcblk0/device/cid  "}));
    EXPECT_TRUE(OpenViewers().isEmpty());
    EXPECT_TRUE(Boxes().isEmpty());
}

TEST_F(ViewerWindow, CurrentAppCommandsFollowTheRelease)
{
    const QStringList version{"-s", kSerial, "shell", "getprop", "ro.build.version.release"};
    auto shell = [](const QString &command) { return QStringList{"-s", kSerial, "shell", command}; };
    // Release 13, even with a leading space, asks for topResumedActivity only. Release 12 tries
    // mResumedActivity, which answers nothing, then mResumed. Release 14 with no answers runs all
    // three fallbacks and shows an empty viewer.
    const struct {
        QByteArray rules;
        QList<QStringList> calls;
        QString shown;
    } cases[] = {
        {R"([{"regex": "release", "stdout": " 13\n"}, {"regex": "topResumed", "stdout": "top\n"}])",
         {version, shell("dumpsys activity | grep 'topResumedActivity'")},
         "top\n"},
        {R"([{"regex": "release", "stdout": "12\n"}, {"regex": "'mResumed'", "stdout": "second\n"}])",
         {version, shell("dumpsys activity | grep 'mResumedActivity'"), shell("dumpsys activity | grep 'mResumed'")},
         "second\n"},
        {R"([{"regex": "release", "stdout": "14\n"}])",
         {version, shell("dumpsys activity | grep 'mResumedActivity'"), shell("dumpsys activity | grep 'mResumed'"),
          shell("dumpsys activity | grep 'mFocusedActivity'")},
         ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rules.toStdString());
        Rules(c.rules);
        const qsizetype before = Calls().size();
        win_->tabPage1->button_activity->click();
        // mid(before) holds exactly this click's calls, in order.
        EXPECT_EQ(Calls().mid(before), c.calls);
        ASSERT_EQ(OpenViewers().size(), 1);
        EXPECT_EQ(OpenViewers().first()->windowTitle(), QStringLiteral("当前运行apk"));
        EXPECT_EQ(OpenViewers().first()->txt_output->toPlainText(), c.shown);
        CloseAllViewers();
    }

    // A blank serial: no version query, no command, the message.
    CliboxHelperClass::SetCurrentDevice(QStringLiteral("  "));
    // A serial of spaces counts as no device.
    const qsizetype before = Calls().size();
    win_->tabPage1->button_activity->click();
    EXPECT_EQ(Calls().size(), before);
    EXPECT_EQ(Boxes(), QList<Box>({kNoDevice}));
}

TEST_F(ViewerWindow, ViewersAreIndependentAndEscClosesOne)
{
    Viewer *first = win_->ToViewer("a", "one", 850, 606, Qt::WindowNoState);
    Viewer *second = win_->ToViewer("b", "two", 800, 600, Qt::WindowNoState);
    ASSERT_EQ(OpenViewers().size(), 2);
    // A viewer has no parent, so it lives on its own beside the window.
    EXPECT_EQ(first->parent(), nullptr);
    // The viewer is never smaller than its controls need.
    EXPECT_GE(first->width(), first->txt_output->geometry().right());
    EXPECT_GE(first->height(), first->button1->geometry().bottom());

    // The QPointer turns null once Esc has deleted the viewer.
    QPointer<Viewer> watch(second);
    second->txt_output->setFocus();
    QTest::keyClick(second->txt_output, Qt::Key_Escape, Qt::ShiftModifier); // with a modifier: stays
    EXPECT_TRUE(second->isVisible());
    QTest::keyClick(second->txt_output, Qt::Key_A);
    EXPECT_EQ(second->txt_output->toPlainText(), QStringLiteral("ab")); // editable, cursor at the start
    QTest::keyClick(second->txt_output, Qt::Key_Escape);
    // Esc deletes the viewer later; flushing the deferred deletes lets the QPointer show it has
    // gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
    ASSERT_EQ(OpenViewers(), QList<Viewer *>({first}));
    // Closing a viewer leaves the main window usable.
    EXPECT_TRUE(win_->isEnabled());
}

TEST_F(ViewerWindow, ToViewerFromAWorkerRunsOnTheUiThread)
{
    Viewer *made = nullptr;
    bool onUi = false;
    // ToViewer is called off the UI thread and must return the finished viewer to its caller.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        made = win_->ToViewer("from a worker", "w", 850, 606, Qt::WindowNoState);
        // The viewer's thread is checked on the worker itself, right after the call returns.
        onUi = made && made->thread() == QCoreApplication::instance()->thread();
    }));
    worker->start();
    // WaitUntil keeps serving the event loop, so the UI thread can run the viewer's creation while
    // the worker waits for it.
    ASSERT_TRUE(WaitUntil([&] { return worker->isFinished(); }));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(onUi);
    EXPECT_TRUE(made->isVisible());
    EXPECT_EQ(made->txt_output->toPlainText(), QStringLiteral("from a worker"));
}

// A release query that answers nothing (adb said why on its error stream only) is reported, and no command is
// chosen on a guess of the release.
TEST_F(ViewerWindow, CurrentAppWithoutAReleaseRunsNothingFurther)
{
    // The release query writes only to its error stream and exits with 1.
    Rules(R"([{"regex": "release", "stderr": "error: device offline\n", "exit": 1}])");
    const qsizetype before = Calls().size();
    win_->tabPage1->button_activity->click();
    // Only the version query goes out; no activity command follows it.
    EXPECT_EQ(Calls().mid(before),
              (QList<QStringList>{{"-s", kSerial, "shell", "getprop", "ro.build.version.release"}}));
    ASSERT_EQ(Boxes().size(), 1);
    // The box quotes the missing release, and the message is printed if the check fails.
    EXPECT_TRUE(Boxes().first().text.startsWith(QStringLiteral("执行ADB命令时发生错误: 没有读到系统版本")))
        << Boxes().first().text.toStdString();
    EXPECT_EQ(Boxes().first().caption, QStringLiteral("错误"));
    EXPECT_TRUE(OpenViewers().isEmpty());
}
