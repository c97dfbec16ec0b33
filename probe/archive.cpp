#include "archive.h"

#include "text.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <unzip.h>

namespace morvane {

struct Archive::Memory {
    ByteView data;
    std::uint64_t pos = 0;
};

namespace {

voidpf memOpen(voidpf opaque, const void*, int)
{
    return opaque;
}

uLong memRead(voidpf, voidpf stream, void* buf, uLong size)
{
    auto* m = static_cast<Archive::Memory*>(stream);
    const std::uint64_t left = m->pos < m->data.size() ? m->data.size() - m->pos : 0;
    const std::uint64_t n = size < left ? size : left;
    if (n > 0)
        std::memcpy(buf, m->data.data() + m->pos, n);
    m->pos += n;
    return static_cast<uLong>(n);
}

uLong memWrite(voidpf, voidpf, const void*, uLong)
{
    return 0;
}

ZPOS64_T memTell(voidpf, voidpf stream)
{
    return static_cast<Archive::Memory*>(stream)->pos;
}

long memSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto* m = static_cast<Archive::Memory*>(stream);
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

Result<std::unique_ptr<Archive>> Archive::openFile(const std::string& path)
{
    // Open once ourselves so that a missing or unreadable file reports the system's reason.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        const bool plain = quote(path) == "\"" + path + "\"";
        return Error{"open " + (plain ? path : quote(path)) + ": " + std::strerror(err)};
    }
    ::close(fd);
    std::unique_ptr<Archive> a(new Archive);
    a->zip_ = unzOpen64(path.c_str());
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

Result<std::vector<std::uint8_t>> Archive::read(const std::string& name, std::uint64_t limit)
{
    auto* zf = static_cast<unzFile>(zip_);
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
