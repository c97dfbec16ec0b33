// The hand-written JSON text operations and splitters shared by the mirroring files and the update settings.
#include "domain/handjson.h"

#include <gtest/gtest.h>

using namespace handjson;

namespace {

// An input with what Trim, StripQuotes and Clean each give for it.
struct TextCase {
    const char *name;
    QString input;
    QString trimmed, stripped, cleaned;
};

TEST(HandJsonText, TrimStripAndClean)
{
    // From the cases: Trim removes Unicode blanks such as U+3000, U+00A0 and U+2029 from both ends
    // but keeps quotes. StripQuotes removes quote runs only at the very ends, so a blank before a
    // quote blocks it. Clean trims, strips and trims again: "\" -m 1024 \"" gives "-m 1024".
    const TextCase cases[] = {
        {"plain", "abc", "abc", "abc", "abc"},
        {"unicode blanks", QString::fromUtf8("\u3000\u00a0\t a b\r\n\u2029"), "a b",
         QString::fromUtf8("\u3000\u00a0\t a b\r\n\u2029"), "a b"},
        {"run of quotes", "\"\"\"x\"\"", "\"\"\"x\"\"", "x", "x"},
        {"blanks inside quotes", "\" -m 1024 \"", "\" -m 1024 \"", " -m 1024 ", "-m 1024"},
        {"blank before quote", "  \"v\"  ", "\"v\"", "  \"v\"  ", "v"},
        {"inner quotes kept", "\"a\"b\"", "\"a\"b\"", "a\"b", "a\"b"},
        {"only quotes", "\"\"\"", "\"\"\"", "", ""},
        {"escaped quote stays", "\"a\\\"\"", "\"a\\\"\"", "a\\", "a\\"},
        {"empty", "", "", "", ""},
    };
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Trim(c.input), c.trimmed);
        EXPECT_EQ(StripQuotes(c.input), c.stripped);
        EXPECT_EQ(Clean(c.input), c.cleaned);
    }
}

struct SplitCase {
    const char *name;
    QString input;
    QStringList expected;
};

TEST(HandJsonSplit, Properties)
{
    // Splits at commas outside strings; braces do not nest here, so an object is cut at its inner
    // comma. A backslash outside strings keeps the next comma, and pieces are trimmed with empty
    // ones dropped.
    const SplitCase cases[] = {
        {"two properties", R"("name": "a", "command": "-m 1")", {R"("name": "a")", R"("command": "-m 1")"}},
        {"comma inside a string stays", R"("d": "a, b", "x": 1)", {R"("d": "a, b")", R"("x": 1)"}},
        {"escaped quote does not end the string", R"("d": "a\", b", "x": 1)", {R"("d": "a\", b")", R"("x": 1)"}},
        {"backslash escapes a comma outside strings", R"(a\,b,c)", {R"(a\,b)", "c"}},
        {"nested object splits at its comma", R"("o": {"a": 1, "b": 2})", {R"("o": {"a": 1)", R"("b": 2})"}},
        {"empty pieces dropped", " , a ,, b , ", {"a", "b"}},
        {"unterminated string runs to the end", R"("a": "x, y)", {R"("a": "x, y)"}},
        {"empty", "", {}},
    };
    for (const SplitCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SplitJsonProperties(c.input), c.expected);
    }
}

TEST(HandJsonSplit, Objects)
{
    // Splits at commas between balanced braces, ignoring braces and commas inside strings. Text
    // before an object joins it, an unclosed object or trailing text is dropped, and a stray
    // closing brace ends the split.
    const SplitCase cases[] = {
        {"two objects", R"({"a": 1}, {"b": 2})", {R"({"a": 1})", R"({"b": 2})"}},
        {"nested braces kept whole",
         R"({"a": {"x": 1, "y": 2}}, {"b": 2})",
         {R"({"a": {"x": 1, "y": 2}})", R"({"b": 2})"}},
        {"brace in a string", R"({"a": "}{,"}, {"b": 2})", {R"({"a": "}{,"})", R"({"b": 2})"}},
        {"text before an object joins it", R"(xx {"a": 1})", {R"(xx {"a": 1})"}},
        {"unclosed object dropped", R"({"a": 1}, {"b": 2)", {R"({"a": 1})"}},
        {"text after the last object dropped", R"({"a": 1} tail)", {R"({"a": 1})"}},
        {"stray closing brace loses what follows", R"({"a": 1}}, {"b": 2}, {"c": 3})", {R"({"a": 1})"}},
        {"empty", "", {}},
    };
    for (const SplitCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SplitJsonObjects(c.input), c.expected);
    }
}

TEST(HandJsonProperty, KeyAndValue)
{
    struct Case {
        const char *name;
        QString input;
        PropertyRead result;
        QString key, value;
    };
    // Skip means no colon or a colon first; Failed means a value left with only a lone quote. In
    // both cases key and value stay empty.
    const Case cases[] = {
        {"quoted", R"("name": "Phone")", PropertyRead::Ok, "name", "Phone"},
        {"unquoted number", R"("n": 42)", PropertyRead::Ok, "n", "42"},
        {"first colon splits", R"("url": "http://h:1/")", PropertyRead::Ok, "url", "http://h:1/"},
        {"quotes behind blanks", "\"k\": \" \"v\" \"", PropertyRead::Ok, "k", "v"},
        {"empty value", R"("k": "")", PropertyRead::Ok, "k", ""},
        {"no colon", R"("k" "v")", PropertyRead::Skip, "", ""},
        {"colon first", R"(: "v")", PropertyRead::Skip, "", ""},
        {"lone quote value", "\"k\": \" \" \"", PropertyRead::Failed, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh strings each pass, so a value left over from an earlier case cannot make a check
        // pass.
        QString key, value;
        EXPECT_EQ(ReadProperty(c.input, &key, &value), c.result);
        EXPECT_EQ(key, c.key);
        EXPECT_EQ(value, c.value);
    }
}

TEST(HandJsonFile, ByteOrderMarkSkippedOnce)
{
    // Only the first byte-order mark is skipped; a second one stays as U+FEFF. Other bytes decode
    // as UTF-8.
    EXPECT_EQ(DecodeFileText("\xEF\xBB\xBF[\"a\"]"), "[\"a\"]");
    EXPECT_EQ(DecodeFileText("\xEF\xBB\xBF\xEF\xBB\xBFx"), QString::fromUtf8("\uFEFFx"));
    EXPECT_EQ(DecodeFileText(QByteArray::fromStdString("\xE6\x8A\x95")), QString::fromUtf8("\u6295"));
}

} // namespace

TEST(HandJsonEscapes, StandardEscapesAreDecodedOthersStayAsWritten)
{
    const struct {
        QString written, decoded;
    } cases[] = {
        {R"(http:\/\/host\/dl\/x.zip)", "http://host/dl/x.zip"},
        {R"(\u4fee\u590d)", QStringLiteral("修复")},
        {R"(\"q\" \\ \b\f\n\r\t)", "\"q\" \\ \b\f\n\r\t"},
        {R"(\ud83d\udc1e bug)", QStringLiteral("\U0001F41E bug")}, // a surrogate pair is one character
        {R"(\U4FEE)", R"(\U4FEE)"},                                // only a small u starts one
        {R"(\ud83d alone, \udc1e alone)", QStringLiteral("\uFFFD alone, \uFFFD alone")},
        {R"(\u12 \u+123 \uXYZW)", R"(\u12 \u+123 \uXYZW)"}, // not four hexadecimal digits
        {R"(\x \q C:\new)", "\\x \\q C:\new"},              // \n is an escape wherever it stands
        {"ends in a backslash \\", "ends in a backslash \\"},
        {R"(\\u4fee)", R"(\u4fee)"}, // an escaped backslash ends the escape
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(handjson::DecodeEscapes(c.written), c.decoded) << c.written.toStdString();
}
