// 读取配置 against a box that has stopped answering: the simulated box's process is paused (SIGSTOP by its pid)
// after it was connected, and 读取配置 is pressed (a click at the button in the shown window). The reading's first
// run waits on the silent box until the time limit ends it, and the reading stops there with one message.
//
//     bench_pausedreading [ROUNDS] [LIMIT_MS]        (default 5 rounds, a 3000 ms time limit)
//
// It prints, as medians over the rounds: the time from the click to the message (aim: the time limit + at most
// 1 s), next to one bare `adb -s S shell getprop` against the same paused box ended at the same limit by the same
// runner (the peer); the number of messages per round (aim: 1); and the longest gap between two ticks of a 10 ms
// UI timer while the reading waits.
//
// Runs inside a private network namespace: it re-runs itself through tests/support/netns-run when needed.
#include "mainwin.h"
#include "paused_box_bench.h"
#include "platform/dialogs.h"
#include "platform/process.h"
#include "shell/cliboxhelperclass.h"

#include <QApplication>
#include <QMutex>
#include <QPushButton>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

// Answers every message box at once; notes when the first one came and how many came.
class CountingDialogs final : public platform::Dialogs {
public:
    QMutex lock;
    QElapsedTimer *clock = nullptr;
    qint64 firstAt = -1;
    int count = 0;
    QString first;

    platform::MsgResult MessageBox(QWidget *, const QString &text, const QString &, platform::MsgButtons,
                                   platform::MsgIcon) override
    {
        QMutexLocker l(&lock);
        if (++count == 1) {
            firstAt = clock ? clock->elapsed() : -1;
            first = text;
        }
        return platform::MsgResult::OK;
    }
    QStringList OpenFile(QWidget *, const platform::FileDialogOptions &) override { return {}; }
    QString SaveFile(QWidget *, const platform::FileDialogOptions &) override { return {}; }
    QString SelectFolder(QWidget *, const QString &, const QString &) override { return {}; }
};

} // namespace

int main(int argc, char **argv)
{
    if (!EnterPausedBoxBench(argc, argv, "bench_pausedreading", "BENCH_PAUSEDREADING_INSIDE"))
        return 1;
    QApplication app(argc, argv);
    PausedBoxBench bench(argc, argv);
    const int rounds = bench.rounds, limitMs = bench.limitMs;
    if (!bench.Start())
        return 1;
    const pid_t boxPid = bench.Pid();
    const QString serial = bench.Serial();

    CountingDialogs dialogs;
    platform::SetDialogs(&dialogs);
    MainWin window;
    if (!bench.ShowAndConnect(window))
        return 1;
    CliboxHelperClass::SetCurrentDevice(serial);
    QPushButton *button = window.tabPage1->button_ReadDevInfo;
    const QPoint at = button->mapTo(&window, button->rect().center());

    const QString &adb = bench.adb;
    const platform::RunLimits &limits = bench.limits;
    const auto answers = [&] { return bench.Answers(); };

    std::vector<double> untilMessage, bare, gaps, counts;
    UiTickGaps ticks;
    QElapsedTimer clock;
    QString message;
    for (int i = 0; i < rounds; ++i) {
        ::kill(boxPid, SIGSTOP);
        {
            QMutexLocker l(&dialogs.lock);
            dialogs.firstAt = -1;
            dialogs.count = 0;
            dialogs.clock = &clock;
        }
        ticks.Start();
        clock.start();
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at);
        ServeUntil([&] { return window.workers.Running() == 0 && clock.elapsed() > 100; }, 20 * limitMs + 60000);
        gaps.push_back(double(ticks.Stop()));
        {
            QMutexLocker l(&dialogs.lock);
            untilMessage.push_back(double(dialogs.firstAt));
            counts.push_back(double(dialogs.count));
            message = dialogs.first;
        }

        // the peer: one bare run against the same paused box, ended by the same limit
        QElapsedTimer t;
        t.start();
        platform::RunCaptured(adb, {"-s", serial, "shell", "getprop"}, platform::ErrorStream::Discard, {}, limits);
        bare.push_back(double(t.elapsed()));

        ::kill(boxPid, SIGCONT);
        if (!ServeUntil(answers, 30000))
            std::fprintf(stderr, "round %d: the resumed box does not answer\n", i);
    }
    platform::SetDialogs(nullptr);

    std::printf("time limit %d ms, %d rounds, %s\n", limitMs, rounds, qgetenv("QT_QPA_PLATFORM").constData());
    std::printf("click to the message                     median %7.1f ms  max %7.1f ms   (aim <= limit + 1000 ms)\n",
                MedianOf(untilMessage), MaxOf(untilMessage));
    std::printf("bare adb shell getprop to the limit      median %7.1f ms  max %7.1f ms\n", MedianOf(bare),
                MaxOf(bare));
    std::printf("ratio message / bare run: %.3f   over the limit: %+.1f ms\n",
                MedianOf(bare) > 0 ? MedianOf(untilMessage) / MedianOf(bare) : 0.0, MedianOf(untilMessage) - limitMs);
    std::printf("messages per round                       median %7.1f      max %7.1f        (aim 1)\n",
                MedianOf(counts), MaxOf(counts));
    std::printf("longest UI timer gap while reading       median %7.1f ms  max %7.1f ms\n", MedianOf(gaps),
                MaxOf(gaps));
    std::printf("the message: %s\n", qPrintable(message));
    std::fflush(stdout);
    bench.sandbox.stopServer();
    return 0;
}
