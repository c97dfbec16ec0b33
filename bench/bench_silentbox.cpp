// 连接 against a box that has stopped answering: the simulated box's process is paused (SIGSTOP by its pid) after
// it was connected, and 连接 is pressed (a click at the button in the shown window). adb finds the box already
// connected, the device list is refreshed, and the root test waits on the silent box until the time limit ends
// it with its failure text. Meanwhile a 10 ms timer ticks on the UI thread.
//
//     bench_silentbox [ROUNDS] [LIMIT_MS]        (default 5 rounds, a 3000 ms time limit)
//
// It prints, per side and as medians over the rounds:
// - the longest gap between two ticks of the 10 ms UI timer while 连接 waits (aim: at most 100 ms), next to the
//   same timer in the same window left idle for as long (the peer);
// - the time from the click to the failure text (aim: the time limit + at most 1 s), next to one bare
//   `adb -s S shell id` against the same paused box, ended at the same limit by the same runner (the peer).
//
// Runs inside a private network namespace: it re-runs itself through tests/support/netns-run when needed.
#include "mainwin.h"
#include "paused_box_bench.h"
#include "platform/dialogs.h"
#include "platform/process.h"
#include "shell/cliboxhelperclass.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMutex>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace {

const QString kFailurePrefix = QStringLiteral("发生异常：");

// Answers every message box at once and notes when the root test's failure came.
class TimingDialogs final : public platform::Dialogs {
public:
    QMutex lock;
    QElapsedTimer *clock = nullptr;
    qint64 failureAt = -1;
    QStringList unexpected;

    platform::MsgResult MessageBox(QWidget *, const QString &text, const QString &, platform::MsgButtons,
                                   platform::MsgIcon) override
    {
        QMutexLocker l(&lock);
        if (text.startsWith(kFailurePrefix)) {
            if (failureAt < 0 && clock)
                failureAt = clock->elapsed();
        } else if (!text.startsWith(QLatin1String("already connected to"))
                   && !text.startsWith(QStringLiteral("设备连接成功"))) {
            unexpected.append(text);
        }
        return platform::MsgResult::OK;
    }
    QStringList OpenFile(QWidget *, const platform::FileDialogOptions &) override { return {}; }
    QString SaveFile(QWidget *, const platform::FileDialogOptions &) override { return {}; }
    QString SelectFolder(QWidget *, const QString &, const QString &) override { return {}; }
};

// Serves the event loop until cond() holds or ms have passed. It sleeps between events, as the window's own wait
// does: a spinning loop is the first thread a busy machine's scheduler holds back, and the gaps it measured would
// be its own.
template <typename F>
bool Serve(F cond, int ms)
{
    QDeadlineTimer deadline(ms);
    QTimer wake; // asks again at least this often when no event comes
    wake.start(5);
    while (!cond()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (!EnterPausedBoxBench(argc, argv, "bench_silentbox", "BENCH_SILENTBOX_INSIDE"))
        return 1;
    QApplication app(argc, argv);
    PausedBoxBench bench(argc, argv);
    const int rounds = bench.rounds, limitMs = bench.limitMs;
    if (!bench.Start())
        return 1;
    const pid_t boxPid = bench.Pid();
    const QString serial = bench.Serial();

    TimingDialogs dialogs;
    platform::SetDialogs(&dialogs);
    MainWin window;
    window.tabPage1->startDeviceReading = [] {}; // the reading itself is not measured here
    if (!bench.ShowAndConnect(window))
        return 1;
    window.tabPage1->tst2_IpAdress->setText(QStringLiteral("127.0.0.1"));
    window.tabPage1->textPort->setText(QString::number(bench.box->port()));
    QPushButton *button = window.tabPage1->btn_connect;
    const QPoint at = button->mapTo(&window, button->rect().center());

    const QString &adb = bench.adb;
    const platform::RunLimits &limits = bench.limits;
    const auto answers = [&] { return bench.Answers(); };

    std::vector<double> gaps, failures, idleGaps, bare;
    UiTickGaps ticks;
    QElapsedTimer clock;
    int lost = 0;
    for (int i = 0; i < rounds; ++i) {
        // 连接 against the paused box
        ::kill(boxPid, SIGSTOP);
        {
            QMutexLocker l(&dialogs.lock);
            dialogs.failureAt = -1;
            dialogs.clock = &clock;
        }
        ticks.Start();
        clock.start();
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at);
        const bool failed = Serve(
            [&] {
                QMutexLocker l(&dialogs.lock);
                return dialogs.failureAt >= 0;
            },
            limitMs + 30000);
        gaps.push_back(double(ticks.Stop()));
        {
            QMutexLocker l(&dialogs.lock);
            failures.push_back(failed ? double(dialogs.failureAt) : -1.0);
        }
        if (!failed)
            ++lost;
        Serve([&] { return window.workers.Running() == 0; }, 60000);

        // the peer: one bare run against the same paused box, ended by the same limit, while the timer ticks idle
        ticks.Start();
        QElapsedTimer t;
        t.start();
        platform::RunCaptured(adb, {"-s", serial, "shell", "id"}, platform::ErrorStream::Discard, {}, limits);
        bare.push_back(double(t.elapsed()));
        ticks.Stop();
        // the same window left idle for as long as 连接 waited
        ticks.Start();
        Serve([] { return false; }, int(failures.back() > 0 ? failures.back() : limitMs));
        idleGaps.push_back(double(ticks.Stop()));

        ::kill(boxPid, SIGCONT);
        if (!Serve(answers, 30000))
            std::fprintf(stderr, "round %d: the resumed box does not answer\n", i);
    }
    platform::SetDialogs(nullptr);

    std::printf("time limit %d ms, %d rounds, %s\n", limitMs, rounds, qgetenv("QT_QPA_PLATFORM").constData());
    std::printf("longest UI timer gap while 连接 waits   median %7.1f ms  max %7.1f ms   (aim <= 100 ms)\n",
                MedianOf(gaps), MaxOf(gaps));
    std::printf("longest UI timer gap, idle window (peer) median %7.1f ms  max %7.1f ms\n", MedianOf(idleGaps),
                MaxOf(idleGaps));
    std::printf("click to failure text                    median %7.1f ms  max %7.1f ms   (aim <= limit + 1000 ms)\n",
                MedianOf(failures), MaxOf(failures));
    std::printf("bare adb shell id to the limit (peer)    median %7.1f ms  max %7.1f ms\n", MedianOf(bare),
                MaxOf(bare));
    std::printf("ratio failure / bare run: %.3f   over the limit: %+.1f ms   rounds without a failure text: %d\n",
                MedianOf(bare) > 0 ? MedianOf(failures) / MedianOf(bare) : 0.0, MedianOf(failures) - limitMs, lost);
    for (const QString &text : dialogs.unexpected)
        std::fprintf(stderr, "unexpected message: %s\n", qPrintable(text));
    std::fflush(stdout);
    bench.sandbox.stopServer();
    return 0;
}
