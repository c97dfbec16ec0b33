// The command toolbar: the split between bar and drop-down, what a press sends, failures shown in the bar,
// tooltips and labels shown as written, the scroll buttons at given widths, the fade-in and the shadow.
#include "command_view_parts.h"
#include "test_helpers.h"
#include "widgets/command_view_support.h"
#include "widgets/terminal_toolbar.h"

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Builds a JSON array of count command objects, numbered from 1, where element i has the label
// "<labelPrefix> i" and the command "cmd<i>\r". For count 2 this gives [{"label":"Command
// 1","command":"cmd1\r"},{"label":"Command 2","command":"cmd2\r"}]. A count of 0 gives "[]".
// Inside the raw string, backslash and r stay two characters, and the JSON parser turns them into
// a carriage return, which is why the expected sends are written as "cmd3\r".
QByteArray commandsJson(int count, const char *labelPrefix = "Command")
{
    QByteArray json = "[";
    for (int i = 1; i <= count; ++i)
        json += QStringLiteral(R"(%1{"label":"%2 %3","command":"cmd%3\r"})")
                    .arg(i > 1 ? "," : "")
                    .arg(QLatin1String(labelPrefix))
                    .arg(i)
                    .toUtf8();
    return json + "]";
}

TerminalToolbar::Loader fromText(const QByteArray &json)
{
    // The bytes are captured by value, so the loader outlives the caller's buffer and parses the
    // same text each time it is called.
    return [json] { return CommandFiles::parseToolbarCommands(json); };
}

// Every command text the toolbar sends is appended to sent in the order sent, so tests compare the
// whole sequence.
class Toolbar : public ::testing::Test {
protected:
    // Builds the toolbar without showing it. The toolbar is a child of window, so resetting window
    // also deletes the toolbar, and toolbar dangles until the next make. The height is fixed at
    // barHeight, so width alone decides how much of the row fits.
    void make(TerminalToolbar::Loader loader, int width = 900)
    {
        window = std::make_unique<QWidget>();
        window->resize(width, TerminalToolbar::barHeight);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        toolbar = new TerminalToolbar([this](const QString &c) { sent << c; }, window.get(), std::move(loader));
        layout->addWidget(toolbar);
    }
    // The ASSERTs only leave this helper when they fail, so the calling test goes on. The final 20
    // ms wait lets events queued after loading run before anything is checked.
    void open(TerminalToolbar::Loader loader, int width = 900)
    {
        make(std::move(loader), width);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !toolbar->isLoading; }, eventWaitMs));
        QTest::qWait(20);
    }
    void TearDown() override
    {
        // Tests with several cases call TearDown themselves between cases, and gtest calls it once
        // more at the end. Resetting an empty pointer does nothing, so the repeat is harmless.
        // qWait(0) runs pending events, such as deferred deletions, before the next window is
        // built.
        window.reset();
        QTest::qWait(0);
    }
    QStringList barLabels() const
    {
        QStringList out;
        // Reads each bar button's accessible name in bar order, so the result can be compared with
        // the file's label order.
        for (ToolbarButton *b : barButtons(*toolbar))
            out << b->accessibleName(); // the label as the button names itself
        return out;
    }
    QStringList menuLabels() const
    {
        QStringList out;
        // Returns an empty list when no drop-down opens. Escape closes the list it opened, so a
        // later openOverflowList starts from a closed state.
        if (QListView *list = openOverflowList(*toolbar)) {
            for (int row = 0; row < list->model()->rowCount(); ++row)
                out << list->model()->index(row, 0).data().toString(); // the text as the list shows it
            QTest::keyClick(list, Qt::Key_Escape);
        }
        return out;
    }
    void waitScrolled() const
    {
        // Waits for the scroll animation to reach Stopped, then lets pending events run, so checks
        // see the offset and buttons after the last animation step.
        ASSERT_TRUE(QTest::qWaitFor([&] { return scrollAnimation(*toolbar)->state() == QAbstractAnimation::Stopped; },
                                    eventWaitMs));
        QTest::qWait(20);
    }

    std::unique_ptr<QWidget> window;
    TerminalToolbar *toolbar = nullptr;
    QStringList sent;
};

TEST_F(Toolbar, MoreThanNineCommandsPutTheRestIntoTheDropDown)
{
    struct Case {
        int n;
        int onBar;
        const char *title; // null: no drop-down
    };
    // Up to nine commands all fit on the bar. From ten on, the bar keeps eight and the title
    // counts the rest. For example, 25 commands give 8 on the bar and 17 in the list, so the title
    // is "更多 (17)". At 10 the bar holds 8, not 9.
    const Case cases[] = {{1, 1, nullptr},     {8, 8, nullptr},     {9, 9, nullptr},
                          {10, 8, "更多 (2)"}, {11, 8, "更多 (3)"}, {25, 8, "更多 (17)"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        // barCommandCount is checked as a pure function before any widget is built.
        EXPECT_EQ(TerminalToolbar::barCommandCount(c.n), c.onBar);
        // At 4000 px every bar button fits, so the labels come from the split rule and not from
        // the width.
        open(fromText(commandsJson(c.n)), 4000);
        QStringList bar, menu;
        // The first onBar labels are expected on the bar, and the rest in the drop-down in file
        // order.
        for (int i = 1; i <= c.n; ++i)
            (i <= c.onBar ? bar : menu) << QStringLiteral("Command %1").arg(i);
        EXPECT_EQ(barLabels(), bar);
        if (c.title) {
            ASSERT_NE(overflowButton(*toolbar), nullptr);
            EXPECT_TRUE(overflowButton(*toolbar)->isVisible());
            EXPECT_EQ(overflowButton(*toolbar)->title(), QString::fromUtf8(c.title));
            EXPECT_EQ(menuLabels(), menu);
        } else {
            // Without a drop-down, no overflow button object exists at all, not merely a hidden
            // one.
            EXPECT_EQ(toolbar->findChild<ToolbarOverflowButton *>(QStringLiteral("toolbarOverflowButton")), nullptr);
        }
        TearDown();
    }
}

TEST_F(Toolbar, BarButtonsAndMenuItemsSendTheirCommandText)
{
    // Ten commands with prefix "C": bar index 2 is command 3, and list row 1 is command 10, the
    // second of the two overflow rows 9 and 10.
    open(fromText(commandsJson(10, "C")), 700);
    QTest::mouseClick(barButtons(*toolbar)[2], Qt::LeftButton);
    ASSERT_NE(overflowButton(*toolbar), nullptr);
    // The button's rectangle is taken in global coordinates, so it can be compared with the list
    // window's geometry.
    const QRect button(overflowButton(*toolbar)->mapToGlobal(QPoint(0, 0)), overflowButton(*toolbar)->size());
    QListView *list = openOverflowList(*toolbar);
    ASSERT_NE(list, nullptr);
    const QRect shownAt = list->window()->geometry();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent.size() == 2; }, eventWaitMs));
    EXPECT_EQ(sent, QStringList({"cmd3\r", "cmd10\r"}));
    // After a row is chosen, the button holds no shown list.
    EXPECT_EQ(overflowButton(*toolbar)->shownList(), nullptr);
    // It was shown below the button, centred on it.
    EXPECT_NEAR(shownAt.center().x(), button.center().x(), 2);
    EXPECT_GE(shownAt.top(), button.bottom());

    // A press on the button while the list is open closes it and sends nothing.
    list = openOverflowList(*toolbar);
    ASSERT_NE(list, nullptr);
    // The click is aimed at the overflow button's spot, mapped into the list window's coordinates,
    // and sent to that window, which is the widget under the mouse while the list is open.
    QTest::mouseClick(list->window(), Qt::LeftButton, {},
                      list->window()->mapFromGlobal(overflowButton(*toolbar)->mapToGlobal(QPoint(5, 5))));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !list->window()->isVisible(); }, eventWaitMs));
    EXPECT_EQ(sent.size(), 2);
}

// A file of 200 000 commands: the list is made only when it opens, scrolls, and is walked by keys.
TEST_F(Toolbar, AHugeOverflowIsAScrollableListMadeWhenItOpens)
{
    const int n = 200000;
    // 200 000 commands leave 8 on the bar and 199 992 in the list, the count the title shows.
    open(fromText(commandsJson(n)), 900);
    ASSERT_NE(overflowButton(*toolbar), nullptr);
    EXPECT_EQ(overflowButton(*toolbar)->title(), QStringLiteral("更多 (199992)"));
    // findChild searches the whole subtree, so a null result means no list view exists before the
    // first open.
    EXPECT_EQ(toolbar->findChild<QListView *>(), nullptr);

    QListView *list = openOverflowList(*toolbar);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->model()->rowCount(), n - 8);
    EXPECT_GT(list->verticalScrollBar()->maximum(), 0);
    // The list window stays under half the screen's available height, so most rows are reached by
    // scrolling.
    EXPECT_LT(list->window()->height(), list->screen()->availableGeometry().height() / 2);
    // Focus must be in the list for the key clicks below to reach it.
    ASSERT_EQ(QApplication::focusWidget(), list);
    // The last command by End and Enter; the list opens again at its first row: the second by Down, Down, Up.
    QTest::keyClick(list, Qt::Key_End);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent.size() == 1; }, eventWaitMs));
    EXPECT_EQ(sent.last(), QStringLiteral("cmd%1\r").arg(n));
    // The reopened list starts at row 0 (command 9). Down, Down, Up ends on row 1, which is
    // command 10.
    list = openOverflowList(*toolbar);
    ASSERT_NE(list, nullptr);
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up})
        QTest::keyClick(list, key);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent.size() == 2; }, eventWaitMs));
    EXPECT_EQ(sent.last(), QStringLiteral("cmd10\r"));
}

TEST_F(Toolbar, LabelsAndTooltipsFromTheFileAreShownAsWritten)
{
    // Ten entries: the first eight go on the bar, and "Tom & Jerry" and "with icon" go to the
    // drop-down.
    open(fromText(R"([
      {"label":"none","command":"a"},
      {"label":"empty","command":"b","tooltip":""},
      {"label":"null","command":"c","tooltip":null},
      {"label":"plain","command":"d","tooltip":"Lists files\nin two lines"},
      {"label":"markup","command":"e","tooltip":"<b>bold</b> & <img src=\"x.png\">"},
      {"label":"a","command":"f"}, {"label":"b","command":"g"}, {"label":"c","command":"h"},
      {"label":"Tom & Jerry","command":"j","icon":"MaterialIcons.no_such_icon"},
      {"label":"with icon","command":"k","icon":"MaterialIcons.folder"}])"),
         4000);
    const QList<ToolbarButton *> buttons = barButtons(*toolbar);
    ASSERT_EQ(buttons.size(), 8);
    // A missing, an empty and a null tooltip all give no tooltip.
    EXPECT_TRUE(buttons[0]->toolTip().isEmpty());
    EXPECT_TRUE(buttons[1]->toolTip().isEmpty());
    EXPECT_TRUE(buttons[2]->toolTip().isEmpty());
    // What the tooltip shows, read back as plain text: markup is not interpreted.
    const QString written[] = {QStringLiteral("Lists files\nin two lines"),
                               QStringLiteral("<b>bold</b> & <img src=\"x.png\">")};
    // Buttons 3 and 4 map to written[0] and written[1]. Parsing the tooltip as HTML must give back
    // the file's characters: the newline, the tags and the "&" appear as text.
    for (int i : {3, 4}) {
        QTextDocument shown;
        shown.setHtml(buttons[i]->toolTip());
        EXPECT_EQ(shown.toPlainText(), written[i - 3]) << i;
    }
    // "&" marks no shortcut letter in the list; an icon name the table lacks gives no icon.
    EXPECT_EQ(menuLabels(), QStringList({"Tom & Jerry", "with icon"}));
    QListView *list = openOverflowList(*toolbar);
    ASSERT_NE(list, nullptr);
    // Without an icon a row shows none (it only keeps the icon's place, blank, so that the labels line up).
    const QImage none = list->model()->index(0, 0).data(Qt::DecorationRole).value<QPixmap>().toImage();
    const QImage folder = list->model()->index(1, 0).data(Qt::DecorationRole).value<QPixmap>().toImage();
    ASSERT_FALSE(folder.isNull());
    // True if any pixel has nonzero alpha. A null image has no pixels, so it also counts as blank.
    auto inked = [](const QImage &image) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 0)
                    return true;
        return false;
    };
    EXPECT_FALSE(inked(none));
    EXPECT_TRUE(inked(folder));
    // Items show no tooltip.
    EXPECT_FALSE(list->model()->index(0, 0).data(Qt::ToolTipRole).isValid());
}

TEST_F(Toolbar, EveryFailureShowsTheInlineTextAndNoButton)
{
    struct Case {
        const char *what;
        TerminalToolbar::Loader loader;
        const char *errorPart;
    };
    // errorPart is text the failure message must contain: the offending key, the index "[1]" of
    // the non-object element, the top-level complaint, or part of the missing file's name.
    const Case cases[] = {
        {"an element lacks the label", fromText(R"([{"label":"a","command":"x"},{"command":"y"}])"), "\"label\""},
        {"an element lacks the command", fromText(R"([{"label":"a"}])"), "\"command\""},
        {"an element is not an object", fromText(R"([{"label":"a","command":"x"}, 7])"), "[1]"},
        {"the tooltip is a number", fromText(R"([{"label":"a","command":"x","tooltip":1}])"), "\"tooltip\""},
        {"the top level is an object", fromText(R"({"label":"a","command":"x"})"), "top level must be an array"},
        {"the file is missing",
         [] {
             // The read runs inside the loader, so the missing file goes through the same failure
             // path as bad JSON. The long name checks that long error text does not widen the bar.
             return CommandFiles::parseToolbarCommands(CommandFiles::readAsset(
                 "assets/no-such-toolbar-file-with-a-rather-long-name-that-goes-on-and-on-and-on.json"));
         },
         "no-such-toolbar"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh capture for each case, restored to the previous sink when the iteration ends.
        ConsoleCapture console;
        open(c.loader);
        ASSERT_TRUE(toolbar->errorMessage.has_value());
        const QString prefix = QStringLiteral("无法加载工具栏命令: ");
        const QString shown = stateText(*toolbar);
        EXPECT_TRUE(shown.startsWith(prefix)) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QLatin1String(c.errorPart))) << shown.toStdString();
        // The bar and the console use different prefixes around the same detail. For example, the
        // bar shows "无法加载工具栏命令: X", and exactly one console line, "加载工具栏命令时出错: X", must match it.
        EXPECT_EQ(console.lines, QStringList{QStringLiteral("加载工具栏命令时出错: ") + shown.mid(prefix.size())});
        // A failed load keeps no commands and builds no buttons, no loaded bar and no shadow. The
        // height stays at barHeight.
        EXPECT_TRUE(toolbar->commands.isEmpty());
        EXPECT_TRUE(barButtons(*toolbar).isEmpty());
        EXPECT_EQ(toolbar->findChild<QWidget *>(QStringLiteral("toolbarLoadedBar")), nullptr);
        EXPECT_FALSE(castsShadow(*toolbar));
        EXPECT_EQ(toolbar->height(), TerminalToolbar::barHeight);
        // However long the text, the bar asks for no more width than before.
        EXPECT_LT(toolbar->minimumSizeHint().width(), 200);
        TearDown();
    }
}

TEST_F(Toolbar, LoadingAndEmptyViews)
{
    // Built but not shown, so the loading state can be checked as it is right after construction.
    make(fromText("[]"));
    EXPECT_TRUE(toolbar->isLoading);
    EXPECT_EQ(stateText(*toolbar), QStringLiteral("加载工具栏..."));
    // isHidden is used here because isVisible is false for every widget in a window that has not
    // been shown.
    EXPECT_FALSE(progressRing(*toolbar)->isHidden());
    window->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !toolbar->isLoading; }, eventWaitMs));
    // An empty array is not a failure: it shows its own text and sets no error.
    EXPECT_EQ(stateText(*toolbar), QStringLiteral("没有可用的工具栏命令"));
    EXPECT_FALSE(toolbar->errorMessage.has_value());
    EXPECT_FALSE(castsShadow(*toolbar));
    EXPECT_FALSE(progressRing(*toolbar)->isVisible());
}

TEST_F(Toolbar, TheLoadedBarFadesInAndCastsItsShadow)
{
    make(fromText(commandsJson(3)));
    // No fade animation exists before the load.
    EXPECT_EQ(fadeIn(toolbar), nullptr);
    window->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !toolbar->isLoading; }, eventWaitMs));
    // After the load, the loaded bar fades to opacity 1.0 over 250 ms and the toolbar casts its
    // shadow.
    QPropertyAnimation *fade = fadeIn(loadedBar(*toolbar));
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->duration(), 250);
    EXPECT_EQ(fade->endValue().toDouble(), 1.0);
    EXPECT_TRUE(castsShadow(*toolbar));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fade->state() == QAbstractAnimation::Stopped; }, eventWaitMs));
    // Once the fade stops, the loaded bar carries no graphics effect.
    EXPECT_EQ(loadedBar(*toolbar)->graphicsEffect(), nullptr);
}

TEST_F(Toolbar, ScrollButtonsFollowTheRow)
{
    // Buttons that fit: neither scroll button after the first frame.
    open(fromText(commandsJson(8)), 3000);
    EXPECT_FALSE(toolbar->canScrollLeft);
    EXPECT_FALSE(toolbar->canScrollRight);
    EXPECT_FALSE(leftScrollButton(*toolbar)->isVisible());
    EXPECT_FALSE(rightScrollButton(*toolbar)->isVisible());
    TearDown();

    // Wider than the bar: only the right one.
    open(fromText(commandsJson(8)), 320);
    QScrollBar *offset = toolbar->toolbarScrollController();
    ASSERT_NE(offset, nullptr);
    // More than two steps of room, so the presses below are not cut short by the end of the row.
    ASSERT_GT(offset->maximum(), 2 * TerminalToolbar::scrollStep);
    EXPECT_FALSE(leftScrollButton(*toolbar)->isVisible());
    EXPECT_TRUE(rightScrollButton(*toolbar)->isVisible());

    // One press moves the row 120 px and brings the left button.
    QTest::mouseClick(rightScrollButton(*toolbar), Qt::LeftButton);
    // One press starts a 150 ms animation that ends 120 px further on.
    EXPECT_EQ(scrollAnimation(*toolbar)->duration(), 150);
    waitScrolled();
    EXPECT_EQ(offset->value(), 120);
    EXPECT_TRUE(leftScrollButton(*toolbar)->isVisible());
    EXPECT_TRUE(rightScrollButton(*toolbar)->isVisible());

    // Two presses in quick succession move the row twice as far, not once.
    QTest::mouseClick(rightScrollButton(*toolbar), Qt::LeftButton);
    QTest::mouseClick(rightScrollButton(*toolbar), Qt::LeftButton);
    waitScrolled();
    EXPECT_EQ(offset->value(), qMin(360, offset->maximum()));

    // Less than 120 px before the end the row stops at its end, and the right button goes.
    offset->setValue(offset->maximum() - 50);
    QTest::qWait(20);
    QTest::mouseClick(rightScrollButton(*toolbar), Qt::LeftButton);
    waitScrolled();
    EXPECT_EQ(offset->value(), offset->maximum());
    EXPECT_FALSE(rightScrollButton(*toolbar)->isVisible());
    EXPECT_FALSE(toolbar->canScrollRight);

    // Back to the start: the left button stops at 0 and goes.
    for (int i = 0; i < 20 && offset->value() > 0; ++i) {
        QTest::mouseClick(leftScrollButton(*toolbar), Qt::LeftButton);
        waitScrolled();
    }
    EXPECT_EQ(offset->value(), 0);
    EXPECT_FALSE(leftScrollButton(*toolbar)->isVisible());
    EXPECT_TRUE(rightScrollButton(*toolbar)->isVisible());
}

TEST_F(Toolbar, AChangeOfWidthAloneUpdatesTheScrollButtons)
{
    open(fromText(commandsJson(8)), 3000);
    EXPECT_FALSE(rightScrollButton(*toolbar)->isVisible());
    // Narrower: commands pushed out of sight must stay reachable.
    window->resize(320, TerminalToolbar::barHeight);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rightScrollButton(*toolbar)->isVisible(); }, eventWaitMs));
    EXPECT_EQ(toolbar->toolbarScrollController()->value(), 0);
    // Wide again: nothing left to scroll to.
    window->resize(3000, TerminalToolbar::barHeight);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rightScrollButton(*toolbar)->isVisible(); }, eventWaitMs));
    EXPECT_FALSE(leftScrollButton(*toolbar)->isVisible());
}

TEST_F(Toolbar, ALoadThatOutlivesItsToolbarPrintsOnlyAFailure)
{
    // Runs once with a loader that throws and once with one that succeeds.
    for (bool fails : {true, false}) {
        SCOPED_TRACE(fails ? "failing" : "succeeding");
        ConsoleCapture console;
        int reads = 0;
        auto loader = [&reads, fails]() -> QList<_ToolbarCommand> {
            ++reads;
            if (fails)
                throw CommandParseError(QStringLiteral("broken"));
            return CommandFiles::parseToolbarCommands(commandsJson(2));
        };
        // No parent, and the toolbar is deleted at once, before its load can finish. The loader
        // still runs exactly once. Only a failure prints a console line, and a success prints
        // nothing.
        auto *gone = new TerminalToolbar([](const QString &) {}, nullptr, loader);
        delete gone;
        QTest::qWait(20);
        EXPECT_EQ(reads, 1);
        EXPECT_EQ(console.lines, fails ? QStringList{QStringLiteral("加载工具栏命令时出错: broken")} : QStringList{});
    }
}

} // namespace
