// The quoting unit: the Windows command-line splitter, the Windows argument quoter in both modes, and the
// POSIX shell quoter checked against the real /bin/sh.
#include "platform/quoting.h"
#include "wait_until.h"

#include <QProcess>

#include <gtest/gtest.h>

// The two printers sit in Qt's namespace (empty unless Qt was built with one), where gtest's
// argument-dependent lookup finds them, so a failing EXPECT_EQ shows strings as quoted text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
// Arguments are joined with '|' inside brackets so that blanks and empty arguments stay visible:
// {"x", "", "y"} prints as [x||y].
inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '[' << l.join(u'|').toStdString() << ']';
}
QT_END_NAMESPACE

TEST(WindowsCommandLine, SplitsLikeAWindowsProgram)
{
    // Each row pairs a command line with the argv it must split into. For a\\"b c" d, the two
    // backslashes before the quote give one backslash and the quote opens a group, so "b c" joins
    // the same word.
    struct Case {
        const char *text;
        QStringList argv;
    } cases[] = {
        {R"(shell ls -l  "/sdcard/" -F")", {"shell", "ls", "-l", "/sdcard/", "-F"}},
        {R"( -s 192.168.1.9:5555 shell  id )", {"-s", "192.168.1.9:5555", "shell", "id"}},
        {R"(shell "pm list packages -3 ")", {"shell", "pm list packages -3 "}},
        {"a\t\"b c\"d e", {"a", "b cd", "e"}},
        {R"(push "C:\dir with blank\f.txt" /sdcard/)", {"push", R"(C:\dir with blank\f.txt)", "/sdcard/"}},
        {R"(a\\"b c" d)", {R"(a\b c)", "d"}}, // 2n backslashes before a quote: n, and the quote groups
        {R"(a\"b c)", {R"(a"b)", "c"}},       // 2n+1: n and a literal quote
        {R"(a\\\"b)", {R"(a\"b)"}},
        {R"(x "" y)", {"x", "", "y"}}, // an empty quoted argument stays
        {R"("unterminated and more)", {"unterminated and more"}},
        {"", {}},
        {"   ", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(platform::SplitWindowsCommandLine(QString::fromUtf8(c.text)), c.argv) << c.text;
}

// Default mode leaves a plain argument as it is and quotes it only for a blank, a tab, a quote or
// emptiness. Trace a\"b: the backslash before the quote is doubled and the quote escaped, giving
// three backslashes before it, which the splitter reads back as one backslash and a literal quote.
TEST(WindowsCommandLine, QuotedArgumentsComeBackWhole)
{
    const struct {
        QString input, expected;
    } cases[] = {
        {QStringLiteral("/tmp/a.png"), QStringLiteral("/tmp/a.png")},
        {QStringLiteral("/tmp/a b.png"), QStringLiteral("\"/tmp/a b.png\"")},
        {QStringLiteral("/tmp/a\tb"), QStringLiteral("\"/tmp/a\tb\"")},
        {QStringLiteral("/tmp/a\"b"), QStringLiteral("\"/tmp/a\\\"b\"")},
        {QStringLiteral("a\\\"b"), QStringLiteral("\"a\\\\\\\"b\"")}, // backslash before a quote
        {QStringLiteral("a\\b c"), QStringLiteral("\"a\\b c\"")},     // backslashes elsewhere stay single
        {QStringLiteral("a b\\"), QStringLiteral("\"a b\\\\\"")},     // trailing backslash doubled
        {QString(), QStringLiteral("\"\"")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(platform::QuoteWindowsArgument(c.input), c.expected) << c.input.toStdString();
        // Putting the quoted text between x and y checks that it comes back as exactly one
        // argument, neither swallowing its neighbours nor splitting.
        EXPECT_EQ(platform::SplitWindowsCommandLine("x " + platform::QuoteWindowsArgument(c.input) + " y"),
                  (QStringList{"x", c.input, "y"}))
            << c.input.toStdString();
    }
}

TEST(WindowsCommandLine, AlwaysQuotedArgumentsComeBackWhole)
{
    const struct {
        QString input, expected;
    } cases[] = {
        {QStringLiteral("/sdcard/a.apk"), QStringLiteral("\"/sdcard/a.apk\"")},
        {QStringLiteral("com.example.tv"), QStringLiteral("\"com.example.tv\"")},
        {QStringLiteral("C:\\dir\\"), QStringLiteral("\"C:\\dir\\\\\"")}, // trailing backslash doubled
        {QStringLiteral("say \"hi\""), QStringLiteral("\"say \\\"hi\\\"\"")},
        {QString(), QStringLiteral("\"\"")},
    };
    for (const auto &c : cases) {
        const QString quoted = platform::QuoteWindowsArgument(c.input, platform::WindowsQuoting::Always);
        EXPECT_EQ(quoted, c.expected) << c.input.toStdString();
        EXPECT_EQ(platform::SplitWindowsCommandLine(quoted + " next"), (QStringList{c.input, "next"}));
    }
}

// Each text, quoted, reaches the real shell as one literal word: printf gives it back byte for byte.
TEST(ShellQuote, EveryTextIsOneLiteralWordOfTheShell)
{
    // The texts cover quotes, substitutions, variables, separators, a newline, glob and tilde
    // characters and non-ASCII text. The empty string must still arrive as one empty word.
    const QString texts[] = {
        QStringLiteral("plain"),
        QString(),
        QStringLiteral("two  blanks"),
        QStringLiteral("it's"),
        QStringLiteral("''"),
        QStringLiteral("$(id) `id` $HOME ${x}"),
        QStringLiteral("a;b|c&d>e<f"),
        QStringLiteral("line\nbreak"),
        QStringLiteral("back\\slash\\"),
        QStringLiteral("*?[a]~"),
        QStringLiteral("截图 名字"),
    };
    for (const QString &text : texts) {
        QProcess sh;
        // printf '%s' repeats its format for each word and adds no newline, so the output equals
        // the text only when it arrived as one unexpanded word. Split at its blanks, "two  blanks"
        // would print twoblanks.
        sh.start(QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"), QStringLiteral("printf '%s' ") + platform::ShellQuote(text)});
        ASSERT_TRUE(sh.waitForFinished(kEventWaitMs));
        EXPECT_EQ(QString::fromUtf8(sh.readAllStandardOutput()), text);
        EXPECT_EQ(sh.exitCode(), 0) << text.toStdString();
    }
}
