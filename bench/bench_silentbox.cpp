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
#include "platform/dialogs.h"
#include "platform/process.h"
#include "private_network.h"
#include "shell/cliboxhelperclass.h"
#include "shell/toolboxcli.h"
#include "simbox_support.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMutex>
#include <QPushButton>
#include <QTemporaryDir>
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

// The longest time between two ticks of a 10 ms timer on the UI thread.
class TickGaps {
public:
    TickGaps()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { longest_ = std::max(longest_, clock_.restart()); });
    }
    void Start()
    {
        longest_ = 0;
        clock_.start();
        timer_.start(10);
    }
    qint64 Stop()
    {
        timer_.stop();
        return longest_ = std::max(longest_, clock_.elapsed());
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longest_ = 0;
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

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

double Max(const std::vector<double> &v)
{
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
}

bool WriteText(const QString &path, const QByteArray &text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

} // namespace

int main(int argc, char **argv)
{
    if (!RunInPrivateNetwork(argc, argv, "bench_silentbox", "BENCH_SILENTBOX_INSIDE", QUILLON_NETNS_RUN))
        return 1;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int limitMs = argc > 2 ? std::max(100, std::atoi(argv[2])) : 3000;
    qputenv("QUILLON_ADB_TIME_LIMIT_MS", QByteArray::number(limitMs));

    simbox::AdbSandbox sandbox;
    if (!sandbox.isValid()) {
        std::fprintf(stderr, "adb sandbox: %s\n", qPrintable(sandbox.error()));
        return 1;
    }
    for (const char *name : {"HOME", "ANDROID_ADB_SERVER_PORT"})
        qputenv(name, sandbox.environment().value(QLatin1String(name)).toLocal8Bit());
    // A program folder without adb (the one on PATH runs) and a current folder with an empty command tree, so
    // that the window's load shows no message.
    QTemporaryDir program, cwd;
    platform::SetProgramFolder(program.path());
    QDir::setCurrent(cwd.path());
    WriteText(cwd.filePath(QStringLiteral("AdbConfig.xml")),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Commands />\n");
    WriteText(program.filePath(QStringLiteral("scrcpy_args.json")), "[\"--max-size 1024\"]");

    simbox::SimBox box;
    if (!box.isValid()) {
        std::fprintf(stderr, "simulated box: %s\n", qPrintable(box.error()));
        return 1;
    }
    const pid_t boxPid = pid_t(box.processId());
    const QString serial = box.serial();

    TimingDialogs dialogs;
    platform::SetDialogs(&dialogs);
    MainWin window;
    window.tabPage1->startDeviceReading = [] {}; // the reading itself is not measured here
    window.show();
    // The load restarts the private server through the console shell; a marker line tells when that is done.
    ToolBoxCLi::Execute(QStringLiteral("echo server-restarted"));
    if (!Serve([&] { return window.tabPage5->rtb_console->toPlainText().contains("\nserver-restarted\n"); }, 60000)
        || !sandbox.connect(serial) || !sandbox.waitForState(serial, QStringLiteral("device"))) {
        std::fprintf(stderr, "the box could not be connected\n");
        return 1;
    }
    window.tabPage1->tst2_IpAdress->setText(QStringLiteral("127.0.0.1"));
    window.tabPage1->textPort->setText(QString::number(box.port()));
    QPushButton *button = window.tabPage1->btn_connect;
    const QPoint at = button->mapTo(&window, button->rect().center());

    const QString adb = platform::FindAdb();
    platform::RunLimits limits;
    limits.timeoutMs = limitMs;
    const auto answers = [&] {
        return platform::RunCaptured(adb, {"-s", serial, "shell", "echo", "up"}, platform::ErrorStream::Discard, {},
                                     limits)
                   .output
               == "up\n";
    };

    std::vector<double> gaps, failures, idleGaps, bare;
    TickGaps ticks;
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
                Median(gaps), Max(gaps));
    std::printf("longest UI timer gap, idle window (peer) median %7.1f ms  max %7.1f ms\n", Median(idleGaps),
                Max(idleGaps));
    std::printf("click to failure text                    median %7.1f ms  max %7.1f ms   (aim <= limit + 1000 ms)\n",
                Median(failures), Max(failures));
    std::printf("bare adb shell id to the limit (peer)    median %7.1f ms  max %7.1f ms\n", Median(bare), Max(bare));
    std::printf("ratio failure / bare run: %.3f   over the limit: %+.1f ms   rounds without a failure text: %d\n",
                Median(bare) > 0 ? Median(failures) / Median(bare) : 0.0, Median(failures) - limitMs, lost);
    for (const QString &text : dialogs.unexpected)
        std::fprintf(stderr, "unexpected message: %s\n", qPrintable(text));
    std::fflush(stdout);
    sandbox.stopServer();
    return 0;
}
