#include "archive.h"

#include "text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>

namespace morvane {

struct Archive::Memory {
    ByteView data;
    std::uint64_t pos = 0;
};

// The archive file, read with pread through a window: minizip seeks before nearly every small read, which
// through stdio costs a system call or two each time.
struct Archive::FileStream {
    int fd = -1;
    std::uint64_t size = 0;
    std::uint64_t pos = 0;
    std::vector<std::uint8_t> window;
    std::uint64_t windowStart = 0;
    std::size_t windowLength = 0;
    int lastErrno = 0;

    ~FileStream()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

namespace {

voidpf memOpen(voidpf opaque, const void *, int)
{
    return opaque;
}

uLong memRead(voidpf, voidpf stream, void *buf, uLong size)
{
    auto *m = static_cast<Archive::Memory *>(stream);
    const std::uint64_t left = m->pos < m->data.size() ? m->data.size() - m->pos : 0;
    const std::uint64_t n = size < left ? size : left;
    if (n > 0)
        std::memcpy(buf, m->data.data() + m->pos, n);
    m->pos += n;
    return static_cast<uLong>(n);
}

uLong memWrite(voidpf, voidpf, const void *, uLong)
{
    return 0;
}

ZPOS64_T memTell(voidpf, voidpf stream)
{
    return static_cast<Archive::Memory *>(stream)->pos;
}

long memSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto *m = static_cast<Archive::Memory *>(stream);
    std::uint64_t base;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = m->pos; break;
    case ZLIB_FILEFUNC_SEEK_END: base = m->data.size(); break;
    default: return -1;
    }
    if (offset > m->data.size() || base > m->data.size() - offset)
        return -1;
    m->pos = base + offset;
    return 0;
}

int memClose(voidpf, voidpf)
{
    return 0;
}

int memError(voidpf, voidpf)
{
    return 0;
}

constexpr std::size_t kWindow = 256 * 1024;

bool preadAll(Archive::FileStream &f, std::uint8_t *out, std::size_t length, std::uint64_t at, std::size_t &got)
{
    got = 0;
    while (got < length) {
        const ssize_t n = ::pread(f.fd, out + got, length - got, static_cast<off_t>(at + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            f.lastErrno = errno;
            return false;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

voidpf fileOpen(voidpf opaque, const void *, int)
{
    return opaque;
}

uLong fileRead(voidpf, voidpf stream, void *buf, uLong size)
{
    auto *f = static_cast<Archive::FileStream *>(stream);
    auto *out = static_cast<std::uint8_t *>(buf);
    std::size_t done = 0;
    if (size >= kWindow) {
        if (!preadAll(*f, out, size, f->pos, done))
            return 0;
        f->pos += done;
        return static_cast<uLong>(done);
    }
    while (done < size) {
        if (f->pos < f->windowStart || f->pos >= f->windowStart + f->windowLength) {
            f->window.resize(kWindow);
            f->windowStart = f->pos;
            if (!preadAll(*f, f->window.data(), kWindow, f->pos, f->windowLength))
                return 0;
            if (f->windowLength == 0)
                break;
        }
        const std::size_t offset = static_cast<std::size_t>(f->pos - f->windowStart);
        const std::size_t n = std::min<std::size_t>(size - done, f->windowLength - offset);
        std::memcpy(out + done, f->window.data() + offset, n);
        done += n;
        f->pos += n;
    }
    return static_cast<uLong>(done);
}

ZPOS64_T fileTell(voidpf, voidpf stream)
{
    return static_cast<Archive::FileStream *>(stream)->pos;
}

long fileSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto *f = static_cast<Archive::FileStream *>(stream);
    std::uint64_t base;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = f->pos; break;
    case ZLIB_FILEFUNC_SEEK_END: base = f->size; break;
    default: return -1;
    }
    if (offset > f->size || base > f->size - offset)
        return -1;
    f->pos = base + offset;
    return 0;
}

int fileError(voidpf, voidpf stream)
{
    return static_cast<Archive::FileStream *>(stream)->lastErrno;
}

std::string zipError(int code)
{
    switch (code) {
    case UNZ_CRCERROR: return "zip: checksum error";
    case UNZ_BADZIPFILE: return "zip: not a valid zip file";
    case UNZ_ERRNO: return std::string("zip: read error: ") + std::strerror(errno);
    case Z_DATA_ERROR: return "zip: corrupt deflate data";
    case Z_MEM_ERROR: return "zip: out of memory";
    default: return "zip: error " + std::to_string(code);
    }
}

} // namespace

Archive::~Archive()
{
    if (zip_)
        unzClose(static_cast<unzFile>(zip_));
}

Result<std::unique_ptr<Archive>> Archive::openFile(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        const int err = errno;
        if (fd >= 0)
            ::close(fd);
        const bool plain = quote(path) == "\"" + path + "\"";
        return Error{"open " + (plain ? path : quote(path)) + ": " + std::strerror(err)};
    }
    std::unique_ptr<Archive> a(new Archive);
    a->file_ = std::make_unique<FileStream>();
    a->file_->fd = fd;
    a->file_->size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
    zlib_filefunc64_def funcs{};
    funcs.zopen64_file = fileOpen;
    funcs.zread_file = fileRead;
    funcs.zwrite_file = memWrite;
    funcs.ztell64_file = fileTell;
    funcs.zseek64_file = fileSeek;
    funcs.zclose_file = memClose;
    funcs.zerror_file = fileError;
    funcs.opaque = a->file_.get();
    a->zip_ = unzOpen2_64(path.c_str(), &funcs);
    if (!a->zip_)
        return Error{"zip: not a valid zip file"};
    return a;
}

Result<std::unique_ptr<Archive>> Archive::openMemory(ByteView data)
{
    std::unique_ptr<Archive> a(new Archive);
    a->memory_ = std::make_unique<Memory>();
    a->memory_->data = data;
    zlib_filefunc64_def funcs{};
    funcs.zopen64_file = memOpen;
    funcs.zread_file = memRead;
    funcs.zwrite_file = memWrite;
    funcs.ztell64_file = memTell;
    funcs.zseek64_file = memSeek;
    funcs.zclose_file = memClose;
    funcs.zerror_file = memError;
    funcs.opaque = a->memory_.get();
    a->zip_ = unzOpen2_64("memory", &funcs);
    if (!a->zip_)
        return Error{"zip: not a valid zip file"};
    return a;
}

Status Archive::readAt(std::uint64_t at, std::vector<std::uint8_t> &out)
{
    const Error shortRead{"zip: entry data lies outside the archive"};
    if (memory_) {
        if (!fits(at, out.size(), memory_->data.size()))
            return shortRead;
        std::memcpy(out.data(), memory_->data.data() + at, out.size());
        return std::nullopt;
    }
    if (!fits(at, out.size(), file_->size))
        return shortRead;
    std::size_t got = 0;
    if (!preadAll(*file_, out.data(), out.size(), at, got))
        return Error{std::string("zip: read error: ") + std::strerror(file_->lastErrno)};
    if (got != out.size())
        return shortRead;
    return std::nullopt;
}

Result<std::vector<std::uint8_t>> Archive::read(const std::string &name, std::uint64_t limit)
{
    auto *zf = static_cast<unzFile>(zip_);
    if (name.empty() || name.find('\0') != std::string::npos || unzLocateFile(zf, name.c_str(), 1) != UNZ_OK)
        return Error{"apk: file " + quote(name) + " not found"};
    unz_file_info64 info{};
    int rc = unzGetCurrentFileInfo64(zf, &info, nullptr, 0, nullptr, 0, nullptr, 0);
    if (rc != UNZ_OK)
        return Error{zipError(rc)};
    if (info.flag & 1)
        return Error{"zip: " + quote(name) + " is encrypted"};
    if (info.uncompressed_size > limit)
        return Error{"apk: file " + quote(name) + " is too large (" + std::to_string(info.uncompressed_size)
                     + " bytes, at most " + std::to_string(limit) + ")"};
    rc = unzOpenCurrentFile(zf);
    if (rc != UNZ_OK)
        return Error{zipError(rc)};
    std::vector<std::uint8_t> data(static_cast<std::size_t>(info.uncompressed_size));
    if (info.compression_method == 0) {
        // Stored: read the bytes in one go (resource tables are stored and large) and check them ourselves.
        const std::uint64_t at = unzGetCurrentFileZStreamPos64(zf);
        unzCloseCurrentFile(zf);
        if (info.compressed_size != info.uncompressed_size)
            return Error{"zip: " + quote(name) + " is stored with two different sizes"};
        if (auto err = readAt(at, data))
            return *err;
        std::uint64_t crc = crc32(0L, Z_NULL, 0);
        for (std::size_t done = 0; done < data.size();) {
            const std::size_t n = std::min<std::size_t>(data.size() - done, 1u << 30);
            crc = crc32(crc, data.data() + done, static_cast<uInt>(n));
            done += n;
        }
        if (crc != info.crc)
            return Error{"zip: checksum error"};
        return data;
    }
    std::uint64_t got = 0;
    for (;;) {
        // Read one byte beyond the declared size to catch an entry longer than its directory says.
        std::uint8_t extra;
        const bool atEnd = got == data.size();
        const std::uint64_t want = atEnd ? 1 : data.size() - got;
        const unsigned chunk = want > (1u << 20) ? (1u << 20) : static_cast<unsigned>(want);
        const int n = unzReadCurrentFile(zf, atEnd ? &extra : data.data() + got, chunk);
        if (n < 0) {
            unzCloseCurrentFile(zf);
            return Error{zipError(n)};
        }
        if (n == 0)
            break;
        if (atEnd) {
            unzCloseCurrentFile(zf);
            return Error{"zip: " + quote(name) + " is longer than its recorded size"};
        }
        got += static_cast<unsigned>(n);
    }
    rc = unzCloseCurrentFile(zf);
    if (rc != UNZ_OK)
        return Error{zipError(rc)};
    if (got != data.size())
        return Error{"zip: " + quote(name) + " is shorter than its recorded size"};
    return data;
}

} // namespace morvane
