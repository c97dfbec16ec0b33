// One app's record and the files the run leaves: icons, the inventory, their modes.
#include "base64.h"
#include "inventory.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

using namespace morvane;
using probetest::exists;
using probetest::fixture;
using probetest::modeOf;
using probetest::readFile;

namespace {

// Gives a directory's entry names without "." and "..", sorted because readdir order depends on
// the file system and the tests compare against fixed vectors. A directory that cannot be opened
// yields an empty list, so a missing directory compares equal to one with no entries.
std::vector<std::string> listDir(const std::string &path)
{
    std::vector<std::string> names;
    if (DIR *d = ::opendir(path.c_str())) {
        while (dirent *e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..")
                names.push_back(n);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Sets the process umask for its own lifetime and restores the previous one on destruction, since
// umask() returns the old mask; one case's mask then never leaks into later cases or tests.
class Umask {
public:
    explicit Umask(mode_t m)
        : old_(::umask(m))
    {
    }
    ~Umask() { ::umask(old_); }

private:
    mode_t old_;
};

} // namespace

// The record's IconPath is relative to the working directory, and the test reads the icon through
// that same relative path, so the Base64 field must hold exactly the bytes that were written to
// disk.
TEST(AppRecord, IconFileAndBase64HoldTheSamePng)
{
    probetest::TempDir dir;
    auto info = getAppInfo(fixture("tomjerry"), "demo.tomjerry");
    ASSERT_TRUE(info) << info.error().text;
    EXPECT_EQ(info->PackageName, "demo.tomjerry");
    EXPECT_EQ(info->ApkPath, fixture("tomjerry"));
    EXPECT_EQ(info->AppName, "Tom & Jerry");
    EXPECT_EQ(info->MainActivity, ".MainActivity");
    EXPECT_EQ(info->IconPath, "appicon/demo.tomjerry.png");
    const std::string png = readFile("appicon/demo.tomjerry.png");
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(info->IconBase64, base64Encode({reinterpret_cast<const std::uint8_t *>(png.data()), png.size()}));
    EXPECT_EQ(listDir("appicon"), std::vector<std::string>{"demo.tomjerry.png"}); // no temporary left
}

// Only a package that cannot be opened makes getAppInfo fail. A label that cannot be resolved
// becomes "Unknown App", a missing launcher activity becomes "Unknown Activity", and an unreadable
// icon leaves IconBase64 empty.
TEST(AppRecord, DefaultsWhenLabelActivityOrIconCannotBeRead)
{
    probetest::TempDir dir;
    // The alias manifest over the filters table: label id missing, icon file missing.
    probetest::makeZip("mixed.apk",
                       {{"AndroidManifest.xml", probetest::entryOf(fixture("alias"), "AndroidManifest.xml")},
                        {"resources.arsc", probetest::entryOf(fixture("filters"), "resources.arsc")}});
    auto mixed = getAppInfo("mixed.apk", "demo.mixed");
    ASSERT_TRUE(mixed);
    EXPECT_EQ(mixed->AppName, "Unknown App");
    EXPECT_EQ(mixed->MainActivity, ".RealMain");
    EXPECT_EQ(mixed->IconBase64, "");
    // IconPath is filled in even though no icon file was written for this record.
    EXPECT_EQ(mixed->IconPath, "appicon/demo.mixed.png");

    auto framework = getAppInfo(probetest::frameworkRes(), "android");
    ASSERT_TRUE(framework);
    EXPECT_EQ(framework->AppName, "Android System");
    EXPECT_EQ(framework->MainActivity, "Unknown Activity");
    EXPECT_NE(framework->IconBase64, "");

    auto failed = getAppInfo(fixture("noarsc"), "demo.noarsc");
    ASSERT_FALSE(failed);
    // The reader's own error text is kept and prefixed with "failed to open APK file: ".
    EXPECT_EQ(failed.error().text, "failed to open APK file: apk: file \"resources.arsc\" not found");
}

// The xmlicon icon is an XML drawable that does not decode as a picture. The earlier file must
// keep its old bytes, and the listing shows that no temporary file is left beside it.
TEST(AppRecord, IconFailureLeavesAnEarlierIconAlone)
{
    probetest::TempDir dir;
    ::mkdir("appicon", 0777);
    probetest::writeFile("appicon/demo.xmlicon.png", "icon of an earlier run");
    auto info = getAppInfo(fixture("xmlicon"), "demo.xmlicon");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->IconBase64, "");
    EXPECT_EQ(info->IconPath, "appicon/demo.xmlicon.png");
    EXPECT_EQ(readFile("appicon/demo.xmlicon.png"), "icon of an earlier run");
    EXPECT_EQ(listDir("appicon"), std::vector<std::string>{"demo.xmlicon.png"});
}

// Working one level down inside "sub" means that a name such as "../escaped" would land in the
// TempDir itself, where the final listing of dir.path() would catch it.
TEST(AppRecord, NamesThatAreNotPackageNamesGetNoIconFile)
{
    probetest::TempDir dir;
    ::mkdir("sub", 0777);
    ::chdir("sub");
    // The names include a parent reference, a slash, "..", an empty name, a leading space and an
    // embedded newline. Each one still yields a full record, and IconPath is built by plain
    // concatenation.
    for (const std::string name : {"../escaped", "a/b", "..", "", " demo.alias", "demo.alias\nx"}) {
        auto info = getAppInfo(fixture("alias"), name);
        ASSERT_TRUE(info) << name;
        EXPECT_EQ(info->IconBase64, "") << name;
        EXPECT_EQ(info->IconPath, "appicon/" + name + ".png");
        EXPECT_EQ(info->AppName, "Alias Demo");
    }
    // The appicon directory is not even created when no name qualifies.
    EXPECT_FALSE(exists("appicon"));
    EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{"sub"});
}

// The folder and the icon follow the umask: 0777 and 0666 masked, so 022 gives 0755 and 0644. The
// inventory is written with an explicit 0644, which the umask can narrow (077 gives 0600) but
// never widen, so umask 0 still gives 0644.
TEST(OutputFiles, ModesFollowTheUmask)
{
    const struct {
        mode_t umask;
        unsigned folder, icon, inventory;
    } cases[] = {
        {022, 0755, 0644, 0644},
        {077, 0700, 0600, 0600},
        {0, 0777, 0666, 0644},
    };
    for (const auto &c : cases) {
        probetest::TempDir dir;
        Umask mask(c.umask);
        auto info = getAppInfo(fixture("alias"), "demo.alias");
        ASSERT_TRUE(info);
        const std::string json = inventoryToJson({*info});
        // replaceFile returns an error only on failure, so an empty result means the file was
        // written.
        ASSERT_FALSE(replaceFile(kInventoryFile, {reinterpret_cast<const std::uint8_t *>(json.data()), json.size()},
                                 0644, true));
        EXPECT_EQ(modeOf("appicon"), c.folder) << std::oct << c.umask;
        EXPECT_EQ(modeOf("appicon/demo.alias.png"), c.icon) << std::oct << c.umask;
        EXPECT_EQ(modeOf("app_info.json"), c.inventory) << std::oct << c.umask;
        EXPECT_EQ(readFile("app_info.json"), json);
    }
}

// Three replacements: one over an existing file, which succeeds; one over a directory, where the
// rename fails and the directory's contents survive; and one into a missing directory, which fails
// at open.
TEST(OutputFiles, FailedReplaceKeepsWhatWasThere)
{
    probetest::TempDir dir;
    const std::uint8_t data[] = {'n', 'e', 'w'};
    probetest::writeFile("app_info.json", "previous inventory");
    ASSERT_FALSE(replaceFile("app_info.json", data, 0644, true));
    EXPECT_EQ(readFile("app_info.json"), "new");

    ::mkdir("taken", 0777);
    probetest::writeFile("taken/inside", "keep");
    auto err = replaceFile("taken", data, 0644, true);
    ASSERT_TRUE(err);
    // The error reads "rename <path>: " followed by the system's message for the failure.
    EXPECT_EQ(err->text, "rename taken: Is a directory");
    EXPECT_EQ(readFile("taken/inside"), "keep");

    err = replaceFile("missing/app_info.json", data, 0644, true);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->text, "open missing/app_info.json: No such file or directory");

    // After all three calls, only the two original entries remain, so no failed attempt leaves a
    // temporary file behind.
    EXPECT_EQ(listDir("."), (std::vector<std::string>{"app_info.json", "taken"}));
}
