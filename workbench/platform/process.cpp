/*
 * Starts and watches Linux child processes: finding executables, capturing output under limits,
 * detached and piped children, and terminal launches. Every start goes through spawn(), which
 * wires stdio, resets signals to their defaults and can place the child in a new session or
 * process group. A captured run registers its group in liveRuns so that EndCapturedRuns can kill
 * it, and leaves the list after its leader ends but before it is reaped. Other helpers read /proc
 * to find children, signal them through a pidfd and detect ended processes. LineSplitter turns
 * byte chunks into lines, including lines split across reads.
 */
#include "process.h"

#include "threads.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutex>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/pidfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace platform {

namespace {
QMutex folderMutex;
// Guarded by folderMutex; empty means no override is set.
QString folderOverride;
} // namespace

// Lookup order is the override, then Qt's application folder, then the folder of /proc/self/exe
// when no application object exists.
QString ProgramFolder()
{
    {
        QMutexLocker lock(&folderMutex);
        if (!folderOverride.isEmpty())
            return folderOverride;
    }
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // section(u'/', 0, -2) drops the last component: "/opt/wb/bin/wb" gives "/opt/wb/bin".
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2);
}

void SetProgramFolder(const QString &folder)
{
    QMutexLocker lock(&folderMutex);
    folderOverride = folder;
    // Trailing slashes are removed but a lone "/" is kept: "/opt/x//" becomes "/opt/x".
    while (folderOverride.size() > 1 && folderOverride.endsWith(u'/'))
        folderOverride.chop(1);
}

QString ProgramPath(const QString &name)
{
    return ProgramFolder() + u'/' + name;
}

// Requires a regular file, so a directory that passes X_OK is rejected.
static bool isExecutableFile(const QString &path)
{
    const QByteArray p = QFile::encodeName(path);
    struct stat st {};
    return ::stat(p.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.constData(), X_OK) == 0;
}

QString FindExecutable(const QString &name, const QStringList &firstDirs)
{
    if (name.isEmpty())
        return {};
    // A name containing a slash is checked as given and never searched for.
    if (name.contains(u'/'))
        return isExecutableFile(name) ? name : QString();
    // firstDirs are searched before PATH; empty PATH entries are skipped rather than read as the
    // current folder.
    QStringList dirs = firstDirs;
    const QString path = qEnvironmentVariable("PATH");
    for (const QString &d : path.split(u':')) {
        if (!d.isEmpty())
            dirs.append(d);
    }
    for (const QString &d : dirs) {
        const QString candidate = d + u'/' + name;
        if (isExecutableFile(candidate))
            return candidate;
    }
    return {};
}

QString FindAdb()
{
    // An adb beside the program wins over one on PATH.
    return FindExecutable(QStringLiteral("adb"), {ProgramFolder()});
}

namespace {

// Owns the C strings handed to posix_spawn.
struct CArgs {
    std::vector<QByteArray> storage;
    // Null-terminated, as posix_spawn needs; the pointers refer to storage and stay valid only
    // while this CArgs lives.
    std::vector<char *> ptrs;
    explicit CArgs(const QStringList &list)
    {
        storage.reserve(list.size());
        for (const QString &s : list)
            storage.push_back(s.toLocal8Bit());
        for (QByteArray &b : storage)
            ptrs.push_back(b.data());
        ptrs.push_back(nullptr);
    }
    char **data() { return ptrs.data(); }
};

// Inherit adds no file action, so the child keeps the parent's descriptor. SameAsOut duplicates
// the child's fd 1 and so depends on stdout being set up first.
enum class Stdio { Null, Inherit, Pipe, SameAsOut };

struct SpawnSetup {
    Stdio in = Stdio::Null, out = Stdio::Null, err = Stdio::Null;
    bool newSession = false;
    bool newGroup = false; // a process group of its own, so that the whole group can be ended at once
    QStringList env;       // empty: inherit
};

struct SpawnResult {
    pid_t pid = -1;
    int in = -1, out = -1, err = -1; // parent's pipe ends
    // An errno value from pipe2, or posix_spawn's returned error number.
    int error = 0;
};

SpawnResult spawn(const QString &program, const QStringList &args, const SpawnSetup &setup)
{
    SpawnResult r;
    int pin[2] = {-1, -1}, pout[2] = {-1, -1}, perr[2] = {-1, -1};
    auto closeAll = [&] {
        for (int *p : {pin, pout, perr})
            for (int k = 0; k < 2; ++k)
                if (p[k] >= 0)
                    ::close(p[k]);
    };
    // O_CLOEXEC keeps the original pipe ends out of the child's program (the dup2 copies onto
    // 0/1/2 do not carry the flag) and out of any other child spawned meanwhile.
    if ((setup.in == Stdio::Pipe && ::pipe2(pin, O_CLOEXEC) != 0)
        || (setup.out == Stdio::Pipe && ::pipe2(pout, O_CLOEXEC) != 0)
        || (setup.err == Stdio::Pipe && ::pipe2(perr, O_CLOEXEC) != 0)) {
        r.error = errno;
        closeAll();
        return r;
    }

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // flags is used only when opening /dev/null.
    auto stdio = [&](Stdio mode, int target, int pipeEnd, int flags) {
        if (mode == Stdio::Null)
            posix_spawn_file_actions_addopen(&fa, target, "/dev/null", flags, 0);
        else if (mode == Stdio::Pipe)
            posix_spawn_file_actions_adddup2(&fa, pipeEnd, target);
        else if (mode == Stdio::SameAsOut)
            posix_spawn_file_actions_adddup2(&fa, 1, target);
    };
    stdio(setup.in, 0, pin[0], O_RDONLY);
    stdio(setup.out, 1, pout[1], O_WRONLY);
    // stdout is set before stderr, so SameAsOut sees the child's final fd 1.
    stdio(setup.err, 2, perr[1], O_WRONLY);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child starts with SIGPIPE, SIGINT and SIGQUIT at default disposition and nothing
    // blocked.
    sigset_t defaults, empty;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE); // the workbench ignores SIGPIPE; its children must not inherit that
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    sigemptyset(&empty);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &empty);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    // setsid also makes a new process group, so newGroup is not needed together with newSession.
    if (setup.newSession)
        flags |= POSIX_SPAWN_SETSID;
    else if (setup.newGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        // Group 0 makes the group id equal the child's pid, which is why kill(-pid) reaches the
        // whole group.
        posix_spawnattr_setpgroup(&attr, 0);
    }
    posix_spawnattr_setflags(&attr, flags);

    CArgs argv(QStringList{program} + args);
    const QByteArray path = QFile::encodeName(program);
    CArgs envp(setup.env);
    pid_t pid = -1;
    const int rc =
        ::posix_spawn(&pid, path.constData(), &fa, &attr, argv.data(), setup.env.isEmpty() ? environ : envp.data());
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    // posix_spawn returns its error number instead of setting errno.
    if (rc != 0) {
        r.error = rc;
        closeAll();
        return r;
    }
    r.pid = pid;
    // The parent closes the child's ends, so reads see EOF once the child and its descendants
    // close theirs.
    if (pin[0] >= 0) {
        ::close(pin[0]);
        r.in = pin[1];
    }
    if (pout[1] >= 0) {
        ::close(pout[1]);
        r.out = pout[0];
    }
    if (perr[1] >= 0) {
        ::close(perr[1]);
        r.err = perr[0];
    }
    return r;
}

// The process groups of the captured runs that are still running. A group id stays ours until its leader is
// reaped, so a group is taken out of this set (under the lock) after its leader has ended and before it is
// reaped: EndCapturedRuns, which signals under the same lock, can never reach a group id that was reused.
QMutex liveRunsMutex;
QList<pid_t> liveRuns;

void forgetRunOnceEnded(pid_t pid)
{
    siginfo_t info{};
    // WNOWAIT waits for the exit without reaping; the zombie keeps the pid and group id reserved
    // until the group has left liveRuns.
    while (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    QMutexLocker lock(&liveRunsMutex);
    liveRuns.removeOne(pid);
}

int waitFor(pid_t pid)
{
    int status = 0;
    // Retries on EINTR; any other failure gives -1.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    // A child ended by a signal also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void reapInBackground(pid_t pid)
{
    // Reaping on a separate thread leaves no zombie and does not block the caller.
    StartThread(QStringLiteral("Reaper"), [pid] { waitFor(pid); });
}

QString errorText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

} // namespace

CapturedRun RunCaptured(const QString &program, const QStringList &args, ErrorStream err, const QStringList &extraEnv,
                        const RunLimits &limits)
{
    CapturedRun run;
    SpawnSetup setup;
    setup.out = Stdio::Pipe;
    setup.err = err == ErrorStream::Inherit ? Stdio::Inherit : err == ErrorStream::Capture ? Stdio::Pipe : Stdio::Null;
    // A group of its own lets the timeout kill and EndCapturedRuns reach the child's descendants
    // too.
    setup.newGroup = true;
    if (!extraEnv.isEmpty()) {
        auto keyOf = [](const QString &entry) { return entry.section(u'=', 0, 0); };
        QStringList overridden;
        for (const QString &e : extraEnv)
            overridden.append(keyOf(e));
        // Builds the parent's environment without the overridden keys, then appends extraEnv; for
        // example, extraEnv {"LANG=C"} replaces the parent's LANG entry.
        for (char **e = environ; *e; ++e) {
            const QString entry = QString::fromLocal8Bit(*e);
            if (!overridden.contains(keyOf(entry)))
                setup.env.append(entry);
        }
        setup.env.append(extraEnv);
    }
    QElapsedTimer clock;
    clock.start();
    SpawnResult s = spawn(program, args, setup);
    if (s.pid < 0) {
        run.error = errorText(s.error);
        return run;
    }
    run.started = true;
    {
        QMutexLocker lock(&liveRunsMutex);
        // Registered before any reading, so EndCapturedRuns can end a run that is blocked on
        // output.
        liveRuns.append(s.pid);
    }

    // Both streams at once, so that a child filling one pipe never waits for the other to be read.
    pollfd fds[2] = {{s.out, POLLIN, 0}, {s.err, POLLIN, 0}};
    QByteArray *sinks[2] = {&run.output, &run.errorOutput};
    qint64 *totals[2] = {&run.outputBytes, &run.errorBytes};
    // Without a captured stderr, fds[1] is -1, which poll ignores; open counts only real streams.
    int open = s.err >= 0 ? 2 : 1;
    char buf[65536];
    while (open > 0) {
        int wait = -1;
        if (limits.timeoutMs > 0) {
            // The wait shrinks toward the deadline: with timeoutMs 5000 and 4800 ms elapsed, poll
            // waits 200 ms; once the deadline has passed the wait is 0 and the run counts as timed
            // out.
            wait = int(qMax<qint64>(0, limits.timeoutMs - clock.elapsed()));
            if (wait == 0) {
                run.timedOut = true;
                break;
            }
        }
        const int ready = ::poll(fds, 2, wait);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            // Other poll failures stop reading; the child is still waited for below.
            break;
        }
        for (int k = 0; k < 2; ++k) {
            // POLLHUP and POLLERR are read as well, so the read returns 0 or an error and the
            // stream gets closed.
            if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t got = ::read(fds[k].fd, buf, sizeof buf);
            if (got > 0) {
                *totals[k] += got;
                qint64 keep = got;
                if (limits.maxOutput > 0) {
                    // Totals count every byte, while the sink keeps at most maxOutput: with
                    // maxOutput 100, 90 bytes held and 30 read, 10 are kept and truncated is set.
                    keep = qBound<qint64>(0, limits.maxOutput - sinks[k]->size(), qint64(got));
                    if (keep < got)
                        run.truncated = true;
                }
                sinks[k]->append(buf, keep);
            } else if (got == 0 || errno != EINTR) {
                ::close(fds[k].fd);
                // Reached on EOF or on a read error other than EINTR.
                fds[k].fd = -1;
                --open;
            }
        }
    }
    // After a timeout or a poll failure the remaining pipes are closed; a child that writes to one
    // afterwards gets SIGPIPE.
    for (const pollfd &f : fds)
        if (f.fd >= 0)
            ::close(f.fd);
    // The group is ours until the child is reaped: its id cannot be taken by another process meanwhile.
    if (run.timedOut)
        ::kill(-s.pid, SIGKILL);
    // Without a timeout kill, this blocks until the child exits on its own.
    forgetRunOnceEnded(s.pid);
    run.exitCode = waitFor(s.pid);
    // A timed-out run always reports -1, whatever status the killed child left.
    if (run.timedOut)
        run.exitCode = -1;
    return run;
}

int EndCapturedRuns()
{
    QMutexLocker lock(&liveRunsMutex);
    // A negative pid signals the whole group; runs stay listed until their own RunCaptured removes
    // them, so the count can include groups that are already dying.
    for (pid_t group : liveRuns)
        ::kill(-group, SIGKILL);
    return int(liveRuns.size());
}

pid_t StartDetached(const QString &program, const QStringList &args, bool newSession, QString *error,
                    std::function<void()> onExit)
{
    SpawnSetup setup;
    // With newSession false the child stays in the caller's group, and its stdio defaults to
    // /dev/null.
    setup.newSession = newSession;
    SpawnResult s = spawn(program, args, setup);
    if (s.pid < 0) {
        if (error)
            *error = errorText(s.error);
        return -1;
    }
    if (onExit) {
        // onExit runs on the waiter thread after the child has been reaped, not on the caller's
        // thread.
        StartThread(QStringLiteral("ExitWaiter"), [pid = s.pid, onExit = std::move(onExit)] {
            waitFor(pid);
            onExit();
        });
    } else {
        reapInBackground(s.pid);
    }
    return s.pid;
}

PipedChild StartPiped(const QString &program, const QStringList &args, const QStringList &env, bool errorsToOutput)
{
    SpawnSetup setup;
    setup.in = setup.out = Stdio::Pipe;
    // With SameAsOut, stderrFd stays -1 and errors arrive on stdoutFd.
    setup.err = errorsToOutput ? Stdio::SameAsOut : Stdio::Pipe;
    setup.env = env;
    SpawnResult s = spawn(program, args, setup);
    PipedChild c;
    if (s.pid < 0) {
        c.error = errorText(s.error);
        return c;
    }
    c.pid = s.pid;
    c.stdinFd = s.in;
    c.stdoutFd = s.out;
    c.stderrFd = s.err;
    return c;
}

pid_t ParentPidFromStat(const QByteArray &stat)
{
    // "pid (comm) state ppid ...": comm may hold blanks and parentheses, so parse after the last ')'.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return -1;
    // The fields after the last ')' start with state and then ppid: "12 (a) b) S 45 …" yields
    // {"S","45",…}, so the result is 45.
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    if (fields.size() < 2)
        return -1;
    bool ok = false;
    const long ppid = fields.at(1).toLong(&ok);
    return ok ? pid_t(ppid) : -1;
}

QList<pid_t> ChildProcessIds(pid_t parent)
{
    QList<pid_t> children;
    DIR *dir = ::opendir("/proc");
    if (!dir)
        return children;
    while (dirent *e = ::readdir(dir)) {
        char *end = nullptr;
        // Only entries whose whole name is a positive number are processes.
        const long pid = std::strtol(e->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!f.open(QIODevice::ReadOnly))
            continue; // ended meanwhile
        if (ParentPidFromStat(f.readAll()) == parent)
            children.append(pid_t(pid));
    }
    ::closedir(dir);
    // Sorted ascending.
    std::sort(children.begin(), children.end());
    return children;
}

bool SignalChildOf(pid_t parent, pid_t child, int sig)
{
    // The pidfd pins this exact process, so the signal cannot reach a later process that reuses
    // the pid.
    const int fd = ::pidfd_open(child, 0);
    if (fd < 0)
        return false; // ended meanwhile
    bool sent = false;
    QFile f(QStringLiteral("/proc/%1/stat").arg(child));
    // The stat read belongs to the pinned process only when that process is still alive after the read.
    if (f.open(QIODevice::ReadOnly) && ParentPidFromStat(f.readAll()) == parent
        && ::pidfd_send_signal(fd, 0, nullptr, 0) == 0)
        sent = ::pidfd_send_signal(fd, sig, nullptr, 0) == 0;
    ::close(fd);
    return sent;
}

bool ProcessIsGone(pid_t pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return true;
    const QByteArray stat = f.readAll();
    const qsizetype close = stat.lastIndexOf(')');
    // State Z (zombie) or X (dead) counts as gone, as does a stat that is unreadable or has no
    // ')'.
    return close < 0 || stat.mid(close + 1).trimmed().startsWith('Z') || stat.mid(close + 1).trimmed().startsWith('X');
}

void LineSplitter::Feed(const char *data, size_t size, QStringList &lines)
{
    const char *p = data;
    const char *end = data + size;
    // afterCr_ means the previous chunk ended in '\r'.
    if (p < end && afterCr_ && *p == '\n')
        ++p; // the second half of a "\r\n" split between reads
    afterCr_ = false;
    while (p < end) {
        const char *eol = p;
        while (eol < end && *eol != '\n' && *eol != '\r')
            ++eol;
        // Bytes with no terminator wait in pending_ for the next Feed or for Finish.
        if (eol == end) {
            pending_.append(p, end - p);
            return;
        }
        QByteArray line;
        if (pending_.isEmpty()) {
            // fromRawData avoids a copy; it is safe here because fromUtf8 converts the bytes
            // before data can go away.
            line = QByteArray::fromRawData(p, eol - p);
        } else {
            pending_.append(p, eol - p);
            line = pending_;
            pending_.clear();
        }
        lines.append(QString::fromUtf8(line));
        // '\n', "\r\n" and a lone '\r' each end one line: "a\r\rb\n" gives "a", "" and "b".
        if (*eol == '\r') {
            if (eol + 1 == end)
                afterCr_ = true;
            else if (eol[1] == '\n')
                ++eol;
        }
        p = eol + 1;
    }
}

bool LineSplitter::Finish(QString &line)
{
    // Returns the final unterminated line, if any; the caller must call this after the last Feed
    // or that line is lost.
    if (pending_.isEmpty())
        return false;
    line = QString::fromUtf8(pending_);
    pending_.clear();
    return true;
}

QStringList TerminalStart()
{
    const QString chosen = qEnvironmentVariable("TERMINAL");
    // $TERMINAL is used only when it resolves to an executable, and then with no extra options.
    if (!chosen.isEmpty() && !FindExecutable(chosen).isEmpty())
        return {chosen}; // the user's own choice, with the user's own settings
    QString terminal = FindExecutable(QStringLiteral("x-terminal-emulator"));
    if (terminal.isEmpty())
        terminal = QStringLiteral("xterm");
    const QString found = FindExecutable(terminal);
    // Symlinks are resolved, so an x-terminal-emulator link to xterm is recognised as xterm.
    const QString name = QFileInfo(found.isEmpty() ? terminal : QFileInfo(found).canonicalFilePath()).fileName();
    static const QStringList xtermFamily{QStringLiteral("xterm"), QStringLiteral("uxterm"), QStringLiteral("lxterm"),
                                         QStringLiteral("koi8rxterm")};
    // Only the xterm family gets the font options below.
    if (!xtermFamily.contains(name))
        return {terminal};
    // Latin text from a monospace font, the double-width CJK characters from a CJK one (a CJK font alone would
    // give every character a double-width cell).
    return {terminal,
            QStringLiteral("-fa"),
            QStringLiteral("DejaVu Sans Mono"),
            QStringLiteral("-fd"),
            QStringLiteral("Noto Sans Mono CJK SC"),
            QStringLiteral("-fs"),
            QStringLiteral("11")};
}

QStringList TerminalCommandLine(const QStringList &argv)
{
    // A program that fails says so (its exit status, on a line of its own) before the key prompt, so that a
    // transfer that broke off does not look like one that stopped at its last progress line.
    static const QString script =
        QStringLiteral("\"$@\"; s=$?; [ \"$s\" -eq 0 ] || printf '\\n%s exit status %s\\n%s 退出状态: %s\\n' "
                       "\"${1##*/}\" \"$s\" \"${1##*/}\" \"$s\"; "
                       "echo; echo; printf '%s' '请按任意键继续. . .'; "
                       "old=$(stty -g 2>/dev/null); stty -icanon -echo min 1 2>/dev/null; "
                       "dd bs=1 count=1 >/dev/null 2>&1; [ -n \"$old\" ] && stty \"$old\" 2>/dev/null; echo");
    return TerminalStart()
           + QStringList{QStringLiteral("-e"), QStringLiteral("/bin/sh"), QStringLiteral("-c"), script,
                         QStringLiteral("sh")}
           + argv;
}

void RunInTerminal(const QStringList &argv, bool wait)
{
    const QStringList cmd = TerminalCommandLine(argv);
    // posix_spawn does not search PATH, so the terminal is resolved to a full path first.
    const QString program = FindExecutable(cmd.first());
    if (program.isEmpty())
        throw std::runtime_error(("no terminal emulator found: " + cmd.first()).toStdString());
    SpawnSetup setup;
    // stdin stays on /dev/null, while output goes to the workbench's own streams.
    setup.out = Stdio::Inherit;
    setup.err = Stdio::Inherit;
    SpawnResult s = spawn(program, cmd.mid(1), setup);
    if (s.pid < 0)
        throw std::runtime_error(QStringLiteral("%1: %2").arg(program, errorText(s.error)).toStdString());
    // With wait, the call blocks until the terminal window exits.
    if (wait)
        waitFor(s.pid);
    else
        reapInBackground(s.pid);
}

} // namespace platform
