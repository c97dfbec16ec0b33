/*
 * Reads the entries of a ZIP archive, including ZIP64 records and archives with bytes put in front
 * of them. Opening finds the end record and works out where the central directory really starts.
 * It then walks that directory once, keeping each entry's name hash and header position in an
 * open-addressing table. A lookup follows that table, rereads the matching header, checks it
 * against the local header and the size limit, and yields the data's position; read and source
 * then copy or inflate the data and check its CRC-32, except that source hands out a stored entry
 * in place.
 */
#include "archive.h"

#include "text.h"

#include <algorithm>
#include <cstring>
#include <zlib.h>

namespace morvane {

namespace {

constexpr std::uint32_t kLocalSig = 0x04034b50;
constexpr std::uint32_t kCentralSig = 0x02014b50;
constexpr std::uint32_t kEndSig = 0x06054b50;
constexpr std::uint32_t kEnd64Sig = 0x06064b50;
constexpr std::uint32_t kLocator64Sig = 0x07064b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kMaxComment = 0xFFFF;

std::uint64_t le64(const std::uint8_t *p)
{
    return le32(p) | (std::uint64_t(le32(p + 4)) << 32);
}

// FNV-1a over the name's bytes; equal names always hash equal, and find settles a collision by
// comparing the full name.
std::uint32_t nameHash(const std::uint8_t *p, std::size_t n)
{
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < n; ++i)
        h = (h ^ p[i]) * 16777619u;
    return h;
}

// Sequential reads through a window, for the one walk over the central directory.
class Window {
public:
    explicit Window(const ByteSource &src)
        : src_(src)
        , mem_(src.memory())
    {
    }
    // The `n` bytes at `at`, valid until the next call.
    Result<const std::uint8_t *> at(std::uint64_t at, std::size_t n)
    {
        if (!mem_.empty() || src_.size() == 0) {
            if (!fits(at, n, mem_.size()))
                return Error{"outside"};
            return mem_.data() + at;
        }
        // A request not wholly inside the buffer refills it from `at`, with at least `n` bytes
        // and, where the source has them, 256 KiB, so one refill serves many consecutive headers;
        // a 46-byte header at 1000 in a 10 MB file loads bytes 1000 to 263143.
        if (at < start_ || !fits(at - start_, n, buf_.size())) {
            const std::uint64_t left = src_.size() > at ? src_.size() - at : 0;
            if (n > left)
                return Error{"outside"};
            buf_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(left, std::max<std::size_t>(n, 256 * 1024))));
            start_ = at;
            // The buffer is emptied on a failed read so that no later call takes the unread bytes
            // as valid.
            if (auto err = src_.read(at, buf_)) {
                buf_.clear();
                return *err;
            }
        }
        return buf_.data() + (at - start_);
    }

private:
    const ByteSource &src_;
    ByteView mem_;
    std::vector<std::uint8_t> buf_;
    std::uint64_t start_ = 0;
};

// Values a ZIP64 extra field stands in for, in their order there.
void applyZip64(const std::uint8_t *extra, std::size_t n, std::uint64_t &usize, std::uint64_t &csize,
                std::uint64_t &offset)
{
    // Extra data is a run of records, each a 2-byte id and a 2-byte length before its payload; a
    // record running past the end stops the walk with the values unchanged.
    for (std::size_t at = 0; at + 4 <= n;) {
        const std::uint16_t id = le16(extra + at), len = le16(extra + at + 2);
        const std::size_t end = at + 4 + len;
        if (end > n)
            return;
        if (id == 0x0001) {
            std::size_t f = at + 4;
            // Only fields saturated at 0xFFFFFFFF take a 64-bit value, so when only the offset is
            // saturated the first 8 bytes are the offset.
            for (std::uint64_t *v : {&usize, &csize, &offset}) {
                if (*v != 0xFFFFFFFF)
                    continue;
                if (f + 8 > end)
                    return;
                *v = le64(extra + f);
                f += 8;
            }
            return;
        }
        at = end;
    }
}

} // namespace

Error Archive::fail(const std::string &what) const
{
    return Error{"zip " + name_ + ": " + what};
}

Result<std::unique_ptr<Archive>> Archive::openFile(const std::string &path)
{
    // The archive is named by its bare path when quoting adds nothing but the surrounding quotes,
    // else by the quoted form, and that name leads every error.
    const bool plain = quote(path) == "\"" + path + "\"";
    const std::string name = plain ? path : quote(path);
    auto src = fileSource(path, name);
    if (!src)
        return src.error();
    return open(std::move(*src), name);
}

Result<std::unique_ptr<Archive>> Archive::openMemory(ByteView data)
{
    return open(viewSource(data), "(memory)");
}

Result<std::unique_ptr<Archive>> Archive::open(SourcePtr data, std::string name)
{
    std::unique_ptr<Archive> a(new Archive);
    a->data_ = std::move(data);
    a->name_ = std::move(name);
    if (auto err = a->index())
        return *err;
    return a;
}

Status Archive::index()
{
    const Error invalid = fail("not a valid zip file");
    const std::uint64_t size = data_->size();
    if (size < kEndSize)
        return invalid;
    // The end record sits at most a full-length comment before the end of the file. Scanning back from the
    // end, the first record whose comment reaches exactly to the end wins; failing that, the one nearest it.
    const std::size_t tailSize = static_cast<std::size_t>(std::min<std::uint64_t>(size, kEndSize + kMaxComment));
    std::vector<std::uint8_t> tail(tailSize);
    if (auto err = data_->read(size - tailSize, tail))
        return *err;
    std::size_t found = tailSize;
    // The scan starts at the last position where a whole 22-byte record fits and counts down, so
    // the first signature met is the one nearest the end; with a 10-byte comment, the record at
    // tailSize - 32 ends exactly at the end and is taken at once.
    for (std::size_t i = tailSize - kEndSize + 1; i-- > 0;) {
        if (le32(tail.data() + i) != kEndSig)
            continue;
        if (found == tailSize)
            found = i;
        if (i + kEndSize + le16(tail.data() + i + 20) == tailSize) {
            found = i;
            break;
        }
    }
    if (found == tailSize)
        return invalid;
    const std::uint8_t *end = tail.data() + found;
    // The absolute position of the end record, which bounds where the directory may lie.
    std::uint64_t endAt = size - tailSize + found;
    std::uint32_t disk = le16(end + 4), directoryDisk = le16(end + 6);
    std::uint64_t diskEntries = le16(end + 8), entries = le16(end + 10);
    std::uint64_t dirSize = le32(end + 12), dirOffset = le32(end + 16);

    // A ZIP64 end record, found through its locator just before the end record.
    if (endAt >= 20) {
        std::uint8_t loc[20];
        std::uint8_t rec[56];
        // A failed read or a wrong signature here is not an error: the classic values stand.
        if (!data_->read(endAt - 20, loc) && le32(loc) == kLocator64Sig) {
            const std::uint64_t at = le64(loc + 8);
            if (fits(at, sizeof rec, size) && !data_->read(at, rec) && le32(rec) == kEnd64Sig) {
                disk = le32(rec + 16);
                directoryDisk = le32(rec + 20);
                diskEntries = le64(rec + 24);
                entries = le64(rec + 32);
                dirSize = le64(rec + 40);
                dirOffset = le64(rec + 48);
                // From here on the directory must end before the ZIP64 record instead.
                endAt = at;
            }
        }
    }
    // Only single-disk archives are read, and the directory must lie wholly before the end record.
    if (disk != 0 || directoryDisk != 0 || diskEntries != entries || dirOffset > endAt || dirSize > endAt - dirOffset)
        return invalid;
    // Each header takes at least 46 bytes, so a 460-byte directory holds at most 10 entries; this
    // also bounds the reserve below.
    if (entries > dirSize / kCentralSize)
        return fail("central directory of " + std::to_string(dirSize) + " bytes cannot hold " + std::to_string(entries)
                    + " entries");
    // Offsets count from the start of the file, as Android reads them, so that bytes between the directory
    // and the end record do no harm; when no directory starts there, they count from after bytes put in front
    // of the archive (a self-extracting stub, say), the gap before the end record.
    std::uint8_t sig[4];
    const bool absolute = entries == 0 || (!data_->read(dirOffset, sig) && le32(sig) == kCentralSig);
    // A 4096-byte stub before an archive whose directory is recorded at 1000 with 200 bytes, and
    // whose end record sits at 5296, gives a bias of 5296 - 1200 = 4096.
    bias_ = absolute ? 0 : endAt - (dirOffset + dirSize);
    const std::uint64_t directory = bias_ + dirOffset;

    Window win(*data_);
    slots_.reserve(static_cast<std::size_t>(entries));
    std::uint64_t at = directory;
    const std::uint64_t dirEnd = directory + dirSize;
    for (std::uint64_t i = 0; i < entries; ++i) {
        auto damaged = [&] { return fail("central directory damaged at entry " + std::to_string(i)); };
        // Every field needed from the header is read before the name is fetched, because that call
        // may refill the window and move the bytes.
        auto head = win.at(at, kCentralSize);
        if (!head || at + kCentralSize > dirEnd || le32(*head) != kCentralSig)
            return damaged();
        const std::size_t nameLen = le16(*head + 28);
        // The header's full length also counts the extra field and the comment, so `at` lands on
        // the next header.
        const std::uint64_t total = kCentralSize + nameLen + le16(*head + 30) + le16(*head + 32);
        auto name = win.at(at + kCentralSize, nameLen);
        if (!name || total > dirEnd - at)
            return damaged();
        slots_.push_back({nameHash(*name, nameLen), at});
        at += total;
    }
    // Linear probing keeps equal names in directory order along their chain: the first one is met first.
    std::size_t buckets = 16;
    // The table has at least 16 buckets and at least twice as many as there are entries; as a
    // power of two, masking picks a bucket, and a free bucket is always left to end each chain, so
    // 20 entries give 64.
    while (buckets < 2 * slots_.size())
        buckets *= 2;
    buckets_.assign(buckets, 0);
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        std::size_t b = slots_[i].hash & (buckets - 1);
        while (buckets_[b] != 0)
            b = (b + 1) & (buckets - 1);
        buckets_[b] = static_cast<std::uint32_t>(i + 1);
    }
    return std::nullopt;
}

Result<Archive::Entry> Archive::entryAt(std::uint64_t offset) const
{
    // The header is read straight from the source rather than through a Window, and the sizes and
    // offset come from its ZIP64 extra field where the 32-bit values are saturated.
    const Error damaged = fail("damaged central directory entry at offset " + std::to_string(offset));
    std::uint8_t h[kCentralSize];
    if (data_->read(offset, h) || le32(h) != kCentralSig)
        return damaged;
    const std::size_t nameLen = le16(h + 28), extraLen = le16(h + 30);
    std::vector<std::uint8_t> rest(nameLen + extraLen);
    if (data_->read(offset + kCentralSize, rest))
        return damaged;
    Entry e;
    e.name.assign(reinterpret_cast<const char *>(rest.data()), nameLen);
    e.flags = le16(h + 8);
    e.method = le16(h + 10);
    e.crc = le32(h + 16);
    e.compressedSize = le32(h + 20);
    e.uncompressedSize = le32(h + 24);
    e.localOffset = le32(h + 42);
    applyZip64(rest.data() + nameLen, extraLen, e.uncompressedSize, e.compressedSize, e.localOffset);
    return e;
}

Result<Archive::Entry> Archive::find(const std::string &name, std::uint64_t limit, std::uint64_t &dataAt) const
{
    const Error missing{"apk: file " + quote(name) + " not found"};
    // An empty name, or one holding a NUL, is reported as not found without a lookup.
    if (name.empty() || name.find('\0') != std::string::npos)
        return missing;
    const std::uint32_t h = nameHash(reinterpret_cast<const std::uint8_t *>(name.data()), name.size());
    const std::size_t mask = buckets_.size() - 1;
    // The chain ends at the first free bucket; a hash match with another name goes on along it,
    // while a damaged header ends the lookup with that error.
    for (std::size_t b = h & mask; buckets_[b] != 0; b = (b + 1) & mask) {
        const Slot &slot = slots_[buckets_[b] - 1];
        if (slot.hash != h)
            continue;
        auto e = entryAt(slot.offset);
        if (!e)
            return e.error();
        if (e->name != name)
            continue;
        const std::string quoted = quote(name);
        if (e->flags & 1)
            return fail(quoted + " is encrypted");
        // The limit is checked here, before any caller allocates the uncompressed size.
        if (e->uncompressedSize > limit)
            return Error{"apk: file " + quoted + " is too large (" + std::to_string(e->uncompressedSize)
                         + " bytes, at most " + std::to_string(limit) + ")"};
        if (e->method != 0 && e->method != Z_DEFLATED)
            return fail(quoted + " uses compression method " + std::to_string(e->method)
                        + ", which this reader does not know");
        if (e->method == 0 && e->compressedSize != e->uncompressedSize)
            return fail(quoted + " is stored with two different sizes");
        // The local header must agree with the directory: the same name and method, and the same sizes and
        // checksum unless they follow the data.
        const Error disagrees = fail("the local header of " + quoted + " disagrees with the central directory");
        std::uint8_t l[kLocalSize];
        const std::uint64_t local = bias_ + e->localOffset;
        // A sum that wraps below the bias is treated as a missing header.
        if (local < bias_ || data_->read(local, l) || le32(l) != kLocalSig)
            return fail("the local header of " + quoted + " is missing");
        if (le16(l + 8) != e->method || le16(l + 26) != name.size())
            return disagrees;
        // Flag bit 3 means the sizes and checksum follow the data, so the local copies are
        // compared only when it is clear; 0xFFFFFFFF there stands for a ZIP64 size and is
        // accepted.
        if (!(le16(l + 6) & 8)) {
            const std::uint32_t crc = le32(l + 14), csize = le32(l + 18), usize = le32(l + 22);
            if (crc != e->crc || (csize != 0xFFFFFFFF && csize != e->compressedSize)
                || (usize != 0xFFFFFFFF && usize != e->uncompressedSize))
                return disagrees;
        }
        std::vector<std::uint8_t> localName(name.size());
        if (data_->read(local + kLocalSize, localName) || std::memcmp(localName.data(), name.data(), name.size()) != 0)
            return disagrees;
        // The local extra field can differ in length from the central one, so the data's start
        // uses the length from the local header.
        dataAt = local + kLocalSize + name.size() + le16(l + 28);
        if (!fits(dataAt, e->compressedSize, data_->size()))
            return fail("the data of " + quoted + " lies outside the archive");
        return e;
    }
    return missing;
}

Status Archive::inflateInto(const Entry &e, std::uint64_t dataAt, std::uint8_t *out) const
{
    const std::string quoted = quote(e.name);
    if (e.method == 0) {
        // A stored entry is copied straight out; its size equals the compressed size, as find
        // checked.
        if (auto err = data_->read(dataAt, {out, static_cast<std::size_t>(e.uncompressedSize)}))
            return err;
    } else {
        z_stream z{};
        // Negative window bits select raw deflate data, with no zlib header or trailer.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
            return fail("out of memory");
        const ByteView mem = data_->memory();
        // With the whole archive in memory, input is fed in place up to 1 GiB per step, since zlib
        // counts bytes in a uInt; otherwise it is read through a 64 KiB buffer.
        std::vector<std::uint8_t> buf(mem.empty() ? 64 * 1024 : 0);
        std::uint64_t fed = 0, made = 0;
        std::uint8_t spare;
        int rc = Z_OK;
        while (rc == Z_OK) {
            // New input is given only once the last piece is used up, and never beyond the entry's
            // compressed size.
            if (z.avail_in == 0 && fed < e.compressedSize) {
                const std::size_t n = static_cast<std::size_t>(
                    std::min<std::uint64_t>(e.compressedSize - fed, mem.empty() ? buf.size() : 1u << 30));
                if (mem.empty()) {
                    if (auto err = data_->read(dataAt + fed, {buf.data(), n})) {
                        inflateEnd(&z);
                        return err;
                    }
                    z.next_in = buf.data();
                } else {
                    z.next_in = const_cast<std::uint8_t *>(mem.data() + dataAt + fed);
                }
                z.avail_in = static_cast<uInt>(n);
                fed += n;
            }
            // Output goes to the entry's buffer, and past its end into one spare byte, which catches an entry
            // longer than its recorded size.
            const bool atEnd = made == e.uncompressedSize;
            z.next_out = atEnd ? &spare : out + made;
            z.avail_out = atEnd ? 1 : static_cast<uInt>(std::min<std::uint64_t>(e.uncompressedSize - made, 1u << 30));
            const uInt before = z.avail_out;
            rc = inflate(&z, Z_NO_FLUSH);
            const uInt produced = before - z.avail_out;
            if (atEnd && produced > 0) {
                inflateEnd(&z);
                return fail(quoted + " is longer than its recorded size");
            }
            made += produced;
            // Z_BUF_ERROR means no progress: once all input is fed and used, it ends the loop as a
            // truncated stream, reported below as shorter; otherwise the loop carries on.
            if (rc == Z_BUF_ERROR && z.avail_in == 0 && fed == e.compressedSize)
                break;
            if (rc == Z_BUF_ERROR)
                rc = Z_OK;
        }
        inflateEnd(&z);
        if (rc == Z_DATA_ERROR)
            return fail(quoted + ": corrupt deflate data");
        if (rc == Z_MEM_ERROR)
            return fail("out of memory");
        // Only a clean stream end with exactly the recorded size is accepted; a zero-size entry
        // writes only to the spare byte and must end without output.
        if (rc != Z_STREAM_END || made != e.uncompressedSize)
            return fail(quoted + " is shorter than its recorded size");
    }
    std::uint64_t crc = crc32(0L, Z_NULL, 0);
    // The checksum covers both stored and inflated data, taken in 1 GiB pieces for the same uInt
    // reason.
    for (std::uint64_t done = 0; done < e.uncompressedSize;) {
        const std::uint64_t n = std::min<std::uint64_t>(e.uncompressedSize - done, 1u << 30);
        crc = crc32(crc, out + done, static_cast<uInt>(n));
        done += n;
    }
    if (crc != e.crc)
        return fail(quoted + ": checksum error");
    return std::nullopt;
}

Result<std::vector<std::uint8_t>> Archive::read(const std::string &name, std::uint64_t limit)
{
    std::uint64_t dataAt = 0;
    auto e = find(name, limit, dataAt);
    if (!e)
        return e.error();
    std::vector<std::uint8_t> out(static_cast<std::size_t>(e->uncompressedSize));
    if (auto err = inflateInto(*e, dataAt, out.data()))
        return *err;
    return out;
}

Result<SourcePtr> Archive::source(const std::string &name, std::uint64_t limit)
{
    std::uint64_t dataAt = 0;
    auto e = find(name, limit, dataAt);
    if (!e)
        return e.error();
    // The slice runs from dataAt for the entry's size, bounds that find has already checked
    // against the archive.
    if (e->method == 0)
        return sliceSource(data_, dataAt, e->uncompressedSize);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(e->uncompressedSize));
    if (auto err = inflateInto(*e, dataAt, out.data()))
        return *err;
    return bufferSource(std::move(out));
}

} // namespace morvane
