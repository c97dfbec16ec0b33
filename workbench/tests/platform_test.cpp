// runOnUi and the dialog interface seen from worker threads.
#include "platform/dialogs.h"
#include "platform/ui.h"
#include "recording_dialogs.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace {
// Runs fn on a worker while the UI thread keeps processing events.
template <typename F>
void onWorker(F fn)
{
    std::atomic<bool> done{false};
    std::thread t([&] {
        fn();
        done = true;
    });
    QDeadlineTimer d(5000);
    while (!done && !d.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    t.join();
}
} // namespace

TEST(RunOnUi, RunsOnTheUiThreadAndHandsBackResultsAndFailures)
{
    QThread *ui = QCoreApplication::instance()->thread();
    EXPECT_EQ(platform::runOnUi([] { return QThread::currentThread(); }), ui); // direct on the UI thread

    QThread *ranOn = nullptr;
    int result = 0;
    bool failed = false;
    onWorker([&] {
        result = platform::runOnUi([&] {
            ranOn = QThread::currentThread();
            return 42;
        });
        try {
            platform::runOnUi([] { throw std::runtime_error("boom"); });
        } catch (const std::runtime_error &e) {
            failed = std::string(e.what()) == "boom";
        }
    });
    EXPECT_EQ(ranOn, ui);
    EXPECT_EQ(result, 42);
    EXPECT_TRUE(failed);
}

TEST(Dialogs, WorkerMessagesHaveNoOwnerAndAnswersComeFromTheQueue)
{
    RecordingDialogs dialogs;
    dialogs.QueueMessageResult(platform::MsgResult::Yes);
    dialogs.QueueOpenFiles({"/tmp/a.apk", "/tmp/b.apk"});
    QWidget owner;
    platform::MsgResult answer = platform::MsgResult::None;
    onWorker([&] {
        answer = platform::ShowMessage("text", "提示", platform::MsgButtons::YesNo, platform::MsgIcon::Question,
                                       &owner);
    });
    EXPECT_EQ(answer, platform::MsgResult::Yes);

    platform::OpenFileDialog open;
    open.Filter = "APK文件|*.apk";
    open.Multiselect = true;
    EXPECT_EQ(open.ShowDialog(&owner), platform::MsgResult::OK);
    EXPECT_EQ(open.FileNames, (QStringList{"/tmp/a.apk", "/tmp/b.apk"}));
    platform::SaveFileDialog save;
    EXPECT_EQ(save.ShowDialog(&owner), platform::MsgResult::Cancel); // nothing queued: cancelled

    const auto calls = dialogs.Calls();
    ASSERT_EQ(calls.size(), 3);
    EXPECT_FALSE(calls[0].onUiThread);
    EXPECT_FALSE(calls[0].hadOwner);
    EXPECT_EQ(calls[0].caption, "提示");
    EXPECT_TRUE(calls[1].hadOwner);
    EXPECT_TRUE(calls[1].options.multiselect);
    EXPECT_EQ(calls[2].kind, "save");
}

TEST(Dialogs, WindowsFiltersBecomeQtFilters)
{
    EXPECT_EQ(platform::ToQtFilter("PNG Image(.png)|*.png"), "PNG Image(.png) (*.png)");
    EXPECT_EQ(platform::ToQtFilter("APK|*.apk;*.apks|所有文件|*.*"), "APK (*.apk *.apks);;所有文件 (*)");
    EXPECT_EQ(platform::ToQtFilter(""), "");
}
