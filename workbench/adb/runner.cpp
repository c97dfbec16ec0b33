#include "adb/runner.h"

#include "adb/selector.h"
#include "platform/process.h"

#include <exception>

namespace adb {

QString NotFoundText()
{
    return QStringLiteral("adb: not found in the program folder or on PATH");
}

Result Run(const QString &command, const QString &selector, const Options &options)
{
    return RunArgv(Arguments(command, selector), options);
}

Result RunArgv(const QStringList &argv, const Options &options)
{
    Result result;
    result.program = platform::FindAdb();
    result.notFound = result.program.isEmpty();

    if (options.mode == Mode::Console || options.mode == Mode::ConsoleNoWait) {
        // Without an adb the terminal still opens: its shell's "not found" stands before the key prompt.
        const QString program = result.notFound ? QStringLiteral("adb") : result.program;
        try {
            platform::RunInTerminal(QStringList{program} + argv, options.mode == Mode::Console);
            result.started = true;
        } catch (const std::exception &e) {
            result.error = QString::fromUtf8(e.what());
        }
        return result;
    }

    if (result.notFound) {
        result.error = NotFoundText();
        return result;
    }
    if (options.mode == Mode::Detached) {
        result.started = platform::StartDetached(result.program, argv, false, &result.error) >= 0;
        return result;
    }

    platform::RunLimits limits;
    limits.timeoutMs = options.timeoutMs;
    const platform::CapturedRun run = platform::RunCaptured(
        result.program, argv,
        options.capture == Capture::StdoutAndStderr ? platform::ErrorStream::Capture : platform::ErrorStream::Inherit,
        {}, limits);
    result.started = run.started;
    result.timedOut = run.timedOut;
    result.truncated = run.truncated;
    result.output = QString::fromUtf8(run.output);
    result.errorOutput = QString::fromUtf8(run.errorOutput);
    result.exitCode = run.exitCode;
    result.error = run.error;
    return result;
}

} // namespace adb
