// A box that stops answering in the middle of the multi-step actions: the simulated box's process is paused
// (SIGSTOP, by its pid) under the real adb in a private network namespace, with a short time limit. The first run
// that reaches the limit ends the action with one message, no later step is started, and the box, resumed, answers
// the same click again.
#include "pausable_box_window.h"
#include "pointer_click.h"
#include "ui/viewer.h"
#include "wait_until.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <memory>

using platform::MsgIcon;

namespace {

constexpr int kLimitMs = 1500;

class PausedBox : public PausableBoxWindow {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(UsePrivateServerAndFolders());
        env_.Set("QUILLON_ADB_TIME_LIMIT_MS", QByteArray::number(kLimitMs));
        box_ = std::make_unique<simbox::SimBox>();
        ASSERT_TRUE(box_->isValid()) << box_->error().toStdString();

        ToolBoxCLi::ResetForTests();
        win_ = std::make_unique<MainWin>();
        dialogs_ = std::make_unique<BusyRecordingDialogs>(win_.get());
        ASSERT_NO_FATAL_FAILURE(ShowAndConnect());
        CliboxHelperClass::SetCurrentDevice(box_->serial());
    }

    void Pause()
    {
        servicesBeforePause_ = box_->services().size();
        PausableBoxWindow::Pause();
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

    qsizetype servicesBeforePause_ = 0;
};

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
