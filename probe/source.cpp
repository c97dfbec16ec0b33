/*
 * Implements the byte sources behind SourcePtr: a borrowed view, an owned buffer, a slice
 * forwarding to its parent, and an open file read with pread. Each read checks its range against
 * the source's own size before touching bytes, so an out-of-range read becomes an Error. Only
 * views and buffers, and slices of them, expose their bytes through memory(); a file keeps the
 * base's empty view.
 */
#include "source.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvane {

namespace {

class ViewSource : public ByteSource {
public:
    explicit ViewSource(ByteView data)
        : ByteSource(data.size())
        , data_(data)
    {
    }
    Status read(std::uint64_t offset, std::span<std::uint8_t> out) const override
    {
        if (!fits(offset, out.size(), data_.size()))
            return Error{"read of " + std::to_string(out.size()) + " bytes at " + std::to_string(offset)
                         + " lies outside the data"};
        // An empty read copies nothing, so an empty view's pointer never reaches memcpy.
        if (!out.empty())
            std::memcpy(out.data(), data_.data() + offset, out.size());
        return std::nullopt;
    }
    ByteView memory() const override { return data_; }

protected:
    ByteView data_;
};

class BufferSource : public ViewSource {
public:
    // The base gets an empty view because buffer_ is not built yet while base constructors run;
    // the body then points data_ and size_ at the owned vector.
    explicit BufferSource(std::vector<std::uint8_t> data)
        : ViewSource({})
        , buffer_(std::move(data))
    {
        data_ = buffer_;
        size_ = buffer_.size();
    }

private:
    std::vector<std::uint8_t> buffer_;
};

class SliceSource : public ByteSource {
public:
    SliceSource(SourcePtr parent, std::uint64_t offset, std::uint64_t length)
        : ByteSource(length)
        , parent_(std::move(parent))
        , offset_(offset)
    {
    }
    Status read(std::uint64_t offset, std::span<std::uint8_t> out) const override
    {
        // Checked against the slice's own length, then the parent checks the shifted range: a
        // slice at 100 of length 20 turns read(5, 4 bytes) into a parent read at 105.
        if (!fits(offset, out.size(), size_))
            return Error{"read of " + std::to_string(out.size()) + " bytes at " + std::to_string(offset)
                         + " lies outside the entry"};
        return parent_->read(offset_ + offset, out);
    }
    ByteView memory() const override
    {
        const ByteView all = parent_->memory();
        // An empty parent view means the parent is not in memory, so neither is the slice;
        // otherwise the subspan relies on the range sliceSource's caller checked.
        return all.empty() ? all : all.subspan(static_cast<std::size_t>(offset_), static_cast<std::size_t>(size_));
    }

private:
    SourcePtr parent_;
    std::uint64_t offset_;
};

class FileSource : public ByteSource {
public:
    FileSource(int fd, std::uint64_t size, std::string name)
        : ByteSource(size)
        , fd_(fd)
        , name_(std::move(name))
    {
    }
    // The descriptor from fileSource is owned here and closed when the last SourcePtr lets go.
    ~FileSource() override { ::close(fd_); }
    Status read(std::uint64_t offset, std::span<std::uint8_t> out) const override
    {
        if (!fits(offset, out.size(), size_))
            return Error{"zip " + name_ + ": read of " + std::to_string(out.size()) + " bytes at "
                         + std::to_string(offset) + " lies outside the file"};
        std::size_t got = 0;
        // pread may return fewer bytes than asked, so reading repeats from offset + got until the
        // span is full, retrying EINTR.
        while (got < out.size()) {
            const ssize_t n = ::pread(fd_, out.data() + got, out.size() - got, static_cast<off_t>(offset + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return Error{"zip " + name_ + ": read error: " + std::strerror(errno)};
            // End-of-file before the span is full means the file is now shorter than the size
            // taken at open: cut to 64 bytes, a read at 500 gets 0 here.
            if (n == 0)
                return Error{"zip " + name_ + ": the file ended early (it was changed while being read)"};
            got += static_cast<std::size_t>(n);
        }
        return std::nullopt;
    }

private:
    int fd_;
    std::string name_;
};

} // namespace

SourcePtr viewSource(ByteView data)
{
    return std::make_shared<ViewSource>(data);
}

SourcePtr bufferSource(std::vector<std::uint8_t> data)
{
    return std::make_shared<BufferSource>(std::move(data));
}

SourcePtr sliceSource(SourcePtr parent, std::uint64_t offset, std::uint64_t length)
{
    return std::make_shared<SliceSource>(std::move(parent), offset, length);
}

Result<SourcePtr> fileSource(const std::string &path, const std::string &name)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        // errno is saved first because close could change it.
        const int err = errno;
        if (fd >= 0)
            ::close(fd);
        return Error{"open " + name + ": " + std::strerror(err)};
    }
    // A folder or a device reads as an empty file: not an archive.
    const std::uint64_t size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
    return SourcePtr(std::make_shared<FileSource>(fd, size, name));
}

} // namespace morvane
