/*
 * Tests how the home page state routes command entries and toolbar text to the active terminal
 * tab, using the HomePageFixture's recording sessions, dialog recorder and console capture. Each
 * test starts a page, calls _handleSendCommand, _handleToolbarCommand or _handleTerminalCommand,
 * then checks the bytes the tab's session received, where the keyboard focus ended up, which
 * dialogs were recorded and which console lines were printed. The terminal types write at once and
 * move the focus later, the runnable types reach the command service, and everything else, or any
 * entry while the tab is not ready, ends in one dialog and one console line.
 */
#include "home_page_support.h"

#include <QElapsedTimer>
#include <QLineEdit>

namespace {

// A plain command with no icon; the name defaults to "cmd" because the checks here only look at
// type and value.
CommandEntryPtr command(const QString &type, const QString &value, const QString &name = QStringLiteral("cmd"))
{
    return std::make_shared<CommandEntry>(name, std::nullopt, type, value);
}

// A category holding one terminal command, with no icon and no expanded flag, used to check that
// the send path refuses non-command entries.
CommandEntryPtr category(const QString &name)
{
    return std::make_shared<CommandCategory>(name, std::nullopt, CommandEntryList{command("terminal", "ls\r")},
                                             std::nullopt);
}

class Dispatch : public HomePageFixture {
protected:
    // A page whose one tab is connected to a recording session, with the focus on another widget.
    void startReady()
    {
        start();
        ASSERT_TRUE(waitReady(activeTab()));
        ASSERT_TRUE(waitFocused(activeTab()));
        // The recording session attached to the tab's id; the writes a test expects are read from
        // its written buffer.
        session = sessions.of(activeTab()->id);
        ASSERT_NE(session, nullptr);
        settle();
        // A focus request of the start that a loaded machine delayed past the settling time would take the
        // focus back in the middle of a test: move it out until it stays out.
        for (int i = 0; i < 20; ++i) {
            focusElsewhere();
            QTest::qWait(100);
            // Leaves as soon as the focus stays out for 100 ms; after 20 tries (about 2 s) the
            // loop gives up without failing.
            if (elsewhere->hasFocus())
                break;
        }
    }
    // True when the active tab's terminal view holds the keyboard focus.
    bool terminalFocused() const { return viewOf(activeTab())->hasFocus(); }

    RecordingSession *session = nullptr;
};

TEST_F(Dispatch, TerminalTypesWriteIntoTheActiveTabAndFocusIt50msLater)
{
    // The three types are expected to behave alike, so one loop checks them all, each on a freshly
    // started page.
    for (const char *type : {"terminal", "terminalWindow", "terminalShell"}) {
        SCOPED_TRACE(type);
        startReady();
        ConsoleCapture console;
        QElapsedTimer clock;
        clock.start();
        state()._handleSendCommand(command(QString::fromLatin1(type), QStringLiteral("ls -l\r")));
        // Written as it is, at once; nothing appended.
        EXPECT_EQ(session->written, QByteArray("ls -l\r"));
        // The focus is not moved inside the call; it moves only after a delay.
        EXPECT_FALSE(terminalFocused());
        ASSERT_TRUE(QTest::qWaitFor([&] { return terminalFocused(); }, eventWaitMs));
        // The lower bound is 45 rather than 50 ms so that timer granularity does not fail the
        // check.
        EXPECT_GE(clock.elapsed(), 45);
        EXPECT_TRUE(feedback.dialogs.empty());
        EXPECT_TRUE(console.lines.isEmpty()) << console.lines.join('\n').toStdString();
        // Called by hand so that the next type's startReady builds a new page; the feedback is
        // cleared too so the next iteration's empty-dialog check holds.
        TearDown();
        feedback.dialogs.clear();
    }
}

TEST_F(Dispatch, TextIsSentAsUtf8WithoutAnEnding)
{
    startReady();
    state()._handleSendCommand(command("terminal", QStringLiteral("echo 你好")));
    // The text is written as its UTF-8 bytes, and no carriage return is added when the value has
    // none.
    EXPECT_EQ(session->written, QStringLiteral("echo 你好").toUtf8());
}

// Each refused entry gives exactly one dialog that is not a result dialog and exactly one console
// line, and nothing reaches the terminal.
TEST_F(Dispatch, RefusedEntriesShowTheirDialogs)
{
    struct Case {
        const char *what;
        CommandEntryPtr entry;
        QString title;
        QString message;
        QString line;
    };
    const Case cases[] = {
        {"a category", category(QStringLiteral("Network")), QStringLiteral("Internal Error"),
         QStringLiteral("Received invalid command data."),
         QStringLiteral("Received non-command entry in _handleSendCommand: Network")},
        {"type with a capital letter", command("Popup", "ls"), QStringLiteral("Unknown Command"),
         QStringLiteral("Command type \"Popup\" is not supported."), QStringLiteral("Unknown command type: Popup")},
        {"unlisted type", command("shell", "ls"), QStringLiteral("Unknown Command"),
         QStringLiteral("Command type \"shell\" is not supported."), QStringLiteral("Unknown command type: shell")},
        {"empty type", command("", "ls"), QStringLiteral("Unknown Command"),
         QStringLiteral("Command type \"\" is not supported."), QStringLiteral("Unknown command type: ")},
    };
    startReady();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        feedback.dialogs.clear();
        ConsoleCapture console;
        state()._handleSendCommand(c.entry);
        ASSERT_EQ(feedback.dialogs.size(), 1u);
        EXPECT_EQ(feedback.dialogs[0].title, c.title);
        EXPECT_EQ(feedback.dialogs[0].text, c.message);
        EXPECT_FALSE(feedback.dialogs[0].result);
        EXPECT_EQ(console.lines, QStringList{c.line});
    }
    // Longer than the 50 ms focus delay, so a deferred write or focus move would have happened by
    // now.
    QTest::qWait(80);
    EXPECT_TRUE(session->written.isEmpty());
    EXPECT_FALSE(terminalFocused());
}

// Even a category or an unknown type gets the not-ready dialog rather than its own, so readiness
// is checked before the entry's kind.
TEST_F(Dispatch, EveryTypeIsRefusedWhileTheTabIsNotReady)
{
    const CommandEntryPtr entries[] = {
        command("terminal", "ls\r"),      command("terminalWindow", "ls\r"),   command("terminalShell", "ls\r"),
        command("popup", "/bin/echo hi"), command("plugin", "/bin/echo hi"),   command("open_program", "/bin/true"),
        command("Popup", "ls"),           category(QStringLiteral("Network")),
    };
    auto refusesEveryEntry = [&](const QString &message) {
        for (const CommandEntryPtr &entry : entries) {
            SCOPED_TRACE(entry->type().toStdString());
            feedback.dialogs.clear();
            ConsoleCapture console;
            state()._handleSendCommand(entry);
            ASSERT_EQ(feedback.dialogs.size(), 1u);
            EXPECT_EQ(feedback.dialogs[0].title, QStringLiteral("Terminal Not Ready"));
            EXPECT_EQ(feedback.dialogs[0].text, message);
            EXPECT_EQ(console.lines, QStringList{QStringLiteral("Active terminal tab is not initialized yet.")});
        }
    };
    {
        SCOPED_TRACE("a shell that failed to start never becomes ready");
        hostFactory = [](int) { return std::make_unique<FailingHost>(QStringLiteral("no pty")); };
        start();
        // Waits until the failure is shown, so the refusals below are checked against a tab whose
        // start is known to have failed.
        ASSERT_TRUE(waitForText(*activeTab()->terminal, QStringLiteral("Shell初始化失败: no pty")));
        refusesEveryEntry(QStringLiteral(
            "The shell of the active terminal failed to start (the tab shows why). Open a new tab to try again."));
    }
    {
        SCOPED_TRACE("a tab whose shell is still starting");
        // A second tab becomes active while its shell is still starting; its message differs from
        // the failed tab's.
        state()._addNewTab();
        ASSERT_FALSE(activeTab()->isInitialized);
        refusesEveryEntry(QStringLiteral("The active terminal is still initializing. Please try again shortly."));
    }
    // Nothing was run: no output dialog arrives later.
    QTest::qWait(300);
    // No refusal may have started a run: a result dialog would show up here.
    for (const DialogRecord &d : feedback.dialogs)
        EXPECT_FALSE(d.result) << d.title.toStdString();
}

TEST_F(Dispatch, ToolbarWritesWithoutMovingTheFocus)
{
    startReady();
    ConsoleCapture console;
    // The toolbar path writes to the session but leaves the focus where it was, even after the
    // focus delay.
    state()._handleToolbarCommand(QStringLiteral("pwd\r"));
    EXPECT_EQ(session->written, QByteArray("pwd\r"));
    QTest::qWait(120);
    EXPECT_TRUE(elsewhere->hasFocus());
    EXPECT_TRUE(console.lines.isEmpty());
    EXPECT_TRUE(feedback.dialogs.empty());
}

TEST_F(Dispatch, ToolbarAndTerminalCommandsRefuseATabThatIsNotReady)
{
    hostFactory = [](int) { return std::make_unique<FailingHost>(QStringLiteral("no pty")); };
    start();
    ASSERT_TRUE(waitForText(*activeTab()->terminal, QStringLiteral("Shell初始化失败")));
    ConsoleCapture console;
    state()._handleToolbarCommand(QStringLiteral("pwd\r"));
    state()._handleTerminalCommand(QStringLiteral("pwd\r"));
    // The two paths report the not-ready tab with different console lines, the toolbar one naming
    // its source.
    EXPECT_EQ(console.lines, (QStringList{QStringLiteral("Active terminal tab from toolbar is not initialized yet."),
                                          QStringLiteral("Active terminal tab is not initialized yet.")}));
    ASSERT_EQ(feedback.dialogs.size(), 2u);
    for (const DialogRecord &d : feedback.dialogs)
        EXPECT_EQ(d.title, QStringLiteral("Terminal Not Ready"));
}

TEST_F(Dispatch, CommandsGoToTheTabActiveAtTheTime)
{
    start();
    addTabs(1);
    ASSERT_TRUE(waitReady(tab(0)));
    ASSERT_TRUE(waitReady(tab(1)));
    // onTabChanged decides the target: each write goes to the tab active at its call, not to a tab
    // chosen earlier.
    state().onTabChanged(0);
    state()._handleSendCommand(command("terminal", "first\r"));
    state().onTabChanged(1);
    state()._handleToolbarCommand(QStringLiteral("second\r"));
    EXPECT_EQ(sessions.of(0)->written, QByteArray("first\r"));
    EXPECT_EQ(sessions.of(1)->written, QByteArray("second\r"));
}

TEST_F(Dispatch, RunnableTypesReachTheCommandService)
{
    startReady();
    // popup and plugin each produce one result dialog; open_program of an executable starts it
    // without any dialog, hence two titles in all.
    state()._handleSendCommand(command("popup", "/bin/echo hi"));
    state()._handleSendCommand(command("plugin", "/bin/echo plug"));
    state()._handleSendCommand(command("open_program", "/bin/true"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return feedback.dialogs.size() >= 2; }, eventWaitMs));
    // The extra wait lets a late third dialog arrive, so the size check below would see it.
    QTest::qWait(100);
    std::map<QString, QString> byTitle;
    for (const DialogRecord &d : feedback.dialogs)
        byTitle[d.title] = d.text;
    EXPECT_EQ(byTitle.size(), 2u);
    EXPECT_TRUE(byTitle[QStringLiteral("Command Output")].startsWith(QStringLiteral("Standard Output:\nhi\n")));
    EXPECT_TRUE(byTitle[QStringLiteral("Plugin Execution Result")].startsWith(QStringLiteral("Plugin Output:\n")));
    // The runnable types never write into the terminal.
    EXPECT_TRUE(session->written.isEmpty());
}

} // namespace
