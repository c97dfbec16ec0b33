// Keys, wheel and mouse as a person gives them, read back from the pseudo-terminal by a program in raw mode.
#include "test_helpers.h"

#include "engine/terminal_controller.h"
#include "widgets/terminal_view.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// Prints a byte array as quoted hex bytes separated by spaces, so that a failed comparison shows
// control bytes; ESC [ A, for example, prints as "1b 5b 41".
inline void PrintTo(const QByteArray &b, std::ostream *os)
{
    *os << '"' << b.toHex(' ').toStdString() << '"';
}

// A shown, active window with one tab whose program sets the terminal modes `modes` (printf text), puts the
// terminal in raw mode and copies every byte it receives into a file.
struct RawInput {
    // The tab's shell script turns off line editing and echo with stty, so every byte reaches cat
    // unchanged and nothing is echoed back into the screen. It then prints the requested modes
    // through printf, which is why callers write \\033 and let printf turn it into ESC. READY
    // marks that all of this is done, and cat then appends the input to the file.
    explicit RawInput(const QString &modes = {}, int columns = 80, int rows = 24)
    {
        file = dir.filePath(QStringLiteral("input.bin"));
        tab = std::make_unique<TerminalTabData>(
            0, shScript(QStringLiteral("stty raw -echo; printf '%1'; echo READY; exec cat > '%2'").arg(modes, file)));
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        view = new TerminalView(tab->terminal, tab->controller, tab->focusNode);
        layout->addWidget(view);
        const QSizeF cell = view->cellSize();
        // The window is sized so the view shows exactly columns x rows cells next to its scroll
        // bar. ceil and the extra pixel keep rounding from losing a column or a row; with 80
        // columns of 8.4 px that gives 672 px plus the scroll bar width plus 1.
        window.resize(int(std::ceil(columns * cell.width())) + view->verticalScrollBar()->sizeHint().width() + 1,
                      int(std::ceil(rows * cell.height())) + 1);
        window.show();
        window.activateWindow();
        // Key clicks go to QApplication::focusWidget(), so the window must be active and the view
        // focused before any input is sent.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        tab->focusNode->requestFocus();
        tab->initialize();
        EXPECT_TRUE(QTest::qWaitFor([&] { return tab->isInitialized; }, eventWaitMs));
        // Waiting for READY ensures raw mode and the modes are in effect before the first key;
        // earlier bytes could still be line-edited or echoed by the tty.
        EXPECT_TRUE(waitForText(*tab->terminal, QStringLiteral("READY")));
    }
    ~RawInput() { tab->dispose(); }

    // Reads the whole capture file each time; it is empty while cat has not yet created the file.
    QByteArray received() const
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // What `act` sends to the program: everything it received up to a '#' typed afterwards.
    QByteArray bytesOf(const std::function<void()> &act)
    {
        const qsizetype before = received().size();
        act();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_NumberSign, Qt::NoModifier);
        QByteArray all;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                all = received();
                // Both conditions are needed: a file that already ended with '#' from an earlier
                // call would otherwise satisfy the wait before the new marker arrived.
                return all.size() > before && all.endsWith('#');
            },
            eventWaitMs));
        return all.mid(before, all.size() - before - 1);
    }
    QPoint cellCentre(int row, int column) const
    {
        const QSizeF cell = view->cellSize();
        // Gives viewport coordinates of a cell's middle from 0-based row and column; with 8 x 16
        // px cells, row 3 and column 10 give (84, 56).
        return QPointF((column + 0.5) * cell.width(), (row + 0.5) * cell.height()).toPoint();
    }
    void mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The event goes straight to the viewport through sendEvent, not through the window
        // system, so it arrives synchronously with the exact button, buttons and modifier state
        // given.
        QMouseEvent e(type, pos, view->viewport()->mapToGlobal(pos), button, buttons, modifiers);
        QApplication::sendEvent(view->viewport(), &e);
    }
    void wheel(QPoint pos, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Only the angle delta is set, with y = delta; 120 is one notch of a standard wheel and
        // negative values scroll down, while the pixel delta stays zero.
        QWheelEvent e(pos, view->viewport()->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &e);
    }

    // The temporary directory removes the capture file when the fixture is destroyed.
    QTemporaryDir dir;
    QString file;
    QWidget window;
    std::unique_ptr<TerminalTabData> tab;
    // The view is parented to the window through its layout, so the window deletes it; a test that
    // swaps the view must delete the old one and store the new one here.
    TerminalView *view = nullptr;
};

} // namespace

// What xterm sends by default (measured on xterm 379 under Xvfb), except that Alt sends ESC before the key's
// bytes instead of setting their eighth bit.
TEST(TerminalInput, KeysSendWhatXtermSends)
{
    // text is sent as the event's text when it is set; key 0 with text stands for a layout
    // character that has no Qt key code, such as the é in two of the cases.
    struct Key {
        const char *name;
        int key;
        Qt::KeyboardModifiers modifiers;
        QByteArray bytes;
        const char *text = nullptr; // the text the keyboard layout gives, when not the key's own
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier,
                                alt = Qt::AltModifier, kp = Qt::KeypadModifier;
    // Ctrl with a letter or symbol sends its code with the top three bits cleared: 'c' (0x63)
    // becomes 0x03 and Ctrl+Space becomes NUL. Bare Shift is expected to send nothing.
    const std::vector<Key> everywhere = {
        {"a", Qt::Key_A, none, "a"},
        {"Shift+a", Qt::Key_A, shift, "A", "A"},
        {"a letter of the layout", 0, none, "\xc3\xa9", "\xc3\xa9"},
        {"Alt with a letter of the layout", 0, alt, "\x1b\xc3\xa9", "\xc3\xa9"},
        {"Ctrl+i is Tab", Qt::Key_I, ctrl, "\t"},
        {"Ctrl+[ is Escape", Qt::Key_BracketLeft, ctrl, "\x1b"},
        {"Ctrl+]", Qt::Key_BracketRight, ctrl, "\x1d"},
        {"Ctrl+c", Qt::Key_C, ctrl, "\x03"},
        {"Ctrl+Shift+d", Qt::Key_D, ctrl | shift, "\x04"},
        {"Alt+x", Qt::Key_X, alt, "\x1bx"},
        {"Ctrl+Alt+c", Qt::Key_C, ctrl | alt, "\x1b\x03"},
        {"Ctrl+Space", Qt::Key_Space, ctrl, QByteArray(1, '\0')},
        {"Ctrl+/", Qt::Key_Slash, ctrl, "\x1f"},
        {"Enter", Qt::Key_Return, none, "\r"},
        {"Shift+Enter", Qt::Key_Return, shift, "\r"},
        {"Ctrl+Enter", Qt::Key_Return, ctrl, "\r"},
        {"Ctrl+Shift+Enter", Qt::Key_Return, ctrl | shift, "\r"},
        {"Alt+Enter", Qt::Key_Return, alt, "\x1b\r"},
        {"Backspace", Qt::Key_Backspace, none, "\x7f"},
        {"Shift+Backspace", Qt::Key_Backspace, shift, "\x7f"},
        {"Ctrl+Backspace", Qt::Key_Backspace, ctrl, "\x08"},
        {"Alt+Backspace", Qt::Key_Backspace, alt, "\x1b\x7f"},
        {"Ctrl+Alt+Backspace", Qt::Key_Backspace, ctrl | alt, "\x1b\x08"},
        {"Tab", Qt::Key_Tab, none, "\t"},
        {"Shift+Tab", Qt::Key_Backtab, shift, "\x1b[Z"},
        {"Ctrl+Tab", Qt::Key_Tab, ctrl, "\t"},
        {"Ctrl+Shift+Tab", Qt::Key_Backtab, ctrl | shift, "\x1b[Z"},
        {"Escape", Qt::Key_Escape, none, "\x1b"},
        {"Alt+Escape", Qt::Key_Escape, alt, "\x1b\x1b"},
        {"Shift+Up", Qt::Key_Up, shift, "\x1b[1;2A"},
        {"Alt+Up", Qt::Key_Up, alt, "\x1b[1;3A"},
        {"Ctrl+Up", Qt::Key_Up, ctrl, "\x1b[1;5A"},
        {"Ctrl+Shift+Left", Qt::Key_Left, ctrl | shift, "\x1b[1;6D"},
        {"Ctrl+Alt+Right", Qt::Key_Right, ctrl | alt, "\x1b[1;7C"},
        {"Shift+Home", Qt::Key_Home, shift, "\x1b[1;2H"},
        {"Ctrl+End", Qt::Key_End, ctrl, "\x1b[1;5F"},
        {"Insert", Qt::Key_Insert, none, "\x1b[2~"},
        {"Ctrl+Insert", Qt::Key_Insert, ctrl, "\x1b[2;5~"},
        {"Delete", Qt::Key_Delete, none, "\x1b[3~"},
        {"Shift+Delete", Qt::Key_Delete, shift, "\x1b[3;2~"},
        {"Alt+Delete", Qt::Key_Delete, alt, "\x1b[3;3~"},
        {"PageUp", Qt::Key_PageUp, none, "\x1b[5~"},
        {"PageDown", Qt::Key_PageDown, none, "\x1b[6~"},
        {"Ctrl+PageUp", Qt::Key_PageUp, ctrl, "\x1b[5;5~"},
        {"Alt+Shift+PageDown", Qt::Key_PageDown, alt | shift, "\x1b[6;4~"},
        {"F1", Qt::Key_F1, none, "\x1bOP"},
        {"F2", Qt::Key_F2, none, "\x1bOQ"},
        {"F3", Qt::Key_F3, none, "\x1bOR"},
        {"F4", Qt::Key_F4, none, "\x1bOS"},
        {"F5", Qt::Key_F5, none, "\x1b[15~"},
        {"F6", Qt::Key_F6, none, "\x1b[17~"},
        {"F7", Qt::Key_F7, none, "\x1b[18~"},
        {"F8", Qt::Key_F8, none, "\x1b[19~"},
        {"F9", Qt::Key_F9, none, "\x1b[20~"},
        {"F10", Qt::Key_F10, none, "\x1b[21~"},
        {"F11", Qt::Key_F11, none, "\x1b[23~"},
        {"F12", Qt::Key_F12, none, "\x1b[24~"},
        {"Shift+F1", Qt::Key_F1, shift, "\x1b[1;2P"},
        {"Ctrl+F4", Qt::Key_F4, ctrl, "\x1b[1;5S"},
        {"Alt+F5", Qt::Key_F5, alt, "\x1b[15;3~"},
        {"Shift+F12", Qt::Key_F12, shift, "\x1b[24;2~"},
        {"Ctrl+Shift+F10", Qt::Key_F10, ctrl | shift, "\x1b[21;6~"},
        {"keypad 5 with Num Lock", Qt::Key_5, kp, "5"},
        {"keypad point with Num Lock", Qt::Key_Period, kp, "."},
        {"bare Shift", Qt::Key_Shift, shift, ""},
    };
    struct Mode {
        const char *name;
        QString modes;
        std::vector<Key> keys;
    };
    const std::vector<Mode> modes = {
        {"normal screen, normal cursor and keypad",
         QString(),
         {
             {"Up", Qt::Key_Up, none, "\x1b[A"},
             {"Down", Qt::Key_Down, none, "\x1b[B"},
             {"Right", Qt::Key_Right, none, "\x1b[C"},
             {"Left", Qt::Key_Left, none, "\x1b[D"},
             {"Home", Qt::Key_Home, none, "\x1b[H"},
             {"End", Qt::Key_End, none, "\x1b[F"},
             {"keypad Enter", Qt::Key_Enter, kp, "\r"},
             {"keypad +", Qt::Key_Plus, kp, "+"},
             {"keypad /", Qt::Key_Slash, kp, "/"},
             // These page through the history instead.
             {"Shift+PageUp", Qt::Key_PageUp, shift, ""},
             {"Shift+PageDown", Qt::Key_PageDown, shift, ""},
         }},
        {"alternate screen, application cursor and keypad",
         QStringLiteral("\\033[?1049h\\033[?1h\\033="),
         {
             {"Up", Qt::Key_Up, none, "\x1bOA"},
             {"Down", Qt::Key_Down, none, "\x1bOB"},
             {"Right", Qt::Key_Right, none, "\x1bOC"},
             {"Left", Qt::Key_Left, none, "\x1bOD"},
             {"Home", Qt::Key_Home, none, "\x1bOH"},
             {"End", Qt::Key_End, none, "\x1bOF"},
             {"Ctrl+Up", Qt::Key_Up, ctrl, "\x1b[1;5A"},
             {"keypad Enter", Qt::Key_Enter, kp, "\x1bOM"},
             {"keypad +", Qt::Key_Plus, kp, "\x1bOk"},
             {"keypad -", Qt::Key_Minus, kp, "\x1bOm"},
             {"keypad *", Qt::Key_Asterisk, kp, "\x1bOj"},
             {"keypad /", Qt::Key_Slash, kp, "\x1bOo"},
             // No history on this screen: the program gets them.
             {"Shift+PageUp", Qt::Key_PageUp, shift, "\x1b[5;2~"},
             {"Shift+PageDown", Qt::Key_PageDown, shift, "\x1b[6;2~"},
         }},
    };
    // Each mode needs its own fixture because the modes are set by the program's printf at
    // startup; the keys common to both modes are checked again on each screen.
    for (const Mode &mode : modes) {
        SCOPED_TRACE(mode.name);
        RawInput in(mode.modes);
        std::vector<Key> keys = everywhere;
        keys.insert(keys.end(), mode.keys.begin(), mode.keys.end());
        for (const Key &k : keys) {
            SCOPED_TRACE(k.name);
            EXPECT_EQ(in.bytesOf([&] {
                if (k.text)
                    QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key(k.key),
                                        QString::fromUtf8(k.text), k.modifiers);
                else
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key(k.key), k.modifiers);
            }),
                      k.bytes);
        }
    }
}

TEST(TerminalInput, AlternateScreenShowsNoHistoryAndTheWheelSendsArrows)
{
    {
        // This block needs a real shell and the pager, so it replaces the fixture's raw tab: the
        // old tab is disposed, then a new tab, view and focus are set up before initialize().
        SCOPED_TRACE("less on a file, after a shell history");
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("lines.txt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (int i = 1; i <= 300; ++i)
            file.write(QStringLiteral("file line %1\n").arg(i).toUtf8());
        file.close();
        RawInput in;
        in.tab->dispose();
        in.tab = std::make_unique<TerminalTabData>(0, interactiveBash());
        auto *view = new TerminalView(in.tab->terminal, in.tab->controller, in.tab->focusNode);
        in.window.layout()->addWidget(view);
        delete in.view;
        in.view = view;
        in.tab->focusNode->requestFocus();
        in.tab->initialize();
        ASSERT_TRUE(QTest::qWaitFor([&] { return in.tab->isInitialized; }, eventWaitMs));
        // Printing 100 numbered lines pushes lines into the scrollback, so the scroll bar range
        // shows history before the pager starts.
        in.tab->session->write(QByteArrayLiteral("PS1='$ '; seq -f 'history %g' 1 100\r"));
        ASSERT_TRUE(waitForText(*in.tab->terminal, QStringLiteral("history 100\n$")));
        QScrollBar *bar = view->verticalScrollBar();
        ASSERT_GT(bar->maximum(), 50);

        in.tab->session->write(QStringLiteral("less %1\r").arg(file.fileName()).toUtf8());
        ASSERT_TRUE(QTest::qWaitFor([&] { return in.tab->terminal->altScreenActive(); }, eventWaitMs));
        ASSERT_TRUE(waitForText(*in.tab->terminal, QStringLiteral("file line 1\n")));
        EXPECT_EQ(bar->maximum(), 0);
        // The view's top line equals the scrollback count, so it sits right below all history, on
        // the pager's screen.
        EXPECT_EQ(view->topLine(), in.tab->terminal->scrollbackCount()); // the program's screen, nothing above
        const int top = in.tab->terminal->scrollbackCount();
        // One notch down: less moves three lines.
        in.wheel(in.cellCentre(5, 5), -120);
        EXPECT_TRUE(QTest::qWaitFor([&] { return in.tab->terminal->lineText(top) == QStringLiteral("file line 4"); },
                                    eventWaitMs))
            << in.tab->terminal->lineText(top).toStdString();
        EXPECT_EQ(bar->maximum(), 0);
        // Writing q quits the pager, which leaves the alternate screen and brings back the normal
        // screen's scroll range.
        in.tab->session->write("q");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !in.tab->terminal->altScreenActive(); }, eventWaitMs));
        EXPECT_GT(bar->maximum(), 50); // the history is back
    }
    struct Case {
        const char *name;
        QString modes;
        int delta;
        QByteArray bytes;
    };
    // A notch sends three arrows in the cursor mode in effect, so two notches in application mode
    // send six ESC O A. Half a notch (60) is kept until it adds up to a full notch, so it alone
    // sends nothing. With SGR mouse reporting on, wheel up is reported instead as button 64 at the
    // 1-based column 6 and row 3 of cellCentre(2, 5).
    const std::vector<Case> cases = {
        {"notch up", QStringLiteral("\\033[?1049h"), 120, "\x1b[A\x1b[A\x1b[A"},
        {"notch down", QStringLiteral("\\033[?1049h"), -120, "\x1b[B\x1b[B\x1b[B"},
        {"two notches, application cursor", QStringLiteral("\\033[?1049h\\033[?1h"), 240,
         QByteArray("\x1bOA").repeated(6)},
        {"half notches add up", QStringLiteral("\\033[?1049h"), 60, ""},
        {"program asked for mouse reports", QStringLiteral("\\033[?1049h\\033[?1000h\\033[?1006h"), 120,
         "\x1b[<64;6;3M"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RawInput in(c.modes);
        EXPECT_EQ(in.bytesOf([&] { in.wheel(in.cellCentre(2, 5), c.delta); }), c.bytes);
        // On the alternate screen the wheel never scrolls the view itself, in any of these cases.
        EXPECT_EQ(in.view->verticalScrollBar()->maximum(), 0);
    }
}

TEST(TerminalInput, ShiftPageUpPagesThroughTheHistoryOfTheNormalScreen)
{
    // Ten rows make each page 9 lines, one less than the screen height, as the expected top lines
    // below show.
    RawInput in(QString(), 40, 10);
    QString lines;
    for (int i = 1; i <= 50; ++i)
        lines += QStringLiteral("out %1\r\n").arg(i);
    // The lines are written straight into the terminal, not through the program, so only the
    // scrollback grows and the capture file is untouched.
    in.tab->terminal->write(lines);
    QScrollBar *bar = in.view->verticalScrollBar();
    ASSERT_TRUE(showsTheScreen(*in.view));
    // Taken after showsTheScreen passes, this value is the top line when the view is scrolled
    // fully down.
    const int bottom = bar->value();
    const qsizetype before = in.received().size();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp, Qt::ShiftModifier);
    EXPECT_EQ(in.view->topLine(), bottom - 9);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp, Qt::ShiftModifier);
    EXPECT_EQ(in.view->topLine(), bottom - 18);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown, Qt::ShiftModifier);
    EXPECT_EQ(in.view->topLine(), bottom - 9);
    // A key for the program brings the view back down; the paging keys sent nothing.
    EXPECT_EQ(in.bytesOf([&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_X); }), QByteArray("x"));
    // Checking everything received since before (not only bytesOf's slice) shows that the paging
    // keys sent nothing, not even while the view was scrolled up.
    EXPECT_EQ(in.received().mid(before), QByteArray("x#"));
    EXPECT_TRUE(showsTheScreen(*in.view));
}

TEST(TerminalInput, ShiftInsertPastesTheClipboard)
{
    struct Case {
        const char *name;
        QString modes;
        QString clipboard;
        QByteArray bytes;
    };
    // Line feeds become carriage returns, so a CR LF pair becomes a single CR. With bracketed
    // paste on (mode 2004), the text is wrapped in ESC [200~ and ESC [201~, and an empty clipboard
    // sends no bytes at all.
    const std::vector<Case> cases = {
        {"plain", QString(), QStringLiteral("echo one\necho two"), "echo one\recho two"},
        {"bracketed when the program asks", QStringLiteral("\\033[?2004h"), QStringLiteral("echo one\r\n"),
         "\x1b[200~echo one\r\x1b[201~"},
        {"an empty clipboard sends nothing", QString(), QString(), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RawInput in(c.modes);
        QApplication::clipboard()->setText(c.clipboard);
        EXPECT_EQ(in.bytesOf([] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Insert, Qt::ShiftModifier); }),
                  c.bytes);
    }
}

TEST(TerminalInput, ProgramsThatAskForTheMouseReadItsReports)
{
    struct Case {
        const char *name;
        QString modes;
        // Reports count from 1, so cell row 3 and column 10 appear as row 4 and column 11.
        QByteArray click; // left press and release at row 3, column 10 (counted from 0)
        QByteArray drag;  // left press at row 3, column 10, moved to column 12, released there
    };
    // SGR reports button;column;row, ending in M for a press or a motion and m for a release. In
    // button-event mode a motion with the left button held adds 32, giving 32. The X10 encoding
    // adds 32 to the button and to each coordinate: press button 0 is a space, column 11 is '+',
    // row 4 is '$', the release button 3 is '#', and column 13 is '-'.
    const std::vector<Case> cases = {
        {"normal tracking, SGR encoding", QStringLiteral("\\033[?1000h\\033[?1006h"), "\x1b[<0;11;4M\x1b[<0;11;4m",
         "\x1b[<0;11;4M\x1b[<0;13;4m"},
        {"button-event tracking, SGR encoding", QStringLiteral("\\033[?1002h\\033[?1006h"),
         "\x1b[<0;11;4M\x1b[<0;11;4m", "\x1b[<0;11;4M\x1b[<32;12;4M\x1b[<32;13;4M\x1b[<0;13;4m"},
        {"normal tracking, X10 encoding", QStringLiteral("\\033[?1000h"), "\x1b[M +$\x1b[M#+$", "\x1b[M +$\x1b[M#-$"},
        // Both modes in one sequence, as htop (ncurses) asks for them, in either order.
        {"htop's SGR and normal tracking in one sequence", QStringLiteral("\\033[?1006;1000h"),
         "\x1b[<0;11;4M\x1b[<0;11;4m", "\x1b[<0;11;4M\x1b[<0;13;4m"},
        {"normal tracking and SGR in one sequence", QStringLiteral("\\033[?1000;1006h"), "\x1b[<0;11;4M\x1b[<0;11;4m",
         "\x1b[<0;11;4M\x1b[<0;13;4m"},
        {"button-event tracking among other modes", QStringLiteral("\\033[?25;1002;1006h"),
         "\x1b[<0;11;4M\x1b[<0;11;4m", "\x1b[<0;11;4M\x1b[<32;12;4M\x1b[<32;13;4M\x1b[<0;13;4m"},
        // X10 mode: presses only, never a move or a release.
        {"X10 mode", QStringLiteral("\\033[?9h"), "\x1b[M +$", "\x1b[M +$"},
        {"X10 mode, SGR encoding", QStringLiteral("\\033[?9;1006h"), "\x1b[<0;11;4M", "\x1b[<0;11;4M"},
        {"X10 mode in place of normal tracking", QStringLiteral("\\033[?1000h\\033[?9h"), "\x1b[M +$", "\x1b[M +$"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture per case resets the modes, since each case's modes are only sent by the
        // program at startup.
        RawInput in(c.modes);
        const QPoint at = in.cellCentre(3, 10);
        EXPECT_EQ(in.bytesOf([&] {
            in.mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
            in.mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        }),
                  c.click);
        EXPECT_EQ(in.bytesOf([&] {
            in.mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
            in.mouse(QEvent::MouseMove, in.cellCentre(3, 11), Qt::NoButton, Qt::LeftButton);
            in.mouse(QEvent::MouseMove, in.cellCentre(3, 12), Qt::NoButton, Qt::LeftButton);
            in.mouse(QEvent::MouseButtonRelease, in.cellCentre(3, 12), Qt::LeftButton, Qt::NoButton);
        }),
                  c.drag);
        // While the program takes the mouse, clicks and drags must not also start a text
        // selection.
        EXPECT_FALSE(in.tab->controller->hasSelection());
    }

    // X10 mode reports no modifiers, and the wheel as buttons 64 and 65.
    {
        // The right button is button 2, reported as 34 ('"') with Ctrl left out; the wheel up
        // notch is button 64, reported as 96 ('`'). No release is sent for the right button.
        RawInput in(QStringLiteral("\\033[?9h"));
        const QPoint at = in.cellCentre(3, 10);
        EXPECT_EQ(in.bytesOf([&] {
            in.mouse(QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton, Qt::ControlModifier);
            in.mouse(QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton, Qt::ControlModifier);
            in.wheel(at, 120);
        }),
                  QByteArray("\x1b[M\"+$\x1b[M`+$"));
    }

    // When the program turns its modes off again (htop's exit), the mouse selects and the program gets nothing.
    for (const QString &modes : {QStringLiteral("\\033[?1006;1000h\\033[?1006;1000lselect me"),
                                 QStringLiteral("\\033[?9h\\033[?9lselect me")}) {
        // The modes are set and then cleared in the same printf, so by READY the terminal is back
        // to no mouse reporting; "select me" gives the drag some text to select.
        SCOPED_TRACE(modes.toStdString());
        RawInput in(modes);
        EXPECT_EQ(in.tab->terminal->mouseMode(), VTERM_PROP_MOUSE_NONE);
        EXPECT_EQ(in.bytesOf([&] {
            in.mouse(QEvent::MouseButtonPress, in.cellCentre(0, 0), Qt::LeftButton, Qt::LeftButton);
            in.mouse(QEvent::MouseMove, in.cellCentre(0, 5), Qt::NoButton, Qt::LeftButton);
            in.mouse(QEvent::MouseButtonRelease, in.cellCentre(0, 5), Qt::LeftButton, Qt::NoButton);
        }),
                  QByteArray());
        EXPECT_TRUE(in.tab->controller->hasSelection());
    }

    // With Shift the mouse selects text, and the program gets nothing.
    RawInput in(QStringLiteral("\\033[?1003h\\033[?1006hselect me"));
    // Both points lie one pixel right of a cell's left edge; with 8 px cells, cellCentre(0, 0).x =
    // 4 minus 3 gives 1, and cellCentre(0, 9).x = 76 minus 3 gives 73. The drag from the start of
    // column 0 to the start of column 9 is expected to select exactly the nine characters of
    // "select me".
    const QPoint from = in.cellCentre(0, 0) - QPoint(int(in.view->cellSize().width() / 2) - 1, 0);
    const QPoint to = in.cellCentre(0, 9) - QPoint(int(in.view->cellSize().width() / 2) - 1, 0);
    EXPECT_EQ(in.bytesOf([&] {
        in.mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
        in.mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
        in.mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);
    }),
              QByteArray());
    // In any-event mode (1003) a motion with no button held is 32 + 3 = 35, and cell (1, 1) is
    // reported as column 2, row 2.
    EXPECT_EQ(in.tab->controller->selectedText(*in.tab->terminal), QStringLiteral("select me"));
    // Without Shift a plain move reports in any-event mode.
    EXPECT_EQ(in.bytesOf([&] { in.mouse(QEvent::MouseMove, in.cellCentre(1, 1), Qt::NoButton, Qt::NoButton); }),
              QByteArray("\x1b[<35;2;2M"));
}
