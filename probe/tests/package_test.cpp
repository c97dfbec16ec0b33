// The package-file reader on the aapt-built fixtures and on packages put together from their pieces, and
// its raw facts checked against aapt's own dumps.
#include "apk.h"
#include "support.h"
#include "text.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

using namespace morvane;
using probetest::entryOf;
using probetest::fixture;

namespace {

// Records an open failure as a non-fatal test failure naming the path, and returns null so that
// the caller's ASSERT_TRUE ends the case.
std::unique_ptr<ApkFile> openOk(const std::string &path)
{
    auto apk = ApkFile::open(path);
    if (!apk) {
        ADD_FAILURE() << path << ": " << apk.error().text;
        return nullptr;
    }
    return std::move(*apk);
}

// Renders a Result as comparable text: an error becomes "ERROR " plus its text, a string is
// returned as it is, and any other value is shown as its "WxH" size. `if constexpr` keeps the
// width branch from being instantiated for strings.
template <class T>
std::string textOf(const Result<T> &r)
{
    if (!r)
        return "ERROR " + r.error().text;
    if constexpr (std::is_same_v<T, std::string>)
        return *r;
    else
        return std::to_string(r->width) + "x" + std::to_string(r->height);
}

} // namespace

TEST(PackageReader, LabelActivityAndIconOfFixtures)
{
    const struct {
        const char *name;
        std::string label, activity, icon;
    } cases[] = {
        // Variants walked in table order: default, ja, de, fr, fr-CA; only a region is more specific.
        // The icon's mdpi and hdpi variants are equal (density is not compared): the first stays.
        {"locales", "Démo des langues (Canada)", "demo.locales.HomeActivity", "16x16"},
        {"utf16", "Ünïcödé 😀 «标签» <b>", "demo.utf16.Start", "12x10"},
        {"tomjerry", "Tom & Jerry", ".MainActivity", "20x14"}, // a JPEG icon
        // No label attribute: empty, no error. A launcher activity wins over an earlier launcher alias;
        // split filters, a filter without categories and texts in another case do not count.
        {"filters", "", ".Launcher", "8x8"},
        {"alias", "Alias Demo", ".RealMain", "10x10"},
        {"xmlicon", "XML Icon", "demo.xmlicon.Main", "ERROR image: unknown image type"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto apk = openOk(fixture(c.name));
        ASSERT_TRUE(apk);
        EXPECT_EQ(textOf(apk->label()), c.label);
        EXPECT_EQ(textOf(apk->mainActivity()), c.activity);
        EXPECT_EQ(textOf(apk->icon()), c.icon);
    }
}

TEST(PackageReader, FrameworkPackageReadInFull)
{
    auto apk = openOk(probetest::frameworkRes());
    ASSERT_TRUE(apk);
    EXPECT_EQ(textOf(apk->label()), "Android System");
    EXPECT_EQ(textOf(apk->mainActivity()), "ERROR no launcher activity");
    auto icon = apk->icon();
    ASSERT_TRUE(icon) << icon.error().text;
    auto png = encodePng(*icon);
    ASSERT_TRUE(png);
    EXPECT_EQ(std::string(png->begin(), png->begin() + 8), "\x89PNG\r\n\x1a\n");
}

// Manifest problems carry the "parse-manifest: " prefix, a bad table carries "resource table: ",
// and a missing entry gives the archive's "not found" text. Entry names are matched case by case,
// so "Resources.arsc" does not count.
TEST(PackageReader, OpenErrors)
{
    probetest::TempDir dir;
    const std::string manifest = entryOf(fixture("alias"), "AndroidManifest.xml");
    const std::string table = entryOf(fixture("alias"), "resources.arsc");
    const std::string shape = entryOf(fixture("xmlicon"), "res/drawable/back.xml");
    using Entries = std::vector<std::pair<std::string, std::string>>;
    const struct {
        const char *what;
        Entries entries;
        std::string error;
    } cases[] = {
        {"no manifest",
         {{"resources.arsc", table}},
         "parse-manifest: failed to read AndroidManifest.xml: apk: file \"AndroidManifest.xml\" not found"},
        {"text manifest",
         {{"resources.arsc", table}, {"AndroidManifest.xml", "<manifest/>"}},
         "parse-manifest: failed to parse AndroidManifest.xml: not a binary XML document"},
        {"cut manifest",
         {{"resources.arsc", table}, {"AndroidManifest.xml", manifest.substr(0, 600)}},
         "parse-manifest: failed to parse AndroidManifest.xml: not a binary XML document"},
        {"other root element",
         {{"resources.arsc", table}, {"AndroidManifest.xml", shape}},
         "parse-manifest: expected element <manifest> but have <shape>"},
        {"junk table",
         {{"resources.arsc", "junk"}, {"AndroidManifest.xml", manifest}},
         "resource table: not a resource table"},
        {"table name in another case",
         {{"Resources.arsc", table}, {"AndroidManifest.xml", manifest}},
         "apk: file \"resources.arsc\" not found"},
    };
    for (const auto &c : cases) {
        // The same path serves every case, and it is removed first so that no archive from an
        // earlier case remains there.
        const std::string path = dir.path() + "/case.apk";
        ::unlink(path.c_str());
        probetest::makeZip(path, c.entries);
        auto apk = ApkFile::open(path);
        ASSERT_FALSE(apk) << c.what;
        EXPECT_EQ(apk.error().text, c.error) << c.what;
    }

    // Failures at the file level: the archive's errors are prefixed with "zip <path>", and system
    // errors with "open <path>". A path that holds a newline is quoted, with the newline escaped.
    const struct {
        std::string path, error;
    } files[] = {
        {fixture("noarsc"), "apk: file \"resources.arsc\" not found"},
        // The archive's own errors name the file.
        {fixture("damaged"), "zip " + fixture("damaged") + ": not a valid zip file"},
        {dir.path(), "zip " + dir.path() + ": not a valid zip file"},
        {"/nonexistent/base.apk", "open /nonexistent/base.apk: No such file or directory"},
        {"/data/app/a/base.apk\npackage:/data/app/a/split.apk",
         "open \"/data/app/a/base.apk\\npackage:/data/app/a/split.apk\": No such file or directory"},
    };
    for (const auto &f : files) {
        auto apk = ApkFile::open(f.path);
        ASSERT_FALSE(apk) << f.path;
        EXPECT_EQ(apk.error().text, f.error);
    }
}

// Opening succeeds here. The label fails only when its id is looked up in the table, and the icon
// only when its entry is read; the activity comes from the manifest alone, so it still resolves.
TEST(PackageReader, ErrorsSurfaceAtTheOperationThatMeetsThem)
{
    probetest::TempDir dir;
    const std::string path = dir.path() + "/mixed.apk";
    // The alias manifest over the filters table: its label id is missing there, its icon id points at a
    // file the archive lacks.
    probetest::makeZip(path, {{"AndroidManifest.xml", entryOf(fixture("alias"), "AndroidManifest.xml")},
                              {"resources.arsc", entryOf(fixture("filters"), "resources.arsc")}});
    auto apk = openOk(path);
    ASSERT_TRUE(apk);
    EXPECT_EQ(textOf(apk->label()), "ERROR resource table: resource 0x7f030000 not found");
    EXPECT_EQ(textOf(apk->mainActivity()), ".RealMain");
    EXPECT_EQ(textOf(apk->icon()), "ERROR apk: file \"res/drawable/icon.png\" not found");
}

// The icon entry is capped at kMaxIconFileSize, so one byte more is reported as 8388609 against
// 8388608. 3000x3000 is 9,000,000 pixels and is refused as too large. 5000x16 is only 80,000
// pixels, but its side is over the cap, and it is refused at type detection as an unknown type.
TEST(PackageReader, CapsOnEntriesAndPictures)
{
    probetest::TempDir dir;
    const std::string manifest = entryOf(fixture("filters"), "AndroidManifest.xml");
    const std::string table = entryOf(fixture("filters"), "resources.arsc");

    // A PNG header claiming a picture of w x h pixels: the decoder must refuse before allocating.
    auto pngHeader = [](std::uint32_t w, std::uint32_t h) {
        // The header holds the signature, an IHDR of length 13 with big-endian width and height,
        // depth 8 and colour type 6, and a zeroed CRC, followed by 64 zero bytes. There is no
        // IDAT, so the refusal has to come from the header alone.
        std::string s = "\x89PNG\r\n\x1a\n";
        s += std::string("\0\0\0\x0d", 4) + "IHDR";
        for (std::uint32_t v : {w, h})
            for (int k = 3; k >= 0; --k)
                s += static_cast<char>((v >> (8 * k)) & 0xFF);
        s += std::string("\x08\x06\0\0\0", 5) + std::string(4, '\0') + std::string(64, '\0');
        return s;
    };
    const struct {
        const char *what;
        std::string icon, result;
    } cases[] = {
        {"entry over the cap", std::string(kMaxIconFileSize + 1, '\0'),
         "ERROR apk: file \"res/drawable/icon.png\" is too large (8388609 bytes, at most 8388608)"},
        {"too many pixels", pngHeader(3000, 3000), "ERROR image: picture of 3000x3000 pixels is too large"},
        {"side over the cap", pngHeader(5000, 16), "ERROR image: unknown image type"},
        {"WebP", "RIFF\x10\0\0\0WEBPVP8 ", "ERROR image: unknown image type"},
        {"empty", "", "ERROR image: unknown image type"},
    };
    for (const auto &c : cases) {
        const std::string path = dir.path() + "/icon.apk";
        ::unlink(path.c_str());
        probetest::makeZip(
            path, {{"AndroidManifest.xml", manifest}, {"resources.arsc", table}, {"res/drawable/icon.png", c.icon}});
        auto apk = openOk(path);
        ASSERT_TRUE(apk);
        EXPECT_EQ(textOf(apk->icon()), c.result) << c.what;
    }
}

// ---- raw facts against aapt ----

namespace {

// Escapes a backslash, a quote, a newline and a tab the way aapt prints quoted strings, leaving
// every other byte as it is, so that our strings compare equal to aapt's lines.
std::string aaptEscaped(const std::string &s)
{
    std::string out;
    for (char ch : s) {
        switch (ch) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        default: out += ch;
        }
    }
    return out;
}

// "id t d [string]" per value, as aapt dump --values resources lists them (bags as "id bag").
std::vector<std::string> aaptValues(const std::string &apk)
{
    // Standard error is discarded, so a failing aapt yields empty output, which the caller's
    // ASSERT_FALSE(theirs.empty()) catches.
    std::istringstream in(probetest::shellOutput("aapt dump --values resources '" + apk + "' 2>/dev/null"));
    // A value line yields the id, the type and the data; a bag line yields the id alone. A
    // following string line appends its quoted text to the entry just before it.
    static const std::regex value(R"re(^\s+resource (0x[0-9a-f]{8}) \S+: t=(0x[0-9a-f]{2}) d=(0x[0-9a-f]{8}) )re");
    static const std::regex bag(R"re(^\s+resource (0x[0-9a-f]{8}) \S+: <bag>)re");
    static const std::regex str(R"re(^\s+\(string(8|16)\) "(.*)"$)re");
    std::vector<std::string> out;
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_search(line, m, value))
            out.push_back(m[1].str() + " " + m[2].str() + " " + m[3].str());
        else if (std::regex_search(line, m, bag))
            out.push_back(m[1].str() + " bag");
        else if (std::regex_match(line, m, str) && !out.empty())
            out.back() += " \"" + m[2].str() + "\"";
    }
    return out;
}

// Produces aapt's line format from our table: complex values print as "bag", and string values are
// resolved through the table's string pool, printing "?" if that lookup fails. An iteration error
// becomes a final line, so the comparison shows it.
std::vector<std::string> ourValues(const std::string &apkPath)
{
    auto apk = ApkFile::open(apkPath);
    if (!apk)
        return {"ERROR " + apk.error().text};
    std::vector<std::string> out;
    const ResourceTable &t = (*apk)->table();
    auto err = t.forEachValue([&](std::uint32_t id, const ResourceTable::Variant &v) {
        if (v.dataType == kTypeComplex) {
            out.push_back(hex(id) + " bag");
            return;
        }
        // The type is printed with two hex digits to match aapt's "t=0x.." field.
        std::string s = hex(id) + " " + hex(v.dataType, 2) + " " + hex(v.data);
        if (v.dataType == kTypeString) {
            auto text = t.strings().get(v.data);
            s += " \"" + (text ? aaptEscaped(*text) : "?") + "\"";
        }
        out.push_back(s);
    });
    if (err)
        out.push_back("ERROR " + err->text);
    return out;
}

// Elements and their attributes in document order, one line each, as aapt dump xmltree lists them:
// "E name" and "A name id value" (value: the string, or the reference in lower-case hexadecimal).
std::vector<std::string> aaptTree(const std::string &apk)
{
    // The regexes drop any namespace prefix from attribute names, take an optional resource id in
    // parentheses, and keep the rest after '=' as the value.
    std::istringstream in(probetest::shellOutput("aapt dump xmltree '" + apk + "' AndroidManifest.xml 2>/dev/null"));
    static const std::regex element(R"re(^\s*E: (\S+) \(line=\d+\)$)re");
    static const std::regex attr(R"re(^\s*A: (?:\S+:)?([^(=\s]+)(?:\((0x[0-9a-f]{8})\))?=(.*)$)re");
    static const std::regex quoted(R"re(^"(.*)" \(Raw: .*\)$)re");
    static const std::regex ref(R"re(^@(0x[0-9a-f]{8})$)re");
    std::vector<std::string> out;
    std::string line;
    std::smatch m, v;
    while (std::getline(in, line)) {
        if (std::regex_match(line, m, element)) {
            out.push_back("E " + m[1].str());
        } else if (std::regex_match(line, m, attr)) {
            const std::string value = m[3].str();
            // Values that are neither a quoted string nor a reference become "(typed)", so numbers
            // and booleans are not compared against aapt's formatting.
            std::string shown = "(typed)";
            if (std::regex_match(value, v, quoted))
                shown = "\"" + v[1].str() + "\"";
            else if (std::regex_match(value, v, ref))
                shown = "@" + v[1].str();
            // A "-" stands in the id column when aapt shows no resource id.
            out.push_back("A " + m[1].str() + " " + (m[2].matched ? m[2].str() : "-") + " " + shown);
        }
    }
    return out;
}

// The entry bytes live in a static string, so the view given to the parser stays valid after the
// lambda returns and while doc is read. Each call overwrites that string.
std::vector<std::string> ourTree(const std::string &apk)
{
    auto doc = parseBinaryXml([&] {
        static std::string keep;
        keep = entryOf(apk, "AndroidManifest.xml");
        return ByteView(reinterpret_cast<const std::uint8_t *>(keep.data()), keep.size());
    }());
    if (!doc)
        return {"ERROR " + doc.error().text};
    std::vector<std::string> out;
    // Document order: elements were stored as they started.
    for (const XmlElement &e : doc->elements) {
        out.push_back("E " + e.name);
        for (const XmlAttribute &a : e.attributes) {
            std::string shown = "(typed)";
            // A reference is checked before the string type, so a referenced attribute always
            // prints as "@" followed by its hex id.
            if (a.value.isReference)
                shown = "@" + hex(a.value.reference);
            else if (a.dataType == kTypeString)
                shown = "\"" + aaptEscaped(a.value.text) + "\"";
            // A resource id of zero prints as "-", matching the column that aaptTree fills for
            // attributes without an id.
            out.push_back("A " + a.name + " " + (a.resourceId ? hex(a.resourceId) : "-") + " " + shown);
        }
    }
    return out;
}

} // namespace

// Every fixture's values must match aapt's line for line. For the framework package, which holds
// more than 100000 values, all differences are counted but only the first five are reported.
TEST(PackageReaderAgainstAapt, ResourceValuesOfFixturesAndFramework)
{
    for (const char *name : {"locales", "utf16", "tomjerry", "filters", "alias", "xmlicon"}) {
        SCOPED_TRACE(name);
        const auto theirs = aaptValues(fixture(name));
        ASSERT_FALSE(theirs.empty());
        EXPECT_EQ(ourValues(fixture(name)), theirs);
    }
    const auto theirs = aaptValues(probetest::frameworkRes());
    const auto ours = ourValues(probetest::frameworkRes());
    ASSERT_GT(theirs.size(), 100000u);
    ASSERT_EQ(ours.size(), theirs.size());
    std::size_t differ = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        // differ counts every mismatch, but only the first five add a failure message.
        if (ours[i] != theirs[i] && differ++ < 5)
            ADD_FAILURE() << "ours:   " << ours[i] << "\naapt's: " << theirs[i];
    }
    EXPECT_EQ(differ, 0u);
}

TEST(PackageReaderAgainstAapt, ManifestTreesOfFixtures)
{
    // noarsc is included because parsing the manifest needs no resource table.
    for (const char *name : {"locales", "utf16", "tomjerry", "filters", "alias", "xmlicon", "noarsc"}) {
        SCOPED_TRACE(name);
        const auto theirs = aaptTree(fixture(name));
        // More than five lines shows that aapt actually ran and printed a tree.
        ASSERT_GT(theirs.size(), 5u);
        EXPECT_EQ(ourTree(fixture(name)), theirs);
    }
}

namespace {

// The same facts as androguard_facts.py prints, from our reader.
std::string ourLabelAndIconFacts(const std::string &apkPath)
{
    // For label and icon, prints "None" when the attribute is absent, an upper-case "@%08X" for a
    // reference, or else the literal text. A reference is followed by each string variant of that
    // id, in the order forEachValue visits them.
    auto apk = ApkFile::open(apkPath);
    if (!apk)
        return "ERROR " + apk.error().text + "\n";
    std::string out;
    const Manifest &m = (*apk)->manifest();
    // Pairing each name with a pointer to its optional attribute lets both attributes share one
    // loop body.
    for (const auto &[name, attr] : {std::pair{"label", &m.label}, std::pair{"icon", &m.icon}}) {
        if (!*attr) {
            out += std::string(name) + " None\n";
            continue;
        }
        char ref[16];
        std::snprintf(ref, sizeof ref, "@%08X", (*attr)->reference);
        out += std::string(name) + " " + ((*attr)->isReference ? std::string(ref) : (*attr)->text) + "\n";
        if (!(*attr)->isReference)
            continue;
        const ResourceTable &t = (*apk)->table();
        (void)t.forEachValue([&](std::uint32_t id, const ResourceTable::Variant &v) {
            if (id == (*attr)->reference && v.dataType == kTypeString)
                out += hex(id) + " " + *t.strings().get(v.data) + "\n";
        });
    }
    return out;
}

} // namespace

TEST(PackageReaderAgainstAndroguard, LabelAndIconVariantsInTableOrder)
{
    for (const char *name : {"locales", "utf16", "tomjerry", "filters", "alias", "xmlicon"}) {
        SCOPED_TRACE(name);
        // An empty output means the script produced nothing, which the ASSERT_NE catches before
        // the comparison.
        const std::string theirs = probetest::shellOutput(std::string(MORVANE_TESTS_DIR) + "/androguard_facts.py '"
                                                          + fixture(name) + "' 2>/dev/null");
        ASSERT_NE(theirs, "");
        EXPECT_EQ(ourLabelAndIconFacts(fixture(name)), theirs);
    }
}
