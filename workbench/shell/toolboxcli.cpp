#include "shell/toolboxcli.h"

#include "adb/runner.h"
#include "platform/process.h"
#include "platform/threads.h"

#include <QFile>
#include <QMutex>
#include <QWaitCondition>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// One output stream of the shell. Its lines reach the handler in the order they were queued, on a delivery
// thread of its own, so that neither the reader nor the writer of the shell ever waits for the handler (which
// takes the console buffer's lock; the console pump holds that lock while it waits for the UI thread).
struct Stream {
    QMutex mutex; // held while the handler runs
    ToolBoxCLi::LineHandler handler;
    std::atomic<bool> reading{false};

    QMutex queueMutex;
    QWaitCondition queueChanged;
    QStringList queue;
    qsizetype queuedChars = 0;
    bool finished = false; // the stream has ended: the delivery thread ends once the queue is empty

    // Undelivered text past which a reader waits (about 2 MB).
    static constexpr qsizetype kHoldBackChars = 1024 * 1024;

    // Queues lines (a null text is the end-of-stream notification); lines that arrive while the stream is not
    // read are dropped. With holdBack, waits while much text is still undelivered, so that a program that
    // prints without end is slowed down instead of filling memory.
    void push(const QStringList &lines, bool holdBack)
    {
        if (!reading.load())
            return;
        QMutexLocker lock(&queueMutex);
        while (holdBack && queuedChars > kHoldBackChars)
            queueChanged.wait(&queueMutex);
        queue += lines;
        for (const QString &l : lines)
            queuedChars += l.size() + 1;
        queueChanged.wakeAll();
    }
    void finish()
    {
        QMutexLocker lock(&queueMutex);
        finished = true;
        queueChanged.wakeAll();
    }
    void deliverLoop()
    {
        for (;;) {
            QStringList batch;
            {
                QMutexLocker lock(&queueMutex);
                while (queue.isEmpty() && !finished)
                    queueChanged.wait(&queueMutex);
                if (queue.isEmpty())
                    return;
                batch.swap(queue);
                queuedChars = 0;
                queueChanged.wakeAll();
            }
            // Held while delivering, so that a handler being replaced is not running any more afterwards.
            QMutexLocker lock(&mutex);
            if (!handler)
                continue;
            for (const QString &l : batch)
                handler(l);
        }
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

    // Lines waiting for the writer; a null text ends it.
    QMutex queueMutex;
    QWaitCondition queueReady;
    QStringList queue;
    void send(const QString &line)
    {
        QMutexLocker lock(&queueMutex);
        queue.append(line.isNull() ? QStringLiteral("") : line);
        queueReady.wakeOne();
    }
    void stopWriter()
    {
        QMutexLocker lock(&queueMutex);
        queue.append(QString());
        queueReady.wakeOne();
    }

    // True once the shell has ended: reaped, or its end of the input pipe closed.
    bool hasEnded()
    {
        {
            QMutexLocker lock(&stateMutex);
            if (ended)
                return true;
        }
        pollfd in{stdinFd, POLLOUT, 0};
        return ::poll(&in, 1, 0) == 1 && (in.revents & POLLERR);
    }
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

void readLoop(int fd, Stream *stream)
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
        stream->push(lines, true);
    }
    ::close(fd);
    lines.clear();
    QString rest;
    if (splitter.Finish(rest))
        lines.append(rest);
    lines.append(QString()); // end of stream
    stream->push(lines, true);
    stream->finish();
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

void printWriteFailure(int err)
{
    std::fputs((QStringLiteral("执行命令时出现异常：") + QString::fromLocal8Bit(std::strerror(err)) + u'\n')
                   .toUtf8()
                   .constData(),
               stdout);
    std::fflush(stdout);
}

// Hands the shell its lines in order, on a thread of its own: for each, ">" and the line go to the output handler
// (which appends them to the console buffer under its lock, a lock the UI thread must never wait for), then the
// line is written to the shell's input exactly as given, plus a line end. A shell that does not read its input
// then holds up only this thread.
void writeLoop(std::shared_ptr<Shell> s)
{
    for (;;) {
        QString line;
        {
            QMutexLocker lock(&s->queueMutex);
            while (s->queue.isEmpty())
                s->queueReady.wait(&s->queueMutex);
            line = s->queue.takeFirst();
        }
        if (line.isNull()) {
            ::close(s->stdinFd); // the shell was forgotten
            return;
        }
        s->out.push({u'>' + line}, false);
        const QByteArray data = ToolBoxCLi::ShellInput(line).toUtf8();
        const char *p = data.constData();
        qsizetype left = data.size();
        while (left > 0) {
            const ssize_t n = ::write(s->stdinFd, p, size_t(left));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                printWriteFailure(errno);
                break;
            }
            p += n;
            left -= n;
        }
    }
}

// The shell's own reader, run by /bin/sh in place of its usual one: it reads its input itself, a line at a time
// (`read` takes one byte at a time, so a program that a line starts reads the next lines just as they were typed),
// and gathers lines until they make a whole command, as the shell's parser sees it: `sh -n` says whether the text
// so far ends inside a construct (a loop, a quote, a substitution); a line added after it that is taken into
// the text shows a here-document still open or a line continued by a backslash. A syntax error is reported and
// the lines dropped. A whole command runs as the body of a function made for it: in the shell itself (cd,
// variables, exit act on the shell), with the last command's status as its `$?` and none of the reader's
// variables left set, and with `break`, `continue` and `return` kept from leaving the reader's loop.
const QString kReader = QStringLiteral(R"sh(__wb_st=0
while :; do
    __wb_b=
    while :; do
        if ! IFS= read -r __wb_l; then
            [ -n "$__wb_l" ] || exit "$__wb_st"
        fi
        __wb_b="$__wb_b$__wb_l
"
        # (a parser ended by a signal, as by the console's stop, is asked again)
        while __wb_m=$(printf %s "$__wb_b" | /bin/sh -n 2>&1); __wb_l=$?; [ "$__wb_l" -gt 128 ]; do :; done
        if [ "$__wb_l" -eq 0 ]; then
            while printf '%sthen :\n' "$__wb_b" | /bin/sh -n 2>/dev/null; __wb_l=$?; [ "$__wb_l" -gt 128 ]; do :; done
            [ "$__wb_l" -eq 0 ] || break
        else
            case $__wb_m in
            *'end of file unexpected'* | *'Unterminated quoted string'* | *'EOF in backquote'* | *"Missing '))'"*) ;;
            *)
                printf '%s\n' "sh:${__wb_m#/bin/sh:}" >&2
                __wb_b=
                __wb_st=2
                ;;
            esac
        fi
    done
    eval "__wb_run() { unset __wb_b __wb_l __wb_m __wb_st; (exit $__wb_st)
$__wb_b}"
    __wb_run
    __wb_st=$?
done)sh");

std::shared_ptr<Shell> shell()
{
    QMutexLocker lock(&shellMutex);
    if (currentShell)
        return currentShell;
    // Writing to an ended shell must give an error, not end the workbench.
    std::signal(SIGPIPE, SIG_IGN);
    auto s = std::make_shared<Shell>();
    // Both of its output streams share one pipe, so that its lines arrive in the order it wrote them.
    platform::PipedChild child = platform::StartPiped(
        QStringLiteral("/bin/sh"), {QStringLiteral("-c"), kReader, QStringLiteral("sh")}, ShellEnvironment(), true);
    if (child.pid < 0) {
        std::fprintf(stdout, "/bin/sh: %s\n", child.error.toUtf8().constData());
        std::fflush(stdout);
    } else {
        s->pid = child.pid;
        s->stdinFd = child.stdinFd;
        // Each thread shares the shell, so it lives for as long as any of them runs.
        const int outFd = child.stdoutFd;
        platform::StartThread(QStringLiteral("ShellOutReader"), [s, outFd] { readLoop(outFd, &s->out); });
        platform::StartThread(QStringLiteral("ShellWriter"), [s] { writeLoop(s); });
        platform::StartThread(QStringLiteral("ShellOutDelivery"), [s] { s->out.deliverLoop(); });
        // Reap the shell when it ends: wait for the end without reaping, then mark it ended and reap it.
        platform::StartThread(QStringLiteral("ShellReaper"), [s] {
            siginfo_t info{};
            while (::waitid(P_PID, id_t(s->pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
            }
            QMutexLocker lock(&s->stateMutex);
            s->ended = true;
            int status;
            while (::waitpid(s->pid, &status, 0) < 0 && errno == EINTR) {
            }
        });
    }
    currentShell = s;
    return s;
}

} // namespace

QString ToolBoxCLi::ShellInput(const QString &line)
{
    return line + u'\n';
}

void ToolBoxCLi::Execute(const QString &line)
{
    std::shared_ptr<Shell> s = shell();
    if (s->stdinFd < 0 || s->hasEnded()) {
        printWriteFailure(EPIPE);
        return;
    }
    s->send(line);
}

QString ToolBoxCLi::GetOutput(const QString &command)
{
    // Its one caller runs "adb devices": the same time limit as every captured adb run.
    platform::RunLimits limits;
    limits.timeoutMs = adb::TimeLimitMs();
    limits.maxOutput = adb::OutputLimit();
    const platform::CapturedRun run = platform::RunCaptured(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command},
                                                            platform::ErrorStream::Discard, ShellEnvironment(), limits);
    if (!run.started)
        throw std::runtime_error(("/bin/sh: " + run.error).toStdString());
    if (run.timedOut)
        throw std::runtime_error(adb::TimeLimitText(command + u':', limits.timeoutMs).toStdString());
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
    platform::StartThread(QStringLiteral("AbortChildProcesses"), [] { AbortChildProcesses(); });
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
    s->stopWriter(); // it closes the shell's input once it has handed on what was queued
}
