// String pools, the configuration precedence and resource lookup, on small hand-made tables.
#include "resources.h"
#include "text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

using namespace morvane;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Writes the low 16 bits little-endian, low byte first; any higher bits of `v` are dropped.
void put16(Bytes &b, std::uint32_t v)
{
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}

// A 32-bit value is written as two little-endian halves, low half first, so the byte order is
// 0..3.
void put32(Bytes &b, std::uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// Overwrites four existing bytes in place, little-endian; `at + 4` must not exceed `b.size()`.
void set32(Bytes &b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = (v >> (8 * i)) & 0xFF;
}

// Builds the common chunk header: type, header size (8 plus `headerRest`) and total size. For
// example, 20 header bytes and a 100-byte body give a header size of 28 and a total of 128.
Bytes chunk(std::uint16_t type, const Bytes &headerRest, const Bytes &body)
{
    Bytes b;
    put16(b, type);
    put16(b, 8 + headerRest.size());
    put32(b, 8 + headerRest.size() + body.size());
    b.insert(b.end(), headerRest.begin(), headerRest.end());
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// A string pool from already encoded string records.
Bytes poolOf(const std::vector<Bytes> &records, bool utf8)
{
    // Each offset is the record's start relative to the string data, so the first is always 0.
    Bytes offsets, data;
    for (const Bytes &r : records) {
        put32(offsets, data.size());
        data.insert(data.end(), r.begin(), r.end());
    }
    // The string data is padded to a multiple of four bytes.
    while (data.size() % 4)
        data.push_back(0);
    // Header fields in order: string count, style count, flags (0x100 for UTF-8), start of
    // strings, start of styles.
    Bytes header;
    put32(header, records.size());
    put32(header, 0);
    put32(header, utf8 ? 0x100 : 0);
    // Strings start after the 28-byte header and the offset array. With three records, the offsets
    // take 12 bytes, so the strings start at 40.
    put32(header, 28 + offsets.size());
    put32(header, 0);
    Bytes body = offsets;
    body.insert(body.end(), data.begin(), data.end());
    return chunk(kChunkStringPool, header, body);
}

// Writes two length fields, then the bytes and a terminating zero. Each length takes one byte up
// to 0x7F, or two bytes with the high bit set. For 300, that is 0x81 then 0x2C.
Bytes utf8Record(const std::string &s)
{
    Bytes r;
    const std::size_t n = s.size(); // character count is not checked by the reader; use the byte count
    for (int k = 0; k < 2; ++k) {
        if (n > 0x7F) {
            r.push_back(0x80 | (n >> 8));
            r.push_back(n & 0xFF);
        } else {
            r.push_back(n);
        }
    }
    r.insert(r.end(), s.begin(), s.end());
    r.push_back(0);
    return r;
}

// The length is counted in 16-bit units: one unit up to 0x7FFF, otherwise two units with 0x8000
// set on the first. For 0x8001 units, the two units are 0x8000 and 0x8001.
Bytes utf16Record(const std::vector<std::uint16_t> &units)
{
    Bytes r;
    if (units.size() > 0x7FFF) {
        put16(r, 0x8000 | (units.size() >> 16));
        put16(r, units.size() & 0xFFFF);
    } else {
        put16(r, units.size());
    }
    for (auto u : units)
        put16(r, u);
    put16(r, 0);
    return r;
}

// Failures from parsing and from lookup are folded into one "ERROR …" string, so each expectation
// is a single comparison.
std::string poolString(const Bytes &pool, std::uint32_t index)
{
    auto p = StringPool::parse(pool);
    if (!p)
        return "ERROR " + p.error().text;
    auto s = p->get(index);
    return s ? *s : "ERROR " + s.error().text;
}

} // namespace

TEST(StringPool, Utf8AndUtf16Records)
{
    const std::string longText(300, 'L');
    const Bytes utf8 = poolOf({utf8Record("Démo"), utf8Record(""), utf8Record(longText)}, true);
    EXPECT_EQ(poolString(utf8, 0), "Démo");
    EXPECT_EQ(poolString(utf8, 1), "");
    EXPECT_EQ(poolString(utf8, 2), longText);

    const std::vector<std::uint16_t> manyUnits(0x8001, 'w'); // needs the two-unit length form
    const Bytes utf16 =
        poolOf({utf16Record({'A', 0xE9, 0x6807}), utf16Record({0xD83D, 0xDE00}), // a surrogate pair: U+1F600
                utf16Record({'x', 0xD83D, 'y', 0xDE00}),                         // unpaired halves
                utf16Record(manyUnits)},
               false);
    EXPECT_EQ(poolString(utf16, 0), "Aé标");
    EXPECT_EQ(poolString(utf16, 1), "😀");
    // Each unpaired surrogate half becomes U+FFFD, and the characters around it are kept.
    EXPECT_EQ(poolString(utf16, 2), "x\uFFFDy\uFFFD");
    EXPECT_EQ(poolString(utf16, 3), std::string(0x8001, 'w'));
}

TEST(StringPool, DamagedPoolsFailWithoutReadingOutside)
{
    const Bytes good = poolOf({utf8Record("abc")}, true);
    // Index 1 equals the count, so it is the first index out of range.
    EXPECT_EQ(poolString(good, 1), "ERROR string pool: string 1 out of range (pool holds 1)");

    Bytes hugeCount = good;
    // Byte 8, just after the chunk header, is the string count. At 4 bytes per offset, that many
    // offsets cannot fit.
    set32(hugeCount, 8, 0x40000000);
    EXPECT_EQ(poolString(hugeCount, 0), "ERROR string pool: 1073741824 strings do not fit in the pool");

    Bytes badOffset = good;
    // Byte 28 is the first entry of the offset array.
    set32(badOffset, 28, 0x7FFFFFF0);
    EXPECT_EQ(poolString(badOffset, 0), "ERROR string pool: string 0 lies outside the pool");

    Bytes longLength = good;
    // 28 + 4 skips the header and the single offset to reach the record; its second byte is the
    // byte-length field of a short string.
    longLength[28 + 4 + 1] = 0x7F; // byte length far beyond the data
    EXPECT_EQ(poolString(longLength, 0), "ERROR string pool: string 0 lies outside the pool");

    Bytes utf16Long = poolOf({utf16Record({'a'})}, false);
    utf16Long[28 + 4] = 0xFF; // 0x80FF....: the two-unit form, pointing far past the end
    utf16Long[28 + 5] = 0xFF;
    EXPECT_EQ(poolString(utf16Long, 0), "ERROR string pool: string 0 lies outside the pool");

    Bytes truncated = good;
    // Twenty bytes are shorter than the 28-byte pool header.
    truncated.resize(20);
    EXPECT_EQ(poolString(truncated, 0), "ERROR string pool: bad header");
}

namespace {

// Applies the setters in order to a default configuration; a later setter that writes the same
// field wins. The setters below use `|=` where several of them share one field.
ResConfig cfg(std::initializer_list<void (*)(ResConfig &)> setters)
{
    ResConfig c;
    for (auto s : setters)
        s(c);
    return c;
}

void fr(ResConfig &c)
{
    c.language[0] = 'f', c.language[1] = 'r';
}
void de(ResConfig &c)
{
    c.language[0] = 'd', c.language[1] = 'e';
}
void rCA(ResConfig &c)
{
    c.country[0] = 'C', c.country[1] = 'A';
}
void latn(ResConfig &c)
{
    std::memcpy(c.localeScript, "Latn", 4);
}
void mcc(ResConfig &c)
{
    c.mcc = 310;
}
void mnc(ResConfig &c)
{
    c.mnc = 4;
}
void rtl(ResConfig &c)
{
    c.screenLayout |= 0x80;
}
void sw600(ResConfig &c)
{
    c.smallestScreenWidthDp = 600;
}
void w720(ResConfig &c)
{
    c.screenWidthDp = 720;
}
void large(ResConfig &c)
{
    c.screenLayout |= 0x03;
}
void longScreen(ResConfig &c)
{
    c.screenLayout |= 0x20;
}
void land(ResConfig &c)
{
    c.orientation = 2;
}
void television(ResConfig &c)
{
    c.uiMode |= 0x04;
}
void night(ResConfig &c)
{
    c.uiMode |= 0x20;
}
void hdpi(ResConfig &c)
{
    c.density = 240;
}
void xhdpi(ResConfig &c)
{
    c.density = 320;
}
void finger(ResConfig &c)
{
    c.touchscreen = 3;
}
void keysHidden(ResConfig &c)
{
    c.inputFlags |= 0x02;
}
void qwerty(ResConfig &c)
{
    c.keyboard = 2;
}
void dpad(ResConfig &c)
{
    c.navigation = 2;
}
void px(ResConfig &c)
{
    c.screenWidth = 1920, c.screenHeight = 1080;
}
void v21(ResConfig &c)
{
    c.sdkVersion = 21;
}
void v26(ResConfig &c)
{
    c.sdkVersion = 26;
}

} // namespace

// The cases walk the precedence chain pair by pair, each field against the next lower one. Two
// different values at the same level win neither way, and density never decides.
TEST(ConfigPrecedence, MoreSpecificThan)
{
    const ResConfig none;
    const struct {
        const char *what;
        ResConfig a, b;
        bool aWins;
    } cases[] = {
        {"equal defaults", none, none, false},
        {"locale over default", cfg({fr}), none, true},
        {"default under locale", none, cfg({fr}), false},
        {"two languages: neither", cfg({de}), cfg({fr}), false},
        {"region over bare language", cfg({fr, rCA}), cfg({de}), true},
        {"script counts after region", cfg({fr, latn}), cfg({fr}), true},
        {"mcc beats locale", cfg({mcc}), cfg({fr, rCA}), true},
        {"mnc after mcc", cfg({mcc, mnc}), cfg({mcc}), true},
        {"locale beats layout direction", cfg({fr}), cfg({rtl}), true},
        {"layout direction beats smallest width", cfg({rtl}), cfg({sw600}), true},
        {"smallest width beats available width", cfg({sw600}), cfg({w720}), true},
        {"available width beats screen size", cfg({w720}), cfg({large}), true},
        {"screen size beats aspect", cfg({large}), cfg({longScreen}), true},
        {"aspect beats orientation", cfg({longScreen}), cfg({land}), true},
        {"orientation beats ui mode", cfg({land}), cfg({television}), true},
        {"ui mode type beats night", cfg({television}), cfg({night}), true},
        {"ui mode beats touchscreen", cfg({night}), cfg({finger}), true},
        {"touchscreen beats keyboard state", cfg({finger}), cfg({keysHidden}), true},
        {"keyboard state beats keyboard", cfg({keysHidden}), cfg({qwerty}), true},
        {"keyboard beats navigation", cfg({qwerty}), cfg({dpad}), true},
        {"navigation beats screen dimensions", cfg({dpad}), cfg({px}), true},
        {"screen dimensions beat version", cfg({px}), cfg({v21}), true},
        {"version over nothing", cfg({v21}), none, true},
        {"two versions: neither", cfg({v26}), cfg({v21}), false},
        {"density is never compared", cfg({hdpi}), none, false},
        {"density is never compared, either way", none, cfg({xhdpi}), false},
        {"density does not hide the version", cfg({hdpi, v21}), cfg({xhdpi}), true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.a.isMoreSpecificThan(c.b), c.aWins) << c.what;
}

TEST(ConfigPrecedence, ReadsShortAndLongConfigurations)
{
    // A 64-byte configuration whose first four bytes hold its size. The test fills the bytes that
    // back language, country, density, SDK version, script and numbering system.
    Bytes raw(64, 0);
    set32(raw, 0, 64);
    raw[8] = 'f', raw[9] = 'r', raw[10] = 'C', raw[11] = 'A';
    raw[14] = 240;
    raw[24] = 26;
    raw[36] = 'L';
    raw[53] = 'a';
    const ResConfig full = ResConfig::read(raw.data(), 64);
    EXPECT_EQ(std::string(full.language, 2), "fr");
    EXPECT_EQ(std::string(full.country, 2), "CA");
    EXPECT_EQ(full.density, 240);
    EXPECT_EQ(full.sdkVersion, 26);
    EXPECT_EQ(full.localeScript[0], 'L');
    EXPECT_EQ(full.localeNumberingSystem[0], 'a');
    // A 28-byte configuration has no screen layout or later fields, whatever follows it.
    raw[28] = 0xFF;
    const ResConfig shortOne = ResConfig::read(raw.data(), 28);
    EXPECT_EQ(shortOne.sdkVersion, 26);
    EXPECT_EQ(shortOne.screenLayout, 0);
    EXPECT_EQ(shortOne.localeScript[0], 0);
}

namespace {

// One simple value for a type chunk: its type byte and its 32-bit data.
struct Value {
    std::uint8_t type;
    std::uint32_t data;
};

// Writes a 28-byte configuration whose size field is 28. An empty language leaves the default
// configuration.
Bytes configBytes(const std::string &language)
{
    Bytes c(28, 0);
    set32(c, 0, 28);
    if (!language.empty())
        c[8] = language[0], c[9] = language[1];
    return c;
}

// A type chunk; entries without a value are left out; `complexAt` marks a bag entry.
enum class Layout { Plain, Sparse, Offset16 };

// Plain layout uses 32-bit byte offsets with 0xFFFFFFFF for an absent entry. Offset16 uses 16-bit
// offsets counted in 4-byte units, with 0xFFFF for an absent entry. Sparse writes (index,
// offset/4) pairs and omits absent entries from both the list and `count`. Every entry is 16
// bytes, so its offset is always a multiple of four.
Bytes typeChunk(std::uint8_t typeId, const std::vector<std::optional<Value>> &entries, const std::string &language,
                int complexAt = -1, Layout layout = Layout::Plain)
{
    Bytes offsets, data;
    std::uint32_t count = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i]) {
            if (layout == Layout::Plain)
                put32(offsets, 0xFFFFFFFF), ++count;
            else if (layout == Layout::Offset16)
                put16(offsets, 0xFFFF), ++count;
            continue;
        }
        if (layout == Layout::Plain)
            put32(offsets, data.size());
        else if (layout == Layout::Offset16)
            put16(offsets, data.size() / 4);
        else
            put16(offsets, i), put16(offsets, data.size() / 4);
        ++count;
        if (static_cast<int>(i) == complexAt) {
            // A bag entry is marked by flag 0x0001 and has an empty map with parent 0 and count 0.
            put16(data, 16), put16(data, 0x0001), put32(data, 0); // bag header
            put32(data, 0), put32(data, 0);                       // parent, count
        } else {
            put16(data, 8), put16(data, 0), put32(data, 0); // entry: size, flags, key
            // A value is its size (8), a zero byte, its type byte and its data.
            put16(data, 8), data.push_back(0), data.push_back(entries[i]->type), put32(data, entries[i]->data);
        }
    }
    while (offsets.size() % 4)
        offsets.push_back(0);
    const Bytes config = configBytes(language);
    Bytes header;
    header.push_back(typeId);
    // Flag 0x01 marks the sparse layout and 0x02 the 16-bit offsets.
    header.push_back(layout == Layout::Sparse ? 0x01 : layout == Layout::Offset16 ? 0x02 : 0);
    put16(header, 0);
    put32(header, count);
    // Entries start after the 8-byte chunk header, 12 bytes of type fields, the configuration and
    // the offsets. For three plain entries, that is 8+12+28+12 = 60.
    put32(header, 8 + 12 + config.size() + offsets.size());
    header.insert(header.end(), config.begin(), config.end());
    Bytes body = offsets;
    body.insert(body.end(), data.begin(), data.end());
    return chunk(kChunkTableType, header, body);
}

// The header after the chunk header is 4 + 256 + 20 = 280 bytes, which the damaged-table test
// relies on when it computes offsets.
Bytes packageChunk(std::uint32_t id, const std::vector<Bytes> &children)
{
    Bytes header;
    put32(header, id);
    header.resize(header.size() + 256, 0); // name
    for (int i = 0; i < 5; ++i)
        put32(header, 0); // type and key string offsets, last public ids, type id offset
    Bytes body;
    for (const Bytes &c : children)
        body.insert(body.end(), c.begin(), c.end());
    return chunk(kChunkTablePackage, header, body);
}

// The table header adds 4 bytes to the 8-byte chunk header, so the string pool starts at byte 12.
Bytes tableOf(const Bytes &pool, const std::vector<Bytes> &packages)
{
    Bytes header;
    put32(header, packages.size());
    Bytes body = pool;
    for (const Bytes &p : packages)
        body.insert(body.end(), p.begin(), p.end());
    return chunk(kChunkTable, header, body);
}

// The "OPEN ERROR" prefix marks failures found while parsing, as opposed to failures of a single
// lookup.
std::string resolve(const Bytes &table, std::uint32_t id)
{
    auto t = ResourceTable::parse(table);
    if (!t)
        return "OPEN ERROR " + t.error().text;
    auto s = (*t)->resolveString(id);
    return s ? *s : "ERROR " + s.error().text;
}

} // namespace

TEST(ResourceLookup, WalksVariantsInTableOrder)
{
    const Bytes pool =
        poolOf({utf8Record("Default"), utf8Record("Deutsch"), utf8Record("Français"), utf8Record("only fr")}, true);
    // An id is laid out as package byte, type byte and 16-bit entry index, so 0x7f010002 is the
    // third entry of type 1. Type 2 has a bag at entry 0 and a string index past the pool at entry
    // 1.
    const Bytes table = tableOf(
        pool, {packageChunk(0x7f, {typeChunk(1, {Value{kTypeString, 0}, std::nullopt, Value{kTypeIntDec, 5}}, ""),
                                   typeChunk(1, {Value{kTypeString, 1}, Value{kTypeString, 3}}, "de"),
                                   typeChunk(1, {Value{kTypeString, 2}}, "fr"),
                                   typeChunk(2, {Value{kTypeString, 0}, Value{kTypeString, 9}}, "", 0)})});
    const struct {
        std::uint32_t id;
        std::string result;
    } cases[] = {
        {0x7f010000, "Deutsch"}, // default, then de (more specific), then fr (not more specific than de)
        {0x7f010001, "only fr"}, // no default value: the only variant with a value
        {0x7f010002, "ERROR resource table: resource 0x7f010002 is not a string (value type 0x10)"},
        {0x7f010003, "ERROR resource table: resource 0x7f010003 not found"},
        {0x7f030000, "ERROR resource table: resource 0x7f030000 not found"},
        {0x7e010000, "ERROR resource table: no package 0x7e for resource 0x7e010000"},
        {0x01040000, "ERROR resource table: no package 0x01 for resource 0x01040000"},
        {0x7f020000, "ERROR resource table: resource 0x7f020000 is not a string (value type 0xff)"},
        {0x7f020001, "ERROR resource table: string pool: string 9 out of range (pool holds 4)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(resolve(table, c.id), c.result) << hex(c.id);
}

TEST(ResourceLookup, SparseAndShortOffsetLayouts)
{
    const Bytes pool = poolOf({utf8Record("zero"), utf8Record("two"), utf8Record("fr two"), utf8Record("five")}, true);
    // Of the six default slots, only 0, 2 and 5 hold values; French overrides slot 2 only.
    const std::vector<std::optional<Value>> defaults = {Value{kTypeString, 0}, std::nullopt, Value{kTypeString, 1},
                                                        std::nullopt,          std::nullopt, Value{kTypeString, 3}};
    const std::vector<std::optional<Value>> french = {std::nullopt, std::nullopt, Value{kTypeString, 2}};
    for (const Layout layout : {Layout::Sparse, Layout::Offset16}) {
        const Bytes table = tableOf(pool, {packageChunk(0x7f, {typeChunk(1, defaults, "", -1, layout),
                                                               typeChunk(1, french, "fr", -1, layout)})});
        EXPECT_EQ(resolve(table, 0x7f010000), "zero");
        EXPECT_EQ(resolve(table, 0x7f010002), "fr two");
        EXPECT_EQ(resolve(table, 0x7f010005), "five");
        EXPECT_EQ(resolve(table, 0x7f010001), "ERROR resource table: resource 0x7f010001 not found");
        // Index 9 lies past the six slots of each chunk.
        EXPECT_EQ(resolve(table, 0x7f010009), "ERROR resource table: resource 0x7f010009 not found");
        auto t = ResourceTable::parse(table);
        ASSERT_TRUE(t);
        std::vector<std::uint32_t> ids;
        EXPECT_FALSE((*t)->forEachValue([&](std::uint32_t id, const ResourceTable::Variant &) { ids.push_back(id); }));
        // Values are visited chunk by chunk in table order, so id 0x7f010002 appears twice: once
        // for the default variant and once for French.
        EXPECT_EQ(ids, (std::vector<std::uint32_t>{0x7f010000, 0x7f010002, 0x7f010005, 0x7f010002}));
    }
}

TEST(ResourceLookup, DamagedTables)
{
    const Bytes pool = poolOf({utf8Record("x")}, true);
    const Bytes good = tableOf(pool, {packageChunk(0x7f, {typeChunk(1, {Value{kTypeString, 0}}, "")})});
    ASSERT_EQ(resolve(good, 0x7f010000), "x");

    // Offsets of the pieces inside `good`.
    const std::size_t pkg = 12 + pool.size();
    // The package's 8-byte chunk header and 280-byte header come before its first type chunk.
    const std::size_t type = pkg + 8 + 280;
    // The type chunk's 20 bytes of headers and its 28-byte configuration come before the offsets.
    const std::size_t offsets = type + 20 + 28;

    Bytes entryOutside = good;
    // An offset of 0x1000 points far past the 16 bytes of entry data.
    set32(entryOutside, offsets, 0x1000);
    EXPECT_EQ(resolve(entryOutside, 0x7f010000),
              "ERROR resource table: entry of resource 0x7f010000 lies outside its chunk");

    Bytes manyEntries = good;
    // `type + 12` is the entry count: the 8-byte chunk header plus the type id, flags and reserved
    // bytes.
    set32(manyEntries, type + 12, 0x10000000);
    EXPECT_EQ(resolve(manyEntries, 0x7f010000),
              "OPEN ERROR resource table: type chunk entries do not fit at offset " + std::to_string(type));

    // Six 16-bit offsets fit in the chunk, six sparse pairs do not; with both flags set the pairs count.
    Bytes shortOffsets = good;
    // Six 16-bit offsets take 12 bytes from `type + 48`, ending at 60 within the 68-byte chunk.
    // The first offset reads as 0, which points at the real entry. Six sparse pairs would take 24
    // bytes and end at 72.
    shortOffsets[type + 9] = 0x02;
    set32(shortOffsets, type + 12, 6);
    EXPECT_EQ(resolve(shortOffsets, 0x7f010000), "x");
    Bytes bothLayouts = shortOffsets;
    bothLayouts[type + 9] = 0x03;
    EXPECT_EQ(resolve(bothLayouts, 0x7f010000),
              "OPEN ERROR resource table: type chunk entries do not fit at offset " + std::to_string(type));

    Bytes typeZero = good;
    // Type id 0 is rejected when the table is opened.
    typeZero[type + 8] = 0;
    EXPECT_EQ(resolve(typeZero, 0x7f010000),
              "OPEN ERROR resource table: invalid type id at offset " + std::to_string(type));

    Bytes chunkTooBig = good;
    // `pkg + 4` is the package chunk's total size, and the new value runs far past the end of the
    // data.
    set32(chunkTooBig, pkg + 4, 0x00FFFFFF);
    EXPECT_EQ(resolve(chunkTooBig, 0x7f010000),
              "OPEN ERROR resource table: damaged chunk at offset " + std::to_string(pkg));

    EXPECT_EQ(resolve(Bytes{1, 2, 3}, 0), "OPEN ERROR resource table: not a resource table");
    Bytes cut = good;
    // Cutting 4 bytes leaves the table's own size field larger than the data, which is reported as
    // not a table rather than as a damaged chunk.
    cut.resize(cut.size() - 4);
    EXPECT_EQ(resolve(cut, 0x7f010000), "OPEN ERROR resource table: not a resource table");
}
