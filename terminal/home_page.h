// The home page: the title bar above the main view, the list of terminal tabs and what happens to them (add,
// close, switch, focus, right click), the window's maximised state, and the dispatch of the commands that the
// quick-commands panel and the toolbar hand over.
#pragma once

#include "core/command_entry.h"
#include "core/host.h"
#include "services/command_service.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class CommandFeedback;
class AppTitleBar;
class MainTerminalView;
class TerminalHomePageState;
class TerminalTabData;
class WindowManager;

// Makes the host of a new tab (null: the local machine).
using HostFactory = std::function<std::unique_ptr<Host>(int tabId)>;

struct TerminalHomePageOptions {
    // The window's manager; without one the page listens to no window events.
    WindowManager *windowManager = nullptr;
    HostFactory hostFactory;
    // Where command dialogs go (the program's own dialogs when null).
    CommandFeedback *feedback = nullptr;
};

class TerminalHomePage : public QWidget {
    Q_OBJECT
public:
    using Options = TerminalHomePageOptions;

    explicit TerminalHomePage(Options options = Options(), QWidget *parent = nullptr);
    ~TerminalHomePage() override;

    TerminalHomePageState *state() const { return m_state; }

private:
    TerminalHomePageState *m_state = nullptr;
};

class TerminalHomePageState : public QObject {
    Q_OBJECT
public:
    static constexpr int focusDelayMs = 50;

    TerminalHomePageState(TerminalHomePage *page, const TerminalHomePage::Options &options);
    ~TerminalHomePageState() override;

    // The state; only the operations below change it. After every change `tabs` holds at least one tab and
    // `currentIndex` is a position in it.
    int currentIndex = 0;
    QList<TerminalTabData *> tabs; // owned
    int nextTabId = 0;
    bool isWindowMaximized = false;

    void initState();
    void _checkWindowMaximizedState();
    void _addNewTab();
    void _closeTab(int position);
    void onTabChanged(int position);
    void onWindowMaximize();
    void onWindowUnmaximize();
    void onWindowClose();
    void _handleTerminalSecondaryTap(TerminalTabData *tab);
    void build();
    void dispose();

    void _handleSendCommand(const CommandEntryPtr &entry);
    void _handleTerminalCommand(const QString &text);
    void _handleToolbarCommand(const QString &text);

    MainTerminalView *mainView() const { return m_mainView; }

    // The active position after the tab at `position` left the list, which now holds `remaining` tabs;
    // -1 when none remain (a fresh tab then becomes the only one). A tab closed left of the active one
    // leaves the active position where it was, so the tab after the previously active one becomes active.
    static int activeIndexAfterClose(int currentIndex, int position, int remaining);

private:
    bool isShown() const;
    // Writes into the active tab's session, or refuses when its shell is not running (not yet, never, or no
    // longer).
    void writeToActiveTab(const QString &text, const QString &notReadyLine);
    void showNotReady(const TerminalTabData &tab);

    QPointer<TerminalHomePage> m_page;
    WindowManager *m_windowManager = nullptr;
    HostFactory m_hostFactory;
    CommandFeedback *m_feedback;
    CommandService m_commandService;
    AppTitleBar *m_titleBar = nullptr;
    MainTerminalView *m_mainView = nullptr;
    bool m_disposed = false;
};
