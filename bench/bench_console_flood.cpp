// Console flood: `yes | head -c 20000000` (or lines of a given length) run from the console shell until all of it has
// passed through rtb_console. Prints the time, the longest gap between ticks of a 10 ms UI timer meanwhile, the growth
// of the resident memory, and the same command with its output read straight from a pipe (the peer, measured in the
// same run).
//
// The load sequence sends "adb kill-server" / "adb start-server" to the shell: a no-op adb in a private program
// folder answers them, so no adb server is touched. Any message box ends the run with its text: a box would
// otherwise wait for an answer that never comes.
#include "mainwin.h"
#include "platform/dialogs.h"
#include "platform/process.h"
#include "shell/cliboxhelperclass.h"
#include "shell/toolboxcli.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void Fail(const QString &what)
{
    std::fprintf(stderr, "bench_console_flood: %s\n", qPrintable(what));
    std::fflush(stderr);
    std::_Exit(2);
}

// Every message box or file dialog of the workbench ends the run (from whichever thread shows it).
class FailingDialogs final : public platform::Dialogs {
public:
    platform::MsgResult MessageBox(QWidget *, const QString &text, const QString &caption, platform::MsgButtons,
                                   platform::MsgIcon) override
    {
        Fail(QStringLiteral("unexpected message box \"%1\": %2").arg(caption, text));
    }
    QStringList OpenFile(QWidget *, const platform::FileDialogOptions &o) override
    {
        Fail(QStringLiteral("unexpected open-file dialog \"%1\"").arg(o.title));
    }
    QString SaveFile(QWidget *, const platform::FileDialogOptions &o) override
    {
        Fail(QStringLiteral("unexpected save-file dialog \"%1\"").arg(o.title));
    }
    QString SelectFolder(QWidget *, const QString &description, const QString &) override
    {
        Fail(QStringLiteral("unexpected folder dialog \"%1\"").arg(description));
    }
};

// Resident and peak resident size of this process in bytes (/proc/self/status).
qint64 StatusBytes(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(qstrlen(key))).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// Starts a new peak: the kernel sets the peak resident size back to the current one.
void ResetPeakResident()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

void CopySample(const QString &name, const QString &folder)
{
    const QString from = QStringLiteral(QUILLON_SAMPLE_FOLDER "/") + name;
    if (!QFile::copy(from, folder + u'/' + name))
        Fail(QStringLiteral("cannot copy %1 into the program folder").arg(from));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const qint64 bytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 20000000;
    // the length of each output line, its line end included (yes's own "y" lines: 2)
    const int lineBytes = argc > 2 ? std::max(2, QByteArray(argv[2]).toInt()) : 2;
    const QString command = lineBytes == 2
                                ? QStringLiteral("yes | head -c %1").arg(bytes)
                                : QStringLiteral("yes %1 | head -c %2").arg(QString(lineBytes - 1, u'y')).arg(bytes);

    FailingDialogs failing;
    platform::SetDialogs(&failing);

    QTemporaryDir folder;
    {
        QFile adb(folder.filePath(QStringLiteral("adb")));
        adb.open(QIODevice::WriteOnly);
        adb.write("#!/bin/sh\nexit 0\n");
        adb.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    platform::SetProgramFolder(folder.path());
    // The command tree is read from the current folder: give the load an empty one, so that no message box
    // about a missing file stops the run.
    {
        QFile tree(folder.filePath(QStringLiteral("AdbConfig.xml")));
        tree.open(QIODevice::WriteOnly);
        tree.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<commands/>\n");
    }
    // The mirroring files that ship beside the program; the load reports them missing otherwise.
    CopySample(QStringLiteral("scrcpy_args.json"), folder.path());
    CopySample(QStringLiteral("scrcpy_list.json"), folder.path());
    QDir::setCurrent(folder.path());

    // Peer: the same output read straight from a pipe.
    QElapsedTimer peer;
    peer.start();
    const platform::CapturedRun raw = platform::RunCaptured(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    const double peerMs = peer.nsecsElapsed() / 1e6;
    if (raw.output.size() != bytes) {
        std::fprintf(stderr, "peer produced %lld bytes\n", (long long)raw.output.size());
        return 1;
    }

    MainWin window;
    window.show();
    window.tabControl1->setCurrentWidget(window.tabPage5); // the console is shown and painted meanwhile
    // let the start-up lines settle
    QDeadlineTimer settle(300);
    while (!settle.hasExpired())
        app.processEvents(QEventLoop::AllEvents, 10);

    // Everything that has passed through the view, including the oldest lines its bounded history let go.
    auto passed = [&] {
        return window.tabPage5->rtb_console->droppedLength() + window.tabPage5->rtb_console->textLength();
    };
    const qint64 startLength = passed();
    const qint64 expected = startLength + 1 + command.size() + 1 + bytes; // ">" + line + "\n" + output
    ResetPeakResident();
    const qint64 residentBefore = StatusBytes("VmRSS:");

    QElapsedTimer sinceTick, total;
    qint64 longestGapNs = 0;
    int ticks = 0;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        longestGapNs = std::max(longestGapNs, sinceTick.nsecsElapsed());
        if (QWidget *modal = QApplication::activeModalWidget())
            Fail(QStringLiteral("unexpected modal window \"%1\"").arg(modal->windowTitle()));
        sinceTick.restart();
        ++ticks;
    });
    timer.start(10);
    sinceTick.start();
    total.start();
    CliboxHelperClass::Execute(command, true);
    QDeadlineTimer limit(600000);
    while (passed() < expected && !limit.hasExpired())
        app.processEvents(QEventLoop::AllEvents, 5);
    const double consoleMs = total.nsecsElapsed() / 1e6;
    timer.stop();
    const qint64 residentAfter = StatusBytes("VmRSS:"), residentPeak = StatusBytes("VmHWM:");

    const bool complete = passed() == expected;
    std::printf("console flood of %lld bytes (%lld lines)%s\n", (long long)bytes, (long long)bytes / lineBytes,
                complete ? "" : "  INCOMPLETE");
    std::printf("into rtb_console        %.0f ms\n", consoleMs);
    std::printf("peer: read from a pipe  %.0f ms\n", peerMs);
    std::printf("console / peer ratio    %.1f\n", consoleMs / peerMs);
    std::printf("UI timer (10 ms): %d ticks, longest gap %.1f ms  (aim: at most 50 ms)\n", ticks, longestGapNs / 1e6);
    const double mb = 1e6;
    std::printf("console holds           %lld characters in %d lines\n",
                (long long)window.tabPage5->rtb_console->textLength(), window.tabPage5->rtb_console->lineCount());
    std::printf("resident                %.1f MB before, %.1f MB after, peak %.1f MB\n", residentBefore / mb,
                residentAfter / mb, residentPeak / mb);
    std::printf("resident growth / bytes %.2f at the end, %.2f at the peak  (aim: at most 2)\n",
                double(residentAfter - residentBefore) / double(bytes),
                double(residentPeak - residentBefore) / double(bytes));
    ToolBoxCLi::ResetForTests();
    return complete ? 0 : 1;
}
