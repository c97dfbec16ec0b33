#include "files.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The process's umask, read without changing it: umask(2) can only be read by setting it, which would open a
// window in which files created by other threads get the wrong mode.
std::optional<mode_t> CurrentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (!line.startsWith("Umask:"))
            continue;
        bool ok = false;
        const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
        if (ok && mask <= 0777)
            return mode_t(mask);
    }
    return std::nullopt;
}

} // namespace

void WriteFileAtomically(const QString &path, const QByteArray &data)
{
    const QByteArray target = QFile::encodeName(path);
    QByteArray tmpl = target + ".XXXXXX";
    const int fd = ::mkstemp(tmpl.data());
    auto fail = [&](const char *what, int err) {
        throw std::runtime_error(target.toStdString() + ": " + what + ": " + std::strerror(err));
    };
    if (fd < 0)
        fail("cannot create temporary file", errno);
    int err = 0;
    const char *p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            err = n < 0 ? errno : EIO;
            break;
        }
        p += n;
        left -= n;
    }
    // Keep the old file's permissions when there is one; a new file gets what a plain create would give it,
    // 0666 less the umask. Without a readable umask it keeps the temporary file's private 0600.
    struct stat st {};
    if (!err) {
        if (::stat(target.constData(), &st) == 0) {
            ::fchmod(fd, st.st_mode & 07777);
        } else if (const std::optional<mode_t> mask = CurrentUmask()) {
            ::fchmod(fd, 0666 & ~*mask);
        }
    }
    if (!err && ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && !err)
        err = errno;
    if (!err && ::rename(tmpl.constData(), target.constData()) != 0)
        err = errno;
    if (err) {
        ::unlink(tmpl.constData());
        fail("write failed", err);
    }
}

} // namespace platform
