// Read access to the entries of a ZIP archive (over minizip), from a file or from memory.
#pragma once

#include "bytes.h"
#include "result.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace morvane {

class Archive {
public:
    ~Archive();
    Archive(const Archive &) = delete;
    Archive &operator=(const Archive &) = delete;

    static Result<std::unique_ptr<Archive>> openFile(const std::string &path);
    // `data` must outlive the archive.
    static Result<std::unique_ptr<Archive>> openMemory(ByteView data);

    // The whole uncompressed content of the entry of exactly this name. An entry larger than `limit` bytes
    // is an error before anything is allocated for it. A missing entry gives "apk: file %q not found".
    Result<std::vector<std::uint8_t>> read(const std::string &name, std::uint64_t limit);

    struct Memory;     // the in-memory stream minizip reads from
    struct FileStream; // the file stream minizip reads from

private:
    Archive() = default;
    Status readAt(std::uint64_t offset, std::vector<std::uint8_t> &out);
    void *zip_ = nullptr;
    std::unique_ptr<Memory> memory_;
    std::unique_ptr<FileStream> file_;
};

} // namespace morvane
