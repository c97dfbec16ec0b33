/*
 * Reads compiled resource tables and their string pools on demand through a ByteSource. StringPool
 * keeps only header positions and reads each string when asked. ResourceTable::parse records where
 * each package's type chunks, offset arrays and entries lie, without reading any values. pick
 * resolves an id by splitting it into package, type and entry index, reading that entry from every
 * type chunk of the type, and keeping the variant whose ResConfig is most specific. resolveString
 * follows a string-typed result into the table's first string pool, and forEachValue visits every
 * present entry of every type chunk.
 */
#include "resources.h"

#include "text.h"

#include <algorithm>
#include <cstring>

namespace morvane {

namespace {

constexpr std::uint32_t kUtf8Flag = 0x100;
// kNoEntry marks an entry that is absent from a type chunk.
constexpr std::uint32_t kNoEntry = 0xFFFFFFFF;
constexpr std::uint8_t kTypeSparse = 0x01;
constexpr std::uint8_t kTypeOffset16 = 0x02;
constexpr std::uint16_t kEntryComplex = 0x0001;
constexpr std::uint16_t kEntryCompact = 0x0008;

// Prefixes every table error so that messages name their source.
Error tableError(const std::string &what)
{
    return Error{"resource table: " + what};
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// String pool

Result<StringPool> StringPool::parse(ByteView chunk)
{
    return parse(viewSource(chunk), 0, chunk.size());
}

// Reads the fixed 28-byte header: string count at 8, flags at 16, string data start at 20. The
// offset array begins right after the header. With count 3 and headerSize 28, the chunk must be at
// least 40 bytes for the offsets to fit.
Result<StringPool> StringPool::parse(SourcePtr source, std::uint64_t offset, std::uint64_t room)
{
    std::uint8_t p[28];
    ChunkHeader h;
    if (room < sizeof p || source->read(offset, p) || !parseChunkHeader(p, room, h) || h.type != kChunkStringPool
        || h.headerSize < 28)
        return Error{"string pool: bad header"};
    StringPool pool;
    pool.source_ = std::move(source);
    pool.base_ = offset;
    pool.chunkSize_ = h.size;
    pool.count_ = le32(p + 8);
    const std::uint32_t flags = le32(p + 16);
    pool.stringsStart_ = le32(p + 20);
    pool.offsetsStart_ = h.headerSize;
    pool.utf8_ = (flags & kUtf8Flag) != 0;
    if (!fits(pool.offsetsStart_, std::uint64_t(pool.count_) * 4, h.size))
        return Error{"string pool: " + std::to_string(pool.count_) + " strings do not fit in the pool"};
    // Only the start of string data is checked here; each string's bounds are checked by get.
    if (pool.count_ > 0 && pool.stringsStart_ >= h.size)
        return Error{"string pool: string data lies outside the pool"};
    return pool;
}

// Reads the string's offset from the array, adds it to the start of string data, then decodes the
// length prefix and reads the bytes. All reads stay inside the chunk, and any step that would pass
// its end returns `bad`.
Result<std::string> StringPool::get(std::uint32_t index) const
{
    if (index >= count_)
        return Error{"string pool: string " + std::to_string(index) + " out of range (pool holds "
                     + std::to_string(count_) + ")"};
    const std::uint32_t size = chunkSize_;
    std::uint8_t word[4];
    if (auto err = source_->read(base_ + offsetsStart_ + 4 * std::uint64_t(index), word))
        return *err;
    const std::uint64_t pos = std::uint64_t(stringsStart_) + le32(word);
    const Error bad{"string pool: string " + std::to_string(index) + " lies outside the pool"};
    // The one or two length fields: up to four bytes, fewer where the pool ends.
    std::uint8_t head[4] = {};
    if (!fits(pos, 1, size))
        return bad;
    // Near the end of the chunk, fewer than four prefix bytes are read, and the length decoding
    // below checks headLen before each byte.
    const std::size_t headLen = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof head, size - pos));
    if (auto err = source_->read(base_ + pos, {head, headLen}))
        return *err;
    std::uint64_t at = 0; // within `head`, then added to `pos`
    // Reads `bytes` bytes starting just past the length fields, after checking that they lie
    // inside the chunk.
    auto text = [&](std::uint64_t bytes) -> Result<std::string> {
        if (!fits(pos + at, bytes, size))
            return bad;
        std::string out(static_cast<std::size_t>(bytes), '\0');
        if (auto err = source_->read(base_ + pos + at, {reinterpret_cast<std::uint8_t *>(out.data()), out.size()}))
            return *err;
        return out;
    };
    // Bytes 0x05 0x85 0x03 give 5 characters and (0x05 << 8) | 0x03 = 1283 bytes. Only the byte
    // count decides how much is read.
    if (utf8_) {
        // Two lengths, each one or two bytes: characters, then bytes.
        std::uint32_t lengths[2];
        for (std::uint32_t &len : lengths) {
            if (at >= headLen)
                return bad;
            len = head[at++];
            if (len & 0x80) {
                if (at >= headLen)
                    return bad;
                len = ((len & 0x7F) << 8) | head[at++];
            }
        }
        return text(lengths[1]);
    }
    // The UTF-16 length is one 16-bit unit, or two when its high bit is set. Units 0x8001 0x0002
    // give (1 << 16) | 2 = 65538 units.
    if (headLen < 2)
        return bad;
    std::uint32_t len = le16(head);
    at = 2;
    if (len & 0x8000) {
        if (headLen < 4)
            return bad;
        len = ((len & 0x7FFF) << 16) | le16(head + 2);
        at = 4;
    }
    auto units = text(std::uint64_t(len) * 2);
    if (!units)
        return units.error();
    const auto *u16 = reinterpret_cast<const std::uint8_t *>(units->data());
    std::string out;
    out.reserve(len);
    // A valid surrogate pair becomes one code point: D83D followed by DE00 gives 0x1F600. Lone
    // surrogates, including a high one in the last unit, become U+FFFD.
    for (std::uint32_t i = 0; i < len; ++i) {
        const std::uint32_t u = le16(u16 + 2 * std::size_t(i));
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < len) {
            const std::uint32_t v = le16(u16 + 2 * std::size_t(i + 1));
            if (v >= 0xDC00 && v <= 0xDFFF) {
                appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
                ++i;
                continue;
            }
        }
        appendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? 0xFFFD : u);
    }
    return out;
}

// ---------------------------------------------------------------------------------------------------------
// Configuration

ResConfig ResConfig::read(const std::uint8_t *p, std::uint32_t size)
{
    // Copies at most 64 bytes into a zeroed buffer, so fields beyond a shorter configuration read
    // as 0, which stands for "any".
    std::uint8_t buf[64] = {};
    std::memcpy(buf, p, size < sizeof buf ? size : sizeof buf);
    ResConfig c;
    c.mcc = le16(buf + 4);
    c.mnc = le16(buf + 6);
    std::memcpy(c.language, buf + 8, 2);
    std::memcpy(c.country, buf + 10, 2);
    c.orientation = buf[12];
    c.touchscreen = buf[13];
    c.density = le16(buf + 14);
    c.keyboard = buf[16];
    c.navigation = buf[17];
    c.inputFlags = buf[18];
    c.screenWidth = le16(buf + 20);
    c.screenHeight = le16(buf + 22);
    c.sdkVersion = le16(buf + 24);
    c.minorVersion = le16(buf + 26);
    c.screenLayout = buf[28];
    c.uiMode = buf[29];
    c.smallestScreenWidthDp = le16(buf + 30);
    c.screenWidthDp = le16(buf + 32);
    c.screenHeightDp = le16(buf + 34);
    std::memcpy(c.localeScript, buf + 36, 4);
    std::memcpy(c.localeVariant, buf + 40, 8);
    c.screenLayout2 = buf[48];
    c.colorMode = buf[49];
    std::memcpy(c.localeNumberingSystem, buf + 53, 8);
    return c;
}

namespace {

constexpr std::uint8_t kMaskKeysHidden = 0x03;
constexpr std::uint8_t kMaskNavHidden = 0x0C;
constexpr std::uint8_t kMaskScreenSize = 0x0F;
constexpr std::uint8_t kMaskScreenLong = 0x30;
constexpr std::uint8_t kMaskLayoutDir = 0xC0;
constexpr std::uint8_t kMaskUiModeType = 0x0F;
constexpr std::uint8_t kMaskUiModeNight = 0x30;

// -1, 0 or 1: which of two values is "set" where they differ (0 means "any").
template <class T>
int setDiff(T a, T b)
{
    if (a == b)
        return 0;
    if (!a)
        return -1;
    if (!b)
        return 1;
    return 0;
}

// Weights make a variant outrank a script, and a script outrank a numbering system: script plus
// numbering scores 3, which is below a variant alone at 4.
int localeScore(const ResConfig &c)
{
    return (c.localeVariant[0] ? 4 : 0) + (c.localeScript[0] ? 2 : 0) + (c.localeNumberingSystem[0] ? 1 : 0);
}

bool hasLocale(const ResConfig &c)
{
    return c.language[0] || c.language[1] || c.country[0] || c.country[1];
}

bool hasInput(const ResConfig &c)
{
    return c.keyboard || c.navigation || c.inputFlags;
}

} // namespace

bool ResConfig::isMoreSpecificThan(const ResConfig &o) const
{
    // Each step decides when the two differ in whether the qualifier is set at all; the order of the steps is
    // the order of importance of the qualifiers.
    int d = 0;
    if (mcc || mnc || o.mcc || o.mnc) {
        if ((d = setDiff(mcc, o.mcc)) != 0)
            return d > 0;
        if ((d = setDiff(mnc, o.mnc)) != 0)
            return d > 0;
    }
    if (hasLocale(*this) || hasLocale(o)) {
        // Only the first byte of language and of country is compared, so two different set
        // languages tie here.
        if ((d = setDiff(language[0], o.language[0])) != 0)
            return d > 0;
        if ((d = setDiff(country[0], o.country[0])) != 0)
            return d > 0;
        d = localeScore(*this) - localeScore(o);
        if (d != 0)
            return d > 0;
    }
    if (screenLayout || o.screenLayout) {
        if ((d = setDiff<int>(screenLayout & kMaskLayoutDir, o.screenLayout & kMaskLayoutDir)) != 0)
            return d > 0;
    }
    // Smallest width is compared even when both are 0, where setDiff returns 0 anyway.
    if ((d = setDiff(smallestScreenWidthDp, o.smallestScreenWidthDp)) != 0)
        return d > 0;
    if (screenWidthDp || screenHeightDp || o.screenWidthDp || o.screenHeightDp) {
        if ((d = setDiff(screenWidthDp, o.screenWidthDp)) != 0)
            return d > 0;
        if ((d = setDiff(screenHeightDp, o.screenHeightDp)) != 0)
            return d > 0;
    }
    if (screenLayout || o.screenLayout) {
        if ((d = setDiff<int>(screenLayout & kMaskScreenSize, o.screenLayout & kMaskScreenSize)) != 0)
            return d > 0;
        if ((d = setDiff<int>(screenLayout & kMaskScreenLong, o.screenLayout & kMaskScreenLong)) != 0)
            return d > 0;
    }
    if ((d = setDiff(orientation, o.orientation)) != 0)
        return d > 0;
    if (uiMode || o.uiMode) {
        if ((d = setDiff<int>(uiMode & kMaskUiModeType, o.uiMode & kMaskUiModeType)) != 0)
            return d > 0;
        if ((d = setDiff<int>(uiMode & kMaskUiModeNight, o.uiMode & kMaskUiModeNight)) != 0)
            return d > 0;
    }
    // Screen density is deliberately not compared: with no device to match, every density is as good.
    if ((d = setDiff(touchscreen, o.touchscreen)) != 0)
        return d > 0;
    if (hasInput(*this) || hasInput(o)) {
        if ((d = setDiff<int>(inputFlags & kMaskKeysHidden, o.inputFlags & kMaskKeysHidden)) != 0)
            return d > 0;
        if ((d = setDiff<int>(inputFlags & kMaskNavHidden, o.inputFlags & kMaskNavHidden)) != 0)
            return d > 0;
        if ((d = setDiff(keyboard, o.keyboard)) != 0)
            return d > 0;
        if ((d = setDiff(navigation, o.navigation)) != 0)
            return d > 0;
    }
    if (screenWidth || screenHeight || o.screenWidth || o.screenHeight) {
        if ((d = setDiff(screenWidth, o.screenWidth)) != 0)
            return d > 0;
        if ((d = setDiff(screenHeight, o.screenHeight)) != 0)
            return d > 0;
    }
    if (sdkVersion || minorVersion || o.sdkVersion || o.minorVersion) {
        if ((d = setDiff(sdkVersion, o.sdkVersion)) != 0)
            return d > 0;
        if ((d = setDiff(minorVersion, o.minorVersion)) != 0)
            return d > 0;
    }
    // When nothing decides, neither side is more specific, so pick keeps the variant it found
    // first.
    return false;
}

// ---------------------------------------------------------------------------------------------------------
// Table

namespace {

// The chunk header at `offset` of `src`, which must lie inside the first `limit` bytes.
bool readChunkAt(const ByteSource &src, std::uint64_t offset, std::uint64_t limit, ChunkHeader &out)
{
    // The 8-byte header must lie inside `limit`, and parseChunkHeader is given the room left from
    // `offset` to `limit`.
    std::uint8_t p[8];
    if (!fits(offset, sizeof p, limit) || src.read(offset, p))
        return false;
    return parseChunkHeader(p, limit - offset, out);
}

} // namespace

Result<std::unique_ptr<ResourceTable>> ResourceTable::parse(std::vector<std::uint8_t> data)
{
    return parse(bufferSource(std::move(data)));
}

Result<std::unique_ptr<ResourceTable>> ResourceTable::parse(SourcePtr data)
{
    std::unique_ptr<ResourceTable> t(new ResourceTable);
    t->data_ = std::move(data);
    const ByteSource &src = *t->data_;
    ChunkHeader h;
    // A table header under 12 bytes is rejected, as is any source that does not start with a table
    // chunk.
    if (!readChunkAt(src, 0, src.size(), h) || h.type != kChunkTable || h.headerSize < 12)
        return tableError("not a resource table");
    bool havePool = false;
    std::uint64_t at = h.headerSize;
    while (at < h.size) {
        ChunkHeader c;
        if (!readChunkAt(src, at, h.size, c))
            return tableError("damaged chunk at offset " + std::to_string(at));
        // Only the first string pool becomes the table's value pool. Every package chunk is
        // parsed, and other chunk types are skipped.
        if (c.type == kChunkStringPool && !havePool) {
            auto pool = StringPool::parse(t->data_, at, c.size);
            if (!pool)
                return tableError(pool.error().text);
            t->strings_ = *pool;
            havePool = true;
        } else if (c.type == kChunkTablePackage) {
            if (auto err = t->parsePackage(at, c.size, c.headerSize))
                return *err;
        }
        at += c.size;
    }
    return t;
}

Status ResourceTable::parsePackage(std::size_t offset, std::uint32_t size, std::uint16_t headerSize)
{
    const ByteSource &src = *data_;
    // The package id is read at offset 8, so the header must reach 12 bytes.
    if (headerSize < 12)
        return tableError("package header too short");
    Package pkg;
    std::uint8_t word[4];
    if (auto err = src.read(offset + 8, word))
        return *err;
    pkg.id = le32(word);
    std::uint32_t typeIdOffset = 0;
    // The type id offset is read only from headers of at least 288 bytes and is added to every
    // type id. With an offset of 0x10, raw type 2 becomes 0x12; a sum above 0xFF is rejected.
    if (headerSize >= 288) {
        if (auto err = src.read(offset + 284, word))
            return *err;
        typeIdOffset = le32(word);
    }
    const std::size_t end = offset + size;
    std::size_t at = offset + headerSize;
    while (at < end) {
        // One read per chunk: its header, and for a type chunk the fixed fields and as much of the
        // configuration as it is known to have.
        ChunkHeader c;
        // 20 fixed bytes plus up to 64 bytes of configuration. `got` is smaller near the end of
        // the package.
        std::uint8_t p[20 + 64];
        const std::size_t got = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof p, end - at));
        if (got < 8 || src.read(at, {p, got}) || !parseChunkHeader(p, end - at, c))
            return tableError("damaged chunk at offset " + std::to_string(at));
        if (c.type == kChunkTableType) {
            if (c.headerSize < 20)
                return tableError("type chunk header too short at offset " + std::to_string(at));
            const std::size_t headLen = std::min<std::size_t>(got, c.headerSize);
            TypeChunk t;
            // A raw type id of 0 is rejected before the offset is added.
            const std::uint32_t typeId = p[8] + typeIdOffset;
            if (p[8] == 0 || typeId > 0xFF)
                return tableError("invalid type id at offset " + std::to_string(at));
            t.typeId = static_cast<std::uint8_t>(typeId);
            t.flags = p[9];
            t.entryCount = le32(p + 12);
            const std::uint32_t entriesStart = le32(p + 16);
            if (c.headerSize >= 24) {
                const std::uint32_t configSize = le32(p + 20);
                // Limits the configuration to the bytes actually read and to the header. With
                // headerSize 76, room is 56, so a configSize of 64 reads only 56 bytes.
                const std::uint32_t room = static_cast<std::uint32_t>(headLen) - 20u;
                t.config = ResConfig::read(p + 20, configSize < room ? configSize : room);
            }
            // Sparse pairs take four bytes each and win over the 16-bit form when both flags are set, as in
            // the lookups below.
            const std::uint64_t slot = (t.flags & kTypeSparse) ? 4 : (t.flags & kTypeOffset16) ? 2 : 4;
            // Positions are absolute within the source: the offset array follows the header, and
            // entry offsets count from `entries`.
            t.offsets = at + c.headerSize;
            t.entries = at + entriesStart;
            t.end = at + c.size;
            // The offset array must fit between the header and the chunk's end. Ten dense 32-bit
            // slots need 40 bytes. Entries must start inside the chunk.
            if (!fits(c.headerSize, std::uint64_t(t.entryCount) * slot, c.size) || entriesStart > c.size)
                return tableError("type chunk entries do not fit at offset " + std::to_string(at));
            pkg.types.push_back(t);
        }
        at += c.size;
    }
    packages_.push_back(std::move(pkg));
    return std::nullopt;
}

// Returns an offset relative to t.entries, or kNoEntry. Sparse chunks are searched pair by pair
// (index, offset/4), reading the whole pair array on each call. 16-bit slots are multiplied by
// four with 0xFFFF as absent, so 0x0003 gives 12. 32-bit slots are returned as read, where
// kNoEntry shows up as 0xFFFFFFFF.
Result<std::uint64_t> ResourceTable::entryOffset(const TypeChunk &t, std::uint32_t index) const
{
    if (t.flags & kTypeSparse) {
        std::vector<std::uint8_t> pairs(4 * std::size_t(t.entryCount));
        if (auto err = data_->read(t.offsets, pairs))
            return *err;
        for (std::uint32_t i = 0; i < t.entryCount; ++i) {
            const std::uint8_t *pair = pairs.data() + 4 * std::size_t(i);
            if (le16(pair) == index)
                return std::uint64_t(le16(pair + 2)) * 4;
        }
        return std::uint64_t(kNoEntry);
    }
    if (index >= t.entryCount)
        return std::uint64_t(kNoEntry);
    std::uint8_t word[4];
    if (t.flags & kTypeOffset16) {
        if (auto err = data_->read(t.offsets + 2 * std::uint64_t(index), {word, 2}))
            return *err;
        const std::uint16_t v = le16(word);
        return v == 0xFFFF ? std::uint64_t(kNoEntry) : std::uint64_t(v) * 4;
    }
    if (auto err = data_->read(t.offsets + 4 * std::uint64_t(index), word))
        return *err;
    return std::uint64_t(le32(word));
}

// Returns false for an absent entry. Otherwise the 8-byte entry header must lie inside the chunk.
Result<bool> ResourceTable::readEntry(const TypeChunk &t, std::uint64_t offset, std::uint32_t id, Variant &out) const
{
    if (offset == kNoEntry)
        return false;
    const std::uint64_t at = t.entries + offset;
    const Error damaged = tableError("entry of resource " + hex(id) + " lies outside its chunk");
    if (!fits(at, 8, t.end))
        return damaged;
    std::uint8_t e[8];
    if (auto err = data_->read(at, e))
        return *err;
    const std::uint16_t entrySize = le16(e);
    const std::uint16_t flags = le16(e + 2);
    // The chunk's configuration is copied first, so every branch returns a variant that carries
    // it.
    out.config = t.config;
    // Compact entries hold the value type in the high byte of the flags and the data in the entry
    // itself.
    if (flags & kEntryCompact) {
        out.dataType = static_cast<std::uint8_t>(flags >> 8);
        out.data = le32(e + 4);
        return true;
    }
    // Complex entries are reported as kTypeComplex with data 0; their contents are not read.
    if (flags & kEntryComplex) {
        out.dataType = kTypeComplex;
        out.data = 0;
        return true;
    }
    // A plain value follows the entry header at entrySize bytes. With entrySize 8, the value sits
    // at at + 8, with its type at byte 3 and its data at byte 4.
    if (entrySize < 8 || !fits(at + entrySize, 8, t.end))
        return damaged;
    std::uint8_t v[8];
    if (auto err = data_->read(at + entrySize, v))
        return *err;
    out.dataType = v[3];
    out.data = le32(v + 4);
    return true;
}

// Id 0x7F020005 gives package 0x7F, type 0x02 and index 5. The first package with that id is
// searched. An error in any type chunk aborts the lookup, and chunks without the entry are
// skipped.
Result<ResourceTable::Variant> ResourceTable::pick(std::uint32_t id) const
{
    const std::uint32_t packageId = id >> 24;
    const std::uint8_t typeId = static_cast<std::uint8_t>(id >> 16);
    const std::uint32_t index = id & 0xFFFF;
    const Package *pkg = nullptr;
    for (const Package &p : packages_) {
        if (p.id == packageId) {
            pkg = &p;
            break;
        }
    }
    if (!pkg)
        return tableError("no package " + hex(packageId, 2) + " for resource " + hex(id));
    bool found = false;
    Variant best;
    for (const TypeChunk &t : pkg->types) {
        if (t.typeId != typeId)
            continue;
        auto offset = entryOffset(t, index);
        if (!offset)
            return offset.error();
        Variant v;
        auto got = readEntry(t, *offset, id, v);
        if (!got)
            return got.error();
        if (!*got)
            continue;
        // Replaces the best only when strictly more specific, so equally specific variants keep
        // the earliest chunk's value.
        if (!found || v.config.isMoreSpecificThan(best.config)) {
            best = v;
            found = true;
        }
    }
    if (!found)
        return tableError("resource " + hex(id) + " not found");
    return best;
}

Result<std::string> ResourceTable::resolveString(std::uint32_t id) const
{
    auto v = pick(id);
    if (!v)
        return v.error();
    // A variant holding any other type, such as a reference, is reported as an error rather than
    // followed.
    if (v->dataType != kTypeString)
        return tableError("resource " + hex(id) + " is not a string (value type " + hex(v->dataType, 2) + ")");
    // The data is an index into the table's first string pool.
    auto s = strings_.get(v->data);
    if (!s)
        return tableError(s.error().text);
    return s;
}

// Reads each chunk's whole offset array once, then decodes slots as entryOffset does. A sparse
// slot supplies its own entry index. Only present entries are visited, and the first read error
// ends the walk.
Status ResourceTable::forEachValue(const std::function<void(std::uint32_t, const Variant &)> &visit) const
{
    for (const Package &p : packages_) {
        for (const TypeChunk &t : p.types) {
            const bool sparse = (t.flags & kTypeSparse) != 0;
            const std::size_t slot = sparse ? 4 : (t.flags & kTypeOffset16) ? 2 : 4;
            std::vector<std::uint8_t> offsets(slot * std::size_t(t.entryCount));
            if (auto err = data_->read(t.offsets, offsets))
                return err;
            for (std::uint32_t i = 0; i < t.entryCount; ++i) {
                const std::uint8_t *s = offsets.data() + slot * std::size_t(i);
                std::uint32_t index = i;
                std::uint64_t offset;
                if (sparse) {
                    index = le16(s);
                    offset = std::uint64_t(le16(s + 2)) * 4;
                } else if (slot == 2) {
                    offset = le16(s) == 0xFFFF ? std::uint64_t(kNoEntry) : std::uint64_t(le16(s)) * 4;
                } else {
                    offset = le32(s);
                }
                // Rebuilds the full id from the package id, the adjusted type id and the entry
                // index, so that visit receives ids in the same form pick accepts.
                const std::uint32_t id = (p.id << 24) | (std::uint32_t(t.typeId) << 16) | index;
                Variant v;
                auto got = readEntry(t, offset, id, v);
                if (!got)
                    return got.error();
                if (*got)
                    visit(id, v);
            }
        }
    }
    return std::nullopt;
}

} // namespace morvane
