/*
 * Tests WindowManager in two ways: its edge hit-test and resize arithmetic as pure functions, and
 * a real frameless QWidget driven by synthetic mouse events for resizing, minimum size and
 * dragging. It also checks the maximise, restore and close signals, and that TerminalApp replaces
 * a page whose builder throws with an ErrorView while logging two console lines. The last test
 * uses fork to check that endChildProcesses reaps children that exit and kills a child that
 * ignores SIGHUP. That test first clears any children left by earlier tests in the same process.
 */
#include "terminal_app.h"
#include "test_helpers.h"
#include "utils/child_processes.h"
#include "utils/window_manager.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// --- Window manager -----------------------------------------------------------------------------------------

TEST(WindowEdges, BandAlongEachEdge)
{
    // The band along each edge is six pixels wide: on an 800-wide window x 0..5 is the left edge
    // and 794..799 the right, while 6 and 793 are inside. Corners report both edges, and points
    // outside the size report none.
    const QSize size(800, 600);
    struct Case {
        QPoint pos;
        Qt::Edges edges;
    };
    const Case cases[] = {
        {{400, 300}, {}},
        {{0, 300}, Qt::LeftEdge},
        {{5, 300}, Qt::LeftEdge},
        {{6, 300}, {}},
        {{799, 300}, Qt::RightEdge},
        {{794, 300}, Qt::RightEdge},
        {{793, 300}, {}},
        {{400, 0}, Qt::TopEdge},
        {{400, 599}, Qt::BottomEdge},
        {{2, 2}, Qt::LeftEdge | Qt::TopEdge},
        {{798, 598}, Qt::RightEdge | Qt::BottomEdge},
        {{-1, 300}, {}},
        {{800, 300}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WindowManager::edgesAt(c.pos, size), c.edges) << c.pos.x() << "," << c.pos.y();
}

TEST(WindowEdges, ResizeKeepsTheMinimumSizeAndTheOppositeEdge)
{
    const QRect start(100, 100, 1000, 700);
    const QSize minimum(800, 600);
    // The moved edge follows the delta and the opposite edge stays put. Moving the left edge by
    // -30 gives x 70 and width 1030, so the right side stays at 1100.
    EXPECT_EQ(WindowManager::resizedGeometry(start, Qt::RightEdge, {50, 0}, minimum), QRect(100, 100, 1050, 700));
    EXPECT_EQ(WindowManager::resizedGeometry(start, Qt::LeftEdge, {-30, 0}, minimum), QRect(70, 100, 1030, 700));
    // Shrinking past the minimum stops at it, with the far edge where it was.
    EXPECT_EQ(WindowManager::resizedGeometry(start, Qt::LeftEdge, {500, 0}, minimum), QRect(300, 100, 800, 700));
    // The right edge moved by -900 would leave width 100, so the width is clamped to 800. The top
    // edge moved by +400 would leave height 300, so the height is clamped to 600 with the bottom
    // kept at 800, which puts y at 200.
    EXPECT_EQ(WindowManager::resizedGeometry(start, Qt::TopEdge | Qt::RightEdge, {-900, 400}, minimum),
              QRect(100, 200, 800, 600));
    EXPECT_EQ(WindowManager::resizedGeometry(start, Qt::BottomEdge, {0, 20}, minimum), QRect(100, 100, 1000, 720));
}

// Shared options: the size is larger than the minimum so that shrinking past the minimum can be
// tested.
WindowOptions mainOptions()
{
    WindowOptions o;
    o.size = QSize(1080, 700);
    o.minimumSize = QSize(800, 600);
    o.title = appTitle;
    return o;
}

TEST(WindowManagerTest, AppliesTheOptionsThenReportsReady)
{
    WindowManager manager;
    bool ready = false;
    // The callback is registered before attach, and the manager applies the options to the window
    // when it is attached.
    manager.waitUntilReadyToShow(mainOptions(), [&] { ready = true; });
    QWidget window;
    manager.attach(&window);
    EXPECT_FALSE(ready); // reported from the event loop, after the options are in place
    EXPECT_TRUE(QTest::qWaitFor([&] { return ready; }, eventWaitMs));
    EXPECT_EQ(window.size(), QSize(1080, 700));
    EXPECT_EQ(window.minimumSize(), QSize(800, 600));
    // The title comes from appTitle in mainOptions, so this string is what appTitle holds.
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Cindral - 现代终端"));
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    // The window is centred on its screen's available area, not the full screen, and stays hidden
    // until the caller shows it.
    EXPECT_EQ(window.geometry().center(), window.screen()->availableGeometry().center());
    EXPECT_FALSE(window.isVisible());
}

// Where the desktop offers no move or resize of its own (as here), the window follows the mouse.
TEST(WindowManagerTest, EdgesResizeAndTheDragAreaMoves)
{
    WindowManager manager;
    manager.waitUntilReadyToShow(mainOptions(), [] {});
    QWidget window;
    manager.attach(&window);
    window.move(50, 50);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QWindow *handle = window.windowHandle();
    const QRect before = window.geometry();

    // x = width - 2 lies in the right band. Moving 40 pixels further right widens the window by 40
    // and leaves the top-left corner where it was.
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(before.width() - 2, 300));
    QTest::mouseMove(handle, QPoint(before.width() + 38, 300));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(before.width() + 38, 300));
    EXPECT_EQ(window.geometry(), QRect(before.topLeft(), QSize(before.width() + 40, before.height())));

    // Shrinking stops at the minimum size.
    const QRect wide = window.geometry();
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(2, 300));
    // Dragging the left band 898 pixels to the right would leave the window far below 800, so it
    // stops at the minimum width with the right edge fixed.
    QTest::mouseMove(handle, QPoint(900, 300));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(900, 300));
    EXPECT_EQ(window.width(), 800);
    EXPECT_EQ(window.geometry().right(), wide.right());

    // A press inside the band-free area does not resize.
    const QRect settled = window.geometry();
    // Neither a band nor a started drag: the press and move leave the geometry alone.
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(300, 300));
    QTest::mouseMove(handle, QPoint(350, 300));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(350, 300));
    EXPECT_EQ(window.geometry(), settled);

    // Dragging from the drag area moves the window.
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(300, 20));
    // The drag is started explicitly with the press point in global coordinates. Moves after that
    // shift the window by the same amount as the mouse, here (30, 25).
    manager.startDragging(window.mapToGlobal(QPoint(300, 20)));
    QTest::mouseMove(handle, QPoint(330, 45));
    // The window has moved under the mouse: the release comes at the press point again.
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(300, 20));
    EXPECT_EQ(window.geometry(), settled.translated(30, 25));
}

TEST(WindowManagerTest, ReportsMaximiseRestoreAndClose)
{
    WindowManager manager;
    QWidget window;
    manager.attach(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The counts are read right after each call without waiting, so these signals must be emitted
    // synchronously.
    QSignalSpy maximized(&manager, &WindowManager::maximized);
    QSignalSpy unmaximized(&manager, &WindowManager::unmaximized);
    QSignalSpy closeRequested(&manager, &WindowManager::closeRequested);
    manager.maximize();
    EXPECT_TRUE(manager.isMaximized());
    EXPECT_EQ(maximized.count(), 1);
    manager.unmaximize();
    EXPECT_FALSE(manager.isMaximized());
    EXPECT_EQ(unmaximized.count(), 1);
    manager.close();
    EXPECT_EQ(closeRequested.count(), 1);
}

// --- Application shell --------------------------------------------------------------------------------------

TEST(TerminalAppTest, APageThatFailsToBuildIsReplacedByTheErrorView)
{
    ConsoleCapture console;
    TerminalApp app;
    // The builder throws. TerminalApp catches the exception, shows an ErrorView as the page and
    // logs two lines: the error tag plus the message, then a stack trace line.
    app.showPage([](QWidget *) -> QWidget * { throw std::runtime_error("page exploded"); });
    ASSERT_NE(app.page(), nullptr);
    EXPECT_NE(qobject_cast<ErrorView *>(app.page()), nullptr);
    ASSERT_EQ(console.lines.size(), 2);
    EXPECT_EQ(console.lines[0], TerminalApplication::errorTag + QStringLiteral("page exploded"));
    EXPECT_TRUE(console.lines[1].startsWith(QStringLiteral("Stack trace: ")));
    EXPECT_EQ(app.windowTitle(), QStringLiteral("Cindral - 现代终端"));

    // No page at all: an empty area.
    app.showPage({});
    ASSERT_NE(app.page(), nullptr);
    EXPECT_EQ(qobject_cast<ErrorView *>(app.page()), nullptr);
}

// --- End of the program ---------------------------------------------------------------------------------------

pid_t forkChild(bool ignoreHangUp, int exitAfterMs)
{
    // The child makes itself a process-group leader, so a signal sent to its own group reaches
    // only the child and not the test runner.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        if (ignoreHangUp)
            ::signal(SIGHUP, SIG_IGN);
        // A non-negative delay makes a child that exits by itself. _exit skips the atexit handlers
        // and stdio flushing inherited from the test process.
        if (exitAfterMs >= 0) {
            ::usleep(useconds_t(exitAfterMs) * 1000);
            ::_exit(0);
        }
        // A negative delay makes a child that waits in pause() until a signal ends it. With SIGHUP
        // ignored, only a stronger signal does.
        for (;;)
            ::pause();
    }
    return pid;
}

TEST(EndChildProcesses, ReapsWhatEndsAndKillsWhatDoesNot)
{
    // Children left by earlier tests in this process go first.
    endChildProcesses(0);
    // Exits at once and should only need reaping.
    const pid_t quick = forkChild(false, 0);
    const pid_t stubborn = forkChild(true, -1);
    ASSERT_GT(quick, 0);
    ASSERT_GT(stubborn, 0);
    // childProcesses must already know about the forked child, because ending children relies on
    // that list.
    EXPECT_TRUE(childProcesses().contains(stubborn));
    // The return value of 1 matches the single child that ignores SIGHUP and outlives the wait,
    // against a 1000 ms limit.
    EXPECT_EQ(endChildProcesses(1000), 1);
    EXPECT_TRUE(processGone(quick));
    EXPECT_TRUE(processGone(stubborn));
    // Both children are gone and the list is empty afterwards, so no zombie or entry is left for
    // later tests.
    EXPECT_TRUE(childProcesses().isEmpty());
}

} // namespace
