// Random access to bytes that may not all be in memory: a whole file read with bounded `pread`s, a slice of
// another source, or a buffer. Every read is checked against the source's size, and a file that shrinks under
// the reader gives an error, never a fault.
#pragma once

#include "bytes.h"
#include "result.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace morvane {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    std::uint64_t size() const { return size_; }
    // The bytes at [offset, offset + out.size()), or an error naming `what` when they lie outside the source
    // or cannot be read.
    virtual Status read(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;
    // The whole content when it is in memory, else an empty view.
    virtual ByteView memory() const { return {}; }

protected:
    explicit ByteSource(std::uint64_t size)
        : size_(size)
    {
    }
    std::uint64_t size_;
};

using SourcePtr = std::shared_ptr<const ByteSource>;

// A buffer the caller keeps alive.
SourcePtr viewSource(ByteView data);
// A buffer the source owns.
SourcePtr bufferSource(std::vector<std::uint8_t> data);
// `length` bytes of `parent` from `offset` on; the caller has checked that they lie inside it.
SourcePtr sliceSource(SourcePtr parent, std::uint64_t offset, std::uint64_t length);
// A regular file, open until the last reader lets go of it. `name` is used in error texts.
Result<SourcePtr> fileSource(const std::string &path, const std::string &name);

} // namespace morvane
