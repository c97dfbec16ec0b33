// Test driver for closing the workbench: shows the main window in the given program folder (which runs the load
// sequence, so the adb server is restarted through the console shell), waits for the adb server, starts
// "sleep 100" from the console, writes the shell's and that command's pids to the report file, and closes the
// window. Closing must end the process with status 0; returning from the event loop is a failure (status 3).
// With a third argument MARKER, it first starts the plain mirroring for the device "mirror-serial" and waits until
// the file MARKER exists (the mirroring program of the program folder writes it when it has started). With a third
// argument --reading=SERIAL,PID, it connects the box SERIAL again (the load restarted the server), pauses the box's
// process PID (SIGSTOP; the test resumes it), starts the device reading and waits until the reading's
// "adb ... shell getprop" runs; that run's pid is a third line of the report.
#include "adb/runner.h"
#include "mainwin.h"
#include "platform/process.h"
#include "shell/cliboxhelperclass.h"
#include "shell/toolboxcli.h"
#include "wait_until.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QPushButton>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s PROGRAM_FOLDER REPORT_FILE [MIRRORING_MARKER]\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::SetProgramFolder(QString::fromLocal8Bit(argv[1]));
    // An argument-set file, so that the load sequence shows no message about a missing one.
    {
        QFile args(platform::ProgramPath(QStringLiteral("scrcpy_args.json")));
        if (args.open(QIODevice::WriteOnly))
            args.write("[\"--max-size 1024\"]");
    }
    const QString report = QString::fromLocal8Bit(argv[2]);
    const quint16 port = quint16(qEnvironmentVariableIntValue("ANDROID_ADB_SERVER_PORT"));

    MainWin window;
    window.show();

    QDeadlineTimer serverUp(kEventWaitMs);
    bool up = false;
    while (!up && !serverUp.hasExpired()) {
        QTcpSocket s;
        s.connectToHost(QStringLiteral("127.0.0.1"), port);
        up = s.waitForConnected(200);
        if (!up)
            QThread::msleep(100);
    }
    if (!up) {
        std::fprintf(stderr, "adb server did not come up on port %u\n", port);
        return 4;
    }

    CliboxHelperClass::Execute(QStringLiteral("sleep 100"), true);
    // The shell runs its lines in turn, so once "sleep" is its child, "adb start-server" has ended.
    auto sleeping = [] {
        QList<pid_t> found;
        for (pid_t pid : ToolBoxCLi::ChildProcesses()) {
            QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "sleep")
                found.append(pid);
        }
        return found;
    };
    QList<pid_t> children;
    QDeadlineTimer started(kEventWaitMs);
    while ((children = sleeping()).isEmpty() && !started.hasExpired())
        QThread::msleep(10);
    if (children.isEmpty()) {
        std::fprintf(stderr, "console command did not start\n");
        return 5;
    }
    const QString third = argc == 4 ? QString::fromLocal8Bit(argv[3]) : QString();
    QByteArray waitingRun;
    if (third.startsWith(QLatin1String("--reading="))) {
        const QString serial = third.section(u'=', 1).section(u',', 0, 0);
        const pid_t boxPid = pid_t(third.section(u',', 1).toInt());
        QDeadlineTimer connected(20000);
        while (adb::RunArgv({QStringLiteral("-s"), serial, QStringLiteral("get-state")}).output.trimmed() != u"device"
               && !connected.hasExpired()) {
            adb::RunArgv({QStringLiteral("connect"), serial});
            QThread::msleep(100);
        }
        if (boxPid <= 0 || ::kill(boxPid, SIGSTOP) != 0) {
            std::fprintf(stderr, "the box could not be paused\n");
            return 8;
        }
        CliboxHelperClass::SetCurrentDevice(serial);
        window.tabPage1->button_ReadDevInfo->click();
        QDeadlineTimer running(10000);
        while (waitingRun.isEmpty() && !running.hasExpired()) {
            for (pid_t pid : platform::ChildProcessIds(::getpid())) {
                QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
                if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains("getprop"))
                    waitingRun = QByteArray::number(pid) + "\n";
            }
            QThread::msleep(10);
        }
        if (waitingRun.isEmpty()) {
            std::fprintf(stderr, "the reading's adb run did not start\n");
            return 9;
        }
    } else if (argc == 4) {
        CliboxHelperClass::SetCurrentDevice(QStringLiteral("mirror-serial"));
        window.tabPage1->buttonScrcpy->click();
        QDeadlineTimer mirroring(kEventWaitMs);
        while (!QFile::exists(QString::fromLocal8Bit(argv[3])) && !mirroring.hasExpired())
            QThread::msleep(10);
        if (!QFile::exists(QString::fromLocal8Bit(argv[3]))) {
            std::fprintf(stderr, "the mirroring program did not start\n");
            return 7;
        }
    }
    QFile f(report);
    if (!f.open(QIODevice::WriteOnly))
        return 6;
    f.write(QByteArray::number(ToolBoxCLi::ShellPid()) + "\n" + QByteArray::number(children.first()) + "\n"
            + waitingRun);
    f.close();

    QTimer::singleShot(0, &window, [&window] { window.close(); });
    QTimer::singleShot(kEventWaitMs, &app, [] { QCoreApplication::exit(3); });
    app.exec();
    return 3;
}
