// A box that stops answering while the window waits for it: the simulated box's process is paused (SIGSTOP, by
// its pid) under the real adb in a private network namespace. The window keeps serving events, the wait ends at
// the (short) time limit with the handler's failure text, and the box, resumed, answers the same click again.
#include "pausable_box_window.h"
#include "pointer_click.h"
#include "shell/cliboxhelperclass.h"
#include "test_files.h"
#include "ui/viewer.h"
#include "wait_until.h"
#include "window_pulse.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <memory>

using platform::MsgIcon;

namespace {

// The time limit of the paused click's runs; the failure texts name it as "3 秒". The runs that come before the box
// is paused in that click (adb connect, adb devices) end long before it on any machine.
constexpr int kLimitMs = 3000;

class SilentBoxEndToEnd : public PausableBoxWindow {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(UsePrivateServerAndFolders());
        ASSERT_TRUE(profiles_.isValid());
        env_.Save({"QUILLON_ADB_TIME_LIMIT_MS"}); // set for the paused click only

        // a HiSilicon box, so that the chip model has something to show once the box answers again
        const QString profile = simbox::SimBox::makeProfile(profiles_.filePath("hisi"), {});
        ASSERT_FALSE(profile.isEmpty());
        ASSERT_TRUE(QDir().mkpath(profile + "/files/proc/msp"));
        WriteFile(profile + "/files/proc/msp/sys", "CHIP_VERSION: Hi3798MV300\nBOOT_MEDIA: emmc\n");
        box_ = std::make_unique<simbox::SimBox>(QStringLiteral("normal"), profile);
        ASSERT_TRUE(box_->isValid()) << box_->error().toStdString();

        OpenCountingWindow(win_, dialogs_, readings_);
        ASSERT_NO_FATAL_FAILURE(ShowAndConnect());
        ASSERT_EQ(dialogs_->Messages(), QList<Msg>());
    }

    void ShowPage(QWidget *page)
    {
        QTabBar *bar = win_->tabControl1->tabBar();
        ClickAt(bar, bar->tabRect(win_->tabControl1->indexOf(page)).center());
        ASSERT_EQ(win_->tabControl1->currentWidget(), page);
    }

    // Pauses the box, clicks the button and waits until a message starts with failurePrefix. The wait ends by the
    // time limit, not before it, and the window keeps serving its events all along (measured against an idle peer
    // over the same span, see WindowPulse); how long the wait takes past the limit on a busy machine is no property of
    // the window (bench_silentbox measures that).
    void ClickWhilePaused(QPushButton *button, const QString &failurePrefix)
    {
        const qsizetype before = dialogs_->Messages().size();
        qputenv("QUILLON_ADB_TIME_LIMIT_MS", QByteArray::number(kLimitMs));
        ASSERT_NO_FATAL_FAILURE(Pause());
        WindowPulse pulse(win_.get());
        QElapsedTimer clock;
        pulse.Start();
        clock.start();
        ClickAt(button);
        auto failed = [&] {
            const QList<Msg> m = dialogs_->Messages();
            for (qsizetype i = before; i < m.size(); ++i)
                if (m[i].text.startsWith(failurePrefix))
                    return true;
            return false;
        };
        const bool ended = WaitUntil(failed);
        const qint64 took = clock.elapsed();
        pulse.Stop();
        ASSERT_TRUE(ended) << "no failure message after " << took << " ms";
        EXPECT_GE(took, kLimitMs);
        EXPECT_TRUE(pulse.KeptServing()) << "over " << took << " ms";
        ASSERT_TRUE(WaitUntil([this] { return win_->workers.Running() == 0; }));
        qunsetenv("QUILLON_ADB_TIME_LIMIT_MS"); // the resumed box's runs have the usual limit
        Resume();
    }

    // The messages from index `from` on, their texts cut to at most n characters (for failure texts that end in
    // a serial and a time).
    QList<Msg> MessagesFrom(qsizetype from, const QList<qsizetype> &cuts = {}) const
    {
        QList<Msg> m = dialogs_->Messages().mid(from);
        for (qsizetype i = 0; i < m.size() && i < cuts.size(); ++i)
            if (cuts[i] > 0)
                m[i].text.truncate(cuts[i]);
        return m;
    }

    QTemporaryDir profiles_;
    int readings_ = 0;
};

// 连接 finds the box already connected, refreshes the list and tests the root rights: that test waits on the
// silent box and ends with the root test's failure message.
TEST_F(SilentBoxEndToEnd, ConnectWaitsForAPausedBoxWithoutStoppingTheWindow)
{
    win_->tabPage1->tst2_IpAdress->setText("127.0.0.1");
    win_->tabPage1->textPort->setText(QString::number(box_->port()));
    const QString failure = QStringLiteral("发生异常：执行adb命令时发生异常：");
    ASSERT_NO_FATAL_FAILURE(ClickWhilePaused(win_->tabPage1->btn_connect, failure));

    const QString already = "already connected to " + box_->serial() + "\n";
    const QList<Msg> paused = MessagesFrom(0, {0, failure.size()});
    EXPECT_EQ(paused, (QList<Msg>{{already, QStringLiteral("提示"), MsgIcon::Information, true},
                                  {failure, QStringLiteral("错误"), MsgIcon::Error, false}}));
    const QString text = dialogs_->Messages().value(1).text;
    EXPECT_TRUE(text.contains(QStringLiteral("shell id")) && text.contains(QStringLiteral("在 3 秒内没有结束")))
        << text.toStdString();
    EXPECT_EQ(CliboxHelperClass::CurrentDevice(), box_->serial());
    EXPECT_EQ(readings_, 0);
    EXPECT_TRUE(win_->tabPage1->groupBox11->isEnabled() && win_->tabControl1->isEnabled());

    // resumed: the same click connects and finds plain rights
    ClickAt(win_->tabPage1->btn_connect);
    ASSERT_TRUE(WaitUntil([this] { return readings_ == 1 && win_->workers.Running() == 0; }));
    EXPECT_EQ(MessagesFrom(2), (QList<Msg>{{already, QStringLiteral("提示"), MsgIcon::Information, true},
                                           {QStringLiteral("设备连接成功，ADB为普通权限，部分功能可能不正常！"),
                                            QStringLiteral("提示"), MsgIcon::Information, false}}));
    EXPECT_EQ(win_->bottomRow->labelAdbpri->text(), QStringLiteral("ADB权限：未开启ROOT "));
}

// 调试 → 查看芯片型号: the run's failure, then "无法获取芯片信息"; resumed, the chip's text opens in a viewer.
TEST_F(SilentBoxEndToEnd, ChipModelWaitsForAPausedBoxWithoutStoppingTheWindow)
{
    CliboxHelperClass::SetCurrentDevice(box_->serial());
    ASSERT_NO_FATAL_FAILURE(ShowPage(win_->tabPage3));
    const QString failure = QStringLiteral("执行ADB命令时出错: 执行adb命令时发生异常：");
    ASSERT_NO_FATAL_FAILURE(ClickWhilePaused(win_->tabPage3->get_hisoc, failure));

    ASSERT_TRUE(WaitUntil([this] { return dialogs_->Messages().size() == 2; }));
    EXPECT_EQ(MessagesFrom(0, {failure.size()}),
              (QList<Msg>{{failure, QStringLiteral("错误"), MsgIcon::Error, false},
                          {QStringLiteral("无法获取芯片信息"), QStringLiteral("信息"), MsgIcon::Information, false}}));
    const QString text = dialogs_->Messages().value(0).text;
    EXPECT_TRUE(text.contains(QStringLiteral("shell cat /proc/msp/sys"))
                && text.contains(QStringLiteral("在 3 秒内没有结束")))
        << text.toStdString();
    EXPECT_TRUE(OpenViewers().isEmpty());
    EXPECT_TRUE(win_->tabControl1->isEnabled());

    ClickAt(win_->tabPage3->get_hisoc);
    ASSERT_TRUE(WaitUntil([] { return OpenViewers().size() == 1; }));
    EXPECT_EQ(OpenViewers().value(0)->windowTitle(), QStringLiteral("芯片信息"));
    EXPECT_TRUE(OpenViewers().value(0)->txt_output->toPlainText().contains("CHIP_VERSION: Hi3798MV300"));
    EXPECT_EQ(dialogs_->Messages().size(), 2);
}

} // namespace
