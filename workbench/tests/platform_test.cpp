// runOnUi, the dialog interface seen from worker threads and from the UI thread, and the file writer.
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/qt_dialogs.h"
#include "platform/ui.h"
#include "pointer_click.h"
#include "recording_dialogs.h"
#include "wait_until.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {
// Runs fn on a worker while the UI thread keeps processing events.
template <typename F>
void onWorker(F fn)
{
    // The flag is atomic because the worker sets it while the UI thread reads it inside WaitUntil,
    // which keeps processing events so that anything the worker hands to the UI thread can run.
    std::atomic<bool> done{false};
    std::thread t([&] {
        fn();
        done = true;
    });
    (void)WaitUntil([&] { return done.load(); });
    // The join runs whether or not WaitUntil saw the flag, so the thread never outlives the locals
    // its lambda captured; if fn never returns, the join blocks.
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
    // Both runOnUi calls from the worker are served by the event processing in onWorker; the
    // exception thrown on the UI thread reaches the worker's catch, and failed becomes true only
    // if its message is exactly boom.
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
    // The queued Yes is taken by the one ShowMessage and the queued names by the open dialog; the
    // save dialog finds its queue empty and gets Cancel.
    dialogs.QueueMessageResult(platform::MsgResult::Yes);
    dialogs.QueueOpenFiles({"/tmp/a.apk", "/tmp/b.apk"});
    QWidget owner;
    platform::MsgResult answer = platform::MsgResult::None;
    onWorker([&] {
        answer =
            platform::ShowMessage("text", "提示", platform::MsgButtons::YesNo, platform::MsgIcon::Question, &owner);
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
    // The three calls are logged in the order made; the worker's message is logged with no owner
    // even though &owner was passed.
    ASSERT_EQ(calls.size(), 3);
    EXPECT_FALSE(calls[0].onUiThread);
    EXPECT_FALSE(calls[0].hadOwner);
    EXPECT_EQ(calls[0].caption, "提示");
    EXPECT_TRUE(calls[1].hadOwner);
    EXPECT_TRUE(calls[1].options.multiselect);
    EXPECT_EQ(calls[2].kind, "save");
}

TEST(Dialogs, AWorkersBoxHoldsBackOnlyTheWorkerAndAnEmptyCaptionShowsNoTitle)
{
    // The real boxes, answered through the pointer; meanwhile another window is clicked.
    platform::UseQtDialogs();
    // The dialogs installed before are kept in previous and put back after the cases.
    platform::Dialogs *previous = platform::SetDialogs(nullptr);
    QWidget window;
    window.resize(300, 200);
    auto *button = new QPushButton(QStringLiteral("按钮"), &window);
    button->setGeometry(10, 10, 120, 40);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    struct Case {
        const char *what;
        bool fromWorker;
        QString caption;
        QMessageBox::StandardButton choice;
        platform::MsgResult expected;
        bool windowUsable; // the other window takes clicks while the box is open
    } cases[] = {
        {"worker, Yes", true, QStringLiteral("问题"), QMessageBox::Yes, platform::MsgResult::Yes, true},
        {"worker, No, no caption", true, QString(), QMessageBox::No, platform::MsgResult::No, true},
        {"UI thread, owned", false, QStringLiteral("问题"), QMessageBox::Yes, platform::MsgResult::Yes, false},
        {"UI thread, no caption", false, QString(), QMessageBox::No, platform::MsgResult::No, false},
    };
    // Each case starts from zero clicks and step 0, and gets its own timer and done flag.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        clicks = 0;
        int step = 0;
        bool workerWaited = false, ownerless = false;
        QString title;
        std::atomic<bool> done{false};
        // Steps run from a timer, so that they also run inside the loop of a modal box.
        QTimer driver;
        // Every 10 ms the timer looks for a visible message box and does nothing until one is
        // shown. Step 0 records whether the asker is still waiting, whether the box has a parent,
        // and its title, then clicks the other window's button. A later tick clicks the chosen
        // answer.
        QObject::connect(&driver, &QTimer::timeout, [&] {
            QMessageBox *box = nullptr;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *b = qobject_cast<QMessageBox *>(w); b && b->isVisible())
                    box = b;
            if (!box)
                return;
            if (step == 0) {
                workerWaited = !done;
                ownerless = box->parentWidget() == nullptr;
                title = box->windowTitle();
                ClickAt(button);
                step = 1;
            } else if (step == 1) {
                ClickAt(box->button(c.choice));
                step = 2;
            }
        });
        driver.start(10);
        platform::MsgResult answer = platform::MsgResult::None;
        auto ask = [&](QWidget *owner) {
            answer = platform::ShowMessage(QStringLiteral("继续吗？"), c.caption, platform::MsgButtons::YesNo,
                                           platform::MsgIcon::Question, owner);
            done = true;
        };
        // From a worker the UI thread waits in WaitUntil (up to 10 s), which shows the box and
        // fires the timer. On the UI thread, ask blocks in the box's own modal loop, where the
        // timer still fires.
        if (c.fromWorker) {
            std::thread worker([&] { ask(&window); });
            WaitUntil([&] { return done.load(); }, 10000);
            worker.join();
        } else {
            ask(&window);
        }
        driver.stop();
        EXPECT_EQ(step, 2);
        EXPECT_EQ(answer, c.expected);
        EXPECT_TRUE(workerWaited);
        EXPECT_EQ(ownerless, c.fromWorker);
        // A worker's box has no owner and leaves the window free, so the click counts 1; an owned
        // box on the UI thread is modal and holds the click back, so it stays 0.
        EXPECT_EQ(clicks, c.windowUsable ? 1 : 0);
        if (c.caption.isEmpty()) {
            // The window system replaces an empty title with the program's name: the title is there, unseen.
            EXPECT_FALSE(title.isEmpty());
            // Every character of such a title must be in the Unicode format category, so nothing
            // of it is visible.
            for (const QChar ch : title)
                EXPECT_EQ(ch.category(), QChar::Other_Format) << int(ch.unicode());
        } else {
            EXPECT_EQ(title, c.caption);
        }
    }
    platform::SetDialogs(previous);
}

TEST(Dialogs, WindowsFiltersBecomeQtFilters)
{
    EXPECT_EQ(platform::ToQtFilter("PNG Image(.png)|*.png"), "PNG Image(.png) (*.png)");
    // Description and pattern alternate between bars; the semicolon becomes a space inside the
    // parentheses, *.* becomes *, and pairs are joined with ;; .
    EXPECT_EQ(platform::ToQtFilter("APK|*.apk;*.apks|所有文件|*.*"), "APK (*.apk *.apks);;所有文件 (*)");
    EXPECT_EQ(platform::ToQtFilter(""), "");
}

namespace {

mode_t ModeOf(const QString &path)
{
    struct stat st {};
    // The 07777 mask keeps the permission bits together with setuid, setgid and sticky. A failed
    // stat gives mode_t(-1), which matches no expected mode.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

} // namespace

TEST(WriteFileAtomically, ANewFileGetsThePlainCreateModeAndAnOldOneKeepsItsOwn)
{
    QTemporaryDir dir;
    const mode_t saved = ::umask(022);
    struct Case {
        mode_t umask, mode;
    } cases[] = {{022, 0644}, {077, 0600}, {002, 0664}, {0, 0666}, {0277, 0400}};
    for (const Case &c : cases) {
        // The name carries the umask in octal, e.g. new-277.ini, so every case writes a new file.
        const QString path = dir.filePath(QStringLiteral("new-%1.ini").arg(c.umask, 0, 8));
        ::umask(c.umask);
        platform::WriteFileAtomically(path, "ip=1\r\n");
        // umask returns the mask it replaces, so setting c.umask again shows whether the write
        // left it unchanged.
        EXPECT_EQ(::umask(c.umask), c.umask) << "the umask is left as it was";
        EXPECT_EQ(ModeOf(path), c.mode) << std::oct << c.umask;
    }
    ::umask(022);
    const QString old = dir.filePath(QStringLiteral("old.ini"));
    platform::WriteFileAtomically(old, "a");
    // At 0640 the old file differs from the 0644 that umask 022 would give a new one, so the check
    // shows the rewrite kept the existing mode.
    ASSERT_EQ(::chmod(QFile::encodeName(old).constData(), 0640), 0);
    platform::WriteFileAtomically(old, "b");
    EXPECT_EQ(ModeOf(old), mode_t(0640));
    ::umask(saved);
}

TEST(WriteFileAtomically, FilesOtherThreadsCreateMeanwhileKeepTheirMode)
{
    QTemporaryDir dir;
    const mode_t saved = ::umask(022);
    std::atomic<bool> stop{false};
    std::atomic<int> wrongModes{0};
    // Under umask 022 this thread's creates with 0666 must come out 0644; any other mode means the
    // process-wide umask was changed while it ran, and is counted.
    std::thread other([&] {
        const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("other")));
        while (!stop) {
            // O_EXCL together with the unlink each round means every open creates a new file, so
            // its mode always comes from the current umask.
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            struct stat st {};
            if (fd >= 0 && ::fstat(fd, &st) == 0 && (st.st_mode & 07777) != 0644)
                ++wrongModes;
            if (fd >= 0)
                ::close(fd);
            ::unlink(path.constData());
        }
    });
    // The file is removed after each write, so all 300 rounds create it new and overlap with the
    // other thread's creates.
    for (int i = 0; i < 300; ++i) {
        const QString path = dir.filePath(QStringLiteral("new.ini"));
        platform::WriteFileAtomically(path, "x");
        QFile::remove(path);
    }
    stop = true;
    other.join();
    EXPECT_EQ(wrongModes.load(), 0);
    ::umask(saved);
}
