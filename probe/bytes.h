// Little-endian field readers. Every read goes byte by byte (unaligned word loads fault on some ARM cores);
// callers check bounds first with `fits`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace morvane {

using ByteView = std::span<const std::uint8_t>;

inline std::uint16_t le16(const std::uint8_t *p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t le32(const std::uint8_t *p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
           | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// True when [offset, offset + length) lies inside a buffer of `size` bytes, without overflow.
inline bool fits(std::uint64_t offset, std::uint64_t length, std::uint64_t size)
{
    return offset <= size && length <= size - offset;
}

// A chunk header of the Android binary formats: type, header size and total size.
struct ChunkHeader {
    std::uint16_t type = 0;
    std::uint16_t headerSize = 0;
    std::uint32_t size = 0;
};

constexpr std::uint16_t kChunkStringPool = 0x0001;
constexpr std::uint16_t kChunkTable = 0x0002;
constexpr std::uint16_t kChunkXml = 0x0003;
constexpr std::uint16_t kChunkXmlStartNamespace = 0x0100;
constexpr std::uint16_t kChunkXmlEndNamespace = 0x0101;
constexpr std::uint16_t kChunkXmlStartElement = 0x0102;
constexpr std::uint16_t kChunkXmlEndElement = 0x0103;
constexpr std::uint16_t kChunkXmlCdata = 0x0104;
constexpr std::uint16_t kChunkXmlResourceMap = 0x0180;
constexpr std::uint16_t kChunkTablePackage = 0x0200;
constexpr std::uint16_t kChunkTableType = 0x0201;
constexpr std::uint16_t kChunkTableTypeSpec = 0x0202;

// Reads a chunk header from `p`; false unless its sizes are consistent and the chunk fits in `room` bytes.
inline bool parseChunkHeader(const std::uint8_t *p, std::uint64_t room, ChunkHeader &out)
{
    out.type = le16(p);
    out.headerSize = le16(p + 2);
    out.size = le32(p + 4);
    return out.headerSize >= 8 && out.headerSize <= out.size && out.size <= room;
}

// Reads the chunk header at `offset` of `buf`; false unless header and chunk lie inside `limit` bytes of `buf`
// and the sizes are consistent.
inline bool readChunkHeader(ByteView buf, std::size_t offset, std::size_t limit, ChunkHeader &out)
{
    if (limit > buf.size() || !fits(offset, 8, limit))
        return false;
    return parseChunkHeader(buf.data() + offset, limit - offset, out);
}

} // namespace morvane
