/*
 * Hands each diagnostic line to the replaceable sink kept in one function-local static; an empty
 * sink means UTF-8 on standard output, newline added, flushed at once.
 */
#include "console_print.h"

#include <cstdio>

namespace {
ConsoleSink &currentSink()
{
    static ConsoleSink sink;
    return sink;
}
}

void printConsoleLine(const QString &line)
{
    if (ConsoleSink &sink = currentSink()) {
        sink(line);
        return;
    }
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

ConsoleSink setConsoleSink(ConsoleSink sink)
{
    ConsoleSink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}
