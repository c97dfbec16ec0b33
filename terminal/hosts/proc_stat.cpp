#include "hosts/proc_stat.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <csignal>
#include <sys/pidfd.h>
#include <unistd.h>

namespace {

// The fields after the name of one /proc/<pid>/stat; empty when the process is gone or the text is malformed.
QList<QByteArray> statFields(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    // "pid (name) state ppid ...": the name may hold blanks and parentheses, so count from its last ')'.
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return {};
    return text.mid(close + 2).split(' ');
}

} // namespace

void forEachProcess(const std::function<void(pid_t pid, const QList<QByteArray> &fields)> &take)
{
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const pid_t pid = pid_t(entry.toInt(&numeric));
        if (!numeric)
            continue;
        const QList<QByteArray> fields = statFields(pid);
        if (!fields.isEmpty())
            take(pid, fields);
    }
}

bool signalCheckedProcess(pid_t pid, int sig, const std::function<bool(const QList<QByteArray> &fields)> &belongs,
                          bool alsoItsGroup)
{
    if (pid <= 0)
        return false;
    const int fd = ::pidfd_open(pid, 0);
    if (fd < 0)
        return false; // gone already
    bool sent = false;
    // The stat read belongs to the pinned process only when that process is still alive after the read; a
    // zombie is left alone (its parent reaps it).
    const QList<QByteArray> fields = statFields(pid);
    if (!fields.isEmpty() && fields.first() != "Z" && fields.first() != "X" && belongs(fields)
        && ::pidfd_send_signal(fd, 0, nullptr, 0) == 0) {
        if (alsoItsGroup && fields.size() > 2 && fields.at(2).toLongLong() == pid)
            ::kill(-pid, sig);
        sent = ::pidfd_send_signal(fd, sig, nullptr, 0) == 0;
    }
    ::close(fd);
    return sent;
}

bool signalChildOf(pid_t parent, pid_t child, int sig, bool alsoItsGroup)
{
    return signalCheckedProcess(
        child, sig,
        [parent](const QList<QByteArray> &fields) { return fields.size() > 1 && fields.at(1).toLongLong() == parent; },
        alsoItsGroup);
}

int signalSession(pid_t leader, int sig, bool exceptLeader)
{
    if (leader <= 0)
        return 0;
    auto inSession = [leader](const QList<QByteArray> &fields) {
        return fields.size() > 3 && fields.at(3).toLongLong() == leader;
    };
    QList<pid_t> members;
    forEachProcess([&](pid_t pid, const QList<QByteArray> &fields) {
        if (inSession(fields) && !(exceptLeader && pid == leader))
            members << pid;
    });
    int signalled = 0;
    for (pid_t pid : members)
        signalled += signalCheckedProcess(pid, sig, inSession) ? 1 : 0;
    return signalled;
}
