// Files the workbench rewrites are replaced whole: written to a temporary file beside them, then renamed.
#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Writes data to a new temporary file in the same folder, flushes it to disk and renames it over path. On any
// failure the temporary file is removed, the old file stays as it was, and std::runtime_error is thrown.
// (QSaveFile is not used: it reports success after a short write.)
void WriteFileAtomically(const QString &path, const QByteArray &data);

} // namespace platform
