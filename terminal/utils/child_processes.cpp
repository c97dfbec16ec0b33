#include "utils/child_processes.h"

#include "hosts/proc_stat.h"

#include <QElapsedTimer>

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

QList<pid_t> childProcesses()
{
    QList<pid_t> children;
    const pid_t self = ::getpid();
    forEachProcess([&](pid_t pid, const QList<QByteArray> &fields) {
        if (fields.size() > 1 && fields[1].toLongLong() == self)
            children << pid;
    });
    return children;
}

namespace {

// Reaps every child that has ended. Returns false when no child is left.
bool reapEnded()
{
    for (;;) {
        const pid_t r = ::waitpid(-1, nullptr, WNOHANG);
        if (r > 0)
            continue;
        if (r < 0 && errno == EINTR)
            continue;
        return r == 0;
    }
}

} // namespace

int endChildProcesses(int graceMs)
{
    QElapsedTimer clock;
    clock.start();
    while (reapEnded()) {
        if (clock.elapsed() >= graceMs)
            break;
        ::usleep(10 * 1000);
    }
    const QList<pid_t> remaining = childProcesses();
    int killed = 0;
    for (const pid_t pid : remaining) {
        // Only a live child, checked through a pidfd: a pid read from /proc may have ended and been reused since.
        // A shell on a terminal leads its own process group: its foreground job goes with it.
        if (signalChildOf(::getpid(), pid, SIGKILL, true))
            ++killed;
    }
    clock.restart();
    while (reapEnded() && clock.elapsed() < 2000)
        ::usleep(5 * 1000);
    return killed;
}
