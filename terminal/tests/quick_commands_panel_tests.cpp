// The quick-commands panel: what a file turns into (states, rows, open categories), the search rules, what a
// press hands to the host, the fade-in, and a load that outlives its panel.
#include "command_view_parts.h"
#include "config/app_theme.h"
#include "test_helpers.h"
#include "widgets/command_view_support.h"
#include "widgets/quick_commands_panel.h"

#include <QAction>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The bytes are copied into the lambda, so the loader owns its input and parses it again on every
// call. A parse error is thrown only when the panel runs the loader, never here.
QuickCommandsPanel::Loader fromText(const char *json)
{
    const QByteArray text(json);
    return [text] { return CommandFiles::parseQuickCommands(text); };
}

// An expander is named by its header's accessible name and an item by its own. Any other widget
// gives "?", so a stray row fails a list comparison visibly instead of crashing.
QString rowName(QWidget *row)
{
    if (auto *expander = qobject_cast<QuickCategoryExpander *>(row))
        return expander->header()->accessibleName();
    if (auto *item = qobject_cast<QuickCommandItem *>(row))
        return item->accessibleName();
    return QStringLiteral("?");
}

// Keeps entry order, so tests can compare a model list with the expected names or with rowNames()
// directly.
QStringList names(const CommandEntryList &entries)
{
    QStringList out;
    for (const CommandEntryPtr &e : entries)
        out << e->name();
    return out;
}

// A file with two categories, their children and one grandchild, and a plain command.
const char *const searchFile = R"([
  {"type": "category", "name": "Network", "commands": [
     {"type": "terminal", "name": "ping", "value": "ping\r"},
     {"type": "terminal", "name": "Trace Route", "value": "tr\r"}]},
  {"type": "category", "name": "Files", "commands": [
     {"type": "category", "name": "Deep", "commands": [
        {"type": "terminal", "name": "Hidden Gem", "value": "x\r"}]},
     {"type": "popup", "name": "disk usage", "value": "du"}]},
  {"type": "terminal", "name": "CLEAR screen", "value": "clear\r"},
  {"type": "terminal", "name": "my tool", "value": "t\r"}
])";

// Each test gets a panel inside a window the fixture owns. `pressed` collects, in press order,
// every entry the panel hands to its callback.
class Panel : public ::testing::Test {
protected:
    // A shown panel in its own window, loaded from `loader`.
    // The panel exists and the event loop has not turned yet: its file is not read.
    void make(QuickCommandsPanel::Loader loader)
    {
        // The window owns the panel as a child, so resetting this pointer also destroys the panel.
        // Giving it panelWidth keeps the panel's layout at the size it is built for.
        window = std::make_unique<QWidget>();
        window->resize(QuickCommandsPanel::panelWidth, 640);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // The press callback captures the fixture and appends to `pressed`. The loader is moved
        // in, and the panel decides when to run it.
        panel = new QuickCommandsPanel([this](const CommandEntryPtr &e) { pressed.append(e); }, window.get(),
                                       std::move(loader));
        layout->addWidget(panel);
    }
    // Shows the window and waits until it is exposed. With waitForLoad it also waits until
    // isLoading clears. The final zero wait lets queued show and layout events run before the test
    // inspects rows.
    void open(QuickCommandsPanel::Loader loader, bool waitForLoad = true)
    {
        make(std::move(loader));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        if (waitForLoad) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isLoading; }, eventWaitMs));
        }
        QTest::qWait(0);
    }
    // Also called by hand inside case loops, so that each case's open() gets a fresh window. The
    // zero wait lets events queued by the destruction run before the next panel is made.
    void TearDown() override
    {
        window.reset();
        QTest::qWait(0);
    }
    QuickCategoryExpander *expander(int row) const
    {
        // Returns nullptr both past the built rows and for a row of the other kind, so callers can
        // ASSERT on it instead of indexing out of range.
        return row < builtRows(*panel).size() ? qobject_cast<QuickCategoryExpander *>(builtRows(*panel)[row]) : nullptr;
    }
    QuickCommandItem *item(int row) const
    {
        // Same bounds and kind check as expander(), for plain command rows.
        return row < builtRows(*panel).size() ? qobject_cast<QuickCommandItem *>(builtRows(*panel)[row]) : nullptr;
    }
    QStringList rowNames() const
    {
        QStringList out;
        for (QWidget *row : builtRows(*panel))
            out << rowName(row);
        return out;
    }
    // Focuses the box and sends real key clicks, which count as user edits. A programmatic setText
    // does not filter, as the typing test shows.
    void type(const QString &text)
    {
        searchBox(*panel)->setFocus();
        QTest::keyClicks(searchBox(*panel), text);
        QTest::qWait(0);
    }

    // Owns the widget tree. Reset it only through TearDown so the deferred events are flushed.
    std::unique_ptr<QWidget> window;
    // Not owned here. It becomes dangling once `window` is reset, until the next make().
    QuickCommandsPanel *panel = nullptr;
    CommandEntryList pressed;
};

// make() without show() leaves the read queued, so the loading state can be checked before any
// entry exists.
TEST_F(Panel, ShowsLoadingUntilTheFileIsReadThenTheList)
{
    ConsoleCapture console;
    make(fromText(searchFile));
    // The read completes on a later turn of the event loop.
    EXPECT_TRUE(panel->isLoading);
    EXPECT_EQ(stateText(*panel), QStringLiteral("加载命令中..."));
    EXPECT_FALSE(progressRing(*panel)->isHidden());
    window->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isLoading; }, eventWaitMs));
    EXPECT_EQ(shownCard(*panel), listCard(*panel));
    EXPECT_FALSE(progressRing(*panel)->isSpinning());
    EXPECT_TRUE(searchBox(*panel)->isVisible());
    EXPECT_EQ(searchBox(*panel)->placeholderText(), QStringLiteral("搜索命令..."));
    // `commands` holds only the top-level entries in file order. Children of categories are not
    // flattened into it.
    EXPECT_EQ(names(panel->commands), QStringList({"Network", "Files", "CLEAR screen", "my tool"}));
    EXPECT_EQ(rowNames(), names(panel->commands));
    EXPECT_TRUE(console.lines.isEmpty());
}

// Every case must end in the error card, with no rows, no search box and an unrun fade. A console
// line must repeat the shown error after its own prefix.
TEST_F(Panel, EveryFailureShowsTheInlineTextAndNothingOfTheFile)
{
    struct Case {
        const char *what;
        QuickCommandsPanel::Loader loader;
        const char *errorPart;
    };
    // errorPart is a substring that must appear in the shown text. Examples are the index of the
    // bad entry or the name of the bad field.
    const Case cases[] = {
        {"top level is an object", fromText(R"({"type": "terminal", "name": "a"})"), "top level must be an array"},
        {"array holds a string", fromText(R"([{"type": "terminal", "name": "a"}, "b"])"), "[1]"},
        {"array holds a number", fromText(R"([3])"), "[0]"},
        {"second entry has a numeric name",
         fromText(R"([{"type": "terminal", "name": "a"}, {"type": "terminal", "name": 5}])"), "\"name\""},
        {"bad entry nested under a command",
         fromText(R"([{"type": "terminal", "name": "a", "commands": [{"name": "b"}]}])"), "\"type\""},
        {"not JSON", fromText("[{"), "invalid JSON"},
        {"file missing",
         [] {
             // readAsset on a path that cannot exist. The long path is also the text that has to
             // wrap in the label.
             return CommandFiles::parseQuickCommands(CommandFiles::readAsset(
                 "assets/no-such-file/in/a/rather/deep/folder/that/goes/on/and/on/quick_commands.json"));
         },
         "No such file"},
        {"reader throws something else", []() -> CommandEntryList { throw std::runtime_error("disk on fire"); },
         "disk on fire"},
    };
    // One fixture serves all cases: open() replaces the window, and the TearDown() at the end of
    // each iteration frees it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ConsoleCapture console;
        open(c.loader);
        ASSERT_TRUE(panel->errorMessage.has_value());
        const QString shown = stateText(*panel);
        EXPECT_TRUE(shown.startsWith(QStringLiteral("无法加载快捷命令: "))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QLatin1String(c.errorPart))) << shown.toStdString();
        // Strips the shown prefix so the remaining error text can be matched exactly against the
        // console line's suffix.
        const QString error = shown.mid(QStringLiteral("无法加载快捷命令: ").size());
        EXPECT_EQ(console.lines, QStringList{QStringLiteral("Error loading quick commands: ") + error});
        // Long texts such as paths wrap inside the panel's width instead of being clipped.
        CommandViews::PlainTextLabel *label = stateLabel(*panel);
        // Each displayed line, measured in the theme font of size 13, must fit the label's width.
        // This proves the text wrapped and was not clipped.
        const QFontMetrics metrics(themeFont(13));
        for (const QString &line : label->shownLines())
            EXPECT_LE(metrics.horizontalAdvance(line), label->width()) << line.toStdString();
        EXPECT_LE(panel->width(), QuickCommandsPanel::panelWidth);
        EXPECT_TRUE(panel->commands.isEmpty());
        EXPECT_TRUE(builtRows(*panel).isEmpty());
        EXPECT_NE(shownCard(*panel), listCard(*panel));
        EXPECT_FALSE(searchBox(*panel)->isVisible());
        // The failure view does not fade.
        ASSERT_NE(fadeIn(listCard(*panel)), nullptr);
        EXPECT_FALSE(hasRun(*fadeIn(listCard(*panel))));
        TearDown();
    }
}

TEST_F(Panel, AnEmptyFileShowsTheEmptyTextAndNoSearchBox)
{
    ConsoleCapture console;
    open(fromText("[]"));
    EXPECT_EQ(stateText(*panel), QStringLiteral("没有可用的快捷命令"));
    EXPECT_FALSE(panel->errorMessage.has_value());
    EXPECT_FALSE(searchBox(*panel)->isVisible());
    EXPECT_TRUE(console.lines.isEmpty());
}

TEST_F(Panel, CategoriesStartOpenByTheFileAndTheirPosition)
{
    struct Case {
        const char *what;
        const char *json;
        QList<bool> open; // per row; rows that are not expanders are skipped
    };
    // The open flags are kept per name, so a later entry of the same name overrides an earlier
    // one. The first category opens by default only when it is also the first entry of the file.
    const Case cases[] = {
        {"first without a flag opens, later ones stay closed",
         R"([{"type":"category","name":"A","commands":[{"type":"terminal","name":"a"}]},
             {"type":"category","name":"B","commands":[{"type":"terminal","name":"b"}]},
             {"type":"category","name":"C","commands":[{"type":"terminal","name":"c"}]}])",
         {true, false, false}},
        {"first says false, a later one says true",
         R"([{"type":"category","name":"A","expanded":false,"commands":[{"type":"terminal","name":"a"}]},
             {"type":"category","name":"B","commands":[{"type":"terminal","name":"b"}]},
             {"type":"category","name":"C","expanded":true,"commands":[{"type":"terminal","name":"c"}]}])",
         {false, false, true}},
        {"a command first: no category opens by position",
         R"([{"type":"terminal","name":"X"},
             {"type":"category","name":"B","commands":[{"type":"terminal","name":"b"}]},
             {"type":"category","name":"C","expanded":null,"commands":[{"type":"terminal","name":"c"}]}])",
         {false, false}},
        {"two of one name, the second without a flag: the later entry wins",
         R"([{"type":"category","name":"Same","commands":[{"type":"terminal","name":"a"}]},
             {"type":"category","name":"Same","commands":[{"type":"terminal","name":"b"}]}])",
         {false, false}},
        {"a command's flag is read by a category of its name",
         R"([{"type":"category","name":"Twin","expanded":false,"commands":[{"type":"terminal","name":"a"}]},
             {"type":"terminal","name":"Other"},
             {"type":"terminal","name":"Twin"}])",
         {false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        open(fromText(c.json));
        QList<bool> open;
        // Only expander rows add to `open`. Each one's body visibility and highlight must agree
        // with its open state.
        for (int i = 0; i < builtRows(*panel).size(); ++i)
            if (QuickCategoryExpander *e = expander(i)) {
                open << isOpen(*e);
                EXPECT_EQ(body(*e)->isVisible(), isOpen(*e));
                EXPECT_EQ(e->isHighlighted(), isOpen(*e));
            }
        EXPECT_EQ(open, c.open);
        TearDown();
    }
}

TEST_F(Panel, TogglingACategoryMovesTheHighlightOfEveryRowOfThatName)
{
    open(fromText(R"([{"type":"category","name":"Same","expanded":true,"commands":[{"type":"terminal","name":"a"}]},
                      {"type":"category","name":"Same","commands":[{"type":"terminal","name":"b"}]},
                      {"type":"category","name":"Solo","commands":[{"type":"terminal","name":"c"}]}])"));
    // Both rows share the name "Same" and so the same entry in expandedCategories.
    QuickCategoryExpander *first = expander(0);
    QuickCategoryExpander *second = expander(1);
    ASSERT_TRUE(first && second);
    // The second entry wrote false over the first one's true.
    EXPECT_FALSE(isOpen(*first));
    EXPECT_FALSE(isOpen(*second));

    // A header click opens only the clicked expander. The first stays closed, but it is
    // highlighted too, because the highlight follows the per-name flag.
    QTest::mouseClick(second->header(), Qt::LeftButton);
    EXPECT_TRUE(isOpen(*second));
    EXPECT_TRUE(body(*second)->isVisible());
    EXPECT_FALSE(isOpen(*first));
    EXPECT_TRUE(panel->expandedCategories.value(QStringLiteral("Same")));
    EXPECT_TRUE(first->isHighlighted());
    EXPECT_TRUE(second->isHighlighted());
    EXPECT_FALSE(expander(2)->isHighlighted());

    // A second click closes it and writes false back for the name, which also clears the other
    // row's highlight.
    QTest::mouseClick(second->header(), Qt::LeftButton);
    EXPECT_FALSE(isOpen(*second));
    EXPECT_FALSE(first->isHighlighted());
    EXPECT_FALSE(panel->expandedCategories.value(QStringLiteral("Same")));
}

// An empty category and one with no "commands" key become plain items with the "more" glyph.
// Inside an open category, a nested category is listed as an item, never as an expander of its
// own.
TEST_F(Panel, CategoriesWithoutChildrenAndNestedCategoriesAreItems)
{
    open(fromText(R"([{"type":"category","name":"Empty","commands":[]},
                      {"type":"category","name":"NoList"},
                      {"type":"category","name":"Outer","expanded":true,"commands":[
                          {"type":"category","name":"Inner","commands":[{"type":"terminal","name":"deep"}]},
                          {"type":"terminal","name":"leaf"}]}])"));
    for (int row : {0, 1}) {
        QuickCommandItem *plain = item(row);
        ASSERT_NE(plain, nullptr) << row;
        EXPECT_EQ(plain->glyph(), CommandViews::glyph("more"));
        EXPECT_EQ(plain->glyphColor(), terminalColor("textSecondary"));
        // Each click is recorded in `pressed`. The order of these two presses is checked by index
        // below.
        QTest::mouseClick(plain, Qt::LeftButton);
    }
    QuickCategoryExpander *outer = expander(2);
    ASSERT_NE(outer, nullptr);
    ASSERT_EQ(outer->items().size(), 2);
    EXPECT_EQ(outer->items()[0]->accessibleName(), QStringLiteral("Inner"));
    // Confirms the nested category produced no expander anywhere under Outer.
    EXPECT_TRUE(outer->findChildren<QuickCategoryExpander *>().isEmpty());
    QTest::mouseClick(outer->items()[0], Qt::LeftButton);

    // Categories pressed as items are handed over unchanged; the host decides what to do with them.
    ASSERT_EQ(pressed.size(), 3);
    // Compared by pointer: the callback receives the very shared entry held in `commands`, not a
    // copy.
    EXPECT_EQ(pressed[0].get(), panel->commands[0].get());
    EXPECT_EQ(pressed[1].get(), panel->commands[1].get());
    EXPECT_EQ(pressed[2]->name(), QStringLiteral("Inner"));
    EXPECT_EQ(pressed[2]->type(), QStringLiteral("category"));
}

TEST_F(Panel, PressingAnItemHandsOverThatVeryEntry)
{
    open(fromText(searchFile));
    // In searchFile, Network is the first row and opens by position.
    QuickCategoryExpander *network = expander(0);
    ASSERT_TRUE(network && isOpen(*network));
    // Child 1 of Network is "Trace Route". item(2) below is the top-level "CLEAR screen" row.
    QTest::mouseClick(network->items()[1], Qt::LeftButton);
    QTest::mouseClick(item(2), Qt::LeftButton);
    const auto *category = dynamic_cast<const CommandCategory *>(panel->commands[0].get());
    ASSERT_EQ(pressed.size(), 2);
    // The child press hands over the same object the parsed category holds at that index.
    EXPECT_EQ(pressed[0].get(), category->commands()[1].get());
    EXPECT_EQ(pressed[1].get(), panel->commands[2].get());
    // A press on the header only opens or closes.
    QTest::mouseClick(network->header(), Qt::LeftButton);
    EXPECT_EQ(pressed.size(), 2);
}

// Case-insensitive substring search over each top-level name and the names of its direct children
// only. Results keep file order.
TEST_F(Panel, SearchRules)
{
    struct Case {
        const char *query;
        QStringList rows;
    };
    const Case cases[] = {
        {"", {"Network", "Files", "CLEAR screen", "my tool"}},
        {"clear", {"CLEAR screen"}}, // small letters find capitals
        {"NETWORK", {"Network"}},    // capitals find small letters
        {"PING", {"Network"}},       // a direct child's name brings its category
        {"e r", {"Network"}},        // "Trace Route": inner spaces count
        {" tool", {"my tool"}},      // a leading space is kept
        {" net", {}},                // ...and must be in the name
        {"gem", {}},                 // grandchildren are not looked at
        {"Deep", {"Files"}},         // a child that is a category is a child
        {"u", {"Network", "Files"}}, // file order, through "Trace Route" and "disk usage"
    };
    open(fromText(searchFile));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query);
        // Calls the filter directly, bypassing the text box, so no key events are needed. The rows
        // are rebuilt synchronously.
        panel->_filterCommands(QString::fromUtf8(c.query));
        EXPECT_EQ(names(panel->filteredCommands), c.rows);
        EXPECT_EQ(rowNames(), c.rows);
        // The no-match view shows exactly when the filter leaves nothing.
        EXPECT_EQ(noMatchView(*panel)->isVisible(), c.rows.isEmpty());
        EXPECT_EQ(panel->searchQuery, QString::fromUtf8(c.query));
    }
    // A category that matches through one child shows all of its children.
    panel->_filterCommands(QStringLiteral("ping"));
    ASSERT_NE(expander(0), nullptr);
    EXPECT_EQ(expander(0)->items().size(), 2);
}

TEST_F(Panel, TypingFiltersAtOnceAndTheClearButtonShowsEverythingAgain)
{
    open(fromText(searchFile));
    EXPECT_FALSE(clearButton(*panel)->isVisible());
    // With "zzz" nothing matches, so the filtered list is empty and the clear button appears.
    type(QStringLiteral("zzz"));
    EXPECT_EQ(panel->searchQuery, QStringLiteral("zzz"));
    EXPECT_TRUE(panel->filteredCommands.isEmpty());
    EXPECT_TRUE(noMatchView(*panel)->isVisible());
    // The no-match text is found by its object name inside the no-match view.
    auto *noMatch = noMatchView(*panel)->findChild<QLabel *>(QStringLiteral("quickCommandsNoMatchText"));
    ASSERT_NE(noMatch, nullptr);
    EXPECT_EQ(noMatch->text(), QStringLiteral("未找到匹配的命令"));
    EXPECT_TRUE(clearButton(*panel)->isVisible());

    // A click where the button is drawn, inside the box at its end.
    QWidget *clear = clearButton(*panel);
    EXPECT_EQ(clear->parentWidget(), searchBox(*panel));
    // The button is a child of the search box and sits in its right half, i.e. at the box's end.
    EXPECT_GT(clear->x(), searchBox(*panel)->width() / 2);
    // The click empties the box, resets the query, hides the button and restores all four rows.
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_TRUE(searchBox(*panel)->text().isEmpty());
    EXPECT_TRUE(panel->searchQuery.isEmpty());
    EXPECT_FALSE(clearButton(*panel)->isVisible());
    EXPECT_FALSE(noMatchView(*panel)->isVisible());
    EXPECT_EQ(rowNames(), QStringList({"Network", "Files", "CLEAR screen", "my tool"}));

    // A change made by the program is no edit by the user: it does not filter.
    searchBox(*panel)->setText(QStringLiteral("ping"));
    EXPECT_TRUE(panel->searchQuery.isEmpty());
    // The list remains the full four top-level entries from before the programmatic setText.
    EXPECT_EQ(panel->filteredCommands.size(), 4);
}

// Type names are matched case-sensitively. "Popup", "Terminal" and unknown types get the default
// "more" glyph in textSecondary. An icon counts only with the "MaterialIcons." prefix, and it
// keeps the type's colour.
TEST_F(Panel, TypeGlyphsAndColours)
{
    open(fromText(R"([
      {"type":"terminal","name":"t"}, {"type":"terminalWindow","name":"tw"}, {"type":"terminalShell","name":"ts"},
      {"type":"popup","name":"p"}, {"type":"open_program","name":"o"}, {"type":"plugin","name":"pl"},
      {"type":"Popup","name":"P"}, {"type":"Terminal","name":"T"}, {"type":"custom","name":"c"},
      {"type":"popup","name":"own","icon":"MaterialIcons.bug"},
      {"type":"terminal","name":"unprefixed","icon":"bug"},
      {"type":"category","name":"cat"}])"));
    struct Expect {
        IconData glyph;
        QColor color;
    };
    using namespace CommandViews;
    const QColor secondary = terminalColor("textSecondary");
    const Expect expected[] = {
        {glyph("command_prompt"), themeAccent()},
        {glyph("command_prompt"), themeAccent()},
        {glyph("command_prompt"), themeAccent()},
        {glyph("open_in_new_window"), QColor(0xF5, 0x9E, 0x0B)},
        {glyph("app_icon_default"), QColor(0x10, 0xB9, 0x81)},
        {glyph("code"), QColor(0x7C, 0x3A, 0xED)},
        {glyph("more"), secondary},
        {glyph("more"), secondary},
        {glyph("more"), secondary},
        {glyph("bug"), QColor(0xF5, 0x9E, 0x0B)}, // its own glyph, tinted by its type
        {glyph("command_prompt"), themeAccent()}, // a name without the prefix is no icon
        {glyph("more"), secondary},
    };
    // Twelve entries, twelve rows. The childless "cat" category is an item too, so item(i) is
    // non-null for every row.
    ASSERT_EQ(builtRows(*panel).size(), int(std::size(expected)));
    for (int i = 0; i < builtRows(*panel).size(); ++i) {
        SCOPED_TRACE(rowName(builtRows(*panel)[i]).toStdString());
        QuickCommandItem *row = item(i);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->glyph(), expected[i].glyph);
        EXPECT_EQ(row->glyphColor(), expected[i].color);
    }
}

TEST_F(Panel, LongNamesTakeTwoLinesAtMostWithAnEllipsis)
{
    open(fromText(
        R"([{"type":"terminal","name":"一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十"},
                      {"type":"terminal","name":"short"},
                      {"type":"category","name":"一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十","commands":[{"type":"terminal","name":"x"}]}])"));
    // A command name is cut to at most two lines. The second ends in U+2026 when the name does not
    // fit.
    const QStringList lines = item(0)->nameLines(item(0)->width());
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026)));
    EXPECT_EQ(item(1)->nameLines(item(1)->width()).size(), 1);
    // The two-line row is laid out taller than the one-line row.
    EXPECT_GT(item(0)->height(), item(1)->height());
    // A category's name wraps without a limit.
    EXPECT_GT(expander(2)->header()->nameLines(expander(2)->width()).size(), 2);
}

TEST_F(Panel, TheListFadesInOnceLoaded)
{
    make(fromText(searchFile));
    // Before the load, the list card carries an opacity effect at zero, and its fade has not
    // started.
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(listCard(*panel)->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->opacity(), 0.0);
    QPropertyAnimation *fade = fadeIn(listCard(*panel));
    ASSERT_NE(fade, nullptr);
    EXPECT_FALSE(hasRun(*fade));
    window->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isLoading; }, eventWaitMs));
    // Once loaded, the fade runs from 0 to 1 over 250 ms.
    EXPECT_EQ(fade->duration(), 250);
    EXPECT_EQ(fade->startValue().toDouble(), 0.0);
    EXPECT_EQ(fade->endValue().toDouble(), 1.0);
    EXPECT_EQ(fade->state(), QAbstractAnimation::Running);
    // After the fade stops, the effect is removed, so later painting goes without it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fade->state() == QAbstractAnimation::Stopped; }, eventWaitMs));
    // Fully shown, and drawn without the effect from then on.
    EXPECT_EQ(listCard(*panel)->graphicsEffect(), nullptr);
}

// The panel is deleted before its queued read runs. The read still happens once, but only a
// failure is reported, to the console.
TEST_F(Panel, ALoadThatOutlivesItsPanelPrintsOnlyAFailure)
{
    for (bool fails : {true, false}) {
        SCOPED_TRACE(fails ? "failing" : "succeeding");
        ConsoleCapture console;
        int reads = 0;
        // `reads` counts loader calls. Exactly one call shows the load was neither skipped nor
        // repeated after the delete.
        auto loader = [&reads, fails]() -> CommandEntryList {
            ++reads;
            if (fails)
                throw CommandParseError(QStringLiteral("broken"));
            return CommandFiles::parseQuickCommands(R"([{"type":"terminal","name":"a"}])");
        };
        // No parent and no window: the panel is deleted at once, while its read is still pending.
        auto *gone = new QuickCommandsPanel([](const CommandEntryPtr &) {}, nullptr, loader);
        delete gone;
        // Gives the pending read time to run after the delete.
        QTest::qWait(20);
        EXPECT_EQ(reads, 1);
        EXPECT_EQ(console.lines,
                  fails ? QStringList{QStringLiteral("Error loading quick commands: broken")} : QStringList{});
    }
}

TEST_F(Panel, RowsFurtherDownAreBuiltAsTheyScrollIntoView)
{
    // Builds 400 terminal entries. Every entry but the first is preceded by a comma, so the array
    // is valid JSON.
    QByteArray json = "[";
    for (int i = 0; i < 400; ++i)
        json += QStringLiteral(R"(%1{"type":"terminal","name":"command %2","value":"v%2"})")
                    .arg(i ? "," : "")
                    .arg(i)
                    .toUtf8();
    json += "]";
    open([json] { return CommandFiles::parseQuickCommands(json); });
    // Only rows near the view are built at first: more than ten, but not all 400.
    const qsizetype first = builtRows(*panel).size();
    EXPECT_GT(first, 10);
    EXPECT_LT(first, 400);
    QScrollBar *bar = rowsArea(*panel)->verticalScrollBar();
    // Keep going to the bottom until nothing more is made; the last entry must then be there.
    for (int step = 0; step < 200 && builtRows(*panel).size() < 400; ++step) {
        bar->setValue(bar->maximum());
        QTest::qWait(0);
    }
    ASSERT_EQ(builtRows(*panel).size(), 400);
    EXPECT_EQ(rowName(builtRows(*panel).last()), QStringLiteral("command 399"));
    // One more pass to the bottom, so the last row is laid out in view before it is clicked.
    QTest::qWait(0);
    bar->setValue(bar->maximum());
    QTest::qWait(0);
    QuickCommandItem *last = item(399);
    QTest::mouseClick(last, Qt::LeftButton);
    ASSERT_EQ(pressed.size(), 1);
    EXPECT_EQ(pressed[0]->name(), QStringLiteral("command 399"));

    // A new search starts again from the top with only what is in view.
    panel->_filterCommands(QStringLiteral("command"));
    EXPECT_LT(builtRows(*panel).size(), 400);
    EXPECT_EQ(bar->value(), 0);
}

} // namespace
