#include "pty_process.h"
#include "hosts/proc_stat.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/pidfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Output is handed on in slices of at most this much, and one wake-up of the event loop goes on reading and
// handing on slices for at most turnBudgetMs: a flood is taken in few turns, and painting and timers still get
// theirs between them.
constexpr qsizetype readSlice = 16 * 1024;
constexpr qint64 turnBudgetMs = 8;
// How long the exit report waits for the last output when something other than the child keeps the terminal open.
constexpr int drainGraceMs = 200;

int openPidfd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return int(syscall(SYS_pidfd_open, pid, 0));
#else
    errno = ENOSYS;
    return -1;
#endif
}

int exitCodeFromStatus(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

QString resolveExecutable(const QString &executable)
{
    if (executable.contains(QLatin1Char('/')))
        return executable;
    const QString path = qEnvironmentVariable("PATH", QStringLiteral("/usr/local/bin:/usr/bin:/bin"));
    for (const QString &dir : path.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString candidate = dir + QLatin1Char('/') + executable;
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable())
            return candidate;
    }
    return executable;
}

enum class ChildState {
    running,   // still our child and not reaped: its pid, group and session ids stay its own
    reapedNow, // it had ended and has just been reaped here
    gone,      // not (or no longer) our child: reaped elsewhere
};

ChildState childState(pid_t pid, int *status)
{
    int s = 0;
    pid_t r;
    do {
        r = ::waitpid(pid, &s, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0)
        return ChildState::running;
    if (r == pid) {
        if (status)
            *status = s;
        return ChildState::reapedNow;
    }
    return ChildState::gone;
}

// True while `pid` is our child and not reaped (running, stopped, or ended and waiting to be reaped). Reaps
// nothing.
bool childUnreaped(pid_t pid)
{
    siginfo_t info{};
    int r;
    do {
        r = ::waitid(P_PID, id_t(pid), &info, WEXITED | WSTOPPED | WCONTINUED | WNOHANG | WNOWAIT);
    } while (r < 0 && errno == EINTR);
    return r == 0;
}

// Waits for and reaps a child that was hung up, killing its group if it outlives the grace period.
// Owns itself: deletes itself once the child is reaped.
class HungUpChild : public QObject {
public:
    HungUpChild(pid_t pid, int pidfd)
        : m_pid(pid)
        , m_pidfd(pidfd)
    {
        if (m_pidfd >= 0) {
            auto *notifier = new QSocketNotifier(m_pidfd, QSocketNotifier::Read, this);
            connect(notifier, &QSocketNotifier::activated, this, &HungUpChild::tryReap);
        } else {
            auto *poll = new QTimer(this);
            connect(poll, &QTimer::timeout, this, &HungUpChild::tryReap);
            poll->start(20);
        }
        QTimer::singleShot(PtyProcess::killGraceMs, this, [this] {
            // Only a child that is still ours and unreaped is killed: then neither its pid nor the group it
            // leads can have passed to another process.
            if (m_reaped || childState(m_pid, nullptr) != ChildState::running) {
                m_reaped = true;
                deleteLater();
                return;
            }
            ::kill(-m_pid, SIGKILL);
            if (m_pidfd < 0 || ::pidfd_send_signal(m_pidfd, SIGKILL, nullptr, 0) != 0)
                ::kill(m_pid, SIGKILL);
        });
        tryReap();
    }
    ~HungUpChild() override
    {
        if (m_pidfd >= 0)
            ::close(m_pidfd);
    }

private:
    void tryReap()
    {
        if (m_reaped)
            return;
        if (childState(m_pid, nullptr) != ChildState::running) {
            m_reaped = true;
            deleteLater();
        }
    }

    pid_t m_pid;
    int m_pidfd;
    bool m_reaped = false;
};

} // namespace

PtyProcess::PtyProcess(QObject *parent)
    : QObject(parent)
{
}

PtyProcess::~PtyProcess()
{
    hangUp();
}

bool PtyProcess::start(const QString &executable, const QStringList &arguments, const QStringList &environment,
                       int rows, int columns, QString *error)
{
    auto fail = [error](const QString &text) {
        if (error)
            *error = QStringLiteral("Failed to create PTY: ") + text;
        return false;
    };
    if (m_pid > 0)
        return fail(QStringLiteral("a program is already running"));

    // Everything the child needs is prepared before fork: after it only async-signal-safe calls are made.
    const QByteArray path = QFile::encodeName(resolveExecutable(executable));
    std::vector<QByteArray> argStore;
    argStore.push_back(QFile::encodeName(QFileInfo(executable).fileName()));
    for (const QString &a : arguments)
        argStore.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> envStore;
    for (const QString &e : environment)
        envStore.push_back(e.toLocal8Bit());
    std::vector<char *> envp;
    for (QByteArray &e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // The child reports a failed exec through this pipe; a successful exec closes it.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));

    struct winsize ws = {};
    ws.ws_row = (unsigned short)(rows > 0 ? rows : 24);
    ws.ws_col = (unsigned short)(columns > 0 ? columns : 80);
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) {
        const int err = errno;
        ::close(report[0]);
        ::close(report[1]);
        return fail(QString::fromLocal8Bit(std::strerror(err)));
    }
    if (pid == 0) {
        // Child: a fresh session whose controlling terminal is the slave (forkpty did that).
        sigset_t all;
        sigemptyset(&all);
        sigprocmask(SIG_SETMASK, &all, nullptr);
        struct sigaction dfl = {};
        dfl.sa_handler = SIG_DFL;
        for (int sig = 1; sig < NSIG; ++sig)
            sigaction(sig, &dfl, nullptr);
        if (report[1] > 3)
            ::close_range(3, unsigned(report[1] - 1), 0);
        ::close_range(unsigned(report[1] + 1), ~0U, 0);
        ::execve(path.constData(), argv.data(), envp.data());
        const int err = errno;
        ssize_t ignored = ::write(report[1], &err, sizeof err);
        (void)ignored;
        ::_exit(127);
    }

    ::close(report[1]);
    int childErr = 0;
    ssize_t n;
    do {
        n = ::read(report[0], &childErr, sizeof childErr);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    if (n == ssize_t(sizeof childErr)) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        ::close(master);
        return fail(QString::fromLocal8Bit(path) + QStringLiteral(": ")
                    + QString::fromLocal8Bit(std::strerror(childErr)));
    }

    ::fcntl(master, F_SETFD, ::fcntl(master, F_GETFD) | FD_CLOEXEC);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    m_master = master;
    m_pid = pid;
    m_pidfd = openPidfd(pid);
    if (m_pidfd >= 0) {
        ::fcntl(m_pidfd, F_SETFD, FD_CLOEXEC);
        m_exitNotifier = new QSocketNotifier(m_pidfd, QSocketNotifier::Read, this);
        connect(m_exitNotifier, &QSocketNotifier::activated, this, &PtyProcess::childStateChanged);
    } else {
        m_exitPoll = new QTimer(this);
        connect(m_exitPoll, &QTimer::timeout, this, &PtyProcess::childStateChanged);
        m_exitPoll->start(20);
    }
    m_readNotifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &PtyProcess::readAvailable);
    m_writeNotifier = new QSocketNotifier(m_master, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &PtyProcess::flushPending);
    return true;
}

void PtyProcess::readAvailable()
{
    if (m_master < 0 || m_eof)
        return;
    QPointer<PtyProcess> self(this);
    QElapsedTimer turn;
    turn.start();
    QByteArray chunk;
    for (;;) {
        chunk.resize(readSlice);
        qsizetype got = 0;
        bool ended = false;
        while (got < readSlice) {
            const ssize_t n = ::read(m_master, chunk.data() + got, size_t(readSlice - got));
            if (n > 0) {
                got += n;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            // 0 or EIO: every holder of the slave has closed it.
            ended = true;
            break;
        }
        if (got > 0) {
            chunk.truncate(got);
            emit outputReceived(chunk);
            if (!self || m_hungUp || m_master < 0)
                return;
        }
        if (ended) {
            m_eof = true;
            if (m_readNotifier)
                m_readNotifier->setEnabled(false);
            maybeFinish();
            return;
        }
        // While the program writes faster than the slices are taken, more has come meanwhile.
        if (got == 0 || turn.elapsed() >= turnBudgetMs)
            return;
    }
}

void PtyProcess::write(const QByteArray &bytes)
{
    if (m_master < 0 || bytes.isEmpty())
        return;
    m_pending += bytes;
    flushPending();
}

void PtyProcess::flushPending()
{
    while (m_master >= 0 && !m_pending.isEmpty()) {
        const ssize_t n = ::write(m_master, m_pending.constData(), size_t(m_pending.size()));
        if (n > 0) {
            m_pending.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            m_writeNotifier->setEnabled(true);
            return;
        }
        // The terminal is gone (the child ended): what is left can never be delivered.
        m_pending.clear();
        break;
    }
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(false);
}

bool PtyProcess::resize(int rows, int columns, QString *error)
{
    if (m_master < 0) {
        if (error)
            *error = QStringLiteral("the terminal is closed");
        return false;
    }
    struct winsize ws = {};
    ws.ws_row = (unsigned short)rows;
    ws.ws_col = (unsigned short)columns;
    if (::ioctl(m_master, TIOCSWINSZ, &ws) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

void PtyProcess::childStateChanged()
{
    if (m_exitCode || m_pid <= 0)
        return;
    int status = 0;
    const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
    if (r != m_pid)
        return;
    m_exitCode = exitCodeFromStatus(status);
    delete m_exitNotifier;
    m_exitNotifier = nullptr;
    delete m_exitPoll;
    m_exitPoll = nullptr;
    if (m_pidfd >= 0) {
        ::close(m_pidfd);
        m_pidfd = -1;
    }
    if (!m_eof) {
        // Take what is already there; the rest arrives through the read notifier until the terminal reports its end.
        QPointer<PtyProcess> self(this);
        readAvailable();
        if (!self || m_hungUp)
            return;
    }
    maybeFinish();
}

void PtyProcess::maybeFinish()
{
    if (m_finishedEmitted || !m_exitCode)
        return;
    if (!m_eof) {
        if (!m_drainGrace) {
            m_drainGrace = new QTimer(this);
            m_drainGrace->setSingleShot(true);
            connect(m_drainGrace, &QTimer::timeout, this, [this] {
                QPointer<PtyProcess> self(this);
                readAvailable();
                if (!self || m_hungUp || m_finishedEmitted)
                    return;
                m_finishedEmitted = true;
                emit finished(*m_exitCode);
            });
            m_drainGrace->start(drainGraceMs);
        }
        return;
    }
    m_finishedEmitted = true;
    emit finished(*m_exitCode);
}

void PtyProcess::closeMaster()
{
    delete m_readNotifier;
    m_readNotifier = nullptr;
    delete m_writeNotifier;
    m_writeNotifier = nullptr;
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
    m_pending.clear();
}

void PtyProcess::hangUp()
{
    if (m_hungUp)
        return;
    m_hungUp = true;
    closeMaster();
    delete m_exitNotifier;
    m_exitNotifier = nullptr;
    delete m_exitPoll;
    m_exitPoll = nullptr;
    delete m_drainGrace;
    m_drainGrace = nullptr;
    if (m_pid > 0 && !m_exitCode && childUnreaped(m_pid)) {
        // Our own child, running or ended but not yet reaped: its pid, and so the id of the session it leads,
        // cannot have passed to another process. Closing the master has hung up the terminal: the kernel has
        // sent the hang-up to the child (the session's leader) and to the foreground group. The other processes
        // of the session hear it from here (each checked through a pidfd): a shell is meant to pass it on to its
        // jobs, but one that meets the closed terminal first exits without doing so. The leader is not sent a
        // second one, which would cut short what it does on the first (its exit trap).
        signalSession(m_pid, SIGHUP, true);
        ::kill(-m_pid, SIGCONT);
        signalSession(m_pid, SIGCONT);
        int status = 0;
        if (childState(m_pid, &status) == ChildState::reapedNow) {
            m_exitCode = exitCodeFromStatus(status);
        } else {
            new HungUpChild(m_pid, m_pidfd); // takes the pidfd
            m_pidfd = -1;
        }
    }
    if (m_pidfd >= 0) {
        ::close(m_pidfd);
        m_pidfd = -1;
    }
}
