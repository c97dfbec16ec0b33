// The package manager's outputs, and how `pm` is found and run.
#include "pmoutput.h"
#include "runner.h"
#include "support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace morvane;
using Names = std::vector<std::string>;

TEST(PackageList, LinesToNames)
{
    // Names that are one character longer, as in the last case, end the listing, and only the
    // names read before that line are kept.
    const std::string longName(kMaxListLine - 8, 'x'); // "package:" + name is exactly the longest line
    // Each case pairs raw listing text with the names it should yield; `what` labels a failing
    // case. The cases show the rules: lines are trimmed, `package:` must be the exact leading
    // prefix, and the text after it is kept as it is, even when empty.
    const struct {
        const char *what;
        std::string output;
        Names names;
    } cases[] = {
        {"nothing", "", {}},
        {"plain", "package:a.b\npackage:c.d\n", {"a.b", "c.d"}},
        {"blanks around", "   package:demo.player  \t\n", {"demo.player"}},
        {"CRLF", "package:a\r\npackage:b\r\n", {"a", "b"}},
        {"last line without line feed", "package:a\npackage:b", {"a", "b"}},
        {"blank and junk lines", "\n\nError: something\n  \npackage:a\nPackage:B\nx package:c\n", {"a"}},
        {"text after the prefix kept as it is", "package: spaced\npackage:\n", {" spaced", ""}},
        {"duplicates stay", "package:a\npackage:a\n", {"a", "a"}},
        {"only CR kept inside", "package:a\rb\n", {"a\rb"}},
        {"longest line still read", "package:" + longName + "\npackage:z\n", {longName, "z"}},
        {"longer line stops the listing", "package:a\npackage:" + longName + "x\npackage:z\n", {"a"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parsePackageList(c.output), c.names) << c.what;
}

// Only the outer whitespace and the first `package:` are removed, so text without the prefix
// passes through unchanged and a doubled prefix keeps its second copy.
TEST(ApkPath, TrimmedOutputWithoutOnePrefix)
{
    const struct {
        std::string output, path;
    } cases[] = {
        {"package:/data/app/demo-1/base.apk\n", "/data/app/demo-1/base.apk"},
        {"  package:/system/app/X.apk \r\n", "/system/app/X.apk"},
        {"/no/prefix.apk\n", "/no/prefix.apk"},
        {"package:package:/odd.apk", "package:/odd.apk"},
        {"", ""},
        // A package split into several files: the rest keeps the line break and the second prefix.
        {"package:/data/app/a/base.apk\npackage:/data/app/a/split.apk\n",
         "/data/app/a/base.apk\npackage:/data/app/a/split.apk"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseApkPath(c.output), c.path);
}

// The folder holds one executable, one plain file and one directory, so each lookup rule can be
// checked on its own.
TEST(FindProgram, SearchPathRules)
{
    probetest::TempDir dir;
    const std::string bin = dir.path() + "/bin";
    ::mkdir(bin.c_str(), 0755);
    probetest::writeFile(bin + "/tool", "#!/bin/sh\n");
    ::chmod((bin + "/tool").c_str(), 0755);
    probetest::writeFile(bin + "/plain", "not executable");
    ::mkdir((bin + "/folder").c_str(), 0755);
    probetest::writeFile("here", "#!/bin/sh\n"); // in the working directory
    ::chmod("here", 0755);

    // A directory in the list that does not exist is skipped, and the search goes on to the next
    // entry.
    EXPECT_EQ(findProgram("tool", "/nonexistent:" + bin), bin + "/tool");
    // A trailing slash on an entry still gives a single slash in the result.
    EXPECT_EQ(findProgram("tool", bin + "/"), bin + "/tool");
    // Only executable entries that are not directories match.
    EXPECT_EQ(findProgram("plain", bin), std::nullopt);
    EXPECT_EQ(findProgram("folder", bin), std::nullopt);
    // An empty PATH string finds nothing, unlike std::nullopt, which falls back to
    // kDefaultSearchPath.
    EXPECT_EQ(findProgram("tool", std::string()), std::nullopt);
    // Empty and relative entries would search the working directory: they are skipped.
    EXPECT_EQ(findProgram("here", std::string(":.:bin")), std::nullopt);
    // A name that contains a slash is returned as given, without any search.
    EXPECT_EQ(findProgram("./here", std::string("")), "./here");
    // PATH unset: the box's own folders, then the usual ones.
    EXPECT_EQ(std::string(kDefaultSearchPath), "/system/bin:/bin:/usr/bin");
    // The expectation holds only where /system/bin has no `sh`, because the first folder on the
    // default list that holds it wins.
    EXPECT_EQ(findProgram("sh", std::nullopt), "/bin/sh");
}

// The expected error texts are fixed strings, so callers can compare them exactly.
TEST(RunCaptured, OutputStatusAndStandardStreams)
{
    // Standard output is captured whole; standard error is not; standard input is empty.
    auto out = runCaptured({"sh", "-c", "echo out; echo err >&2; cat; printf 'no newline'"});
    ASSERT_TRUE(out) << out.error().text;
    EXPECT_EQ(*out, "out\nno newline");

    // The arguments reach the program unchanged, with no shell expansion of spaces, `$HOME`, `;`
    // or `*`; the second "sh" becomes `$0`.
    auto args = runCaptured({"sh", "-c", "printf '%s|' \"$@\"", "sh", "a b", "$HOME", ";", "*"});
    ASSERT_TRUE(args);
    EXPECT_EQ(*args, "a b|$HOME|;|*|");

    // A nonzero exit is an error even though output was written, and the partial output is not
    // returned.
    auto failed = runCaptured({"sh", "-c", "echo partial; exit 3"});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text, "exit status 3");

    auto killed = runCaptured({"sh", "-c", "kill -9 $$"});
    ASSERT_FALSE(killed);
    EXPECT_EQ(killed.error().text, "signal: Killed");

    // A bare name is looked up in PATH before any fork, which gives the "exec:" form of the
    // message.
    auto missing = runCaptured({"no-such-program-here"});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text, "exec: \"no-such-program-here\": executable file not found in PATH");

    probetest::TempDir dir;
    // The literal is split so that the hex escape ends at 7f; otherwise the following "E", itself
    // a hex digit, would join the escape.
    probetest::writeFile("bad", "\x7f"
                                "ELF garbage");
    ::chmod("bad", 0755);
    auto broken = runCaptured({dir.path() + "/bad"});
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().text, "fork/exec " + dir.path() + "/bad: Exec format error");
}
