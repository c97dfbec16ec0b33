#include "toolboxcli.h"

#include "adb/runner.h"
#include "platform/process.h"
#include "platform/quoting.h"

#include <QFile>
#include <QMutex>
#include <QThreadPool>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

struct Stream {
    QMutex mutex;
    ToolBoxCLi::LineHandler handler;
    std::atomic<bool> reading{false};

    void deliver(const QStringList &lines)
    {
        if (!reading.load())
            return;
        // Held while delivering, so that a handler being replaced is not running any more afterwards.
        QMutexLocker lock(&mutex);
        if (!handler)
            return;
        for (const QString &l : lines)
            handler(l);
    }
};

struct Shell {
    pid_t pid = -1;
    int stdinFd = -1;
    Stream out, err;

    // Guards `ended`. The reaper takes it to mark the shell ended and reaps the shell while holding it, so that
    // whoever holds it and sees `ended` false knows that `pid` is still our shell: it cannot have been reused.
    QMutex stateMutex;
    bool ended = false;

    // Signals the shell, when it has not ended.
    void signalShell(int sig)
    {
        QMutexLocker lock(&stateMutex);
        if (!ended && pid > 0)
            ::kill(pid, sig);
    }
    // The shell's direct children; none once the shell has ended.
    QList<pid_t> children()
    {
        QMutexLocker lock(&stateMutex);
        return ended || pid <= 0 ? QList<pid_t>() : platform::ChildProcessIds(pid);
    }
    // Signals each direct child that is still one; one that has ended does not stop the others.
    void signalChildren(int sig)
    {
        QMutexLocker lock(&stateMutex);
        if (ended || pid <= 0)
            return;
        for (pid_t child : platform::ChildProcessIds(pid))
            platform::SignalChildOf(pid, child, sig);
    }
};

QMutex shellMutex;
std::shared_ptr<Shell> currentShell;

void readLoop(std::shared_ptr<Shell> shell, int fd, Stream *stream)
{
    platform::LineSplitter splitter;
    char buf[65536];
    QStringList lines;
    for (;;) {
        const ssize_t got = ::read(fd, buf, sizeof buf);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        lines.clear();
        splitter.Feed(buf, size_t(got), lines);
        stream->deliver(lines);
    }
    ::close(fd);
    lines.clear();
    QString rest;
    if (splitter.Finish(rest))
        lines.append(rest);
    lines.append(QString()); // end of stream
    stream->deliver(lines);
}

// The environment of every shell the workbench starts: the workbench's own, with the program folder put in
// front of PATH, so that "adb" in a shell line finds the same adb as the one-shot runners do.
QStringList ShellEnvironment()
{
    QStringList env;
    bool havePath = false;
    for (char **e = environ; *e; ++e) {
        QString entry = QString::fromLocal8Bit(*e);
        if (entry.startsWith(QLatin1String("PATH="))) {
            entry = QStringLiteral("PATH=") + platform::ProgramFolder() + u':' + entry.mid(5);
            havePath = true;
        }
        env.append(entry);
    }
    if (!havePath)
        env.append(QStringLiteral("PATH=") + platform::ProgramFolder() + QStringLiteral(":/usr/bin:/bin"));
    return env;
}

std::shared_ptr<Shell> shell()
{
    QMutexLocker lock(&shellMutex);
    if (currentShell)
        return currentShell;
    // Writing to an ended shell must give an error, not end the workbench.
    std::signal(SIGPIPE, SIG_IGN);
    auto s = std::make_shared<Shell>();
    platform::PipedChild child = platform::StartPiped(QStringLiteral("/bin/sh"), {}, ShellEnvironment());
    if (child.pid < 0) {
        std::fprintf(stdout, "/bin/sh: %s\n", child.error.toUtf8().constData());
        std::fflush(stdout);
    } else {
        s->pid = child.pid;
        s->stdinFd = child.stdinFd;
        std::thread(readLoop, s, child.stdoutFd, &s->out).detach();
        std::thread(readLoop, s, child.stderrFd, &s->err).detach();
        // Reap the shell when it ends: wait for the end without reaping, then mark it ended and reap it.
        std::thread([s] {
            siginfo_t info{};
            while (::waitid(P_PID, id_t(s->pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
            }
            QMutexLocker lock(&s->stateMutex);
            s->ended = true;
            int status;
            while (::waitpid(s->pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }
    currentShell = s;
    return s;
}

} // namespace

QString ToolBoxCLi::ShellInput(const QString &line)
{
    // The echo goes through the shell itself, so that it stands in the output right before the line's own
    // output, after whatever the previous line printed. `command eval` keeps the shell alive on a syntax error
    // and still lets cd, exit and variables act on the shell itself.
    const QString quoted = platform::ShellQuote(line);
    return QStringLiteral("printf '>%s\\n' ") + quoted + QStringLiteral("; command eval ") + quoted
        + QStringLiteral("\n");
}

void ToolBoxCLi::Execute(const QString &line)
{
    std::shared_ptr<Shell> s = shell();
    const QByteArray data = ShellInput(line).toUtf8();
    const char *p = data.constData();
    qsizetype left = data.size();
    int err = s->stdinFd < 0 ? EPIPE : 0;
    while (left > 0 && err == 0) {
        const ssize_t n = ::write(s->stdinFd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            break;
        }
        p += n;
        left -= n;
    }
    if (err) {
        std::fputs((QStringLiteral("执行命令时出现异常：") + QString::fromLocal8Bit(std::strerror(err)) + u'\n')
                       .toUtf8()
                       .constData(),
                   stdout);
        std::fflush(stdout);
    }
}

QString ToolBoxCLi::GetOutput(const QString &command)
{
    // Its one caller runs "adb devices": the same time limit as every captured adb run.
    platform::RunLimits limits;
    limits.timeoutMs = adb::TimeLimitMs();
    const platform::CapturedRun run = platform::RunCaptured(QStringLiteral("/bin/sh"),
                                                            {QStringLiteral("-c"), command},
                                                            platform::ErrorStream::Discard, ShellEnvironment(), limits);
    if (!run.started)
        throw std::runtime_error(("/bin/sh: " + run.error).toStdString());
    if (run.timedOut)
        throw std::runtime_error(QStringLiteral("%1: 在 %2 秒内没有结束，已被终止")
                                     .arg(command)
                                     .arg(limits.timeoutMs / 1000.0, 0, 'g', 3)
                                     .toStdString());
    return QString::fromUtf8(run.output);
}

pid_t ToolBoxCLi::ShellPid()
{
    return shell()->pid;
}

QList<pid_t> ToolBoxCLi::ChildProcesses()
{
    return shell()->children();
}

void ToolBoxCLi::AbortChildProcesses()
{
    shell()->signalChildren(SIGKILL);
}

void ToolBoxCLi::AbortChildProcessesAsync()
{
    QThreadPool::globalInstance()->start([] { AbortChildProcesses(); });
}

void ToolBoxCLi::AbortChildProcessesWithShell()
{
    AbortChildProcesses();
}

void ToolBoxCLi::KillShell()
{
    shell()->signalShell(SIGKILL);
}

void ToolBoxCLi::BeginOutputReadLine()
{
    shell()->out.reading = true;
}

void ToolBoxCLi::CancelOutputRead()
{
    shell()->out.reading = false;
}

void ToolBoxCLi::BeginErrorReadLine()
{
    shell()->err.reading = true;
}

void ToolBoxCLi::SetOutputDataReceived(LineHandler handler)
{
    std::shared_ptr<Shell> s = shell();
    QMutexLocker lock(&s->out.mutex);
    s->out.handler = std::move(handler);
}

void ToolBoxCLi::SetErrorDataReceived(LineHandler handler)
{
    std::shared_ptr<Shell> s = shell();
    QMutexLocker lock(&s->err.mutex);
    s->err.handler = std::move(handler);
}

void ToolBoxCLi::ResetForTests()
{
    std::shared_ptr<Shell> s;
    {
        QMutexLocker lock(&shellMutex);
        s = std::move(currentShell);
        currentShell.reset();
    }
    if (!s)
        return;
    {
        QMutexLocker a(&s->out.mutex);
        s->out.handler = nullptr;
    }
    {
        QMutexLocker b(&s->err.mutex);
        s->err.handler = nullptr;
    }
    s->signalChildren(SIGKILL);
    s->signalShell(SIGKILL);
    if (s->stdinFd >= 0)
        ::close(s->stdinFd);
}
