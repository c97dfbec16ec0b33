// Console flood: `yes | head -c 20000000` run from the console shell until all of it is in rtb_console. Prints
// the time, the longest gap between ticks of a 10 ms UI timer meanwhile, and the same command with its output
// read straight from a pipe (the peer, measured in the same run).
//
// The load sequence sends "adb kill-server" / "adb start-server" to the shell: a no-op adb in a private program
// folder answers them, so no adb server is touched.
#include "cliboxhelperclass.h"
#include "mainwin.h"
#include "platform/process.h"
#include "toolboxcli.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const qint64 bytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 20000000;
    const QString command = QStringLiteral("yes | head -c %1").arg(bytes);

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
    QDir::setCurrent(folder.path());

    // Peer: the same output read straight from a pipe.
    QElapsedTimer peer;
    peer.start();
    const platform::CapturedRun raw =
        platform::RunCaptured(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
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

    const qint64 startLength = window.tabPage5->rtb_console->textLength();
    const qint64 expected = startLength + 1 + command.size() + 1 + bytes; // ">" + line + "\n" + output

    QElapsedTimer sinceTick, total;
    qint64 longestGapNs = 0;
    int ticks = 0;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        longestGapNs = std::max(longestGapNs, sinceTick.nsecsElapsed());
        sinceTick.restart();
        ++ticks;
    });
    timer.start(10);
    sinceTick.start();
    total.start();
    CliboxHelperClass::Execute(command, true);
    QDeadlineTimer limit(600000);
    while (window.tabPage5->rtb_console->textLength() < expected && !limit.hasExpired())
        app.processEvents(QEventLoop::AllEvents, 5);
    const double consoleMs = total.nsecsElapsed() / 1e6;
    timer.stop();

    const bool complete = window.tabPage5->rtb_console->textLength() == expected;
    std::printf("console flood of %lld bytes (%lld lines)%s\n", (long long)bytes, (long long)bytes / 2,
                complete ? "" : "  INCOMPLETE");
    std::printf("into rtb_console        %.0f ms\n", consoleMs);
    std::printf("peer: read from a pipe  %.0f ms\n", peerMs);
    std::printf("console / peer ratio    %.1f\n", consoleMs / peerMs);
    std::printf("UI timer (10 ms): %d ticks, longest gap %.1f ms  (aim: at most 100 ms)\n", ticks,
                longestGapNs / 1e6);
    ToolBoxCLi::ResetForTests();
    return complete ? 0 : 1;
}
