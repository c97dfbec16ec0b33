// The inventory's JSON form, Base64, and the text helpers that keep output lines and file names safe.
#include "base64.h"
#include "json.h"
#include "text.h"

#include <gtest/gtest.h>

using namespace morvane;

TEST(JsonString, EscapesAsTheInventoryReadersExpect)
{
    const struct {
        std::string in, out;
    } cases[] = {
        {"", R"("")"},
        {"plain text", R"("plain text")"},
        {"say \"hi\" \\ ok", R"("say \"hi\" \\ ok")"},
        {"a\nb\rc\td", R"("a\nb\rc\td")"},
        {std::string("\x00\x01\x08\x0c\x1f", 5), R"("\u0000\u0001\u0008\u000c\u001f")"},
        {"\x7f", "\"\x7f\""},
        {"Tom & Jerry <b>", R"("Tom \u0026 Jerry \u003cb\u003e")"},
        {"line\u2028para\u2029end", R"("line\u2028para\u2029end")"},
        {"Démo 标签 😀 \u00a0", "\"Démo 标签 😀 \u00a0\""},
        {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""}, // a real U+FFFD stays as it is
        // Each byte that is not part of valid UTF-8 becomes one U+FFFD.
        {"a\xffz", R"("a\ufffdz")"},
        {"\xc3", R"("\ufffd")"},                               // truncated at the end
        {"\xe2\x82z", R"("\ufffd\ufffdz")"},                   // truncated in the middle
        {"\xc0\x80", R"("\ufffd\ufffd")"},                     // overlong NUL
        {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},           // UTF-16 surrogate
        {"\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"}, // above U+10FFFF
        {"\x80"
         "abc",
         R"("\ufffdabc")"}, // stray continuation byte
    };
    // quote shows the raw input on one line in the failure message, with invalid bytes as \x
    // escapes.
    for (const auto &c : cases)
        EXPECT_EQ(jsonString(c.in), c.out) << "input: " << quote(c.in);
}

TEST(InventoryJson, EmptyInventoryIsNull)
{
    // An empty list serializes as the literal null, not as [].
    EXPECT_EQ(inventoryToJson({}), "null");
}

TEST(InventoryJson, LayoutKeysAndOrder)
{
    // Fields are given in AppInfo's declaration order; the second app checks that empty strings
    // still produce their keys.
    std::vector<AppInfo> apps = {
        {"demo.a", "/data/app/a.apk", "Tom & Jerry", ".MainActivity", "iVBO", "appicon/demo.a.png"},
        {"demo.b", "/data/app/b.apk", "", "Unknown Activity", "", "appicon/demo.b.png"},
    };
    // Two-space indentation, keys in a fixed order, no comma after the last field or object, and
    // no final newline; the "&" in the app name is escaped as in the jsonString cases.
    EXPECT_EQ(inventoryToJson(apps), "[\n"
                                     "  {\n"
                                     "    \"package_name\": \"demo.a\",\n"
                                     "    \"apk_path\": \"/data/app/a.apk\",\n"
                                     "    \"app_name\": \"Tom \\u0026 Jerry\",\n"
                                     "    \"main_activity\": \".MainActivity\",\n"
                                     "    \"icon_base64\": \"iVBO\",\n"
                                     "    \"icon_path\": \"appicon/demo.a.png\"\n"
                                     "  },\n"
                                     "  {\n"
                                     "    \"package_name\": \"demo.b\",\n"
                                     "    \"apk_path\": \"/data/app/b.apk\",\n"
                                     "    \"app_name\": \"\",\n"
                                     "    \"main_activity\": \"Unknown Activity\",\n"
                                     "    \"icon_base64\": \"\",\n"
                                     "    \"icon_path\": \"appicon/demo.b.png\"\n"
                                     "  }\n"
                                     "]");
}

TEST(Base64, Rfc4648Vectors)
{
    // Output is padded with "=" to a multiple of four: one input byte gives two letters plus "==",
    // two bytes give three letters plus "=".
    const struct {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xff\xfe\xfd\x00\x3e\x3f", 6), "//79AD4/"}, // the two last letters of the alphabet
    };
    for (const auto &c : cases) {
        // The braces build base64Encode's byte-range argument from a pointer and a length, viewing
        // the string's chars as unsigned bytes.
        const auto *p = reinterpret_cast<const std::uint8_t *>(c.in.data());
        EXPECT_EQ(base64Encode({p, c.in.size()}), c.out);
    }
    // Long input: no line breaks anywhere.
    const std::string big(3000, 'x');
    // 3000 bytes are exactly 1000 groups of three, so the encoding has 4000 characters and no
    // padding; finding no newline shows the encoder never wraps lines.
    const std::string enc = base64Encode({reinterpret_cast<const std::uint8_t *>(big.data()), big.size()});
    EXPECT_EQ(enc.size(), 4000u);
    EXPECT_EQ(enc.find('\n'), std::string::npos);
}

TEST(TrimSpace, UnicodeWhiteSpaceAtBothEnds)
{
    // Unicode spaces such as U+00A0, U+3000, U+2003 and U+0085 are trimmed like ASCII ones, inner
    // runs stay, and a trailing invalid byte stops the trim at its left.
    const struct {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {" \t\r\n\v\f", ""},
        {"  package:demo.player  ", "package:demo.player"},
        {"\u00a0\u3000x y\u2003\u0085", "x y"},
        {"inner  spaces", "inner  spaces"},
        {"\xff ", "\xff"}, // invalid bytes are not white space
    };
    for (const auto &c : cases)
        EXPECT_EQ(trimSpace(c.in), c.out) << quote(c.in);
}

TEST(Quote, KeepsErrorTextsOnOneLine)
{
    const struct {
        std::string in, out;
    } cases[] = {
        {"resources.arsc", R"("resources.arsc")"},
        {"package:/a.apk\npackage:/b.apk", R"("package:/a.apk\npackage:/b.apk")"},
        {"a\"b\\c\r\t\x01\x7f", R"("a\"b\\c\r\t\x01\x7f")"},
        {"bad\xffutf8", R"("bad\xffutf8")"},
        {"sep\u2028\u0085", R"("sep\u2028\u0085")"},
        {"Démo", "\"Démo\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(quote(c.in), c.out);
}

TEST(PackageName, OnlyWellFormedNamesBecomeFileNames)
{
    // Mixed case, digits after the first letter and underscores inside a segment are all accepted.
    for (const char *good : {"android", "demo.player", "com.example.my_app2", "A.b.C"})
        EXPECT_TRUE(isPackageName(good)) << good;
    // Rejected: empty or dot-only names, slashes, empty segments, segments starting with a digit
    // or underscore, hyphens, spaces, surrounding white space and non-ASCII letters.
    for (const char *bad : {"", ".", "..", "../x", "a/b", "/abs", "a..b", ".a", "a.", "1abc", "a.1b", "a-b", "a b",
                            " demo.player", "demo.player\n", "a.\xc3\xa9", "_a"})
        EXPECT_FALSE(isPackageName(bad)) << quote(bad);
    // 256 characters is one more than the 255 allowed.
    EXPECT_FALSE(isPackageName(std::string(256, 'a')));
}
