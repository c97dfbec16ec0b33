// The static ARM program under qemu-arm, run in a fresh working folder with the `pm` stand-in replaying
// recorded outputs.
#include "base64.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using probetest::exists;
using probetest::fixture;
using probetest::readFile;
using probetest::writeFile;

namespace {

// status holds the exit code, or 1000 plus the signal number when the program was killed.
struct ProbeRun {
    std::string out, err;
    int status = -1;
};

// Each byte becomes two lowercase hex digits, "ab" giving "6162", so any package name,
// "../../outside" included, is one plain file name under replay/path.
std::string hexName(const std::string &s)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string drain(int fd)
{
    std::string s;
    char buf[65536];
    ssize_t n;
    // Keeps reading while bytes arrive or a read is interrupted; end-of-file or any other error
    // ends it.
    while ((n = ::read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            s.append(buf, static_cast<std::size_t>(n));
    return s;
}

class ArmProbe : public ::testing::Test {
protected:
    void SetUp() override
    {
        work_ = root_.path() + "/work";
        replay_ = root_.path() + "/replay";
        ::mkdir(work_.c_str(), 0755);
        ::mkdir(replay_.c_str(), 0755);
        ::mkdir((replay_ + "/path").c_str(), 0755);
    }

    // The reply to the package listing, and in list.status the status it ends with.
    void list(const std::string &output, int status = 0)
    {
        writeFile(replay_ + "/list", output);
        writeFile(replay_ + "/list.status", std::to_string(status) + "\n");
    }
    // The reply to one package's path query, filed under its hex name.
    void path(const std::string &package, const std::string &output)
    {
        writeFile(replay_ + "/path/" + hexName(package), output);
    }

    // PATH: the stand-in's folder unless given; nullopt leaves PATH unset.
    ProbeRun run(std::optional<std::string> pathVar = std::string(MORVANE_PM_STANDIN_DIR))
    {
        // The environment is built from scratch: only these variables and, when given, PATH reach
        // qemu and the probe.
        std::vector<std::string> env = {"PM_REPLAY=" + replay_, "HOME=" + root_.path(), "LC_ALL=C"};
        if (pathVar)
            env.push_back("PATH=" + *pathVar);
        std::vector<char *> envp;
        for (auto &e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string qemu = MORVANE_QEMU_ARM, binary = MORVANE_ARM_BINARY;
        char *argv[] = {qemu.data(), binary.data(), nullptr};
        // Plain pipes: the child drops the read ends itself and the parent closes the write ends
        // after fork, so drain sees end-of-file once the child exits.
        int out[2], err[2];
        EXPECT_EQ(::pipe(out), 0);
        EXPECT_EQ(::pipe(err), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int null = ::open("/dev/null", O_RDONLY);
            ::dup2(null, 0);
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            ::close(out[0]);
            ::close(err[0]);
            // 126 marks a failed chdir and 127 a failed exec, both seen as the run's status.
            if (::chdir(work_.c_str()) != 0)
                ::_exit(126);
            ::execve(argv[0], argv, envp.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        ProbeRun r;
        // Standard error stays tiny (nothing is expected there), so reading stdout first cannot block.
        r.out = drain(out[0]);
        r.err = drain(err[0]);
        ::close(out[0]);
        ::close(err[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
        return r;
    }

    std::string inWork(const std::string &name) const { return work_ + "/" + name; }

    probetest::TempDir root_;
    std::string work_, replay_;
};

// runCaptured's error for a pm that cannot be found, as the probe prints it on standard output.
const std::string kNotFound =
    "Error getting packages: failed to execute 'pm list packages': exec: \"pm\": executable file not found in PATH\n";

std::string base64Of(const std::string &s)
{
    return morvane::base64Encode({reinterpret_cast<const std::uint8_t *>(s.data()), s.size()});
}

// The value of `key` of each object of app_info.json, in order (the writer's own layout).
std::vector<std::string> valuesOf(const std::string &json, const std::string &key)
{
    std::vector<std::string> out;
    const std::string marker = "    \"" + key + "\": \"";
    // The value runs from after the marker to the next double quote; the search resumes one byte
    // past each match.
    for (std::size_t at = json.find(marker); at != std::string::npos; at = json.find(marker, at + 1)) {
        const std::size_t begin = at + marker.size();
        out.push_back(json.substr(begin, json.find('"', begin) - begin));
    }
    return out;
}

} // namespace

TEST_F(ArmProbe, BinaryIsStaticArm)
{
    // file's description of the built binary must name a statically linked ARM EABI5 executable.
    const std::string f = probetest::shellOutput("file -b '" MORVANE_ARM_BINARY "'");
    EXPECT_NE(f.find("ARM, EABI5"), std::string::npos) << f;
    EXPECT_NE(f.find("statically linked"), std::string::npos) << f;
}

TEST_F(ArmProbe, PmThatCannotStartEndsTheRunBeforeAnyFile)
{
    // First a PATH holding a missing folder and the temporary root, which has no pm; then no PATH,
    // which falls back to kDefaultSearchPath.
    for (const std::optional<std::string> &pathVar :
         {std::optional<std::string>("/nonexistent:" + root_.path()), std::optional<std::string>(std::nullopt)}) {
        // With no PATH a real pm in the default path would be found, so that case is skipped where
        // one exists.
        if (!pathVar && (exists("/system/bin/pm") || exists("/bin/pm") || exists("/usr/bin/pm")))
            GTEST_SKIP() << "this machine has a pm in the default search path";
        const ProbeRun r = run(pathVar);
        EXPECT_EQ(r.out, kNotFound);
        EXPECT_EQ(r.err, "");
        // A pm that cannot start is reported on standard output, not through the exit status, and
        // no output file is written.
        EXPECT_EQ(r.status, 0);
        EXPECT_FALSE(exists(inWork("app_info.json")));
        EXPECT_FALSE(exists(inWork("appicon")));
    }
}

TEST_F(ArmProbe, PmListThatFails)
{
    // The listing names a package, but its status 1 must stop the run with runCaptured's
    // exit-status error.
    list("package:demo.alias\n", 1);
    const ProbeRun r = run();
    EXPECT_EQ(r.out, "Error getting packages: failed to execute 'pm list packages': exit status 1\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(exists(inWork("app_info.json")));
}

TEST_F(ArmProbe, NoAppReadGivesNull)
{
    // The inventory is written as null when no app is read: first a listing with only blank,
    // whitespace and non-package lines, then one package whose path query fails and one whose APK
    // lacks resources.arsc.
    for (const bool anyListed : {false, true}) {
        if (anyListed) {
            list("package:demo.unknown\npackage:demo.noarsc\n");
            path("demo.noarsc", "package:" + fixture("noarsc") + "\n");
        } else {
            list("\n   \nno packages here\n");
        }
        const ProbeRun r = run();
        EXPECT_EQ(r.out, std::string(anyListed ? "failed to execute 'pm path' for demo.unknown: exit status 1\n"
                                                 "failed to open APK file: apk: file \"resources.arsc\" not found\n"
                                               : "")
                             + "Saved app information to app_info.json\n");
        EXPECT_EQ(readFile(inWork("app_info.json")), "null");
        EXPECT_EQ(r.status, 0);
    }
}

TEST_F(ArmProbe, FullRunOverTheFixtures)
{
    const std::string framework = probetest::frameworkRes();
    // Padding, CRLF ends, a blank line, a non-package line and a last line without newline; each
    // package line is still taken, in order.
    list("  package:demo.locales  \r\n"
         "\n"
         "Error: could not access a user\n"
         "package:demo.tomjerry\r\n"
         "package:demo.filters\n"
         "package:demo.alias\n"
         "package:demo.xmlicon\n"
         "package:demo.utf16\n"
         "package:demo.split\n"
         "package:demo.noarsc\n"
         "package:demo.damaged\n"
         "package:demo.unknown\n"
         "package:android");
    for (const char *n : {"locales", "filters", "alias", "xmlicon", "utf16", "noarsc", "damaged"})
        path(std::string("demo.") + n, "package:" + fixture(n) + "\n");
    // Spaces and CRLF around a path reply are trimmed as well.
    path("demo.tomjerry", "  package:" + fixture("tomjerry") + " \r\n");
    // A reply of two paths is taken whole as one path, which the expected open error shows with
    // its newline escaped.
    path("demo.split", "package:" + fixture("alias") + "\npackage:" + fixture("filters") + "\n");
    path("android", "package:" + framework);
    // An earlier run's icon for the app whose icon cannot be decoded stays as it was.
    ::mkdir(inWork("appicon").c_str(), 0777);
    writeFile(inWork("appicon/demo.xmlicon.png"), "earlier");

    const ProbeRun r = run();
    auto line = [](const std::string &pkg, const std::string &apk, const std::string &label, const std::string &act) {
        return "Package: " + pkg + ", APK Path: " + apk + ", App Name: " + label + ", MainActivity: " + act
               + ", Icon Path: appicon/" + pkg + ".png\n";
    };
    // One line per app read and an error line in place of each other, in listing order; the
    // filters app has an empty label.
    EXPECT_EQ(r.out, line("demo.locales", fixture("locales"), "Démo des langues (Canada)", "demo.locales.HomeActivity")
                         + line("demo.tomjerry", fixture("tomjerry"), "Tom & Jerry", ".MainActivity")
                         + line("demo.filters", fixture("filters"), "", ".Launcher")
                         + line("demo.alias", fixture("alias"), "Alias Demo", ".RealMain")
                         + line("demo.xmlicon", fixture("xmlicon"), "XML Icon", "demo.xmlicon.Main")
                         + line("demo.utf16", fixture("utf16"), "Ünïcödé 😀 «标签» <b>", "demo.utf16.Start")
                         + "failed to open APK file: open \"" + fixture("alias") + "\\npackage:" + fixture("filters")
                         + "\": No such file or directory\n"
                         + "failed to open APK file: apk: file \"resources.arsc\" not found\n"
                         + "failed to open APK file: zip " + fixture("damaged") + ": not a valid zip file\n"
                         + "failed to execute 'pm path' for demo.unknown: exit status 1\n"
                         + line("android", framework, "Android System", "Unknown Activity")
                         + "Saved app information to app_info.json\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    const std::string json = readFile(inWork("app_info.json"));
    ASSERT_EQ(json.substr(0, 6), "[\n  {\n");
    ASSERT_EQ(json.substr(json.size() - 5), "  }\n]");
    const std::vector<std::string> packages = {"demo.locales", "demo.tomjerry", "demo.filters", "demo.alias",
                                               "demo.xmlicon", "demo.utf16",    "android"};
    EXPECT_EQ(valuesOf(json, "package_name"), packages);
    EXPECT_EQ(valuesOf(json, "app_name"),
              (std::vector<std::string>{"Démo des langues (Canada)", "Tom \\u0026 Jerry", "", "Alias Demo", "XML Icon",
                                        "Ünïcödé 😀 «标签» \\u003cb\\u003e", "Android System"}));
    EXPECT_EQ(valuesOf(json, "main_activity"),
              (std::vector<std::string>{"demo.locales.HomeActivity", ".MainActivity", ".Launcher", ".RealMain",
                                        "demo.xmlicon.Main", "demo.utf16.Start", "Unknown Activity"}));
    const auto icons = valuesOf(json, "icon_base64");
    const auto iconPaths = valuesOf(json, "icon_path");
    ASSERT_EQ(icons.size(), packages.size());
    // Each icon_base64 equals the bytes of the icon file written, except xmlicon's, which is empty
    // while the earlier file stays as it was.
    for (std::size_t i = 0; i < packages.size(); ++i) {
        EXPECT_EQ(iconPaths[i], "appicon/" + packages[i] + ".png");
        if (packages[i] == "demo.xmlicon") {
            EXPECT_EQ(icons[i], "");
            EXPECT_EQ(readFile(inWork(iconPaths[i])), "earlier");
        } else {
            EXPECT_EQ(icons[i], base64Of(readFile(inWork(iconPaths[i])))) << packages[i];
        }
    }
}

TEST_F(ArmProbe, ListingStopsAtAnOverlongLineAndNamesAreNotPaths)
{
    // The 70000-character line ends the listing, so demo.tomjerry after it is never queried.
    list("package:demo.alias\npackage:../../outside\npackage:" + std::string(70000, 'x') + "\npackage:demo.tomjerry\n");
    path("demo.alias", "package:" + fixture("alias") + "\n");
    path("../../outside", "package:" + fixture("tomjerry") + "\n");
    path("demo.tomjerry", "package:" + fixture("tomjerry") + "\n");
    const ProbeRun r = run();
    EXPECT_EQ(r.out,
              "Package: demo.alias, APK Path: " + fixture("alias")
                  + ", App Name: Alias Demo, MainActivity: .RealMain, Icon Path: appicon/demo.alias.png\n"
                  + "Package: ../../outside, APK Path: " + fixture("tomjerry")
                  + ", App Name: Tom & Jerry, MainActivity: .MainActivity, Icon Path: appicon/../../outside.png\n"
                  + "Saved app information to app_info.json\n");
    // The package named ../../outside gets its line, but no icon is embedded for it and none lands
    // outside the work folder.
    EXPECT_EQ(valuesOf(readFile(inWork("app_info.json")), "icon_base64").at(1), "");
    EXPECT_FALSE(exists(root_.path() + "/outside.png"));
    EXPECT_FALSE(exists(work_ + "/../outside.png"));
}

TEST_F(ArmProbe, InventoryThatCannotBeWrittenIsReportedLast)
{
    list("package:demo.alias\n");
    path("demo.alias", "package:" + fixture("alias") + "\n");
    ::mkdir(inWork("app_info.json").c_str(), 0755);
    const ProbeRun r = run();
    EXPECT_EQ(r.out, "Package: demo.alias, APK Path: " + fixture("alias")
                         + ", App Name: Alias Demo, MainActivity: .RealMain, Icon Path: appicon/demo.alias.png\n"
                         + "Error writing JSON to file: rename app_info.json: Is a directory\n");
    // The write failure is printed after the apps' lines, the status stays 0, and the icon written
    // before it remains.
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(exists(inWork("appicon/demo.alias.png")));
}
