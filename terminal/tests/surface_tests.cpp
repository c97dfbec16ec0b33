/*
 * Exercises the terminal surface and the UTF-8 byte decoder through their public calls only. Text
 * goes in with write() and comes back either by line index or by absolute line number; the index
 * counts the scrollback and the screen together from the oldest kept line. Anything the surface
 * sends back, such as query replies or pasted text, is caught through its output handler, and size
 * changes through its resize handler. Utf8Stream is fed chunk by chunk on one stream and then
 * flushed, so sequences split across chunks and sequences still open at the end are both covered.
 */
#include "test_helpers.h"

#include "engine/terminal_surface.h"
#include "engine/utf8_stream.h"

#include <gtest/gtest.h>

namespace {

// The handler captures the local sent by reference, so it is replaced with an empty one before
// returning; later writes to the same surface then do not reach a variable that no longer exists.
QString captureOutput(TerminalSurface &surface, const std::function<void()> &act)
{
    QString sent;
    surface.setOutputHandler([&](const QString &t) { sent += t; });
    act();
    surface.setOutputHandler({});
    return sent;
}

} // namespace

TEST(TerminalSurface, ScrollbackKeepsTheNewestLinesUpToItsLimit)
{
    // The constructor argument is the scrollback limit that the checks below rely on: 5000 lines
    // on a 10-row screen.
    TerminalSurface surface(5000);
    surface.resize(40, 10);
    QString text;
    for (int i = 1; i <= 6000; ++i)
        text += QStringLiteral("line %1\r\n").arg(i);
    surface.write(text);
    // 6000 lines plus the empty cursor line: 10 on the screen, 5000 kept above, the oldest 991 dropped.
    EXPECT_EQ(surface.scrollbackCount(), 5000);
    EXPECT_EQ(surface.firstLineNumber(), 991);
    EXPECT_EQ(surface.lineText(0), QStringLiteral("line 992"));
    // Index 4999 is the newest scrollback line and index 5000 the top screen row, so the two
    // ranges meet with no gap.
    EXPECT_EQ(surface.lineText(4999), QStringLiteral("line 5991"));
    EXPECT_EQ(surface.lineText(5000), QStringLiteral("line 5992"));
    // Absolute numbers stay with their lines.
    const qint64 abs = surface.firstLineNumber() + 100;
    // The extra line drops one more old line and shifts every index by one, but text() addressed
    // by absolute number still returns the same line.
    const QString before = surface.text(abs, 0, abs, 40);
    surface.write(QStringLiteral("one more\r\n"));
    EXPECT_EQ(surface.text(abs, 0, abs, 40), before);
}

TEST(TerminalSurface, LinesComeBackFromTheScrollbackWhenTheScreenGrows)
{
    TerminalSurface surface;
    surface.resize(20, 5);
    // Seven lines on five rows push "red 1" and "2" into the scrollback; growing the screen to
    // seven rows must pull both back, leaving the scrollback empty.
    surface.write(QStringLiteral("\x1b[31mred\x1b[0m 1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7"));
    ASSERT_EQ(surface.scrollbackCount(), 2);
    surface.resize(20, 7);
    EXPECT_EQ(surface.scrollbackCount(), 0);
    EXPECT_EQ(surface.lineText(0), QStringLiteral("red 1"));
    TerminalLine line;
    surface.line(0, line);
    EXPECT_EQ(line.cells[0].fg, qRgb(0xCD, 0x31, 0x31)); // colours survive the trip
    // Cell 4 holds the "1" written after SGR 0, so it is back on the default foreground.
    EXPECT_EQ(line.cells[4].fg, qRgb(0xCC, 0xCC, 0xCC));
    EXPECT_EQ(surface.lineText(6), QStringLiteral("7"));
}

TEST(TerminalSurface, WideCharactersAndCombiningMarksAreOneCharacterOfText)
{
    TerminalSurface surface;
    surface.resize(20, 4);
    // "中" takes two cells; "e" + U+0301 is one cell.
    surface.write(QStringLiteral("a中b e\u0301!\r\n"));
    // The same checks run twice: on the screen, where index scrollbackCount() is the top row, and
    // after four more line ends have scrolled the line into history at index 0.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "screen" : "scrollback");
        const int index = pass == 0 ? surface.scrollbackCount() : 0;
        TerminalLine line;
        surface.line(index, line);
        EXPECT_EQ(line.cells[1].ch, U'中');
        EXPECT_TRUE(line.cells[1].flags & TerminalCell::Wide);
        EXPECT_TRUE(line.cells[2].flags & TerminalCell::Continuation);
        EXPECT_EQ(surface.lineText(index), QStringLiteral("a中b e\u0301!"));
        const qint64 abs = surface.firstLineNumber() + index;
        // A column range starting at the wide cell and covering its continuation cell yields the
        // character once, not twice and not a filler.
        EXPECT_EQ(surface.text(abs, 1, abs, 3), QStringLiteral("中"));
        surface.write(QStringLiteral("\r\n\r\n\r\n\r\n"));
    }
}

TEST(TerminalSurface, PasteIsBracketedOnlyWhenAsked)
{
    // bracketed says whether bracketed-paste mode is switched on by the stream before the paste.
    struct Case {
        bool bracketed;
        QString clipboard;
        QString sent;
    };
    // In both modes a LF or a CR LF pair is sent as one CR; in bracketed mode the text is wrapped
    // in the start and end markers, any end marker inside it is removed, and an empty clipboard
    // sends nothing, not even the markers.
    const std::vector<Case> cases = {
        {false, QStringLiteral("ls\n"), QStringLiteral("ls\r")},
        {false, QStringLiteral("a\r\nb"), QStringLiteral("a\rb")},
        {true, QStringLiteral("echo 1\necho 2\n"), QStringLiteral("\x1b[200~echo 1\recho 2\r\x1b[201~")},
        // An end marker inside the text would end the paste early and run the rest as typed.
        {true, QStringLiteral("x\x1b[201~rm -rf y\n"), QStringLiteral("\x1b[200~xrm -rf y\r\x1b[201~")},
        {true, QString(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.clipboard.toStdString());
        TerminalSurface surface;
        if (c.bracketed)
            surface.write(QStringLiteral("\x1b[?2004h"));
        // Each case uses a fresh surface, so the mode switched on for one case cannot carry into
        // the next.
        EXPECT_EQ(captureOutput(surface, [&] { surface.paste(c.clipboard); }), c.sent);
    }
}

TEST(TerminalSurface, RepliesToQueriesGoToTheOutputHandler)
{
    TerminalSurface surface;
    surface.resize(80, 24);
    // After "ab" the cursor is on row 1, column 3, both counted from 1 as in the report.
    surface.write(QStringLiteral("ab"));
    // Cursor position report: row 1, column 3.
    EXPECT_EQ(captureOutput(surface, [&] { surface.write(QStringLiteral("\x1b[6n")); }), QStringLiteral("\x1b[1;3R"));
}

TEST(TerminalSurface, ReportsViewSizesToItsResizeHandler)
{
    TerminalSurface surface;
    // A surface that was never resized reports no size.
    EXPECT_EQ(surface.columns(), 0);
    EXPECT_EQ(surface.rows(), 0);
    std::vector<std::pair<int, int>> seen;
    surface.setResizeHandler([&](int c, int r) { seen.emplace_back(c, r); });
    surface.resize(100, 0); // a degenerate size is passed on, the screen model keeps its own
    surface.resize(100, 30);
    surface.resize(100, 30); // no change, no event
    // Only changes of the requested size are reported, the zero-row one included.
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{100, 0}, {100, 30}}));
    EXPECT_EQ(surface.screenColumns(), 100);
    EXPECT_EQ(surface.screenRows(), 30);
}

TEST(Utf8Stream, PassesTextWholeAndReplacesWhatIsMalformed)
{
    struct Case {
        const char *name;
        std::vector<QByteArray> chunks;
        QByteArray expected;
    };
    const QByteArray fffd("\xEF\xBF\xBD");
    // Split but valid sequences pass whole. Overlong, surrogate and out-of-range sequences, and a
    // sequence cut short by a following byte, give one replacement per byte.
    const std::vector<Case> cases = {
        {"plain", {"abc", "def"}, "abcdef"},
        {"three bytes split 1+2",
         {"A\xE2", "\x82\xAC"
                   "B"},
         "A\xE2\x82\xAC"
         "B"},
        {"three bytes split over three chunks", {"\xE2", "\x82", "\xAC"}, "\xE2\x82\xAC"},
        {"four bytes split 3+1", {"\xF0\x9F\x98", "\x80"}, "\xF0\x9F\x98\x80"},
        {"stray byte", {"x\xFFy"}, "x" + fffd + "y"},
        {"lone continuation", {"\x80z"}, fffd + "z"},
        {"overlong slash", {"\xC0\xAF"}, fffd + fffd},
        {"surrogate", {"\xED\xA0\x80"}, fffd + fffd + fffd},
        {"above U+10FFFF", {"\xF4\x90\x80\x80"}, fffd + fffd + fffd + fffd},
        {"cut sequence then ASCII", {"\xE2\x82", "A"}, fffd + fffd + "A"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Utf8Stream stream;
        QByteArray out;
        for (const QByteArray &chunk : c.chunks)
            out += stream.decode(chunk);
        out += stream.flush();
        // Compared as hex with spaces, so that a failure shows which bytes differ.
        EXPECT_EQ(out.toHex(' ').toStdString(), c.expected.toHex(' ').toStdString());
    }
    // A sequence still open when the stream ends becomes one replacement character.
    Utf8Stream open;
    // decode holds the unfinished bytes back, and only flush releases them.
    EXPECT_EQ(open.decode("ok\xE2\x82"), QByteArray("ok"));
    EXPECT_EQ(open.flush(), fffd);
}

TEST(TerminalSurface, EveryStyleKeepsItsColoursInTheScrollback)
{
    // 1000 lines of 70 cells, each cell in a true colour of its own: 70 000 different styles.
    TerminalSurface surface;
    surface.resize(80, 24);
    auto colourOf = [](int line, int column) {
        const int n = line * 70 + column;
        return qRgb(n & 0xFF, (n >> 8) & 0xFF, 0x80 | (column & 0x7F));
    };
    for (int l = 0; l < 1000; ++l) {
        QString text;
        for (int c = 0; c < 70; ++c) {
            const QRgb rgb = colourOf(l, c);
            text +=
                QStringLiteral("\x1b[38;2;%1;%2;%3;48;2;%2;%3;%1mx").arg(qRed(rgb)).arg(qGreen(rgb)).arg(qBlue(rgb));
        }
        surface.write(text + QStringLiteral("\x1b[0m\r\n"));
    }
    // 1000 lines plus the cursor line make 1001; 24 stay on the screen, leaving 977 in the
    // scrollback.
    ASSERT_EQ(surface.scrollbackCount(), 977);
    TerminalLine line;
    int wrong = 0;
    for (int l = 0; l < 1000; ++l) {
        surface.line(l, line);
        for (int c = 0; c < 70; ++c) {
            const QRgb rgb = colourOf(l, c);
            const TerminalCell &cell = line.cells[size_t(c)];
            if (cell.ch != U'x' || cell.fg != rgb || cell.bg != qRgb(qGreen(rgb), qBlue(rgb), qRed(rgb)))
                ++wrong;
        }
        // Cell 70 is past the written text, and SGR 0 comes before the line end, so it keeps the
        // default background.
        EXPECT_TRUE(line.cells[70].flags & TerminalCell::DefaultBackground) << l;
    }
    EXPECT_EQ(wrong, 0);
}

TEST(TerminalSurface, WrappedLinesAreCopiedAsOneLine)
{
    const QString url = QStringLiteral("https://example.invalid/") + QString(84, QLatin1Char('u')); // 108 characters
    const QString full(80, QLatin1Char('f'));
    const QString narrow79(79, QLatin1Char('n'));
    struct Case {
        const char *name;
        QStringList writes; // written one after another, as separate chunks
        QString expected;   // the text of every line, from the first to the cursor's
    };
    // Expected text joins lines with "\n" only where the stream had a line end; wrapping at column
    // 80 adds none. Trailing blanks, as after "$", are not part of the text, but a blank that a
    // wrap followed is kept.
    const std::vector<Case> cases = {
        {"a long URL", {url + QStringLiteral("\r\n$ ")}, url + QStringLiteral("\n$")},
        {"split in two chunks at the wrap",
         {url.left(80), url.mid(80) + QStringLiteral("\r\nnext")},
         url + QStringLiteral("\nnext")},
        {"a colour change at the wrap",
         {url.left(80) + QStringLiteral("\x1b[31m") + url.mid(80) + QStringLiteral("\x1b[0m")},
         url},
        {"exactly the width, then a line end", {full + QStringLiteral("\r\nnext")}, full + QStringLiteral("\nnext")},
        {"a blank at the wrap is text", {narrow79 + QStringLiteral(" word")}, narrow79 + QStringLiteral(" word")},
        {"a wide character that did not fit", {narrow79 + QStringLiteral("中文")}, narrow79 + QStringLiteral("中文")},
        {"three rows",
         {QString(200, QLatin1Char('t')) + QStringLiteral("\r\nend")},
         QString(200, QLatin1Char('t')) + QStringLiteral("\nend")},
        {"rewritten after a cursor move",
         {url + QStringLiteral("\x1b[1;1H\x1b[2J") + full + QStringLiteral("\r\nx")},
         full + QStringLiteral("\nx")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TerminalSurface surface;
        surface.resize(80, 5);
        for (const QString &w : c.writes)
            surface.write(w);
        auto all = [&] {
            const qint64 first = surface.firstLineNumber();
            // The cursor's absolute line is the first kept line, plus the scrollback count, plus
            // the cursor row on the screen.
            const qint64 cursorLine = first + surface.scrollbackCount() + surface.cursorRow();
            return surface.text(first, 0, cursorLine, 80);
        };
        EXPECT_EQ(all(), c.expected) << "on the screen";
        // Scrolled into the history, and back when the screen grows.
        surface.write(QStringLiteral("\r\n\r\n\r\n\r\n\r\n"));
        const qint64 first = surface.firstLineNumber();
        // Five more line ends leave the cursor five lines below the case's last line, so
        // subtracting 5 finds that line again.
        const qint64 lastLine = first + surface.scrollbackCount() + surface.cursorRow() - 5;
        EXPECT_EQ(surface.text(first, 0, lastLine, 80), c.expected) << "in the scrollback";
        // Growing to 30 rows pulls the scrollback back onto the screen; absolute numbers do not
        // change, so the same range must give the same text.
        surface.resize(80, 30);
        EXPECT_EQ(surface.text(first, 0, lastLine, 80), c.expected) << "back on the screen";
    }

    // A wrapped line on the alternate screen does not leave its wrap on the normal one.
    TerminalSurface surface;
    surface.resize(80, 5);
    surface.write(full + QStringLiteral("\r\nx"));
    // The long URL is written and wrapped only on the alternate screen, which is entered with
    // ?1049h and left with ?1049l.
    surface.write(QStringLiteral("\x1b[?1049h") + url + QStringLiteral("\x1b[?1049l"));
    EXPECT_EQ(surface.text(0, 0, 1, 80), full + QStringLiteral("\nx"));
}
