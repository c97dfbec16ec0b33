// libFuzzer target for the package-file reader: the input is a whole package file, or (by its first byte) a
// resource table or a binary manifest on its own, so that mutations reach those parsers past the archive's
// checksums.
#include "apk.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace morvane;

static void exercise(const ResourceTable &table)
{
    std::uint32_t seen = 0;
    (void)table.forEachValue([&](std::uint32_t id, const ResourceTable::Variant &) {
        if (seen++ < 64)
            (void)table.resolveString(id);
    });
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const ByteView rest(data + 1, size - 1);
    switch (data[0]) {
    case 't': {
        auto table = ResourceTable::parse(std::vector<std::uint8_t>(rest.begin(), rest.end()));
        if (table)
            exercise(**table);
        break;
    }
    case 'x': {
        auto doc = parseBinaryXml(rest);
        if (doc)
            (void)decodeManifest(*doc);
        break;
    }
    default: {
        auto apk = ApkFile::openMemory(ByteView(data, size));
        if (apk) {
            (void)(*apk)->label();
            (void)(*apk)->mainActivity();
            auto icon = (*apk)->icon();
            if (icon)
                (void)encodePng(*icon);
            (void)(*apk)->iconPng();
            exercise((*apk)->table());
        }
        break;
    }
    }
    return 0;
}
