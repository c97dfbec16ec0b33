// The command tree file reader, the tag language and the screenshot's shell line.
#include "domain/commandtree.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Readable failure output for Qt texts.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
#include <unistd.h>

namespace {

// One row of a parsed tree, so that a whole file can be compared with an expected vector in one
// assertion and a mismatch prints every row.
struct FlatNode {
    int group; // index of the group, -1 for a group row itself
    QString name;
    QString tag;
    // The defaulted comparison checks group, name and tag member by member, which EXPECT_EQ on the
    // vectors needs.
    bool operator==(const FlatNode &) const = default;
};

// Emits each group as a row with group -1 and an empty tag, followed by its commands carrying that
// group's index, all in file order. A file with no groups gives an empty vector.
std::vector<FlatNode> Flatten(const CommandTreeFile &file)
{
    std::vector<FlatNode> out;
    for (int g = 0; g < file.Groups.size(); ++g) {
        out.push_back({-1, file.Groups[g].Name, QString()});
        for (const CommandTreeNode &c : file.Groups[g].Commands)
            out.push_back({g, c.Name, c.Tag});
    }
    return out;
}

// Lets gtest print a FlatNode as {group, name, tag} instead of raw bytes when two vectors differ.
void PrintTo(const FlatNode &n, std::ostream *os)
{
    *os << "{" << n.group << ", " << n.name.toStdString() << ", " << n.tag.toStdString() << "}";
}

} // namespace

// Only the root's children and their children are read, whatever their element names. Comments,
// text, processing instructions, attributes other than Name and Tag, and third-level elements are
// all skipped, and an element without children still counts as a group.
TEST(CommandTreeParse, ReadsTwoLevelsInFileOrderAndIgnoresTheRest)
{
    const QByteArray xml = R"(<?xml version="1.0" encoding="utf-8"?>
<Config Name="root names are not shown" Version="3">
  <!-- a comment between groups -->
  <Group Name="设备" Colour="red">
    <Cmd Name="型号" Tag="adb shell getprop ro.product.model" Extra="x"/>
    stray text
    <?pi ignored?>
    <Other Name="重启" Tag="adb reboot">
      <Deeper Name="too deep" Tag="never read"/>
    </Other>
  </Group>
  <Empty Name="空组"/>
  <Group Name="截图"><Cmd Name="保存" Tag="%%screenshot"/></Group>
</Config>)";
    const CommandTreeFile file = ParseCommandTree(xml);
    ASSERT_TRUE(file.Ok()) << file.Error.toStdString();
    // The last command row says group 2 because the empty group takes index 1.
    const std::vector<FlatNode> expected = {
        {-1, "设备", ""},          {0, "型号", "adb shell getprop ro.product.model"},
        {0, "重启", "adb reboot"}, {-1, "空组", ""},
        {-1, "截图", ""},          {2, "保存", "%%screenshot"},
    };
    EXPECT_EQ(Flatten(file), expected);
}

// An absent Name or Tag reads as an empty string rather than an error, and the groups that follow
// are still read.
TEST(CommandTreeParse, MissingAttributesReadAsEmptyAndLoadingGoesOn)
{
    const QByteArray xml = R"(<r>
  <g><c Name="无标签"/><c Tag="adb devices"/></g>
  <g Name="后面的组"><c Name="仍然读取" Tag="ls"/></g>
</r>)";
    const CommandTreeFile file = ParseCommandTree(xml);
    ASSERT_TRUE(file.Ok()) << file.Error.toStdString();
    const std::vector<FlatNode> expected = {
        {-1, "", ""}, {0, "无标签", ""}, {0, "", "adb devices"}, {-1, "后面的组", ""}, {1, "仍然读取", "ls"},
    };
    EXPECT_EQ(Flatten(file), expected);
}

TEST(CommandTreeParse, HonoursTheDeclaredEncoding)
{
    // "你好" in GBK is C4 E3 BA C3; the same bytes read as UTF-8 would be an encoding error.
    struct Case {
        const char *label;
        QByteArray document;
    };
    // Each document holds the same two characters in a different byte form, and each must parse to
    // a single group with that name.
    const Case cases[] = {
        {"GBK", QByteArray("<?xml version=\"1.0\" encoding=\"GBK\"?><r><g Name=\"\xc4\xe3\xba\xc3\"/></r>")},
        {"gb2312 in lower case",
         QByteArray("<?xml version=\"1.0\" encoding=\"gb2312\"?><r><g Name=\"\xc4\xe3\xba\xc3\"/></r>")},
        {"no declaration means UTF-8", QByteArray("<r><g Name=\"\xe4\xbd\xa0\xe5\xa5\xbd\"/></r>")},
        {"UTF-8 with a byte-order mark", QByteArray("\xef\xbb\xbf<r><g Name=\"\xe4\xbd\xa0\xe5\xa5\xbd\"/></r>")},
        {"UTF-16LE with a byte-order mark",
         [] {
             const QString text = QStringLiteral("<r><g Name=\"你好\"/></r>");
             QByteArray bytes("\xff\xfe", 2);
             // size() counts UTF-16 code units, so size() * 2 is the byte length appended after
             // the FF FE mark.
             bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
             return bytes;
         }()},
    };
    for (const Case &c : cases) {
        const CommandTreeFile file = ParseCommandTree(c.document);
        ASSERT_TRUE(file.Ok()) << c.label << ": " << file.Error.toStdString();
        ASSERT_EQ(file.Groups.size(), 1) << c.label;
        EXPECT_EQ(file.Groups[0].Name, QStringLiteral("你好")) << c.label;
    }
}

// A malformed input must report failure and return no groups at all, even when well-formed groups
// came before the break, so a partial tree is never handed on.
TEST(CommandTreeParse, BrokenDocumentsGiveAnErrorAndNoGroups)
{
    struct Case {
        const char *label;
        QByteArray document;
    };
    const Case cases[] = {
        {"empty file", ""},
        {"only blanks", "  \n"},
        {"unclosed root after good groups", "<r><g Name=\"a\"><c Name=\"b\" Tag=\"c\"/></g>"},
        {"two root elements", "<r/><r2/>"},
        {"mismatched end tag", "<r><g Name=\"a\"></x></r>"},
        {"unsupported encoding", "<?xml version=\"1.0\" encoding=\"no-such-code\"?><r/>"},
        {"bytes that are not UTF-8", "<r><g Name=\"\xff\"/></r>"},
        {"unquoted attribute", "<r><g Name=a/></r>"},
    };
    for (const Case &c : cases) {
        const CommandTreeFile file = ParseCommandTree(c.document);
        EXPECT_FALSE(file.Ok()) << c.label;
        EXPECT_TRUE(file.Groups.isEmpty()) << c.label;
    }
    // The message says where the document broke, as a reader of the file needs.
    EXPECT_TRUE(ParseCommandTree("<r>\n<g></x>").Error.contains(QStringLiteral("Line 2")))
        << ParseCommandTree("<r>\n<g></x>").Error.toStdString();
}

// Three cases fail with ReadCommandTree: a missing path, whose error names that path; a directory;
// and, for a non-root user, a file with no permissions. A readable file is decoded through its
// declared encoding, as ParseCommandTree does.
TEST(CommandTreeRead, MissingAndUnreadableFilesAreErrors)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString missing = dir.filePath(QStringLiteral("AdbConfig.xml"));
    const CommandTreeFile none = ReadCommandTree(missing);
    EXPECT_FALSE(none.Ok());
    EXPECT_TRUE(none.Error.contains(missing)) << none.Error.toStdString();

    // A folder of that name cannot be read as a file either.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.xml")));
    EXPECT_FALSE(ReadCommandTree(dir.filePath(QStringLiteral("folder.xml"))).Ok());

    QFile good(dir.filePath(QStringLiteral("good.xml")));
    ASSERT_TRUE(good.open(QIODevice::WriteOnly));
    good.write("<?xml version=\"1.0\" encoding=\"GBK\"?><r><g Name=\"\xc4\xe3\"><c Name=\"x\" Tag=\"ls\"/></g></r>");
    good.close();
    const CommandTreeFile read = ReadCommandTree(good.fileName());
    ASSERT_TRUE(read.Ok()) << read.Error.toStdString();
    EXPECT_EQ(read.Groups.value(0).Name, QStringLiteral("你"));

    if (::geteuid() != 0) { // root reads files whatever their mode
        ASSERT_TRUE(good.setPermissions(QFileDevice::Permissions()));
        EXPECT_FALSE(ReadCommandTree(good.fileName()).Ok());
        good.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

// Tags are matched by their beginning in table order. Empty means nothing to do, and exactly
// "%%screenshot" means a screenshot. Any other "%%" tag or a "zQF#" tag fails with a message. "$"
// and "#" start a program, and "D#" builds a console line. Anything else is sent unchanged,
// including blanks and lower-case look-alikes.
TEST(CommandTreeTags, AreDecidedByTheirBeginningInOrder)
{
    const QString sh = QStringLiteral("/bin/sh");
    struct Case {
        QString tag;
        TagKind kind;
        QString text; // path or console line; unchecked for failures
        QStringList argv;
    };
    // For example, "$tools$\\run.exe" loses both "$", turns the backslash into "/", drops ".exe"
    // and gains "./", giving "./tools/run". "#sub\\Flash.BAT" gains "./diy/" and its ".BAT"
    // becomes ".sh", so it runs through /bin/sh. "#" tags drop every "#" but keep "$".
    const Case cases[] = {
        {"", TagKind::Nothing, "", {}},
        {"%%screenshot", TagKind::Screenshot, "", {}},
        {"%%screenshot ", TagKind::Failure, "", {}},
        {"%%other", TagKind::Failure, "", {}},
        {"%%", TagKind::Failure, "", {}},
        {"zQF#MainWin", TagKind::Failure, "", {}},
        // Every "$" is removed, not only the first; the Windows separators and suffixes are mapped.
        {"$tools$\\run.exe", TagKind::StartProgram, "./tools/run", {"./tools/run"}},
        {"$my tool.sh", TagKind::StartProgram, "./my tool.sh", {sh, "./my tool.sh"}},
        {"$a#b", TagKind::StartProgram, "./a#b", {"./a#b"}},
        {"#flash.bat", TagKind::StartProgram, "./diy/flash.sh", {sh, "./diy/flash.sh"}},
        {"#sub\\Flash.BAT", TagKind::StartProgram, "./diy/sub/Flash.sh", {sh, "./diy/sub/Flash.sh"}},
        {"#a$b#c", TagKind::StartProgram, "./diy/a$bc", {"./diy/a$bc"}},
        // "D#" is a console line below ".\diy\"; it never begins with "adb ". Its program is named as a "#" tag's,
        // and a shell script is run by /bin/sh.
        {"D#flash.bat", TagKind::ConsoleLine, "/bin/sh ./diy/flash.sh", {}},
        {"D#sub\\run.sh D#x", TagKind::ConsoleLine, "/bin/sh ./diy/sub/run.sh x", {}},
        {"D#tool.exe -v a.bat", TagKind::ConsoleLine, "./diy/tool -v a.bat", {}},
        {"D#list", TagKind::ConsoleLine, "./diy/list", {}},
        // Everything else is sent exactly as written.
        {"adb shell ls", TagKind::ConsoleLine, "adb shell ls", {}},
        {"adb shell echo a\\b", TagKind::ConsoleLine, "adb shell echo a\\b", {}},
        {"zqf#lower case is no window request", TagKind::ConsoleLine, "zqf#lower case is no window request", {}},
        {"d#lower", TagKind::ConsoleLine, "d#lower", {}},
        {"%screenshot", TagKind::ConsoleLine, "%screenshot", {}},
        {"   ", TagKind::ConsoleLine, "   ", {}},
    };
    for (const Case &c : cases) {
        const TagAction action = ClassifyTag(c.tag);
        EXPECT_EQ(action.Kind, c.kind) << c.tag.toStdString();
        // Failure texts differ from case to case, so only their presence is checked.
        if (c.kind == TagKind::Failure) {
            EXPECT_FALSE(action.Text.isEmpty()) << c.tag.toStdString();
        } else {
            EXPECT_EQ(action.Text, c.text) << c.tag.toStdString();
        }
        // Argv is filled only for StartProgram; every other kind must leave it empty.
        EXPECT_EQ(action.Argv, c.argv) << c.tag.toStdString();
    }
}

// ProgramArgv puts /bin/sh in front of a path ending in .sh or .bat in any case, and runs anything
// else directly. The path stays a single argument, so spaces and shell characters such as "$(id);"
// are never interpreted.
TEST(CommandTreeTags, ProgramFilesStartWithoutAShellString)
{
    struct Case {
        QString path;
        QStringList argv;
    };
    const Case cases[] = {
        {"/opt/tools/a.BAT", {"/bin/sh", "/opt/tools/a.BAT"}},
        {"/opt/tools/b.sh", {"/bin/sh", "/opt/tools/b.sh"}},
        {"/opt/tools/c.py", {"/opt/tools/c.py"}},
        {"/opt/tools/d.exe", {"/opt/tools/d.exe"}},
        {"/opt/my tools/$(id); e", {"/opt/my tools/$(id); e"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ProgramArgv(c.path), c.argv) << c.path.toStdString();
}

// The name is "screenshot_" followed by the day, the month and the four-digit year, then hours,
// minutes and seconds. Each field except the year is padded to two digits, so hour 5 and second 9
// become 05 and 09.
TEST(CommandTreeScreenshot, ProposedNameAndSuffix)
{
    const QDateTime when(QDate(2026, 12, 4), QTime(5, 3, 9));
    EXPECT_EQ(ScreenshotProposedName(when), QStringLiteral("screenshot_04122026_050309"));
    EXPECT_EQ(ScreenshotProposedName(QDateTime(QDate(2026, 12, 14), QTime(15, 30, 0))),
              QStringLiteral("screenshot_14122026_153000"));

    // ".png" is added only when the last path component has no suffix. A dot in a folder name does
    // not count, and an existing suffix is kept whatever its case or type.
    EXPECT_EQ(WithPngSuffix(QStringLiteral("/tmp/a b/shot")), QStringLiteral("/tmp/a b/shot.png"));
    EXPECT_EQ(WithPngSuffix(QStringLiteral("/tmp/a.b/shot")), QStringLiteral("/tmp/a.b/shot.png"));
    EXPECT_EQ(WithPngSuffix(QStringLiteral("/tmp/shot.PNG")), QStringLiteral("/tmp/shot.PNG"));
    EXPECT_EQ(WithPngSuffix(QStringLiteral("/tmp/shot.jpg")), QStringLiteral("/tmp/shot.jpg"));
}

// The command tree that ships beside the program must load and hold only tags that can run.
TEST(CommandTreeSample, ShippedFileLoadsAndEveryTagRuns)
{
    // SAMPLE_COMMAND_TREE is a path supplied by the build. The shipped file needs named, non-empty
    // groups and named commands, and every tag must be a console line or a screenshot. At least
    // one screenshot is required.
    const CommandTreeFile file = ReadCommandTree(QStringLiteral(SAMPLE_COMMAND_TREE));
    ASSERT_TRUE(file.Ok()) << file.Error.toStdString();
    ASSERT_FALSE(file.Groups.isEmpty());
    bool screenshot = false;
    for (const CommandTreeGroup &group : file.Groups) {
        EXPECT_FALSE(group.Name.isEmpty());
        EXPECT_FALSE(group.Commands.isEmpty()) << group.Name.toStdString();
        for (const CommandTreeNode &command : group.Commands) {
            EXPECT_FALSE(command.Name.isEmpty()) << group.Name.toStdString();
            const TagAction action = ClassifyTag(command.Tag);
            EXPECT_TRUE(action.Kind == TagKind::ConsoleLine || action.Kind == TagKind::Screenshot)
                << command.Tag.toStdString();
            screenshot = screenshot || action.Kind == TagKind::Screenshot;
        }
    }
    EXPECT_TRUE(screenshot);
}
