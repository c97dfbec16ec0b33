/*
 * Drives a shown TerminalView over a real TerminalSurface and TerminalController with Qt events
 * and checks focus and input-method text, the grid size taken from the cell size, painted colours
 * and cursor, selection across scrollback, the scroll position under output and, with a live bash
 * session, that full-screen programs leave the scrollback alone. ViewFixture builds a view sized
 * to a whole number of cells and records every string the surface hands its output handler, so
 * tests assert on what would reach the program. Pixels are read back from a viewport grab and
 * compared within a small tolerance, and mouse input goes as synthetic events straight to the
 * viewport.
 */
#include "test_helpers.h"

#include "engine/terminal_controller.h"
#include "engine/terminal_palette.h"
#include "widgets/terminal_view.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A shown view of a fresh terminal model, with what the terminal sends towards the program recorded.
struct ViewFixture {
    // Sizes the view to columns × rows cells: each side is rounded up to whole pixels plus one so
    // the last cell fits despite a fractional cell size, and the width adds the vertical scroll
    // bar's hint because the bar takes room from the viewport. For a cell 8.4 px wide, 40 columns
    // give ceil(336) + bar + 1.
    explicit ViewFixture(int columns = 40, int rows = 10)
    {
        view = std::make_unique<TerminalView>(&surface, &controller, &focus);
        const QSizeF cell = view->cellSize();
        view->resize(int(std::ceil(columns * cell.width())) + view->verticalScrollBar()->sizeHint().width() + 1,
                     int(std::ceil(rows * cell.height())) + 1);
        view->show();
        // Grabs and size reports are only meaningful once the window is really on screen.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        // Installed after construction, so only output caused by the test body is recorded; `sent`
        // keeps accumulating until a test clears it.
        surface.setOutputHandler([this](const QString &t) { sent += t; });
    }
    QImage grab()
    {
        // Pending repaints from earlier writes are processed first, otherwise the grab could show
        // the previous frame.
        QApplication::processEvents();
        return view->viewport()->grab().toImage();
    }
    QPointF cellCentre(int row, int column) const
    {
        const QSizeF cell = view->cellSize();
        // Viewport coordinates of a cell's middle; with an 8 × 16 cell, row 2 column 3 is (28,
        // 40).
        return QPointF((column + 0.5) * cell.width(), (row + 0.5) * cell.height());
    }
    QPointF cellEdge(int row, int column) const
    {
        const QSizeF cell = view->cellSize();
        // Only 0.2 px into the cell from its left side, so a press or release lands at the start
        // of that column; cellEdge(9, 4) with an 8 × 16 cell is (32.2, 152).
        return QPointF(column * cell.width() + 0.2, (row + 0.5) * cell.height());
    }
    void mouse(QEvent::Type type, const QPointF &pos, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        // The global position is mapped from the viewport point so handlers that read either
        // coordinate agree; the event is sent synchronously to the viewport.
        QMouseEvent e(type, pos, view->viewport()->mapToGlobal(pos), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &e);
    }

    TerminalSurface surface;
    TerminalController controller;
    FocusHandle focus;
    // Declared after the surface, controller and focus handle, so it is destroyed before the
    // objects it was given.
    std::unique_ptr<TerminalView> view;
    // Everything the surface handed to its output handler, concatenated in order.
    QString sent;
};

bool nearColor(QRgb a, QRgb b, int tolerance = 2)
{
    // Compares the colour channels only; alpha is ignored. 0xCC against 0xCE passes at the default
    // tolerance of 2.
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
           && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

std::string hex(QRgb c)
{
    // Gives the colour as "#rrggbb" for failure messages.
    return QColor::fromRgb(c).name().toStdString();
}

} // namespace

// Tab and Backtab must go to the program rather than move focus to the line edit, and input-method
// composition must send nothing until text is committed.
TEST(TerminalView, TabStaysInTheTerminalAndInputMethodTextIsSent)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    TerminalSurface surface;
    TerminalController controller;
    FocusHandle focus;
    auto *view = new TerminalView(&surface, &controller, &focus);
    auto *other = new QLineEdit;
    layout->addWidget(view);
    layout->addWidget(other);
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QString sent;
    surface.setOutputHandler([&](const QString &t) { sent += t; });
    focus.requestFocus();
    ASSERT_TRUE(view->hasFocus());

    QTest::keyClick(view, Qt::Key_Tab);
    // Shift+Tab arrives as Key_Backtab and is expected to reach the program as ESC [ Z, right
    // after the plain tab.
    QTest::keyClick(view, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(view->hasFocus());
    EXPECT_EQ(sent, QStringLiteral("\t\x1b[Z"));

    sent.clear();
    // A pre-edit string with no attributes is composition still in progress; the view must not
    // forward it.
    QInputMethodEvent preedit(QStringLiteral("ni"), {});
    QApplication::sendEvent(view, &preedit);
    EXPECT_EQ(sent, QString());
    QInputMethodEvent commit;
    // Only the committed string is sent, exactly as given.
    commit.setCommitString(QStringLiteral("你好"));
    QApplication::sendEvent(view, &commit);
    EXPECT_EQ(sent, QStringLiteral("你好"));

    focus.release();
    other->setFocus();
    focus.requestFocus(); // a released handle moves no focus
    EXPECT_FALSE(view->hasFocus());
}

// The surface learns its grid from the view's viewport divided by the cell size, both at creation
// and after a resize.
TEST(TerminalView, ReportsColumnsAndRowsFromTheCellSize)
{
    ViewFixture f(37, 11);
    EXPECT_EQ(f.surface.columns(), 37);
    EXPECT_EQ(f.surface.rows(), 11);
    const QSizeF cell = f.view->cellSize();
    EXPECT_EQ(cell.height(), 16); // 13 px text, line height 1.2
    // Widening by int(3 cells) truncates, but the fixture's extra pixel keeps 40 whole columns.
    // The height with a 16 px cell is 176 + 1 − 32 = 145, which holds 9 rows.
    f.view->resize(f.view->width() + int(cell.width() * 3), f.view->height() - int(cell.height() * 2));
    QApplication::processEvents();
    EXPECT_EQ(f.surface.columns(), 40);
    EXPECT_EQ(f.surface.rows(), 9);
}

TEST(TerminalView, PaintsThePaletteColours)
{
    // One SGR parameter string with the colours expected for a full block glyph and for the space
    // after it.
    struct Case {
        const char *name;
        QString sgr;
        QRgb fg; // colour of a full block glyph
        QRgb bg; // colour of a space
    };
    const QRgb defFg = qRgb(0xCC, 0xCC, 0xCC), defBg = qRgb(0x1E, 0x1E, 0x1E);
    const std::vector<Case> cases = {
        {"default", QString(), defFg, defBg},
        {"red", QStringLiteral("31"), qRgb(0xCD, 0x31, 0x31), defBg},
        {"bright red", QStringLiteral("91"), qRgb(0xF1, 0x4C, 0x4C), defBg},
        {"green on blue", QStringLiteral("32;44"), qRgb(0x0D, 0xBC, 0x79), qRgb(0x24, 0x72, 0xC8)},
        {"bright white on bright black", QStringLiteral("97;100"), qRgb(0xFF, 0xFF, 0xFF), qRgb(0x66, 0x66, 0x66)},
        {"inverse", QStringLiteral("7"), defBg, defFg},
        {"bold keeps its colour", QStringLiteral("1;33"), qRgb(0xE5, 0xE5, 0x10), defBg},
        {"256 colours", QStringLiteral("38;5;196;48;5;21"), qRgb(0xFF, 0x00, 0x00), qRgb(0x00, 0x00, 0xFF)},
        {"true colour", QStringLiteral("38;2;1;2;3;48;2;250;128;7"), qRgb(1, 2, 3), qRgb(250, 128, 7)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ViewFixture f;
        // The full block fills its cell, so its centre shows the foreground; the space shows the
        // background; the trailing reset keeps the rest of the screen in default colours.
        f.surface.write(QStringLiteral("\x1b[%1m\u2588 \x1b[0m").arg(c.sgr));
        f.view->clearFocus(); // keep the cursor out of the colour under test
        const QImage img = f.grab();
        const QRgb glyph = img.pixel(f.cellCentre(0, 0).toPoint());
        const QRgb space = img.pixel(f.cellCentre(0, 1).toPoint());
        EXPECT_TRUE(nearColor(glyph, c.fg)) << hex(glyph);
        EXPECT_TRUE(nearColor(space, c.bg)) << hex(space);
    }
    // Where nothing was written the background is the terminal's own.
    ViewFixture f;
    const QImage img = f.grab();
    EXPECT_TRUE(nearColor(img.pixel(f.cellCentre(5, 20).toPoint()), defBg));
    // Untouched cells are painted at 95% opacity: 0.95 × 255 = 242.25, which rounds to 242.
    EXPECT_EQ(qAlpha(img.pixel(f.cellCentre(5, 20).toPoint())), int(std::round(0.95 * 255)));
}

TEST(TerminalView, BlockCursorIsPaintedWhereTheCursorIs)
{
    // After "ab" the cursor sits on column 2, with column 3 left blank for comparison.
    ViewFixture f;
    f.surface.write(QStringLiteral("ab"));
    f.focus.requestFocus();
    const QImage img = f.grab();
    // The cursor colour at alpha 0xAA over the background.
    const QColor cursor = TerminalPalette::cursor;
    const double a = cursor.alphaF();
    // Blends each cursor channel over the 0x1E background by the cursor's alpha; a channel of 255
    // at alpha 170/255 gives 170 + 10 = 180.
    const QRgb expected =
        qRgb(int(std::round(cursor.red() * a + 0x1E * (1 - a))), int(std::round(cursor.green() * a + 0x1E * (1 - a))),
             int(std::round(cursor.blue() * a + 0x1E * (1 - a))));
    // 0.4 of a cell below the centre is 0.9 of the way down the cell, still inside the cursor's
    // cell.
    const QPointF inCell = f.cellCentre(0, 2) + QPointF(0, f.view->cellSize().height() * 0.4);
    EXPECT_TRUE(nearColor(img.pixel(inCell.toPoint()), expected, 3)) << hex(img.pixel(inCell.toPoint()));
    EXPECT_TRUE(nearColor(img.pixel(f.cellCentre(0, 3).toPoint()), qRgb(0x1E, 0x1E, 0x1E)));
}

TEST(TerminalView, BlockCursorStandsOutOnTheReverseVideoScreen)
{
    ViewFixture f;
    // ESC [ ? 5 h switches the screen to reverse video before "ab" is written, so blank cells show
    // the palette foreground.
    f.surface.write(QStringLiteral("\x1b[?5hab"));
    f.focus.requestFocus();
    const QRgb light = TerminalPalette::foreground.rgb();
    const QRgb dark = TerminalPalette::background.rgb();
    // On a blank cell: the box in the cell's foreground, the dark of the normal screen.
    QImage img = f.grab();
    const QPointF inCell = f.cellCentre(0, 2) + QPointF(0, f.view->cellSize().height() * 0.4);
    EXPECT_TRUE(nearColor(img.pixel(inCell.toPoint()), dark, 3)) << hex(img.pixel(inCell.toPoint()));
    EXPECT_TRUE(nearColor(img.pixel(f.cellCentre(0, 3).toPoint()), light, 3));
    // On a character: still a dark box, with the character light inside it.
    f.surface.write(QStringLiteral("\x1b[1;1H"));
    img = f.grab();
    const QSizeF cell = f.view->cellSize();
    int lightPixels = 0, darkPixels = 0;
    // Counts the first cell's pixels as clearly light (gray above 0x90) or clearly dark (below
    // 0x50); the glyph must leave a few light pixels while the box keeps most of the cell dark.
    for (int y = 0; y < int(cell.height()); ++y) {
        for (int x = 0; x < int(cell.width()); ++x) {
            const QRgb px = img.pixel(x, y);
            lightPixels += qGray(px) > 0x90;
            darkPixels += qGray(px) < 0x50;
        }
    }
    EXPECT_GT(lightPixels, 3);
    EXPECT_GT(darkPixels, lightPixels);
}

// cursorLook keeps the palette cursor colour over dark backgrounds and, over light ones, reverses
// and boxes the cursor in the given cell foreground, here (1, 2, 3).
TEST(TerminalView, CursorKeepsItsOwnColourWhereItShows)
{
    struct Case {
        QRgb background;
        bool reversed;
    };
    const std::vector<Case> cases = {
        {TerminalPalette::background.rgb(), false}, // the normal screen
        {TerminalPalette::ansi[0], false},          // black
        {TerminalPalette::foreground.rgb(), true},  // the reverse-video screen
        {TerminalPalette::ansi[15], true},          // bright white
        {TerminalPalette::ansi[11], true},          // bright yellow
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(hex(c.background));
        const TerminalPalette::CursorLook look = TerminalPalette::cursorLook(qRgb(1, 2, 3), c.background);
        EXPECT_EQ(look.reversed, c.reversed);
        EXPECT_EQ(look.box, c.reversed ? QColor::fromRgb(qRgb(1, 2, 3)) : TerminalPalette::cursor);
    }
}

TEST(TerminalView, SelectionAcrossScrollbackAndScreenCopiesTheExactText)
{
    ViewFixture f(40, 10);
    QString text;
    for (int i = 1; i <= 40; ++i)
        text += QStringLiteral("row %1 text  \r\n").arg(i, 2, 10, QLatin1Char('0'));
    text += QStringLiteral("中文 wide");
    f.surface.write(text);
    ASSERT_EQ(f.surface.scrollbackCount(), 31);

    // Scroll up so that "row 20" is the top line, press on its column 4, then scroll back down and drag to the
    // last screen line just after "中文".
    QScrollBar *bar = f.view->verticalScrollBar();
    bar->setValue(19);
    ASSERT_EQ(f.surface.lineText(f.view->topLine()), QStringLiteral("row 20 text"));
    f.mouse(QEvent::MouseButtonPress, f.cellEdge(0, 4), Qt::LeftButton, Qt::LeftButton);
    f.view->scrollToBottom();
    ASSERT_TRUE(showsTheScreen(*f.view));
    // The wide characters take two columns each, so column 4 of the last line is just after "中文".
    f.mouse(QEvent::MouseMove, f.cellEdge(9, 4), Qt::NoButton, Qt::LeftButton);
    f.mouse(QEvent::MouseButtonRelease, f.cellEdge(9, 4), Qt::LeftButton, Qt::NoButton);
    ASSERT_TRUE(f.controller.hasSelection());

    // The selection starts at column 4 of "row 20", takes each later line whole without its
    // trailing spaces, and joins lines with "\n".
    QString expected = QStringLiteral("20 text");
    for (int i = 21; i <= 40; ++i)
        expected += QStringLiteral("\nrow %1 text").arg(i);
    expected += QStringLiteral("\n中文");
    EXPECT_EQ(f.controller.selectedText(f.surface), expected);

    // New output keeps the selection on its text.
    f.surface.write(QStringLiteral("\r\nmore\r\n"));
    EXPECT_EQ(f.controller.selectedText(f.surface), expected);

    // A right click is handed on to the view's owner (which copies or pastes); the view itself keeps the
    // selection and sends nothing.
    QSignalSpy tapped(f.view.get(), &TerminalView::secondaryTapped);
    f.mouse(QEvent::MouseButtonPress, f.cellCentre(2, 2), Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(tapped.count(), 1);
    EXPECT_EQ(f.controller.selectedText(f.surface), expected);
    EXPECT_EQ(f.sent, QString());
}

// As in xterm, a selection goes when the program changes a line under it, and stays on its text otherwise.
TEST(TerminalView, SelectionGoesWhenTheTextUnderItChanges)
{
    struct Case {
        const char *name;
        QString output;
        bool kept;
    };
    QString seq;
    for (int i = 1; i <= 40; ++i)
        seq += QStringLiteral("%1\r\n").arg(i);
    QString flood;
    for (int i = 0; i < 5010; ++i)
        flood += QStringLiteral("\r\n");
    const std::vector<Case> cases = {
        {"the screen cleared and written again", QStringLiteral("\x1b[H\x1b[2J") + seq, false},
        {"a selected line written over in place", QStringLiteral("\x1b[3;20Hxyz"), false},
        {"a selected line erased", QStringLiteral("\x1b[2;1H\x1b[K"), false},
        {"a line below it written over", QStringLiteral("\x1b[8;1Hxyz"), true},
        {"new lines scrolling it into the history", QStringLiteral("\x1b[10;1H\r\nmore\r\nmore") + seq, true},
        {"its text dropped from the history", flood, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ViewFixture f(40, 10);
        for (int i = 1; i <= 10; ++i)
            f.surface.write(QStringLiteral("line %1%2").arg(i).arg(i < 10 ? QStringLiteral("\r\n") : QString()));
        f.mouse(QEvent::MouseButtonPress, f.cellEdge(1, 0), Qt::LeftButton, Qt::LeftButton);
        f.mouse(QEvent::MouseMove, f.cellEdge(3, 4), Qt::NoButton, Qt::LeftButton);
        f.mouse(QEvent::MouseButtonRelease, f.cellEdge(3, 4), Qt::LeftButton, Qt::NoButton);
        // From the start of row 1 to column 4 of row 3, the last line is cut to its first four
        // characters.
        ASSERT_EQ(f.controller.selectedText(f.surface), QStringLiteral("line 2\nline 3\nline"));
        f.surface.write(c.output);
        EXPECT_EQ(f.controller.hasSelection(), c.kept);
        if (c.kept) {
            EXPECT_EQ(f.controller.selectedText(f.surface), QStringLiteral("line 2\nline 3\nline"));
        }
    }
}

TEST(TerminalView, ViewStaysOnItsTextWhileOutputArrives)
{
    ViewFixture f(40, 10);
    for (int i = 0; i < 30; ++i)
        f.surface.write(QStringLiteral("old %1\r\n").arg(i));
    EXPECT_TRUE(showsTheScreen(*f.view));
    // Scrolls away from the bottom so the view shows history rather than the live screen.
    f.view->verticalScrollBar()->setValue(5);
    const QString top = f.surface.lineText(f.view->topLine());
    for (int i = 0; i < 30; ++i)
        f.surface.write(QStringLiteral("new %1\r\n").arg(i));
    // The view stays anchored to the text it showed, not to a fixed offset from the bottom.
    EXPECT_EQ(f.surface.lineText(f.view->topLine()), top);
    // A key press returns to the bottom.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(f.view.get(), &press);
    EXPECT_TRUE(showsTheScreen(*f.view));
}

TEST(TerminalView, FullScreenProgramsLeaveTheScrollbackAsItWas)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("long.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 2000 lines, numbered with four zero-padded digits, far more than one screen.
    for (int i = 1; i <= 2000; ++i)
        file.write(QStringLiteral("long file line %1\n").arg(i, 4, 10, QLatin1Char('0')).toUtf8());
    file.close();

    struct Case {
        const char *name;
        QString command;
        QStringList keys;
    };
    // Each program opens the file, pages forward twice (space in less, Ctrl-F in vi), jumps to the
    // end with G and quits.
    const std::vector<Case> cases = {
        {"less",
         QStringLiteral("less %1\r"),
         {QStringLiteral(" "), QStringLiteral(" "), QStringLiteral("G"), QStringLiteral("q")}},
        {"vi",
         QStringLiteral("vi %1\r"),
         {QStringLiteral("\x06"), QStringLiteral("\x06"), QStringLiteral("G"), QStringLiteral(":q!\r")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto tab = std::make_unique<TerminalTabData>(0, interactiveBash());
        TerminalView view(tab->terminal, tab->controller, tab->focusNode);
        view.resize(int(82 * view.cellSize().width()) + 20, int(24 * view.cellSize().height()) + 1);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        tab->initialize();
        ASSERT_TRUE(QTest::qWaitFor([&] { return tab->isInitialized; }, eventWaitMs));
        // The quotes split the marker in the echoed command, so "\nSEQDONE" only matches the
        // echo's output; the 60 lines fill the scrollback before the snapshot.
        tab->session->write(QByteArrayLiteral("PS1='$ '; seq -f 'before %g' 1 60; echo SEQ''DONE\r"));
        ASSERT_TRUE(waitForText(*tab->terminal, QStringLiteral("\nSEQDONE")));
        // A short pause lets output that follows the marker land before the scrollback is
        // recorded.
        QTest::qWait(100);
        const int before = tab->terminal->scrollbackCount();
        QStringList scrollback;
        for (int i = 0; i < before; ++i)
            scrollback << tab->terminal->lineText(i);

        tab->session->write(c.command.arg(file.fileName()).toUtf8());
        // The file's first line is only looked for once the alternate screen is active, so it is
        // known to be drawn there.
        ASSERT_TRUE(QTest::qWaitFor([&] { return tab->terminal->altScreenActive(); }, eventWaitMs));
        ASSERT_TRUE(waitForText(*tab->terminal, QStringLiteral("long file line 0001")));
        for (const QString &k : c.keys) {
            // Spaces the keys out so that each reaches the program as a separate write.
            QTest::qWait(150);
            tab->session->write(k.toUtf8());
        }
        // The last line on screen shows G reached the end before the quit key was sent.
        ASSERT_TRUE(waitForText(*tab->terminal, QStringLiteral("long file line 2000")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !tab->terminal->altScreenActive(); }, eventWaitMs));
        QTest::qWait(200);

        // At most the command line itself moved up; nothing of the file is in the scrollback.
        const int after = tab->terminal->scrollbackCount();
        // The command line and prompt may push a line or two up; anything more would mean the
        // program's output went into the history.
        EXPECT_LE(after - before, 2);
        for (int i = 0; i < before; ++i)
            EXPECT_EQ(tab->terminal->lineText(i), scrollback.at(i)) << i;
        for (int i = 0; i < after; ++i)
            EXPECT_FALSE(tab->terminal->lineText(i).contains(QStringLiteral("long file line"))) << i;
        EXPECT_FALSE(terminalText(*tab->terminal).contains(QStringLiteral("long file line")));
        tab->dispose();
    }
}

TEST(TerminalView, SelectingAWrappedLineGivesItBackWhole)
{
    // The URL is 24 + 84 = 108 characters, so on 80 columns it wraps onto a second row; the line
    // of '=' below fills its row exactly.
    ViewFixture f(80, 10);
    const QString url = QStringLiteral("https://example.invalid/") + QString(84, QLatin1Char('u'));
    f.surface.write(QStringLiteral("$ echo\r\n") + url + QStringLiteral("\r\n") + QString(80, QLatin1Char('='))
                    + QStringLiteral("\r\n$ "));
    // From the URL's first cell to the end of the line of '=' below it, by the mouse.
    f.mouse(QEvent::MouseButtonPress, f.cellEdge(1, 0), Qt::LeftButton, Qt::LeftButton);
    // Column 80 is past the last column, so the drag covers the whole '=' line.
    f.mouse(QEvent::MouseMove, f.cellEdge(3, 80), Qt::NoButton, Qt::LeftButton);
    f.mouse(QEvent::MouseButtonRelease, f.cellEdge(3, 80), Qt::LeftButton, Qt::NoButton);
    // The wrapped rows come back as one line with no newline between them.
    EXPECT_EQ(f.controller.selectedText(f.surface), url + QStringLiteral("\n") + QString(80, QLatin1Char('=')));
}
