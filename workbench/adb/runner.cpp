#include "adb/runner.h"

#include "adb/selector.h"
#include "platform/process.h"

#include <exception>

namespace adb {

int TimeLimitMs(int limitMs)
{
    bool ok = false;
    const int override = qEnvironmentVariableIntValue("QUILLON_ADB_TIME_LIMIT_MS", &ok);
    return ok && override > 0 ? override : limitMs;
}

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
        QString error;
        result.started = platform::StartDetached(result.program, argv, false, &error) >= 0;
        if (!result.started)
            result.error = result.program + QStringLiteral(": ") + error;
        return result;
    }

    platform::RunLimits limits;
    limits.timeoutMs = TimeLimitMs(options.timeLimitMs);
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
    if (!run.started)
        result.error = result.program + QStringLiteral(": ") + run.error;
    if (run.timedOut)
        result.error = QStringLiteral("adb %1 在 %2 秒内没有结束，已被终止")
                           .arg(argv.join(u' '))
                           .arg(limits.timeoutMs / 1000.0, 0, 'g', 3);
    return result;
}

} // namespace adb
