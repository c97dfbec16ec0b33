// The panel and the toolbar inside the home page, read from the shipped files: a press reaches the dispatch
// and ends up in the active tab's session.
#include "command_view_parts.h"
#include "home_page_support.h"
#include "widgets/quick_commands_panel.h"
#include "widgets/terminal_toolbar.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QScrollBar>

namespace {

// A real shell whose input is recorded on its way in.
class RecordedShellSession : public ExecutionSession {
public:
    explicit RecordedShellSession(std::unique_ptr<ExecutionSession> inner)
        : m_inner(std::move(inner))
    {
        connect(m_inner.get(), &ExecutionSession::output, this, &ExecutionSession::output);
        connect(m_inner.get(), &ExecutionSession::exited, this, &ExecutionSession::exited);
    }
    std::optional<int> exitCode() const override { return m_inner->exitCode(); }
    void write(const QByteArray &bytes) override
    {
        written += bytes;
        m_inner->write(bytes);
    }
    bool resize(int columns, int rows, QString *error) override { return m_inner->resize(columns, rows, error); }
    void close() override { m_inner->close(); }
    QByteArray written;

private:
    std::unique_ptr<ExecutionSession> m_inner;
};

class RecordedShellHost : public Host {
public:
    explicit RecordedShellHost(QPointer<RecordedShellSession> *last)
        : m_last(last)
    {
    }
    std::unique_ptr<ExecutionSession> shell(int rows, int columns, QString *error) override
    {
        auto inner = LocalHost(_ShellCommand{QStringLiteral("/bin/sh"), {}}).shell(rows, columns, error);
        if (!inner)
            return nullptr;
        auto session = std::make_unique<RecordedShellSession>(std::move(inner));
        *m_last = session.get();
        return session;
    }

private:
    QPointer<RecordedShellSession> *m_last;
};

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
    QuickCommandsPanel *panel() const { return part<QuickCommandsPanel>(QStringLiteral("quickCommandsPanel")); }
    // The toolbar is the toolbar area itself.
    TerminalToolbar *toolbar() const { return part<TerminalToolbar>(QStringLiteral("toolbarArea")); }

    // The command an item of the first row (a category in the shipped file) stands for, found by the name
    // it shows.
    const CommandEntry *commandOf(const QuickCommandItem *item) const
    {
        const auto category = std::dynamic_pointer_cast<const CommandCategory>(panel()->filteredCommands.value(0));
        if (!category || !item)
            return nullptr;
        for (const CommandEntryPtr &child : category->commands())
            if (child->name() == item->accessibleName())
                return dynamic_cast<const CommandEntry *>(child.get());
        return nullptr;
    }

    RecordingSession *session = nullptr;
};

TEST_F(CommandViewsOnThePage, PressesReachTheActiveTerminal)
{
    startReady();
    ASSERT_TRUE(panel() && toolbar());
    EXPECT_EQ(panel()->parentWidget(), part(QStringLiteral("quickCommandsArea")));
    ASSERT_FALSE(panel()->errorMessage.has_value()) << panel()->errorMessage->toStdString();
    ASSERT_FALSE(toolbar()->errorMessage.has_value()) << toolbar()->errorMessage->toStdString();

    // The first entry of the shipped file is an open category; its first child is a terminal command.
    auto *first = qobject_cast<QuickCategoryExpander *>(builtRows(*panel()).value(0));
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(isOpen(*first));
    QuickCommandItem *item = first->items().value(0);
    ASSERT_NE(item, nullptr);
    const auto *entry = commandOf(item);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->type(), QStringLiteral("terminal"));
    QTest::mouseClick(item, Qt::LeftButton);
    EXPECT_EQ(session->written, entry->value().toUtf8());
    // Terminal commands give the terminal the focus shortly after.
    EXPECT_TRUE(waitFocused(activeTab()));

    session->written.clear();
    ToolbarButton *button = barButtons(*toolbar()).value(0);
    ASSERT_NE(button, nullptr);
    ASSERT_FALSE(toolbar()->commands.isEmpty());
    const _ToolbarCommand &command = toolbar()->commands.first();
    ASSERT_EQ(button->accessibleName(), command.label);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(session->written, command.command.toUtf8());
    // A press on a button leaves the keyboard focus where it was, in the terminal.
    QTest::qWait(100);
    EXPECT_TRUE(viewOf(activeTab())->hasFocus());
    EXPECT_TRUE(feedback.dialogs.empty());
}

// A person presses ">" again and again where it is until the row has reached its end (and a few times more),
// then "<" the same way back: whatever the row does under the pointer, no press becomes a command.
TEST_F(CommandViewsOnThePage, PressingTheChevronsWhereTheyAreNeverRunsACommand)
{
    for (int width : {1080, 700}) {
        SCOPED_TRACE(width);
        startReady();
        window->resize(width, 700);
        ASSERT_TRUE(QTest::qWaitFor([&] { return toolbar()->width() < width - 300; }, eventWaitMs));
        settle();
        QScrollBar *offset = toolbar()->toolbarScrollController();
        ASSERT_NE(offset, nullptr);
        ASSERT_GT(offset->maximum(), 0) << "the shipped buttons must overflow the bar at this width";
        ASSERT_TRUE(rightScrollButton(*toolbar())->isVisible());
        ASSERT_FALSE(leftScrollButton(*toolbar())->isVisible());

        // Where the chevrons sit, in window coordinates, before anything has moved.
        auto centreOf = [&](QWidget *w) { return w->mapTo(window, w->rect().center()); };
        const QPoint right = centreOf(rightScrollButton(*toolbar()));
        const QPoint left = centreOf(leftScrollButton(*toolbar()));
        auto pressAt = [&](const QPoint &at) {
            QWidget *under = window->childAt(at);
            ASSERT_NE(under, nullptr);
            QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(window, at));
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return scrollAnimation(*toolbar())->state() == QAbstractAnimation::Stopped; }, eventWaitMs));
            QTest::qWait(30);
        };
        auto walk = [&](const QPoint &at, bool towardsEnd) {
            int extra = 0;
            for (int i = 0; i < 40 && extra < 3; ++i) {
                pressAt(at);
                const bool there = towardsEnd ? offset->value() == offset->maximum() : offset->value() == 0;
                extra += there ? 1 : 0;
            }
        };
        walk(right, true);
        EXPECT_EQ(offset->value(), offset->maximum());
        EXPECT_FALSE(rightScrollButton(*toolbar())->isVisible());
        EXPECT_TRUE(leftScrollButton(*toolbar())->isVisible());
        // Neither chevron moved while the row scrolled.
        EXPECT_EQ(centreOf(leftScrollButton(*toolbar())), left);
        walk(left, false);
        EXPECT_EQ(offset->value(), 0);
        EXPECT_TRUE(rightScrollButton(*toolbar())->isVisible());
        EXPECT_EQ(centreOf(rightScrollButton(*toolbar())), right);

        EXPECT_TRUE(session->written.isEmpty()) << session->written.toStdString();
        EXPECT_TRUE(feedback.dialogs.empty());
        TearDown();
    }
}

// The shell ended by the person's own "exit": a quick command and a toolbar button are refused with the
// not-ready dialog that says so, and nothing more reaches the ended session.
TEST_F(CommandViewsOnThePage, AfterExitInTheTabCommandsAreRefused)
{
    QPointer<RecordedShellSession> shell;
    hostFactory = [&shell](int) { return std::make_unique<RecordedShellHost>(&shell); };
    start();
    ASSERT_TRUE(waitReady(activeTab()));
    ASSERT_TRUE(waitFocused(activeTab()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel()->isLoading && !toolbar()->isLoading; }, eventWaitMs));
    ASSERT_TRUE(shell);
    settle();
    QWidget *focus = QApplication::focusWidget();
    ASSERT_EQ(focus, viewOf(activeTab()));
    QTest::keyClicks(focus, QStringLiteral("exit"));
    QTest::keyClick(focus, Qt::Key_Return);
    ASSERT_TRUE(waitForText(*activeTab()->terminal, QStringLiteral("进程已退出")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeTab()->hasEnded; }, eventWaitMs));
    const QByteArray typed = shell->written;
    ASSERT_EQ(typed, QByteArray("exit\r"));

    auto *first = qobject_cast<QuickCategoryExpander *>(builtRows(*panel()).value(0));
    ASSERT_NE(first, nullptr);
    ConsoleCapture console;
    QTest::mouseClick(first->items().value(0), Qt::LeftButton);
    QTest::mouseClick(barButtons(*toolbar()).value(0), Qt::LeftButton);
    ASSERT_EQ(feedback.dialogs.size(), 2u);
    for (const DialogRecord &d : feedback.dialogs) {
        EXPECT_EQ(d.title, QStringLiteral("Terminal Not Ready"));
        EXPECT_EQ(d.text,
                  QStringLiteral("The shell of the active terminal has ended. Open a new tab to run commands."));
        EXPECT_FALSE(d.result);
    }
    EXPECT_EQ(console.matching(QStringLiteral("Active terminal tab")),
              (QStringList{QStringLiteral("Active terminal tab is not initialized yet."),
                           QStringLiteral("Active terminal tab from toolbar is not initialized yet.")}));
    QTest::qWait(100);
    EXPECT_EQ(shell->written, typed);
}

// The keyboard alone: Tab from the search box walks the clear button (while there is a query), every row
// and the items of open categories in order, built lazily or not, and only then the terminal; Enter on a
// focused row sends its command.
TEST_F(CommandViewsOnThePage, TheKeyboardWalksThePanelBeforeTheTerminal)
{
    startReady();
    QLineEdit *search = searchBox(*panel());
    QTest::mouseClick(search, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), search);
    QWidget *terminal = viewOf(activeTab());

    QList<QWidget *> walked;
    for (int i = 0; i < 400 && QApplication::focusWidget() != terminal; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walked << QApplication::focusWidget();
    }
    ASSERT_EQ(builtRows(*panel()).size(), panel()->filteredCommands.size()) << "every row was reached";
    for (QWidget *row : builtRows(*panel()))
        EXPECT_TRUE(row->isVisible()) << row->accessibleName().toStdString();
    QList<QWidget *> expected;
    for (QWidget *w : panel()->focusOrder())
        if (w != search && w->isVisible())
            expected << w;
    expected << terminal;
    EXPECT_EQ(walked, expected);
    ASSERT_GT(walked.size(), 3);
    auto *first = qobject_cast<QuickCategoryExpander *>(builtRows(*panel()).value(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(walked[0], first->header());

    // With a query the clear button comes right after the box.
    QTest::mouseClick(search, Qt::LeftButton);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("adb"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), clearButton(*panel()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(QTest::qWaitFor([&] { return search->text().isEmpty(); }, eventWaitMs));
    EXPECT_EQ(QApplication::focusWidget(), search);

    // Enter on the first item of the open first category.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    first = qobject_cast<QuickCategoryExpander *>(builtRows(*panel()).value(0));
    ASSERT_NE(first, nullptr);
    QuickCommandItem *item = first->items().value(0);
    ASSERT_EQ(QApplication::focusWidget(), item);
    const auto *entry = commandOf(item);
    ASSERT_NE(entry, nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return session->written == entry->value().toUtf8(); }, eventWaitMs))
        << session->written.toStdString();
    EXPECT_TRUE(feedback.dialogs.empty());

    // Every control the keyboard reaches here shows that it holds the focus.
    QTest::mouseClick(search, Qt::LeftButton);
    QTest::keyClicks(search, QStringLiteral("a"));
    first = qobject_cast<QuickCategoryExpander *>(builtRows(*panel()).value(0));
    ASSERT_NE(first, nullptr);
    for (QWidget *w : QList<QWidget *>{clearButton(*panel()), first->header(), first->items().value(0),
                                       barButtons(*toolbar()).value(0), overflowButton(*toolbar())}) {
        ASSERT_NE(w, nullptr);
        SCOPED_TRACE(w->metaObject()->className());
        search->setFocus();
        const QImage before = w->grab().toImage();
        w->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(w->hasFocus());
        EXPECT_NE(w->grab().toImage(), before);
    }
}

} // namespace
