// The archive reader on archives put together for one property each: where the end record may lie, the
// directory index, and entries whose bytes or headers are damaged.
#include "apk.h"
#include "archive.h"
#include "support.h"
#include "text.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace morvane;
using probetest::entryOf;
using probetest::fixture;
using probetest::readFile;
using probetest::writeFile;

namespace {

std::string textOf(const Result<std::vector<std::uint8_t>> &r)
{
    // Folds a result into one string, failures as "ERROR " plus their text, so one EXPECT_EQ
    // checks both the content and the exact error.
    return r ? std::string(r->begin(), r->end()) : "ERROR " + r.error().text;
}

std::vector<std::pair<std::string, std::string>> filtersPackage()
{
    // Three entries from the filters fixture, enough for a rebuilt archive to report the main
    // activity .Launcher and an icon.
    return {{"AndroidManifest.xml", entryOf(fixture("filters"), "AndroidManifest.xml")},
            {"resources.arsc", entryOf(fixture("filters"), "resources.arsc")},
            {"res/drawable/icon.png", entryOf(fixture("filters"), "res/drawable/icon.png")}};
}

// Replaces the bytes at the first place `marker` occurs, `skip` bytes after its start.
void patch(const std::string &path, const std::string &marker, std::size_t skip, const std::string &bytes)
{
    std::string data = readFile(path);
    const std::size_t at = data.find(marker);
    // A fatal assertion here returns only from patch; the calling test goes on and fails at its
    // own checks.
    ASSERT_NE(at, std::string::npos) << marker;
    // The count equals bytes.size(), so the bytes are overwritten in place and the file keeps its
    // length.
    data.replace(at + skip, bytes.size(), bytes);
    writeFile(path, data);
}

} // namespace

TEST(Archive, EndRecordAnywhereInTheCommentRange)
{
    probetest::TempDir dir;
    // Signature plus 18 filler bytes: 22 bytes, the length of a real end record with no comment.
    const std::string fakeEnd = std::string("PK\x05\x06", 4) + std::string(18, 'x');
    const struct {
        const char *what;
        std::string comment;
    } cases[] = {
        {"no comment", ""},
        {"comment of 65513 bytes", std::string(65513, 'c')},
        {"comment of 65514 bytes", std::string(65514, 'c')},
        {"longest comment", std::string(65535, 'c')},
        // An end record's signature inside the comment is not the record.
        {"comment holding an end record's signature", fakeEnd + std::string(1000, 'c')},
        {"longest comment ending in an end record's signature", std::string(65535 - fakeEnd.size(), 'c') + fakeEnd},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case's archive is removed before a new one is made at the same path.
        const std::string path = dir.path() + "/comment.apk";
        ::unlink(path.c_str());
        probetest::makeZip(path, filtersPackage(), c.comment);
        auto apk = ApkFile::open(path);
        ASSERT_TRUE(apk) << apk.error().text;
        EXPECT_EQ(*(*apk)->mainActivity(), ".Launcher");
        EXPECT_TRUE((*apk)->iconPng());
    }

    // Past the longest comment there is no end record to find.
    const std::string path = dir.path() + "/trailing.apk";
    probetest::makeZip(path, filtersPackage(), std::string(65535, 'c'));
    // One byte after a 65535-byte comment puts the end record further from the file's end than any
    // comment length allows.
    writeFile(path, readFile(path) + "x");
    auto apk = ApkFile::open(path);
    ASSERT_FALSE(apk);
    EXPECT_EQ(apk.error().text, "zip " + path + ": not a valid zip file");
}

TEST(Archive, OffsetsCountFromTheFileOrFromAfterAStub)
{
    probetest::TempDir dir;
    const std::string path = dir.path() + "/moved.apk";
    probetest::makeZip(path, filtersPackage());
    const std::string zip = readFile(path);
    // The archive has no comment, so the last end signature is the real end record.
    const std::size_t end = zip.rfind(std::string("PK\x05\x06", 4));
    ASSERT_NE(end, std::string::npos);
    const struct {
        const char *what;
        std::string data;
    } cases[] = {
        // The recorded offsets still hold: Android reads such a file.
        {"bytes between the directory and the end record", zip.substr(0, end) + std::string(37, 'g') + zip.substr(end)},
        // Every offset is short by the stub's length, which the gap before the end record tells.
        {"a stub in front of the archive", std::string(100, 's') + zip},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(path, c.data);
        auto apk = ApkFile::open(path);
        ASSERT_TRUE(apk) << apk.error().text;
        EXPECT_EQ(*(*apk)->mainActivity(), ".Launcher");
        EXPECT_TRUE((*apk)->iconPng());
    }
}

TEST(Archive, IndexFindsEveryEntryByItsExactName)
{
    probetest::TempDir dir;
    std::vector<std::pair<std::string, std::string>> entries;
    // 3000 entries plus two named dup, one in the middle of the directory and one at its end;
    // reading dup must give the middle one.
    for (int i = 0; i < 3000; ++i)
        entries.push_back({"e/" + std::to_string(i), "content " + std::to_string(i)});
    // Of equal names, the first in the directory counts.
    entries.insert(entries.begin() + 1500, {"dup", "first"});
    entries.push_back({"dup", "second"});
    const std::string path = dir.path() + "/many.apk";
    probetest::makeZip(path, entries);
    auto archive = Archive::openFile(path);
    ASSERT_TRUE(archive) << archive.error().text;
    for (int i = 0; i < 3000; i += 7)
        EXPECT_EQ(textOf((*archive)->read("e/" + std::to_string(i), 100)), "content " + std::to_string(i));
    EXPECT_EQ(textOf((*archive)->read("dup", 100)), "first");
    // Names differing from e/1 by case, a missing tail, a trailing space, emptiness or an embedded
    // NUL must not match; the error quotes the name as asked.
    for (const std::string &name : std::vector<std::string>{"E/1", "e/", "e/1 ", "", std::string("e/1\0", 4)})
        EXPECT_EQ(textOf((*archive)->read(name, 100)), "ERROR apk: file " + quote(name) + " not found");
}

TEST(Archive, DamagedEntriesAreRefusedNamingTheFile)
{
    probetest::TempDir dir;
    const std::string name = "assets/data.bin";
    const std::string content = "the quick brown fox jumps over the lazy dog, again and again and again";
    const std::string local = std::string("PK\x03\x04", 4);
    // From the local signature, 30 bytes reach the name, 30 plus its length reach the data, and 8
    // the compression method; overwriting the signature leaves no local header.
    const struct {
        const char *what;
        bool stored;
        std::string marker;
        std::size_t skip;
        std::string bytes, error;
    } cases[] = {
        {"stored byte changed", true, "quick", 0, "QUICK", "\"assets/data.bin\": checksum error"},
        {"deflated stream cut short", false, local, 30 + name.size(), std::string(1, '\x07'),
         "\"assets/data.bin\": corrupt deflate data"},
        {"local name differs", true, local, 30, "A",
         "the local header of \"assets/data.bin\" disagrees with the central directory"},
        {"local method differs", true, local, 8, std::string(1, '\x08'),
         "the local header of \"assets/data.bin\" disagrees with the central directory"},
        {"local header missing", true, local, 0, "XX", "the local header of \"assets/data.bin\" is missing"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.path() + "/damaged.apk";
        ::unlink(path.c_str());
        // c.stored picks stored or deflated data, so the first case can change a readable word
        // while the second hits a compressed stream.
        probetest::makeZip(path, {{name, content}}, "", c.stored);
        patch(path, c.marker, c.skip, c.bytes);
        auto archive = Archive::openFile(path);
        ASSERT_TRUE(archive) << archive.error().text;
        EXPECT_EQ(textOf((*archive)->read(name, 1000)), "ERROR zip " + path + ": " + c.error);
    }

    // A directory that claims more entries than its bytes can hold is refused at once.
    const std::string path = dir.path() + "/count.apk";
    probetest::makeZip(path, {{name, content}});
    // Bytes 8 and 10 of the end record hold the entry counts; 0x0FFF in each claims 4095 entries,
    // while one 46-byte central header plus the name is all there is.
    patch(path, std::string("PK\x05\x06", 4), 8, std::string("\xff\x0f\xff\x0f", 4));
    auto archive = Archive::openFile(path);
    ASSERT_FALSE(archive);
    EXPECT_EQ(archive.error().text, "zip " + path + ": central directory of " + std::to_string(46 + name.size())
                                        + " bytes cannot hold 4095 entries");
}

TEST(Archive, StoredTableReadInPlaceSurvivesAFileThatShrinks)
{
    probetest::TempDir dir;
    const std::string path = dir.path() + "/shrinks.apk";
    auto entries = filtersPackage();
    // Stored entries, so the table can be read from the file where it lies.
    probetest::makeZip(path, entries, "", true);
    auto apk = ApkFile::open(path);
    ASSERT_TRUE(apk) << apk.error().text;
    // The table's strings are read from the file when a label is looked up; the file is cut before that.
    ASSERT_EQ(::truncate(path.c_str(), 64), 0);
    auto label = (*apk)->label();
    auto icon = (*apk)->iconPng();
    ASSERT_FALSE(icon);
    EXPECT_EQ(icon.error().text, "zip " + path + ": the file ended early (it was changed while being read)");
    // The label may still resolve; if it fails, it must fail with the icon's error.
    if (!label) {
        EXPECT_EQ(label.error().text, icon.error().text);
    }
}
