// The one adb runner of the workbench: every adb run (hidden and captured, fire-and-forget, or in the visible
// console) goes through Run, which finds adb (program folder, then PATH), starts it without a shell and hands
// back what happened as a value.
#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace adb {

enum class Mode {
    Captured,      // hidden; the output is read to the end and the exit status kept
    Detached,      // hidden, all streams on /dev/null; returns at once, the child is reaped in the background
    Console,       // in the user's terminal emulator, which ends with a key prompt; waits until it has closed
    ConsoleNoWait, // the same without waiting
};

enum class Capture {
    Stdout,          // standard error goes to the workbench's own
    StdoutAndStderr, // both kept, apart
};

// The time limit of every captured adb run: a box that stops answering must not hold a run (and whoever waits
// for it) without bound. When it runs out, the run's process group is killed and reaped.
inline constexpr int kCaptureTimeLimitMs = 30 * 1000;
// Installing an app copies the whole package first, which takes minutes over a slow network.
inline constexpr int kInstallTimeLimitMs = 10 * 60 * 1000;
// The limit in force: the given one, or QUILLON_ADB_TIME_LIMIT_MS (milliseconds, for tests) when that is set.
int TimeLimitMs(int limitMs = kCaptureTimeLimitMs);

// What a captured run keeps of each stream; the rest is read (so that adb never blocks) and dropped, and the
// kept text ends with a line that says so. QUILLON_ADB_OUTPUT_LIMIT (bytes, for tests) replaces it.
inline constexpr qint64 kCaptureOutputLimit = 16 * 1024 * 1024;
qint64 OutputLimit();
// The line appended to a cut output.
QString CutOutputText(qint64 kept, qint64 total);

struct Options {
    Mode mode = Mode::Captured;
    Capture capture = Capture::Stdout;
    int timeLimitMs = kCaptureTimeLimitMs; // Captured
};

struct Result {
    bool started = false;   // adb ran (Console: the terminal started)
    bool notFound = false;  // there is no adb in the program folder or on PATH
    bool timedOut = false;  // the time limit ran out and the run was ended (error says so)
    bool truncated = false; // an output was longer than OutputLimit(): its text ends with CutOutputText
    QString output;         // standard output, UTF-8 decoded (Captured)
    QString errorOutput;    // standard error (Capture::StdoutAndStderr)
    int exitCode = -1;      // exit code, -1 when ended by a signal or not run to its end (Captured)
    QString program;        // the adb that was (or would have been) started
    QString error;          // a text naming adb: why it could not be started, or that it was ended at the limit
};

// Thrown by the captured runners when a run was ended at its time limit: the box did not answer.
// message is the whole failure text, detail the runner's own line (which run, which limit).
class TimeLimitReached : public std::runtime_error {
public:
    TimeLimitReached(const QString &message, const QString &detail)
        : std::runtime_error(message.toStdString())
        , detail(detail)
    {
    }
    QString detail;
};

// Runs adb with the argv of selector + " " + command (see Arguments).
Result Run(const QString &command, const QString &selector, const Options &options = {});
// Runs adb with argv as given (after the program name).
Result RunArgv(const QStringList &argv, const Options &options = {});

// The text printed when adb cannot be found.
QString NotFoundText();
// What a run ended at its time limit says: the run (as `what` names it), then "在 N 秒内没有结束，已被终止".
QString TimeLimitText(const QString &what, int limitMs);

} // namespace adb
