// The mirroring files' readers, the joined command of checked presets and the argv of the mirroring program.
#include "domain/mirroring.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace mirroring;

namespace {

// The comma case shows that the reader splits on every comma, even one inside quotes: "--crop
// 1920:1080:0,0" gives "--crop 1920:1080:0" and "0".
TEST(ScrcpyArgsReader, Entries)
{
    struct Case {
        const char *name;
        QString text;
        QStringList expected;
    };
    // Quote characters are trimmed from both ends of each piece, as many as there are, so an entry
    // ending in an escaped quote keeps its backslash but loses that quote, as the escaped-quote
    // case shows.
    const Case cases[] = {
        {"two entries", R"(["--max-size 1024", "-S --turn-screen-off"])", {"--max-size 1024", "-S --turn-screen-off"}},
        {"blanks around the array", "\r\n  [\"a\"]\n\t", {"a"}},
        {"only brackets", "[]", {}},
        {"blank inside", "[ \n ]", {}},
        {"only empty strings", R"(["", " ", """"])", {}},
        {"no closing bracket", R"(["a", "b")", {}},
        {"not an array", R"({"a": "b"})", {}},
        {"empty text", "", {}},
        {"comma splits an entry", R"(["--crop 1920:1080:0,0", "-b 8M"])", {"--crop 1920:1080:0", "0", "-b 8M"}},
        {"escaped quote keeps backslash and quote", R"(["--window-title \"TV\""])", {R"(--window-title \"TV\)"}},
        {"blanks inside the quotes removed", R"(["  -m 800  "])", {"-m 800"}},
        {"unquoted pieces taken as text", "[ -m 1 , 42 ]", {"-m 1", "42"}},
        {"empty pieces skipped", R"(["a",,"b",])", {"a", "b"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A text that is not a complete bracketed array gives an empty list instead of an error.
        EXPECT_EQ(ParseJsonStringArray(c.text), c.expected);
    }
}

// The defaults — empty description and category, enabled — match what the reader keeps for keys
// missing from an object.
ScrcpyCommandItem preset(QString name, QString command, QString description = {}, QString category = {},
                         bool enabled = true)
{
    return {std::move(name), std::move(command), std::move(description), std::move(category), enabled};
}

// Keys are matched without regard to letter case; "isenabled" is true only for the word true in
// any case, and an unclosed or broken object drops that object alone.
TEST(ScrcpyListReader, Presets)
{
    struct Case {
        const char *name;
        QString text;
        QList<ScrcpyCommandItem> expected;
    };
    const Case cases[] = {
        {"full preset",
         R"([{"name": "高清", "command": "-m 1920", "description": "1080p", "category": "画质", "isenabled": false}])",
         {preset("高清", "-m 1920", "1080p", "画质", false)}},
        {"two presets in order",
         R"([{"name": "a", "command": "-a"}, {"name": "b", "command": "-b"}])",
         {preset("a", "-a"), preset("b", "-b")}},
        {"keys in any letter case", R"([{"Name": "n", "COMMAND": "c", "DeScRiPtIoN": "d"}])", {preset("n", "c", "d")}},
        {"unknown keys ignored, defaults kept", R"([{"title": "x", "extra": 1}])", {preset("", "")}},
        {"later key overwrites", R"([{"name": "a", "name": "b"}])", {preset("b", "")}},
        {"property without colon or colon first skipped",
         R"([{"name" "x", : "y", "command": "c"}])",
         {preset("", "c")}},
        {"unquoted values are text", R"([{"name": 42, "command": -m 1}])", {preset("42", "-m 1")}},
        {"commas in a quoted value stay",
         R"([{"command": "--crop 1:2:0,0", "name": "c"}])",
         {preset("c", "--crop 1:2:0,0")}},
        {"isenabled TRUE in capitals", R"([{"isenabled": "TRUE"}])", {preset("", "", "", "", true)}},
        {"isenabled yes is false", R"([{"isenabled": "yes"}])", {preset("", "", "", "", false)}},
        {"isenabled 1 is false", R"([{"isenabled": 1}])", {preset("", "", "", "", false)}},
        {"escapes stay as written", R"([{"command": "--title \"a b\""}])", {preset("", R"(--title \"a b\)")}},
        // The extra text joins the object, which then keeps its braces: its first key and last value carry them.
        {"text before an object", R"([junk {"name": "a", "command": "c"}])", {preset("", R"(c"})")}},
        {"lone quote value drops only its object",
         R"([{"name": "bad", "command": " " ""}, {"name": "good", "command": "-g"}])",
         {preset("good", "-g")}},
        {"unclosed last object dropped", R"([{"name": "a"}, {"name": "b"])", {preset("a", "")}},
        {"empty array", "[ ]", {}},
        {"no brackets", R"({"name": "a"})", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case compares the whole list, so any extra or missing preset fails.
        EXPECT_EQ(ParseScrcpyCommandItems(c.text), c.expected);
    }
}

TEST(ScrcpyJoinedCommand, CombineAndConfirm)
{
    // Commands are trimmed and joined with one blank; an empty command is skipped.
    EXPECT_EQ(CombineScrcpyCommands({preset("a", "  -m 1024 "), preset("b", ""), preset("c", "-S")}), "-m 1024 -S");
    // A command of blanks only is not empty: its empty piece leaves two blanks side by side.
    EXPECT_EQ(CombineScrcpyCommands({preset("a", "-a"), preset("b", "   "), preset("c", "-c")}), "-a  -c");
    // When every command is empty the joined command is empty too.
    EXPECT_EQ(CombineScrcpyCommands({preset("a", ""), preset("b", "")}), "");

    const QList<ScrcpyCommandItem> two{preset("高清", "-m 1920"), preset("", "-S")};
    // Every checked preset is listed by name after a bullet, an empty name included, followed by
    // the joined command.
    EXPECT_EQ(ConfirmJoinedText(two, "-m 1920 -S"),
              QString::fromUtf8(
                  "确定要使用以下参数执行scrcpy吗？\n\n选中的参数：\n• 高清\n• \n\n合并后的命令：\n-m 1920 -S"));
    // With an empty joined command the text ends right after its heading line.
    EXPECT_EQ(ConfirmJoinedText({preset("x", "")}, ""),
              QString::fromUtf8("确定要使用以下参数执行scrcpy吗？\n\n选中的参数：\n• x\n\n合并后的命令：\n"));
}

TEST(ScrcpyFiles, ReadTextFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("scrcpy_args.json");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file starts with a UTF-8 byte-order mark, followed by a one-element array holding a
    // UTF-8 character.
    f.write("\xEF\xBB\xBF[\"\xE6\x8A\x95\"]");
    f.close();
    // The mark is dropped and the bytes are read as UTF-8.
    EXPECT_EQ(ReadTextFile(path), QString::fromUtf8("[\"投\"]"));
    // A missing file throws std::runtime_error rather than giving an empty text.
    EXPECT_THROW(ReadTextFile(dir.filePath("missing.json")), std::runtime_error);
}

} // namespace

namespace {

// The sample files that ship beside the program read as they are meant to.
TEST(ScrcpyFiles, ShippedSamplesRead)
{
    // SAMPLE_FOLDER comes from the build and points at the sample files.
    const QStringList sets = ParseJsonStringArray(ReadTextFile(QStringLiteral(SAMPLE_FOLDER "/scrcpy_args.json")));
    EXPECT_EQ(sets.size(), 5);
    const QList<ScrcpyCommandItem> presets =
        ParseScrcpyCommandItems(ReadTextFile(QStringLiteral(SAMPLE_FOLDER "/scrcpy_list.json")));
    // ASSERT stops the test here, so the loop below only runs over exactly five presets.
    ASSERT_EQ(presets.size(), 5);
    for (const ScrcpyCommandItem &p : presets) {
        EXPECT_FALSE(p.Name.isEmpty());
        // Every shipped preset's command must start with "--".
        EXPECT_TRUE(p.Command.startsWith(QStringLiteral("--"))) << p.Command.toStdString();
        EXPECT_FALSE(p.Description.isEmpty());
    }
}

} // namespace
