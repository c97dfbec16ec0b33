// The persistent shell: one /bin/sh with piped standard streams, started at first use and kept for the whole
// run, fed one console line at a time. It reads its input as a shell does: state carries from line to line, a
// construct over several lines runs once it is whole, a syntax error is reported and the shell stays ready, and
// only `exit` ends it. Its standard output and error share one pipe, so their lines reach the output handler in
// the order the shell wrote them.
#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <sys/types.h>

class ToolBoxCLi {
public:
    ToolBoxCLi() = delete;

    // One output line (without its line end); a null QString is the end-of-stream notification.
    using LineHandler = std::function<void(const QString &line)>;

    // Hands ">" and the line to the output handler, then writes the line to the shell's input exactly as given
    // (plus a line end): the shell runs it, or the program running in it reads it. When the shell has ended,
    // prints "执行命令时出现异常：" + the reason on stdout and drops the line. UI thread only.
    static void Execute(const QString &line);
    // Runs `/bin/sh -c command` (stdin /dev/null, stderr dropped) and returns its standard output; reaped. A run
    // longer than the adb time limit (adb::TimeLimitMs) is ended with its process group and throws.
    static QString GetOutput(const QString &command);
    // Kills every direct child of the shell; one that has already ended does not stop the others. Once the shell
    // has ended (after "exit"), its pid is never used again: nothing is signalled.
    static void AbortChildProcesses();
    // AbortChildProcesses on a thread of its own ("AbortChildProcesses"); returns at once.
    static void AbortChildProcessesAsync();
    // Kills every direct child of the shell at exit (as AbortChildProcesses).
    static void AbortChildProcessesWithShell();
    // Kills the shell itself, unless it has ended.
    static void KillShell();
    // The shell's pid (starting the shell at first use); -1 when it could not be started.
    static pid_t ShellPid();
    // The shell's direct children; none once the shell has ended.
    static QList<pid_t> ChildProcesses();

    // Reading of the shell's output; lines arriving while it is not read or has no handler are dropped. Its error
    // lines come with its output lines: the error handler is kept for callers that attach to both, and is never
    // called.
    // A handler runs on a delivery thread of its stream; replacing one waits until a delivery in progress has
    // finished, so do not replace handlers on the UI thread while the console pump is waiting for it.
    static void BeginOutputReadLine();
    static void CancelOutputRead();
    static void BeginErrorReadLine();
    static void SetOutputDataReceived(LineHandler handler);
    static void SetErrorDataReceived(LineHandler handler);

    // What is written to the shell's input for one console line.
    static QString ShellInput(const QString &line);

    // Tests: kills the shell and its children and forgets it, so that the next use starts a fresh one.
    static void ResetForTests();
};
