// The panel and the toolbar inside the home page, read from the shipped files: a press reaches the dispatch
// and ends up in the active tab's session.
#include "home_page_support.h"
#include "widgets/quick_commands_panel.h"
#include "widgets/terminal_toolbar.h"

namespace {

class CommandViewsOnThePage : public HomePageFixture {
protected:
    void startReady()
    {
        start();
        ASSERT_TRUE(waitReady(activeTab()));
        session = sessions.of(activeTab()->id);
        ASSERT_NE(session, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panel()->isLoading && !toolbar()->isLoading; }, eventWaitMs));
        settle();
    }
    QuickCommandsPanel *panel() const { return view().quickCommandsPanel(); }
    TerminalToolbar *toolbar() const { return view().toolbar(); }

    RecordingSession *session = nullptr;
};

TEST_F(CommandViewsOnThePage, PressesReachTheActiveTerminal)
{
    startReady();
    EXPECT_EQ(panel()->parentWidget(), view().quickCommandsArea());
    EXPECT_EQ(static_cast<QWidget *>(toolbar()), view().toolbarArea());
    ASSERT_FALSE(panel()->errorMessage.has_value()) << panel()->errorMessage->toStdString();
    ASSERT_FALSE(toolbar()->errorMessage.has_value()) << toolbar()->errorMessage->toStdString();

    // The first entry of the shipped file is an open category; its first child is a terminal command.
    auto *first = qobject_cast<QuickCategoryExpander *>(panel()->rows().value(0));
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->isOpen());
    QuickCommandItem *item = first->items().value(0);
    ASSERT_NE(item, nullptr);
    const auto *entry = dynamic_cast<const CommandEntry *>(item->entry().get());
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->type(), QStringLiteral("terminal"));
    QTest::mouseClick(item, Qt::LeftButton);
    EXPECT_EQ(session->written, entry->value().toUtf8());
    // Terminal commands give the terminal the focus shortly after.
    EXPECT_TRUE(waitFocused(activeTab()));

    session->written.clear();
    ToolbarButton *button = toolbar()->barButtons().value(0);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(session->written, button->command().command.toUtf8());
    // A press on a button leaves the keyboard focus where it was, in the terminal.
    QTest::qWait(100);
    EXPECT_TRUE(viewOf(activeTab())->hasFocus());
    EXPECT_TRUE(feedback.dialogs.empty());
}

} // namespace
