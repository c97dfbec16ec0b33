/*
 * Gives the version text stamped in at build time, kept after the first read, and hands it to a
 * callback from the event loop cut at the first "+", turning any exception the reader throws into
 * an error message.
 */
#include "utils/executable_version.h"

#include <QPointer>
#include <QTimer>

#include <exception>

#ifndef MORVANETERM_VERSION
// Without a version from the build, stampedVersion gives empty text.
#define MORVANETERM_VERSION ""
#endif

namespace ExecutableVersion {

QString productVersion(const QString &raw)
{
    const qsizetype plus = raw.indexOf(QLatin1Char('+'));
    // "1.4.2+abc" gives "1.4.2"; text with no "+" comes back unchanged.
    return plus < 0 ? raw : raw.left(plus);
}

QString stampedVersion()
{
    return QStringLiteral(MORVANETERM_VERSION);
}

QString read()
{
    // A function-local static: initialised once, on the first call, and shared by later calls.
    static const QString version = stampedVersion();
    return version;
}

void readAsync(QObject *context, const Reader &reader,
               std::function<void(std::optional<QString> version, const QString &error)> done)
{
    // With `context` as the receiver the queued call is dropped if that object is gone; `reader`
    // is copied and `done` moved into the lambda, which runs on the next event loop turn.
    QTimer::singleShot(0, context, [reader, done = std::move(done)] {
        std::optional<QString> version;
        QString error;
        try {
            version = productVersion(reader ? reader() : read());
        } catch (const std::exception &e) {
            error = QString::fromLocal8Bit(e.what());
        } catch (...) {
            error = QStringLiteral("unknown error");
        }
        done(version, error);
    });
}

} // namespace ExecutableVersion
