// Starting and watching child processes without a shell: argv only, explicit stdio, every child reaped.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <sys/types.h>

namespace platform {

// The folder holding the running executable, or the folder set by SetProgramFolder (tests). No trailing "/".
QString ProgramFolder();
// Overrides ProgramFolder(); an empty text restores the executable's folder.
void SetProgramFolder(const QString &folder);
// ProgramFolder() + "/" + name.
QString ProgramPath(const QString &name);

// Looks for an executable regular file called `name` in each of `firstDirs`, then in every PATH entry. Empty PATH
// entries (which would mean the current folder) are skipped. Returns the full path or an empty text.
QString FindExecutable(const QString &name, const QStringList &firstDirs = {});
// `adb`: the program folder first, then PATH. The current folder is not searched.
QString FindAdb();

// Capture: standard error is read into CapturedRun::errorOutput, apart from the standard output.
enum class ErrorStream { Inherit, Discard, Capture };

struct CapturedRun {
    bool started = false;   // false: the program could not be started (error says why)
    QByteArray output;      // the standard output (its first RunLimits::maxOutput bytes)
    QByteArray errorOutput; // the standard error (ErrorStream::Capture only; bounded the same way)
    int exitCode = -1;      // exit code, or -1 when ended by a signal / not started
    bool timedOut = false;  // the time limit ran out: the child's process group was killed
    bool truncated = false; // more output came than maxOutput; the rest was read and dropped
    qint64 outputBytes = 0; // bytes the program wrote on its standard output, kept or not
    qint64 errorBytes = 0;  // the same for standard error (ErrorStream::Capture)
    QString error;
};

// Bounds of a captured run; 0 means none.
struct RunLimits {
    int timeoutMs = 0;    // from the start; on expiry the child's process group is killed and reaped
    qint64 maxOutput = 0; // bytes kept of each captured stream
};

// Starts `program` with `args` (stdin /dev/null) in a process group of its own, reads its standard output to
// the end, then reaps it. extraEnv ("K=V" entries) replaces or adds those variables for the child.
CapturedRun RunCaptured(const QString &program, const QStringList &args, ErrorStream err = ErrorStream::Inherit,
                        const QStringList &extraEnv = {}, const RunLimits &limits = {});

// Kills the process group of every captured run still running (their waits then end as after a time-out) and
// returns how many there were. For the window's close: no run it started may outlive it.
int EndCapturedRuns();

// Starts `program` with all three standard streams on /dev/null and returns at once; a background waiter reaps
// the child and then calls onExit, when given, on its own thread. With newSession the child gets its own
// session so that it outlives the workbench quietly: nothing of it is tied to the workbench.
// Returns the pid, or -1 with *error set.
pid_t StartDetached(const QString &program, const QStringList &args, bool newSession = false, QString *error = nullptr,
                    std::function<void()> onExit = {});

// A child with piped standard streams (used by the persistent shell). Fds are -1 when not piped.
struct PipedChild {
    pid_t pid = -1;
    int stdinFd = -1;
    int stdoutFd = -1;
    int stderrFd = -1;
    QString error;
};
// env: full environment ("K=V" entries); empty means inherit. With errorsToOutput the child's standard error is
// the same pipe as its standard output (stderrFd stays -1), so its lines of both arrive in the order written.
PipedChild StartPiped(const QString &program, const QStringList &args, const QStringList &env = {},
                      bool errorsToOutput = false);

// Parent pid read from one /proc/<pid>/stat text (the field after the last ")"); -1 when malformed.
pid_t ParentPidFromStat(const QByteArray &stat);
// Direct children of `parent`, found by scanning /proc/*/stat.
QList<pid_t> ChildProcessIds(pid_t parent);
// Sends sig to `child` only while it is a live child of `parent`: the process is pinned with a pidfd, its parent
// checked while it is pinned, and the signal sent through the pidfd, so that a pid that has meanwhile been
// reused by another process is never signalled. The caller keeps `parent` itself from being reaped meanwhile
// (it is our own unreaped child). Returns true when the signal was sent.
bool SignalChildOf(pid_t parent, pid_t child, int sig);
// True when the process does not exist any more or is only a zombie waiting to be reaped.
bool ProcessIsGone(pid_t pid);

// Splits a byte stream into UTF-8 lines: "\r", "\n" and "\r\n" each end a line ("\r\n" is one line end, also
// when a read ends between the two), so progress text that rewrites its line with "\r" shows each state at once.
// Invalid bytes become U+FFFD.
class LineSplitter {
public:
    // Appends the complete lines found in [data, data+size) to `lines`.
    void Feed(const char *data, size_t size, QStringList &lines);
    // At the end of the stream: the unterminated rest as one line, when there is any.
    bool Finish(QString &line);

private:
    QByteArray pending_;
    bool afterCr_ = false; // the last byte fed was a "\r": a "\n" right after it ends no further line
};

// The user's terminal emulator and the options it starts with: $TERMINAL, else x-terminal-emulator, else xterm.
// When the choice falls to the xterm family (xterm, uxterm, lxterm: the default of a fresh desktop), it starts
// with a CJK font, as its own default font shows no Chinese text.
QStringList TerminalStart();
// The visible-console run: the terminal (TerminalStart) runs a small sh script that runs argv, prints two empty
// lines and the key prompt, and waits for one key. A program that fails says so with its exit status first, in
// Chinese and in ASCII. Every value is passed as a positional parameter, never pasted into the script text.
QStringList TerminalCommandLine(const QStringList &argv);
// Starts the terminal; with wait, blocks until it has closed. Throws std::runtime_error when it cannot start.
void RunInTerminal(const QStringList &argv, bool wait);

} // namespace platform
