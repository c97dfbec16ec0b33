// The resource table ("resources.arsc"): string pools, packages, type chunks with their configurations, and
// the lookup of a resource id to the value the probe reports, with no device configuration.
#pragma once

#include "bytes.h"
#include "result.h"
#include "source.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace morvane {

// A string pool chunk. Strings are read, decoded and checked only when asked for.
class StringPool {
public:
    StringPool() = default;
    // `chunk` is the whole chunk, header included; it must outlive the pool.
    static Result<StringPool> parse(ByteView chunk);
    // The chunk at `offset` of `source`, whose chunk header says it takes at most `room` bytes there.
    static Result<StringPool> parse(SourcePtr source, std::uint64_t offset, std::uint64_t room);

    std::uint32_t size() const { return count_; }
    bool isUtf8() const { return utf8_; }
    // The string as UTF-8 (UTF-16 pools are converted; unpaired surrogates become U+FFFD).
    Result<std::string> get(std::uint32_t index) const;

private:
    SourcePtr source_;
    std::uint64_t base_ = 0; // where the chunk starts in the source
    std::uint32_t chunkSize_ = 0;
    std::uint32_t count_ = 0;
    std::uint32_t stringsStart_ = 0;
    std::uint32_t offsetsStart_ = 0;
    bool utf8_ = false;
};

// The fields of a resource configuration. A short configuration leaves the missing fields 0 ("any").
struct ResConfig {
    std::uint16_t mcc = 0, mnc = 0;
    char language[2] = {0, 0}, country[2] = {0, 0};
    std::uint8_t orientation = 0, touchscreen = 0;
    std::uint16_t density = 0;
    std::uint8_t keyboard = 0, navigation = 0, inputFlags = 0;
    std::uint16_t screenWidth = 0, screenHeight = 0;
    std::uint16_t sdkVersion = 0, minorVersion = 0;
    std::uint8_t screenLayout = 0, uiMode = 0;
    std::uint16_t smallestScreenWidthDp = 0;
    std::uint16_t screenWidthDp = 0, screenHeightDp = 0;
    char localeScript[4] = {0, 0, 0, 0};
    char localeVariant[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    std::uint8_t screenLayout2 = 0, colorMode = 0;
    char localeNumberingSystem[8] = {0, 0, 0, 0, 0, 0, 0, 0};

    // Reads `size` bytes of a configuration (its own first field says how many it has).
    static ResConfig read(const std::uint8_t *p, std::uint32_t size);

    // Android's precedence of configuration qualifiers, without screen density: true when this configuration
    // is more specific than `o` in the first qualifier where they differ in being set.
    bool isMoreSpecificThan(const ResConfig &o) const;
};

// Value types of a resource value.
constexpr std::uint8_t kTypeNull = 0x00;
constexpr std::uint8_t kTypeReference = 0x01;
constexpr std::uint8_t kTypeString = 0x03;
constexpr std::uint8_t kTypeIntDec = 0x10;
constexpr std::uint8_t kTypeIntHex = 0x11;
constexpr std::uint8_t kTypeBoolean = 0x12;
constexpr std::uint8_t kTypeDynamicReference = 0x07;
// Not a real value type: marks a bag (style, array, plural) entry.
constexpr std::uint8_t kTypeComplex = 0xFF;

class ResourceTable {
public:
    ResourceTable(const ResourceTable &) = delete;
    ResourceTable &operator=(const ResourceTable &) = delete;

    // Checks the table's structure (header, pools, packages, type chunks); entries are checked when used.
    // Only the chunk headers are read here; strings and entries are read from the source when looked up.
    static Result<std::unique_ptr<ResourceTable>> parse(SourcePtr data);
    static Result<std::unique_ptr<ResourceTable>> parse(std::vector<std::uint8_t> data);

    // The string a resource id stands for: the variant taken by the precedence walk must hold a string.
    Result<std::string> resolveString(std::uint32_t id) const;

    struct Variant {
        ResConfig config;
        std::uint8_t dataType = 0;
        std::uint32_t data = 0;
    };
    // The variant of `id` the precedence walk takes, without looking at its type.
    Result<Variant> pick(std::uint32_t id) const;

    // Every entry that has a value, in table order (used for checks against outside tools and fuzzing).
    // Stops at the first damaged entry and returns its error.
    Status forEachValue(const std::function<void(std::uint32_t id, const Variant &)> &visit) const;

    const StringPool &strings() const { return strings_; }

private:
    ResourceTable() = default;

    struct TypeChunk {
        std::uint8_t typeId = 0;
        std::uint8_t flags = 0;
        std::uint32_t entryCount = 0;
        std::size_t offsets = 0; // absolute offset of the entry offset array
        std::size_t entries = 0; // absolute offset of the entry data
        std::size_t end = 0;     // absolute end of the chunk
        ResConfig config;
    };
    struct Package {
        std::uint32_t id = 0;
        std::vector<TypeChunk> types;
    };

    Status parsePackage(std::size_t offset, std::uint32_t size, std::uint16_t headerSize);
    // Where the entry of `index` lies in a type chunk's entry data, or 0xFFFFFFFF when the chunk has none.
    Result<std::uint64_t> entryOffset(const TypeChunk &t, std::uint32_t index) const;
    // The entry at `offset`: false with no error when there is none.
    Result<bool> readEntry(const TypeChunk &t, std::uint64_t offset, std::uint32_t id, Variant &out) const;

    SourcePtr data_;
    StringPool strings_;
    std::vector<Package> packages_;
};

} // namespace morvane
