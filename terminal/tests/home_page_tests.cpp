/*
 * Checks the terminal home page from the outside. The close rule is first tested as a pure
 * function. The page is then driven through its state object, tab bar, buttons and window, and the
 * bar, titles, ids, focus, colours, maximised state, child processes, right-click handling, host
 * failure and panes are read back. Every TEST_F builds its page with the fixture's start(), and
 * hosts record their sessions unless hostFactory is replaced first. Focus tests wait with settle()
 * and read the page's log lines through ConsoleCapture, because focus arrives by delayed requests.
 */
#include "home_page_support.h"

#include "config/app_theme.h"
#include "engine/terminal_controller.h"
#include "engine/terminal_surface.h"
#include "hosts/local_host.h"
#include "widgets/about_page.h"
#include "widgets/app_title_bar.h"
#include "widgets/modern_window_buttons.h"

#include <QClipboard>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QToolButton>

#include <random>

namespace {

// --- Closing tabs -----------------------------------------------------------------------------------------

struct CloseCase {
    const char *what;
    // The active position before the close.
    int currentIndex;
    // The position closed.
    int position;
    // How many tabs are left after the close.
    int remaining;
    // The active position expected afterwards, or -1 when no tab is left.
    int expected;
};

// Read across the rows, the rule is this. A close after the active tab leaves its position alone,
// and a close before it moves it down by one. Closing the active tab itself hands over to the tab
// before it, or, when it was first, to the tab that slides into position 0. For example, 2, 0, 2
// gives 1: C stays active, one place further left.
TEST(CloseIndexRule, ActivePositionAfterClose)
{
    const CloseCase cases[] = {
        {"A B C, C active, close C: B", 2, 2, 2, 1},
        {"A B C, B active, close B: A", 1, 1, 2, 0},
        {"A B C, A active, close A: the former B", 0, 0, 2, 0},
        {"A B C, B active, close A: position 1 stays, now C", 1, 0, 2, 1},
        {"A B C, A active, close C: A", 0, 2, 2, 0},
        {"A B C, C active, close A: C, now at position 1", 2, 0, 2, 1},
        {"A B, B active, close A: B", 1, 0, 1, 0},
        {"the only tab: none left", 0, 0, 0, -1},
    };
    for (const CloseCase &c : cases)
        EXPECT_EQ(TerminalHomePageState::activeIndexAfterClose(c.currentIndex, c.position, c.remaining), c.expected)
            << c.what;
}

using HomePage = HomePageFixture;

// The same rule on a real page, checked by the id of the tab that ends up active rather than only
// by its position.
TEST_F(HomePage, ClosingTabsFollowsTheRuleByIdentity)
{
    struct Case {
        const char *what;
        int active;
        int close;
        int expectedActiveId; // ids of A, B, C are 0, 1, 2
    };
    const Case cases[] = {
        {"C active, close C", 2, 2, 1}, {"B active, close B", 1, 1, 0},
        {"A active, close A", 0, 0, 1}, {"B active, close A (C becomes active)", 1, 0, 2},
        {"A active, close C", 0, 2, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        start();
        addTabs(2);
        ASSERT_EQ(ids(), (QList<int>{0, 1, 2}));
        state().onTabChanged(c.active);
        state()._closeTab(c.close);
        EXPECT_EQ(activeTab()->id, c.expectedActiveId);
        EXPECT_EQ(tabBar()->currentIndex(), state().currentIndex);
        EXPECT_EQ(tabBar()->count(), 2);
        // Deleting the window here lets the next start() build a fresh page whose ids begin at 0
        // again, as the assertion at the top of each case requires.
        TearDown();
    }
}

TEST_F(HomePage, TitlesIdsAndTheNeverEmptyList)
{
    start();
    ASSERT_EQ(state().tabs.size(), 1);
    EXPECT_EQ(tab(0)->title, QStringLiteral("Terminal 0"));
    EXPECT_EQ(headerTitles(), QStringList{QStringLiteral("Terminal 0")});

    // The only tab closed: a fresh one at once, with the next id (ids are never reused).
    state()._closeTab(0);
    ASSERT_EQ(state().tabs.size(), 1);
    EXPECT_EQ(ids(), QList<int>{1});
    EXPECT_EQ(headerTitles(), QStringList{QStringLiteral("Terminal 1")});
    EXPECT_EQ(state().currentIndex, 0);

    QTest::mouseClick(part<QToolButton>(QStringLiteral("addTabButton")), Qt::LeftButton);
    QTest::mouseClick(part<QToolButton>(QStringLiteral("addTabButton")), Qt::LeftButton);
    EXPECT_EQ(ids(), (QList<int>{1, 2, 3}));
    EXPECT_EQ(headerTitles(), (QStringList{"Terminal 1", "Terminal 2", "Terminal 3"}));
    // A tab added from the button becomes the active one, here at position 2.
    EXPECT_EQ(state().currentIndex, 2);
    // One past the last id handed out, which was 3.
    EXPECT_EQ(state().nextTabId, 4);

    // A close button closes its own tab, wherever it has moved.
    QTest::mouseClick(view().closeButton(0), Qt::LeftButton);
    EXPECT_EQ(ids(), (QList<int>{2, 3}));
    EXPECT_EQ(headerTitles(), (QStringList{"Terminal 2", "Terminal 3"}));

    // Out-of-range requests (a tab already gone) change nothing.
    state()._closeTab(-1);
    // 2 equals the number of tabs, one past the last position.
    state()._closeTab(2);
    EXPECT_EQ(ids(), (QList<int>{2, 3}));
}

TEST_F(HomePage, InvariantHoldsThroughAnyMixOfAddsClosesAndSwitches)
{
    start();
    // A fixed seed makes the sequence of steps, and so any failure, the same on every run.
    std::mt19937 random(20261216);
    for (int step = 0; step < 150; ++step) {
        const int n = int(state().tabs.size());
        switch (random() % 4) {
        case 0: state()._addNewTab(); break;
        case 1:
        // Half of the draws close a tab. The position is random() % (n + 2) - 1, which runs from
        // -1 to n: with three tabs that is -1 to 3, and -1 and 3 must change nothing.
        case 2:
            // Positions one beyond either end are requests for tabs already gone.
            state()._closeTab(int(random() % (n + 2)) - 1);
            break;
        // Only valid positions are picked here; n is at least 1 because the list is asserted
        // non-empty after every step.
        default: state().onTabChanged(int(random() % n)); break;
        }
        SCOPED_TRACE(step);
        ASSERT_FALSE(state().tabs.isEmpty());
        ASSERT_GE(state().currentIndex, 0);
        ASSERT_LT(state().currentIndex, state().tabs.size());
        ASSERT_EQ(tabBar()->count(), state().tabs.size());
        ASSERT_EQ(tabBar()->currentIndex(), state().currentIndex);
        ASSERT_EQ(headerTitles().size(), state().tabs.size());
        const QList<int> order = ids();
        for (int i = 0; i < order.size(); ++i) {
            // Headers follow the tab order and name each tab by its id.
            ASSERT_EQ(headerTitles()[i], QStringLiteral("Terminal %1").arg(order[i]));
            if (i > 0) {
                // Ids must rise strictly from left to right, so new tabs are expected at the end.
                ASSERT_LT(order[i - 1], order[i]);
            }
        }
        // nextTabId must stay above every id in use, so a new tab can never repeat one.
        ASSERT_GT(state().nextTabId, order.last());
        // The active tab's body, the view's parent, must be the pane that is shown.
        ASSERT_EQ(viewOf(activeTab())->parentWidget()->isVisible(), true);
    }
}

TEST_F(HomePage, TabsShareTheWidthWithinBounds)
{
    start();
    auto widths = [this] {
        QList<int> out;
        for (int i = 0; i < tabBar()->count(); ++i)
            out << tabBar()->tabRect(i).width();
        return out;
    };
    // One tab: the upper bound.
    EXPECT_EQ(widths(), QList<int>{TerminalTabBar::maximumTabWidth});
    // Enough tabs to share: all equal, between the bounds.
    addTabs(4);
    // Lets the bar lay out the new tabs before their rectangles are read.
    QTest::qWait(0);
    const QList<int> five = widths();
    ASSERT_EQ(five.size(), 5);
    EXPECT_TRUE(std::all_of(five.begin(), five.end(), [&](int w) { return w == five[0]; })) << five[0];
    EXPECT_GE(five[0], TerminalTabBar::minimumTabWidth);
    EXPECT_LE(five[0], TerminalTabBar::maximumTabWidth);
    // Strictly below the upper bound: with five tabs the width must actually have shrunk.
    EXPECT_LT(five[0], TerminalTabBar::maximumTabWidth);
    // Far too many: the lower bound, and the bar scrolls.
    addTabs(15);
    QTest::qWait(0);
    for (int w : widths())
        EXPECT_EQ(w, TerminalTabBar::minimumTabWidth);
}

TEST_F(HomePage, ActiveHeaderAndSelectedNavigationItemAreDrawnInTheThemeAccent)
{
    start();
    addTabs(1);
    state().onTabChanged(0);
    // Lets the bar handle the switch before it is grabbed.
    QTest::qWait(0);
    // The theme's accent, not the accent of the terminal colour table.
    const QColor accent = themeAccent();
    ASSERT_EQ(accent, QColor(0x00, 0x66, 0xFF));
    // This colour must appear nowhere in the grabs, so the two sources of accent cannot be mixed
    // up.
    const QColor tableAccent = terminalColor("accent");
    auto pixelsOf = [](const QImage &image, const QRect &r, const QColor &color) {
        int n = 0;
        // grab() renders at the device pixel ratio, so the logical rectangle is scaled into image
        // pixels. At ratio 2, a rectangle from x 10 to 49 is scanned from 20 to 97, and its right
        // and bottom edges are left out.
        const qreal dpr = image.devicePixelRatio();
        for (int y = int(r.top() * dpr); y < int(r.bottom() * dpr); ++y)
            for (int x = int(r.left() * dpr); x < int(r.right() * dpr); ++x)
                if (image.pixelColor(x, y) == color)
                    ++n;
        return n;
    };
    const QImage tabs = tabBar()->grab().toImage();
    // Over 20 accent pixels in the active header and none in the other show that the accent marks
    // only the active tab.
    EXPECT_GT(pixelsOf(tabs, tabBar()->tabRect(0), accent), 20);
    EXPECT_EQ(pixelsOf(tabs, tabBar()->tabRect(1), accent), 0);
    EXPECT_EQ(pixelsOf(tabs, tabs.rect(), tableAccent), 0);

    QWidget *selected = part(QStringLiteral("navigationTerminal"));
    QWidget *other = part(QStringLiteral("navigationAbout"));
    const QImage selectedImage = selected->grab().toImage();
    const QImage otherImage = other->grab().toImage();
    // The selected navigation item carries the accent and the other item carries none.
    EXPECT_GT(pixelsOf(selectedImage, selected->rect(), accent), 5);
    EXPECT_EQ(pixelsOf(otherImage, other->rect(), accent), 0);
    EXPECT_EQ(pixelsOf(selectedImage, selected->rect(), tableAccent), 0);
}

// --- Focus --------------------------------------------------------------------------------------------------

TEST_F(HomePage, AddButtonMakesTheNewTabActiveAndFocusesItsTerminal)
{
    start();
    // Runs every start-up focus request first, so none can land after focusElsewhere() and make
    // the check pass by accident.
    settle();
    focusElsewhere();
    QTest::mouseClick(part<QToolButton>(QStringLiteral("addTabButton")), Qt::LeftButton);
    ASSERT_EQ(state().tabs.size(), 2);
    EXPECT_EQ(state().currentIndex, 1);
    // The focus comes by the delayed request, not at once.
    EXPECT_FALSE(viewOf(tab(1))->hasFocus());
    EXPECT_TRUE(waitFocused(tab(1)));
    // The new tab's session must come up too.
    EXPECT_TRUE(waitReady(tab(1)));
}

// A click on a tab must log exactly two focus requests, one from the tab switch and one from its
// terminal, and must not move the focus at once.
TEST_F(HomePage, PickingATabRequestsFocusTwiceWithBothLines)
{
    start();
    {
        // The new tab's own focus request is over before the pick (a loaded machine can delay it past a
        // fixed wait).
        ConsoleCapture adding;
        addTabs(1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return adding.lines.contains(QStringLiteral("已请求终端焦点 - 标签页 1")); },
                                    eventWaitMs));
    }
    settle();
    focusElsewhere();
    ConsoleCapture console;
    // Clicks the middle of the first header, as a user would, rather than calling onTabChanged().
    QTest::mouseClick(tabBar(), Qt::LeftButton, {}, tabBar()->tabRect(0).center());
    EXPECT_EQ(state().currentIndex, 0);
    EXPECT_FALSE(viewOf(tab(0))->hasFocus());
    ASSERT_TRUE(QTest::qWaitFor([&] { return console.lines.size() >= 2; }, eventWaitMs));
    settle(); // every step the pick queued has run: no third request comes
    EXPECT_EQ(console.lines.size(), 2) << console.lines.join('\n').toStdString();
    EXPECT_TRUE(console.lines.contains(QStringLiteral("标签页切换 - 已请求焦点：标签页 0")));
    EXPECT_TRUE(console.lines.contains(QStringLiteral("已请求终端焦点 - 标签页 0")));
    EXPECT_TRUE(viewOf(tab(0))->hasFocus());
}

// A pick and a close in one go: the switch's delayed request finds its tab gone and must be
// dropped. Every request still logged must name tab 0, the tab left active.
TEST_F(HomePage, FocusRequestsForAGoneTabAreDropped)
{
    start();
    addTabs(1);
    state().onTabChanged(0);
    settle();
    ConsoleCapture console;
    // Pick the last tab and close it before the 50 ms wait ends: position 1 is no longer valid, tab 1 is gone.
    QTest::mouseClick(tabBar(), Qt::LeftButton, {}, tabBar()->tabRect(1).center());
    state()._closeTab(1);
    settle();
    EXPECT_TRUE(console.matching(QStringLiteral("标签页切换")).isEmpty()) << console.lines.join('\n').toStdString();
    // Both requests of the active-position changes take the tab active when their frame comes: tab 0.
    EXPECT_FALSE(console.lines.isEmpty());
    for (const QString &line : console.lines)
        EXPECT_EQ(line, QStringLiteral("已请求终端焦点 - 标签页 0"));
    EXPECT_TRUE(viewOf(tab(0))->hasFocus());
}

// --- Window -------------------------------------------------------------------------------------------------

TEST_F(HomePage, FollowsTheWindowsMaximisedState)
{
    start(true);
    EXPECT_FALSE(state().isWindowMaximized);
    auto *bar = part<AppTitleBar>(QStringLiteral("titleBarArea"));
    ASSERT_TRUE(bar);
    auto *maximize = namedChild<QAbstractButton>(bar, QStringLiteral("maximizeButton"));
    ASSERT_TRUE(maximize);
    // Kept so the check after a restore can prove the tooltip returns to what it was.
    const QString maximizeTip = maximize->toolTip();

    // From the title bar's button, from the desktop, and back.
    QTest::mouseClick(maximize, Qt::LeftButton);
    // Maximising goes through the window system, so the state is polled rather than read at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().isWindowMaximized; }, eventWaitMs));
    EXPECT_EQ(maximize->toolTip(), QStringLiteral("还原"));

    window->showNormal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state().isWindowMaximized; }, eventWaitMs));
    EXPECT_EQ(maximize->toolTip(), maximizeTip);

    window->showMaximized();
    EXPECT_TRUE(QTest::qWaitFor([&] { return state().isWindowMaximized; }, eventWaitMs));

    // A double click on the bar toggles it.
    QTest::mouseDClick(bar, Qt::LeftButton, {}, QPoint(100, 20));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !state().isWindowMaximized; }, eventWaitMs));
    // (100, 20) lies inside the bar; the first double click restored the window and this one must
    // maximise it again.
    QTest::mouseDClick(bar, Qt::LeftButton, {}, QPoint(100, 20));
    EXPECT_TRUE(QTest::qWaitFor([&] { return state().isWindowMaximized; }, eventWaitMs));
}

TEST_F(HomePage, ClosingTheWindowEndsEverySession)
{
    // Each tab runs a real shell replaced by a long sleep, so its process stays alive until
    // something ends it.
    hostFactory = [](int) { return shScript(QStringLiteral("exec sleep 1000")); };
    start(true);
    addTabs(1);
    ASSERT_TRUE(waitReady(tab(0)));
    ASSERT_TRUE(waitReady(tab(1)));
    QList<qint64> pids;
    // Pids are read before the close, while every tab still holds its session.
    for (TerminalTabData *t : state().tabs)
        pids << static_cast<LocalExecutionSession *>(t->session.get())->processId();

    window->close();
    // The QPointer turns null only once the window is deleted, so closing must destroy the window,
    // not just hide it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, eventWaitMs));
    // Each process is polled on its own, since the sessions may end in any order.
    for (qint64 pid : pids)
        EXPECT_TRUE(QTest::qWaitFor([&] { return processGone(pid); }, eventWaitMs)) << pid;
}

// --- Right click --------------------------------------------------------------------------------------------

TEST_F(HomePage, RightClickCopiesTheSelectionOrPastes)
{
    start();
    TerminalTabData *t = tab(0);
    ASSERT_TRUE(waitReady(t));
    RecordingSession *session = sessions.of(t->id);
    ASSERT_NE(session, nullptr);
    t->terminal->write(QStringLiteral("hello world"));
    // The absolute number of the top screen row: the first line number plus the history above it.
    // Columns 6 to 11 of "hello world" cover "world".
    const qint64 line = t->terminal->firstLineNumber() + t->terminal->scrollbackCount();
    t->controller->setSelection({line, 6}, {line, 11});
    QWidget *surface = viewOf(t)->viewport();
    QClipboard *clipboard = QApplication::clipboard();
    // A known clipboard text, so a copy that does nothing leaves "before" and fails the check.
    clipboard->setText(QStringLiteral("before"));

    // With a selection: exactly its text is copied, the selection goes, nothing reaches the shell.
    QTest::mousePress(surface, Qt::RightButton, {}, QPoint(20, 20));
    QTest::mouseRelease(surface, Qt::RightButton, {}, QPoint(20, 20));
    EXPECT_EQ(clipboard->text(), QStringLiteral("world"));
    EXPECT_FALSE(t->controller->hasSelection());
    EXPECT_TRUE(session->written.isEmpty());

    // Without one: the clipboard's text is pasted into the terminal, line ends as carriage returns.
    clipboard->setText(QStringLiteral("echo one\necho two"));
    QTest::mousePress(surface, Qt::RightButton, {}, QPoint(20, 20));
    QTest::mouseRelease(surface, Qt::RightButton, {}, QPoint(20, 20));
    // The line break between the two commands reaches the shell as a carriage return.
    EXPECT_EQ(session->written, QByteArray("echo one\recho two"));

    // Empty clipboard: nothing happens.
    session->written.clear();
    clipboard->clear();
    QTest::mousePress(surface, Qt::RightButton, {}, QPoint(20, 20));
    QTest::mouseRelease(surface, Qt::RightButton, {}, QPoint(20, 20));
    EXPECT_TRUE(session->written.isEmpty());
}

// --- Failed start -------------------------------------------------------------------------------------------

TEST_F(HomePage, FailingHostWritesTheErrorIntoItsTab)
{
    // Captured before start(), so no log line from the first tab's start can be missed.
    ConsoleCapture console;
    hostFactory = [](int) { return std::make_unique<FailingHost>(QStringLiteral("no terminal device")); };
    start();
    TerminalTabData *t = tab(0);
    ASSERT_TRUE(waitForText(*t->terminal, QStringLiteral("Shell初始化失败: no terminal device"), eventWaitMs))
        << terminalText(*t->terminal).toStdString();
    EXPECT_EQ(terminalText(*t->terminal), QStringLiteral("Shell初始化失败: no terminal device"));
    EXPECT_EQ(console.matching(QStringLiteral("终端初始化失败")),
              QStringList{QStringLiteral("终端初始化失败: no terminal device")});
    // The tab stays, and closes like any other.
    EXPECT_EQ(state().tabs.size(), 1);
    EXPECT_FALSE(t->isInitialized);
    // A failed tab closes like any other and, being the only one, is replaced by a tab with id 1.
    state()._closeTab(0);
    EXPECT_EQ(ids(), QList<int>{1});
}

// --- Main view ----------------------------------------------------------------------------------------------

TEST_F(HomePage, MainViewFadesInAndSwitchesPanes)
{
    // The fade is found by its object name; it runs 250 ms up to full opacity, and once it stops
    // the view carries no graphics effect.
    start();
    auto *fade = namedChild<QPropertyAnimation>(&view(), QStringLiteral("mainViewFade"));
    ASSERT_TRUE(fade);
    EXPECT_EQ(fade->duration(), 250);
    EXPECT_EQ(fade->endValue().toDouble(), 1.0);
    // Waits for the fade to stop; only after that must the opacity effect be gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fade->state() == QAbstractAnimation::Stopped; }, eventWaitMs));
    EXPECT_EQ(view().graphicsEffect(), nullptr);

    // The pane shown is the one whose item was clicked last; the terminal page comes first.
    auto *about = part<AboutPage>(QStringLiteral("aboutPage"));
    ASSERT_TRUE(about);
    EXPECT_FALSE(about->isVisible());
    EXPECT_TRUE(viewOf(tab(0))->isVisible());
    // Clicking a navigation item swaps the visible pane: the terminal view hides while the about
    // page shows.
    QTest::mouseClick(part(QStringLiteral("navigationAbout")), Qt::LeftButton);
    EXPECT_TRUE(about->isVisible());
    EXPECT_FALSE(viewOf(tab(0))->isVisible());
    QTest::mouseClick(part(QStringLiteral("navigationTerminal")), Qt::LeftButton);
    EXPECT_FALSE(about->isVisible());
    EXPECT_TRUE(viewOf(tab(0))->isVisible());
    // The side and top areas keep the fixed sizes that the view defines.
    EXPECT_EQ(part(QStringLiteral("quickCommandsArea"))->width(), MainTerminalView::quickCommandsWidth);
    EXPECT_EQ(part(QStringLiteral("toolbarArea"))->height(), MainTerminalView::toolbarHeight);
}

} // namespace
