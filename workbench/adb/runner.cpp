/*
 * Runs adb in one of four modes and returns the outcome as a Result. RunArgv looks for adb first.
 * Console modes hand the argv to a terminal even when no adb was found, detached runs start and
 * return at once, and captured runs wait under a time limit and an output cap. Captured streams
 * are decoded from UTF-8, and a cut stream gets a closing note. Environment variables can replace
 * both limits.
 */
#include "adb/runner.h"

#include "adb/selector.h"
#include "platform/process.h"

#include <QStringDecoder>

#include <exception>

namespace adb {

int TimeLimitMs(int limitMs)
{
    bool ok = false;
    const int override = qEnvironmentVariableIntValue("QUILLON_ADB_TIME_LIMIT_MS", &ok);
    // A value that is unset, not a number, zero or negative falls back to limitMs; "500" gives 500
    // ms whatever the caller asked for.
    return ok && override > 0 ? override : limitMs;
}

qint64 OutputLimit()
{
    bool ok = false;
    const qint64 override = qEnvironmentVariable("QUILLON_ADB_OUTPUT_LIMIT").toLongLong(&ok);
    return ok && override > 0 ? override : kCaptureOutputLimit;
}

QString CutOutputText(qint64 kept, qint64 total)
{
    return QStringLiteral("\n[输出过长：只保留了前 %1 字节，共 %2 字节]\n").arg(kept).arg(total);
}

namespace {

// A stream as text; a cut one without the partial character at its end, and with the line that says so.
QString decode(const QByteArray &kept, qint64 total)
{
    // When total is larger than kept.size(), bytes were dropped and the stream takes the decoder
    // path below.
    if (total <= kept.size())
        return QString::fromUtf8(kept);
    QStringDecoder decoder(QStringDecoder::Utf8); // holds back an incomplete sequence instead of replacing it
    // The decoder is called once and never flushed, so a multi-byte character split at the cut is
    // left out instead of shown as a replacement character.
    return QString(decoder(kept)) + CutOutputText(kept.size(), total);
}

} // namespace

QString NotFoundText()
{
    return QStringLiteral("adb: not found in the program folder or on PATH");
}

QString TimeLimitText(const QString &what, int limitMs)
{
    // The limit is printed in seconds with up to three significant digits: 30000 gives "30", 1500
    // gives "1.5".
    return QStringLiteral("%1 在 %2 秒内没有结束，已被终止").arg(what).arg(limitMs / 1000.0, 0, 'g', 3);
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
        // A negative return counts as a failed start, and the error is prefixed with the adb path.
        result.started = platform::StartDetached(result.program, argv, false, &error) >= 0;
        if (!result.started)
            result.error = result.program + QStringLiteral(": ") + error;
        return result;
    }

    platform::RunLimits limits;
    limits.timeoutMs = TimeLimitMs(options.timeLimitMs);
    limits.maxOutput = OutputLimit();
    const platform::CapturedRun run = platform::RunCaptured(
        result.program, argv,
        options.capture == Capture::StdoutAndStderr ? platform::ErrorStream::Capture : platform::ErrorStream::Inherit,
        {}, limits);
    result.started = run.started;
    result.timedOut = run.timedOut;
    result.truncated = run.truncated;
    result.output = decode(run.output, run.outputBytes);
    result.errorOutput = decode(run.errorOutput, run.errorBytes);
    result.exitCode = run.exitCode;
    if (!run.started)
        result.error = result.program + QStringLiteral(": ") + run.error;
    // A timeout replaces any start error, so whenever timedOut is set, error names the run and its
    // limit.
    if (run.timedOut)
        result.error = TimeLimitText(QStringLiteral("adb ") + argv.join(u' '), limits.timeoutMs);
    return result;
}

} // namespace adb
