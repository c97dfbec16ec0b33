// Saving and restoring the cursor and reporting its position, read back from the terminal as xterm has them.
#include "test_helpers.h"

#include "engine/terminal_surface.h"

#include <gtest/gtest.h>

namespace {

// One table row: the input cut into pieces, and the text expected back, which is a screen row in
// one test and the bytes sent back by the surface in the other.
struct Written {
    // Passed to SCOPED_TRACE, so a failed expectation names its row.
    const char *name;
    // Written one piece after the other, the way output arrives in chunks.
    QStringList pieces;
    // Compared whole, so any extra character or extra reply fails the row.
    QString expected;
};

// Each piece goes through its own write() call, so a sequence cut between pieces only works if the
// surface keeps the unfinished part and resumes it on the next call.
void writeAll(TerminalSurface &surface, const QStringList &pieces)
{
    for (const QString &piece : pieces)
        surface.write(piece);
}

} // namespace

// ESC 7 saves and ESC 8 restores. In the first row, ESC ( 0 puts line drawing in G0 and ESC 7
// saves it with the cursor at column 1. ESC ( B goes back to ASCII, and CSI 1;5H moves to column
// 5, where q prints as q. ESC 8 then brings back column 1 and line drawing, so q prints as a line
// there: "─   q".
TEST(CursorState, RestoringTheCursorRestoresTheCharacterSets)
{
    // 'q' is a horizontal line in the DEC line-drawing set and 'q' in ASCII.
    const std::vector<Written> cases = {
        {"G0 saved as line drawing",
         {QStringLiteral("\x1b(0\x1b"
                         "7\x1b(B\x1b[1;5Hq\x1b"
                         "8q")},
         QStringLiteral("─   q")},
        {"G0 saved as ASCII",
         {QStringLiteral("\x1b"
                         "7\x1b(0\x1b[1;5Hq\x1b"
                         "8q")},
         QStringLiteral("q   ─")},
        {"G1 shifted in when saved",
         {QStringLiteral("\x1b)0\x0e\x1b"
                         "7\x0f\x1b[1;5Hq\x1b"
                         "8q")},
         QStringLiteral("─   q")},
        {"alternate screen round trip", {QStringLiteral("\x1b(0\x1b[?1049h\x1b(Bx\x1b[?1049lq")}, QStringLiteral("─")},
        {"restore cut between chunks",
         {QStringLiteral("\x1b(0\x1b"
                         "7\x1b(B"),
          QStringLiteral("\x1b"), QStringLiteral("8q")},
         QStringLiteral("─")},
        {"a title string between save and restore",
         {QStringLiteral("\x1b(0\x1b"
                         "7\x1b]0;t\x1b"
                         "7\x07\x1b(B\x1b"
                         "8q")},
         QStringLiteral("─")},
        // A restore with nothing saved, or after a full reset, gives the defaults.
        {"nothing saved",
         {QStringLiteral("\x1b(0\x1b"
                         "8q")},
         QStringLiteral("q")},
        {"full reset forgets the save",
         {QStringLiteral("\x1b(0\x1b"
                         "7\x1b"
                         "c\x1b(0\x1b"
                         "8q")},
         QStringLiteral("q")},
    };
    for (const Written &c : cases) {
        SCOPED_TRACE(c.name);
        TerminalSurface surface;
        surface.resize(40, 10);
        writeAll(surface, c.pieces);
        // The row at index scrollbackCount() is the top screen row, past any history, which is
        // where every row's output lands.
        EXPECT_EQ(surface.lineText(surface.scrollbackCount()), c.expected);
    }
}

// CSI 5;10r sets the scroll margins to rows 5 to 10, and CSI 6n asks for the cursor position. With
// origin mode on (CSI ?6h), CSI 2;3H lands on screen row 6, yet the report counts from the top
// margin and says 2;3. Without origin mode the report gives the screen row itself, as in 3;7.
TEST(CursorState, PositionReportCountsFromTheTopMarginInOriginMode)
{
    const std::vector<Written> cases = {
        {"no origin mode", {QStringLiteral("\x1b[5;10r\x1b[3;7H\x1b[6n")}, QStringLiteral("\x1b[3;7R")},
        {"origin mode", {QStringLiteral("\x1b[5;10r\x1b[?6h\x1b[2;3H\x1b[6n")}, QStringLiteral("\x1b[2;3R")},
        {"origin mode off again",
         {QStringLiteral("\x1b[5;10r\x1b[?6h\x1b[?6l\x1b[7;3H\x1b[6n")},
         QStringLiteral("\x1b[7;3R")},
        {"origin mode without margins", {QStringLiteral("\x1b[?6h\x1b[4;2H\x1b[6n")}, QStringLiteral("\x1b[4;2R")},
        {"request cut between chunks",
         {QStringLiteral("\x1b[5;10r\x1b[?6h\x1b[2;3H\x1b["), QStringLiteral("6n")},
         QStringLiteral("\x1b[2;3R")},
        // The save keeps origin mode: restored, the report counts from the margin again.
        {"origin mode saved and restored",
         {QStringLiteral("\x1b[5;10r\x1b[?6h\x1b[2;3H\x1b"
                         "7\x1b[?6l\x1b[1;1H\x1b"
                         "8\x1b[6n")},
         QStringLiteral("\x1b[2;3R")},
    };
    for (const Written &c : cases) {
        SCOPED_TRACE(c.name);
        TerminalSurface surface;
        surface.resize(40, 20);
        QString sent;
        // Every reply is appended, so a row expecting one reply also proves that no second one was
        // sent.
        surface.setOutputHandler([&](const QString &t) { sent += t; });
        writeAll(surface, c.pieces);
        EXPECT_EQ(sent, c.expected);
    }
}

// After "ab" the cursor stands at column 3, so the first reply is 1;3; "cd" moves it to column 5
// for the second. The cursor-hide sequence and the text after the second request must both still
// act, so an answered request does not swallow its neighbours.
TEST(CursorState, TextAroundAnAnsweredRequestIsKept)
{
    TerminalSurface surface;
    surface.resize(40, 10);
    QString sent;
    surface.setOutputHandler([&](const QString &t) { sent += t; });
    surface.write(QStringLiteral("ab\x1b[6n"));
    surface.write(QStringLiteral("cd\x1b[?25l\x1b[6nef"));
    EXPECT_EQ(sent, QStringLiteral("\x1b[1;3R\x1b[1;5R"));
    EXPECT_EQ(surface.lineText(0), QStringLiteral("abcdef"));
    EXPECT_FALSE(surface.cursorVisible());
}

// Each row sets several DEC private modes in one sequence. Modes 1000, 1002 and 1003 pick click,
// drag and motion mouse reporting, 1006 only changes how mouse reports are encoded, and 25 shows
// the cursor. Wherever the cut falls, the mouse mode and the cursor must end as if the sequence
// came whole.
TEST(CursorState, EveryModeOfASequenceTakesEffectWhereverItIsCut)
{
    struct Case {
        const char *name;
        QStringList pieces; // written in turn after "a" with the cursor hidden, before "b"
        int mouseMode;
        bool cursorVisible;
        // Most rows expect "b" right after "a"; the row with a carriage return inside overrides
        // this.
        QString text = QStringLiteral("ab");
    };
    const std::vector<Case> cases = {
        {"whole", {QStringLiteral("\x1b[?1006;1002;25h")}, VTERM_PROP_MOUSE_DRAG, true},
        {"cut in a parameter",
         {QStringLiteral("\x1b[?1006;10"), QStringLiteral("02;25h")},
         VTERM_PROP_MOUSE_DRAG,
         true},
        {"cut after the bracket", {QStringLiteral("\x1b["), QStringLiteral("?1003;25h")}, VTERM_PROP_MOUSE_MOVE, true},
        // The carriage return acts where it stands, as in xterm: "b" is written over "a".
        {"a control inside", {QStringLiteral("\x1b[?1000;\r25h")}, VTERM_PROP_MOUSE_CLICK, true, QStringLiteral("b")},
        {"set, then reset",
         {QStringLiteral("\x1b[?1000;25h"), QStringLiteral("\x1b[?1000;25l")},
         VTERM_PROP_MOUSE_NONE,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TerminalSurface surface;
        surface.resize(40, 10);
        // The cursor starts hidden, so a row that expects it visible proves that mode 25 in its
        // sequence took effect.
        surface.write(QStringLiteral("a\x1b[?25l"));
        writeAll(surface, c.pieces);
        surface.write(QStringLiteral("b"));
        EXPECT_EQ(surface.mouseMode(), c.mouseMode);
        EXPECT_EQ(surface.cursorVisible(), c.cursorVisible);
        EXPECT_EQ(surface.lineText(0), c.text);
    }
}
