// Read access to the entries of a ZIP archive, from a file or from memory. The central directory is indexed
// once when the archive opens (name to directory position); entries are then found without walking it again.
#pragma once

#include "bytes.h"
#include "result.h"
#include "source.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace morvane {

class Archive {
public:
    Archive(const Archive &) = delete;
    Archive &operator=(const Archive &) = delete;

    static Result<std::unique_ptr<Archive>> openFile(const std::string &path);
    // `data` must outlive the archive.
    static Result<std::unique_ptr<Archive>> openMemory(ByteView data);

    // The whole uncompressed content of the entry of exactly this name, checked against its CRC-32. An entry
    // larger than `limit` bytes is an error before anything is allocated for it. A missing entry gives
    // "apk: file %q not found".
    Result<std::vector<std::uint8_t>> read(const std::string &name, std::uint64_t limit);

    // The entry's content for reading in parts: a stored entry is read in place, only where asked, and so
    // is not checked against its CRC-32; a compressed one is inflated and checked whole, as by `read`.
    Result<SourcePtr> source(const std::string &name, std::uint64_t limit);

private:
    struct Entry {
        std::string name;
        std::uint64_t compressedSize = 0, uncompressedSize = 0, localOffset = 0;
        std::uint32_t crc = 0;
        std::uint16_t method = 0, flags = 0;
    };
    struct Slot {
        std::uint32_t hash;
        std::uint64_t offset; // of the entry's directory header
    };

    Archive() = default;
    static Result<std::unique_ptr<Archive>> open(SourcePtr data, std::string name);
    Status index();
    Result<Entry> entryAt(std::uint64_t offset) const;
    // The entry of this name, checked for size and encryption; the position of its data in the archive.
    Result<Entry> find(const std::string &name, std::uint64_t limit, std::uint64_t &dataAt) const;
    Status inflateInto(const Entry &e, std::uint64_t dataAt, std::uint8_t *out) const;
    Error fail(const std::string &what) const;

    SourcePtr data_;
    std::string name_;
    std::uint64_t bias_ = 0;             // bytes in front of the archive proper (a self-extracting stub, say)
    std::vector<Slot> slots_;            // in directory order
    std::vector<std::uint32_t> buckets_; // open addressing by name hash: slot number + 1, or 0 when free
};

} // namespace morvane
