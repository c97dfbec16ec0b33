// What the benchmarks against a paused box share: a private adb server in this process's environment, a program
// folder without adb (the one on PATH runs), a current folder with an empty command tree (so that the window's
// load shows no message), a started simulated box, and the window connected to it.
#pragma once

#include "mainwin.h"
#include "platform/process.h"
#include "private_network.h"
#include "shell/toolboxcli.h"
#include "simbox_support.h"
#include "ui_timing.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextEdit>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sys/types.h>

inline bool WriteText(const QString &path, const QByteArray &text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// Re-runs the bench inside a private network namespace when it is not in one yet (false: that failed), and
// puts the window on the offscreen platform unless another was asked for.
inline bool EnterPausedBoxBench(int argc, char **argv, const char *name, const char *insideVariable)
{
    if (!RunInPrivateNetwork(argc, argv, name, insideVariable, QUILLON_NETNS_RUN))
        return false;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}

class PausedBoxBench {
public:
    // The command line both take: [ROUNDS] [LIMIT_MS] (default 5 rounds, a 3000 ms time limit). The limit goes
    // into the environment, where the window's runs read it, and into the limits of the bench's own runs.
    PausedBoxBench(int argc, char **argv)
        : rounds(argc > 1 ? std::max(1, std::atoi(argv[1])) : 5)
        , limitMs(argc > 2 ? std::max(100, std::atoi(argv[2])) : 3000)
    {
        qputenv("QUILLON_ADB_TIME_LIMIT_MS", QByteArray::number(limitMs));
        limits.timeoutMs = limitMs;
    }

    // The server, the folders and the box; on a failure it says what failed on stderr and returns false.
    bool Start()
    {
        if (!sandbox.isValid()) {
            std::fprintf(stderr, "adb sandbox: %s\n", qPrintable(sandbox.error()));
            return false;
        }
        for (const char *name : {"HOME", "ANDROID_ADB_SERVER_PORT"})
            qputenv(name, sandbox.environment().value(QLatin1String(name)).toLocal8Bit());
        platform::SetProgramFolder(program.path());
        QDir::setCurrent(cwd.path());
        WriteText(cwd.filePath(QStringLiteral("AdbConfig.xml")),
                  "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Commands />\n");
        WriteText(program.filePath(QStringLiteral("scrcpy_args.json")), "[\"--max-size 1024\"]");

        box.emplace();
        if (!box->isValid()) {
            std::fprintf(stderr, "simulated box: %s\n", qPrintable(box->error()));
            return false;
        }
        return true;
    }

    // Shows the window and connects the box once the window's load has restarted the private server through the
    // console shell (a marker line tells when that is done).
    bool ShowAndConnect(MainWin &window)
    {
        window.show();
        ToolBoxCLi::Execute(QStringLiteral("echo server-restarted"));
        if (!ServeUntil([&] { return window.tabPage5->rtb_console->toPlainText().contains("\nserver-restarted\n"); },
                        60000)
            || !sandbox.connect(Serial()) || !sandbox.waitForState(Serial(), QStringLiteral("device"))) {
            std::fprintf(stderr, "the box could not be connected\n");
            return false;
        }
        adb = platform::FindAdb();
        return true;
    }

    pid_t Pid() const { return pid_t(box->processId()); }
    QString Serial() const { return box->serial(); }

    // Whether the box answers a shell command within the limit (run as the window runs its commands).
    bool Answers() const
    {
        return platform::RunCaptured(adb, {"-s", Serial(), "shell", "echo", "up"}, platform::ErrorStream::Discard, {},
                                     limits)
                   .output
               == "up\n";
    }

    const int rounds;
    const int limitMs;
    platform::RunLimits limits;
    QString adb; // found once the window is connected
    simbox::AdbSandbox sandbox;
    QTemporaryDir program, cwd;
    std::optional<simbox::SimBox> box;
};
