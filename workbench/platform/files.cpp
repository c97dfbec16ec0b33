#include "files.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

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
    // Keep the old file's permissions when there is one; a new file gets the usual 0644 minus umask.
    struct stat st {};
    if (!err) {
        if (::stat(target.constData(), &st) == 0) {
            ::fchmod(fd, st.st_mode & 07777);
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            ::fchmod(fd, 0666 & ~mask);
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
