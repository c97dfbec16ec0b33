// Cost of one full device-information reading ("读取配置": every step, the screen picture included) against the
// floor of the same number of bare `adb -s S shell true` runs, measured in the same run against the simulated
// box through the real adb. The reading's adb runs are counted from the box's service log, so the floor always
// has as many runs as the reading had.
//
//     bench_deviceinfo [ROUNDS]        (default 20)
//
// Runs inside a private network namespace: it re-runs itself through tests/support/netns-run when needed.
#include "mainwin.h"
#include "platform/dialogs.h"
#include "platform/process.h"
#include "private_network.h"
#include "shell/cliboxhelperclass.h"
#include "simbox_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace {

// Every message box would stop the reading: count them instead.
class CountingDialogs final : public platform::Dialogs {
public:
    int messages = 0;
    platform::MsgResult MessageBox(QWidget *, const QString &text, const QString &, platform::MsgButtons,
                                   platform::MsgIcon) override
    {
        ++messages;
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return platform::MsgResult::OK;
    }
    QStringList OpenFile(QWidget *, const platform::FileDialogOptions &) override { return {}; }
    QString SaveFile(QWidget *, const platform::FileDialogOptions &) override { return {}; }
    QString SelectFolder(QWidget *, const QString &, const QString &) override { return {}; }
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

double Min(const std::vector<double> &v)
{
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

// The adb argv of every run a reading made, rebuilt from the box's service log: each shell command as one
// argument (adb joins its shell arguments with blanks, so the box sees the same line), each pull from the
// RECV that followed its sync service, into `folder`.
std::vector<QStringList> ReplayOf(const QStringList &services, const QString &serial, const QString &folder)
{
    std::vector<QStringList> runs;
    for (qsizetype i = 0; i < services.size(); ++i) {
        const QString &s = services[i];
        if (s.startsWith(QLatin1String("shell:"))) {
            runs.push_back({QStringLiteral("-s"), serial, QStringLiteral("shell"), s.mid(6)});
        } else if (s == QLatin1String("sync:")) {
            for (qsizetype j = i + 1; j < services.size(); ++j) {
                if (services[j].startsWith(QLatin1String("sync:RECV "))) {
                    const QString remote = services[j].mid(10);
                    runs.push_back({QStringLiteral("-s"), serial, QStringLiteral("pull"), remote,
                                    folder + QLatin1Char('/') + remote.section(QLatin1Char('/'), -1)});
                    break;
                }
            }
        }
    }
    return runs;
}

// adb runs a reading caused on the box: one per shell command, one per pull (its sync service).
qsizetype AdbRuns(const QStringList &services)
{
    qsizetype n = 0;
    for (const QString &s : services)
        if (s.startsWith(QLatin1String("shell:")) || s == QLatin1String("sync:"))
            ++n;
    return n;
}

} // namespace

int main(int argc, char **argv)
{
    if (!RunInPrivateNetwork(argc, argv, "bench_deviceinfo", "BENCH_DEVICEINFO_INSIDE", QUILLON_NETNS_RUN))
        return 1;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;

    simbox::AdbSandbox sandbox;
    if (!sandbox.isValid() || !sandbox.startServer()) {
        std::fprintf(stderr, "adb sandbox: %s\n", qPrintable(sandbox.error()));
        return 1;
    }
    // The workbench's adb runs inherit the private server port and HOME from here.
    for (const char *name : {"HOME", "ANDROID_ADB_SERVER_PORT"})
        qputenv(name, sandbox.environment().value(QLatin1String(name)).toLocal8Bit());
    QTemporaryDir folder;
    platform::SetProgramFolder(folder.path());
    qputenv("TMPDIR", folder.path().toLocal8Bit());

    simbox::SimBox box;
    if (!box.isValid() || !sandbox.connect(box.serial()) || !sandbox.waitForState(box.serial(), "device")) {
        std::fprintf(stderr, "simulated box: %s\n", qPrintable(box.error()));
        return 1;
    }
    const QString serial = box.serial();
    const QString adb = platform::FindAdb();
    const QStringList bare{QStringLiteral("-s"), serial, QStringLiteral("shell"), QStringLiteral("true")};

    CountingDialogs dialogs;
    platform::SetDialogs(&dialogs);
    MainWin window;
    CliboxHelperClass::SetCurrentDevice(serial);

    const auto reading = [&]() -> std::pair<double, qsizetype> {
        const qsizetype before = box.services().size();
        QElapsedTimer t;
        t.start();
        window.tabPage1->button_ReadDevInfo->click();
        window.workers.WaitAll();
        const double ms = t.nsecsElapsed() / 1e6;
        return {ms, AdbRuns(box.services().mid(before))};
    };
    const auto floor = [&](qsizetype runs) {
        QElapsedTimer t;
        t.start();
        for (qsizetype i = 0; i < runs; ++i)
            platform::RunCaptured(adb, bare, platform::ErrorStream::Discard);
        return t.nsecsElapsed() / 1e6;
    };

    // Warm every path (page cache, server, box); the warm-up reading gives the commands to replay.
    const qsizetype logged = box.services().size();
    const qsizetype runs = reading().second;
    const std::vector<QStringList> replay = ReplayOf(box.services().mid(logged), serial, folder.path());
    floor(runs);
    // The same commands run bare, one after another: what the reading costs without the workbench around it.
    const auto bareReplay = [&] {
        QElapsedTimer t;
        t.start();
        for (const QStringList &args : replay) {
            platform::RunCaptured(adb, args, platform::ErrorStream::Discard);
            if (args.at(2) == QLatin1String("pull"))
                QFile::remove(args.last());
        }
        return t.nsecsElapsed() / 1e6;
    };
    bareReplay();

    std::vector<double> readings, floors, replays;
    for (int i = 0; i < rounds; ++i) {
        // Rotate the order so that no side always runs first or last.
        for (int k = 0; k < 3; ++k) {
            switch ((i + k) % 3) {
            case 0: {
                const auto [ms, n] = reading();
                readings.push_back(ms);
                if (n != runs)
                    std::fprintf(stderr, "round %d: %lld adb runs, expected %lld\n", i, qlonglong(n), qlonglong(runs));
                break;
            }
            case 1: floors.push_back(floor(runs)); break;
            default: replays.push_back(bareReplay()); break;
            }
        }
    }
    platform::SetDialogs(nullptr);

    const double r = Median(readings), f = Median(floors), b = Median(replays);
    std::printf("full reading (%lld adb runs)           median %8.2f ms  min %8.2f ms  (%d rounds)\n", qlonglong(runs),
                r, Min(readings), rounds);
    std::printf("%lld x adb -s S shell true (floor)     median %8.2f ms  min %8.2f ms\n", qlonglong(runs), f,
                Min(floors));
    std::printf("the reading's %lld commands, bare (peer) median %8.2f ms  min %8.2f ms\n", qlonglong(replay.size()), b,
                Min(replays));
    std::printf("ratio reading / floor: %.3f   reading / same commands bare: %.3f   (message boxes: %d)\n",
                f > 0 ? r / f : 0.0, b > 0 ? r / b : 0.0, dialogs.messages);
    std::fflush(stdout);
    sandbox.stopServer();
    return 0;
}
