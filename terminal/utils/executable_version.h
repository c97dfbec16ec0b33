// The running program's product version. The build stamps the project's version into the program; reading it
// is one asynchronous step whose result is kept for every later read in the same process.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

namespace ExecutableVersion {

// The product version up to the first "+" (the whole text when it has none).
QString productVersion(const QString &raw);

// The version text the build stamped in (empty when the build gave none).
QString stampedVersion();

// Gives the raw product version, or throws std::runtime_error when it cannot be read.
using Reader = std::function<QString()>;

// The program's own reader: the stamped version, read once and then kept.
QString read();

// Runs `reader` on the event loop and hands `done` the product version (cut at "+"), or nullopt and the
// failure's message when the read failed. `done` is dropped when `context` is gone by then.
void readAsync(QObject *context, const Reader &reader,
               std::function<void(std::optional<QString> version, const QString &error)> done);

} // namespace ExecutableVersion
