// A box that stops answering in the middle of the multi-step actions: the simulated box's process is paused
// (SIGSTOP, by its pid) under the real adb in a private network namespace, with a short time limit. The first run
// that reaches the limit ends the action with one message, no later step is started, and the box, resumed, answers
// the same click again.
#include "busy_recording_dialogs.h"
#include "e2e_support.h"
#include "mainwin.h"
#include "pointer_click.h"
#include "test_files.h"
#include "ui/viewer.h"
#include "wait_until.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

using platform::MsgIcon;

namespace {

constexpr int kLimitMs = 1500;

class PausedBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(adb_.isValid()) << adb_.error().toStdString();
        ASSERT_TRUE(program_.isValid() && cwd_.isValid());
        UsePrivateServer(env_, adb_);
        env_.Set("QUILLON_ADB_TIME_LIMIT_MS", QByteArray::number(kLimitMs));
        platform::SetProgramFolder(program_.path()); // no adb here: the one on PATH runs
        previousCwd_ = QDir::currentPath();
        QDir::setCurrent(cwd_.path());
        WriteFile(cwd_.filePath("AdbConfig.xml"), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Commands />\n");
        WriteFile(program_.filePath("scrcpy_args.json"), "[\"--max-size 1024\"]");
        box_ = std::make_unique<simbox::SimBox>();
        ASSERT_TRUE(box_->isValid()) << box_->error().toStdString();

        ToolBoxCLi::ResetForTests();
        win_ = std::make_unique<MainWin>();
        dialogs_ = std::make_unique<BusyRecordingDialogs>(win_.get());
        win_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(win_.get()));
        // The load restarts the private server through the console shell; a marker sent after that tells when.
        ToolBoxCLi::Execute("echo server-restarted");
        ASSERT_TRUE(
            WaitUntil([&] { return win_->tabPage5->rtb_console->toPlainText().contains("\nserver-restarted\n"); }));
        ASSERT_TRUE(ConnectBox(adb_, *box_));
        CliboxHelperClass::SetCurrentDevice(box_->serial());
    }

    void TearDown() override
    {
        Resume();
        if (win_) {
            EXPECT_TRUE(WaitUntil([this] { return win_->workers.Running() == 0; }));
        }
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<Viewer *>(w))
                delete w;
        dialogs_.reset();
        win_.reset();
        ForgetWorkbenchState();
        QDir::setCurrent(previousCwd_);
        env_.Restore();
        box_.reset();
        adb_.stopServer();
    }

    void Pause()
    {
        servicesBeforePause_ = box_->services().size();
        ASSERT_EQ(::kill(pid_t(box_->processId()), SIGSTOP), 0);
        paused_ = true;
    }
    void Resume()
    {
        if (paused_ && box_)
            ::kill(pid_t(box_->processId()), SIGCONT);
        paused_ = false;
    }

    // Resumes the box and returns what it was asked for since it was paused. The box takes requests in turn, so
    // once it has answered a marker sent now, every request still queued from the paused time has been logged.
    QStringList AskedWhilePaused()
    {
        Resume();
        const QString marker = QStringLiteral("shell:echo marker");
        EXPECT_EQ(adb_.adb({"-s", box_->serial(), "shell", "echo marker"}).outText(), "marker\n");
        EXPECT_TRUE(WaitUntil([&] { return box_->services().contains(marker); }));
        QStringList asked = box_->services().mid(servicesBeforePause_);
        asked.removeAll(marker);
        return asked;
    }

    bool Idle() const { return win_->workers.Running() == 0; }

    simbox::AdbSandbox adb_; // declared first: its server outlives the window and the shell
    QTemporaryDir program_, cwd_;
    QString previousCwd_;
    EnvGuard env_;
    std::unique_ptr<simbox::SimBox> box_;
    std::unique_ptr<MainWin> win_;
    std::unique_ptr<BusyRecordingDialogs> dialogs_;
    bool paused_ = false;
    qsizetype servicesBeforePause_ = 0;
};

QList<Viewer *> OpenViewers()
{
    QList<Viewer *> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *v = qobject_cast<Viewer *>(w); v && v->isVisible())
            out.append(v);
    return out;
}

} // namespace

// 读取配置: the first getprop reaches the limit; one message names the step and the run, and the reading ends
// there. Resumed, the same click fills the facts without a message.
TEST_F(PausedBox, DeviceReadingStopsAtTheFirstRunThatGetsNoAnswer)
{
    ASSERT_NO_FATAL_FAILURE(Pause());
    ClickAt(win_->tabPage1->button_ReadDevInfo);
    ASSERT_TRUE(WaitUntil([&] { return !dialogs_->Messages().isEmpty() && Idle(); }, 60000));
    const QList<Msg> messages = dialogs_->Messages();
    ASSERT_EQ(messages.size(), 1) << messages.last();
    const QString prefix = QStringLiteral("设备没有应答，读取配置已停止（读取型号与系统版本时）：adb -s ");
    EXPECT_TRUE(messages[0].text.startsWith(prefix)) << messages[0];
    EXPECT_TRUE(messages[0].text.contains(QStringLiteral("shell getprop 在 1.5 秒内没有结束"))) << messages[0];
    EXPECT_EQ(messages[0].caption, QStringLiteral("错误"));
    EXPECT_EQ(messages[0].icon, MsgIcon::Error);
    EXPECT_EQ(AskedWhilePaused(), QStringList{QStringLiteral("shell:getprop")});
    EXPECT_TRUE(win_->tabPage1->textBoxModel->text().isEmpty());

    ClickAt(win_->tabPage1->button_ReadDevInfo);
    ASSERT_TRUE(WaitUntil([&] { return !win_->tabPage1->textBoxFlash->text().isEmpty() && Idle(); }, 60000));
    EXPECT_FALSE(win_->tabPage1->textBoxModel->text().trimmed().isEmpty());
    EXPECT_EQ(dialogs_->Messages().size(), 1);
}

// 当前应用: the release query reaches the limit; it is reported and no command is run on a guess of the release.
TEST_F(PausedBox, CurrentAppRunsNothingAfterAFailedReleaseQuery)
{
    ASSERT_NO_FATAL_FAILURE(Pause());
    ClickAt(win_->tabPage1->button_activity);
    ASSERT_TRUE(WaitUntil([&] { return !dialogs_->Messages().isEmpty() && Idle(); }, 60000));
    const QList<Msg> messages = dialogs_->Messages();
    ASSERT_EQ(messages.size(), 1) << messages.last();
    EXPECT_TRUE(messages[0].text.startsWith(QStringLiteral("执行ADB命令时发生错误: 执行adb命令时发生异常：")))
        << messages[0];
    EXPECT_TRUE(messages[0].text.contains(QStringLiteral("ro.build.version.release"))) << messages[0];
    EXPECT_EQ(AskedWhilePaused(), QStringList{QStringLiteral("shell:getprop ro.build.version.release")});
    EXPECT_TRUE(OpenViewers().isEmpty());

    ClickAt(win_->tabPage1->button_activity);
    ASSERT_TRUE(WaitUntil([&] { return OpenViewers().size() == 1 && Idle(); }, 60000));
    EXPECT_EQ(OpenViewers().first()->windowTitle(), QStringLiteral("当前运行apk"));
    EXPECT_EQ(dialogs_->Messages().size(), 1);
}
