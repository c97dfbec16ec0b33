/*
 * The page is a thin widget over a state object, TerminalHomePageState, which lays out the title
 * bar and main view, owns the tab records and answers the view's callbacks. Each change to the tab
 * list or the window's state ends in build(), which pushes the maximised flag to the title bar and
 * the active position to the main view. Commands from the view are checked against the active
 * tab's readiness, then either written to its session or handed to the command service. dispose()
 * sets a flag that the delayed work checks through isShown().
 */
#include "home_page.h"

#include "engine/console_print.h"
#include "engine/terminal_controller.h"
#include "engine/terminal_surface.h"
#include "engine/terminal_tab_data.h"
#include "services/command_feedback.h"
#include "utils/window_manager.h"
#include "widgets/app_title_bar.h"
#include "widgets/main_terminal_view.h"

#include <QApplication>
#include <QClipboard>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString notReadyMessage = QStringLiteral("The active terminal is still initializing. Please try again shortly.");
const QString endedMessage =
    QStringLiteral("The shell of the active terminal has ended. Open a new tab to run commands.");
const QString failedMessage = QStringLiteral(
    "The shell of the active terminal failed to start (the tab shows why). Open a new tab to try again.");
const QString notReadyTitle = QStringLiteral("Terminal Not Ready");

// A tab takes commands while its shell runs: started, connected and not ended.
bool isReady(const TerminalTabData &tab)
{
    // isInitialized alone is not enough, because the session object remains after the shell exits;
    // hasEnded is what turns such a tab away.
    return tab.isInitialized && tab.session && !tab.hasEnded;
}

} // namespace

// --- TerminalHomePage -----------------------------------------------------------------------------------------

TerminalHomePage::TerminalHomePage(Options options, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("terminalHomePage"));
    setAutoFillBackground(true);
    m_state = new TerminalHomePageState(this, options);
    m_state->initState();
}

TerminalHomePage::~TerminalHomePage()
{
    // dispose() runs first, so each tab's session is closed before the view and the records go.
    // The dispose() in the state's destructor then returns at once.
    m_state->dispose();
    // The main view reads the state's tab list: it goes before the state does.
    delete m_state->mainView();
    delete m_state;
}

// --- TerminalHomePageState ------------------------------------------------------------------------------------

TerminalHomePageState::TerminalHomePageState(TerminalHomePage *page, const TerminalHomePage::Options &options)
    : QObject(page)
    , m_page(page)
    , m_windowManager(options.windowManager)
    , m_hostFactory(options.hostFactory)
    , m_feedback(options.feedback ? options.feedback : &CommandFeedback::standard())
    , m_commandService(*m_feedback)
{
    // build: the title bar above the main view, which fills the rest.
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_titleBar = new AppTitleBar(m_windowManager, page);
    column->addWidget(m_titleBar);

    MainTerminalView::Callbacks callbacks;
    callbacks.onTabChanged = [this](int position) { onTabChanged(position); };
    callbacks.onNewTab = [this] { _addNewTab(); };
    callbacks.onCloseTab = [this](int position) { _closeTab(position); };
    callbacks.onSendCommand = [this](const CommandEntryPtr &entry) { _handleSendCommand(entry); };
    callbacks.onTerminalSecondaryTap = [this](TerminalTabData *tab) { _handleTerminalSecondaryTap(tab); };
    callbacks.onToolbarCommand = [this](const QString &command) { _handleToolbarCommand(command); };
    m_mainView = new MainTerminalView(currentIndex, tabs, std::move(callbacks), page);
    column->addWidget(m_mainView, 1);
}

TerminalHomePageState::~TerminalHomePageState()
{
    dispose();
}

bool TerminalHomePageState::isShown() const
{
    // m_page is a QPointer, so this also turns false once the page widget has been destroyed.
    return !m_disposed && m_page;
}

void TerminalHomePageState::initState()
{
    if (m_windowManager) {
        connect(m_windowManager, &WindowManager::maximized, this, &TerminalHomePageState::onWindowMaximize);
        connect(m_windowManager, &WindowManager::unmaximized, this, &TerminalHomePageState::onWindowUnmaximize);
        connect(m_windowManager, &WindowManager::closeRequested, this, &TerminalHomePageState::onWindowClose);
        // The manager's current state is read once here, since the signals above only report later
        // changes.
        _checkWindowMaximizedState();
    }
    // Each page begins with one tab, which keeps tabs non-empty from here on.
    _addNewTab();
}

void TerminalHomePageState::_checkWindowMaximizedState()
{
    if (!m_windowManager)
        return;
    const bool maximized = m_windowManager->isMaximized();
    if (!isShown())
        return;
    isWindowMaximized = maximized;
    build();
}

void TerminalHomePageState::_addNewTab()
{
    const int id = nextTabId;
    ++nextTabId;
    // Ids count up from 0 and are never reused, so a tab's id and its position differ once any tab
    // has closed. The factory may return null, which the record turns into a LocalHost.
    auto *tab = new TerminalTabData(id, m_hostFactory ? m_hostFactory(id) : nullptr, this);
    tabs.append(tab);
    currentIndex = int(tabs.size()) - 1;
    build();

    // Each delayed step goes through this QPointer, so a tab that is deleted before its timer
    // fires is skipped.
    const QPointer<TerminalTabData> guard(tab);
    connect(tab, &TerminalTabData::initializeFailed, this, [this, guard](const QString &error) {
        printConsoleLine(QStringLiteral("终端初始化失败: ") + error);
        if (isShown() && guard)
            guard->terminal->write(QStringLiteral("Shell初始化失败: ") + error);
    });
    // After the next frame the tab starts; after the one after it, and 50 ms more, its terminal takes the focus.
    QTimer::singleShot(0, this, [this, guard] {
        if (!isShown() || !guard)
            return;
        guard->initialize();
        QTimer::singleShot(0, this, [this, guard] {
            if (!isShown())
                return;
            QTimer::singleShot(focusDelayMs, this, [this, guard] {
                if (isShown() && guard)
                    guard->focusNode->requestFocus();
            });
        });
    });
}

int TerminalHomePageState::activeIndexAfterClose(int currentIndex, int position, int remaining)
{
    // Some cases with three tabs left after a close: active 3 with 3 closed gives 2, clamped to
    // the end; active 1 with 1 closed gives 0; active 0 with 0 closed gives 0.
    if (remaining <= 0)
        return -1;
    int index = currentIndex;
    if (index >= remaining)
        index = remaining - 1;
    else if (index == position)
        index = position > 0 ? position - 1 : 0;
    // A negative currentIndex on entry reaches this check and is reset to 0.
    if (index < 0 || index >= remaining)
        index = 0;
    return index;
}

void TerminalHomePageState::_closeTab(int position)
{
    if (position < 0 || position >= tabs.size())
        return;
    TerminalTabData *tab = tabs[position];
    // The record is disposed while still in the list, and the list is updated before build(), so
    // the view never rebuilds with the closed tab.
    tab->dispose();
    tabs.removeAt(position);
    if (tabs.isEmpty()) {
        // Closing the last tab opens a fresh one at once, and that new tab becomes active and
        // rebuilds the view.
        _addNewTab();
    } else {
        currentIndex = activeIndexAfterClose(currentIndex, position, int(tabs.size()));
        build();
    }
    // The record goes once nothing on the stack can still refer to it (its close button, for one).
    tab->deleteLater();
}

void TerminalHomePageState::onTabChanged(int position)
{
    if (position < 0 || position >= tabs.size())
        return;
    currentIndex = position;
    build();
}

void TerminalHomePageState::onWindowMaximize()
{
    if (!isShown())
        return;
    isWindowMaximized = true;
    build();
}

void TerminalHomePageState::onWindowUnmaximize()
{
    if (!isShown())
        return;
    isWindowMaximized = false;
    build();
}

void TerminalHomePageState::onWindowClose()
{
    if (m_windowManager)
        m_windowManager->destroy();
}

void TerminalHomePageState::_handleTerminalSecondaryTap(TerminalTabData *tab)
{
    if (!tab)
        return;
    QClipboard *clipboard = QApplication::clipboard();
    // A right click copies when text is selected and pastes otherwise. The selection is cleared on
    // copy, so the next right click pastes.
    if (tab->controller->hasSelection()) {
        const QString text = tab->controller->selectedText(*tab->terminal);
        tab->controller->clearSelection();
        clipboard->setText(text);
        return;
    }
    const QString text = clipboard->text();
    if (!text.isEmpty())
        tab->terminal->paste(text);
}

void TerminalHomePageState::build()
{
    if (m_disposed)
        return;
    // build() only forwards state; it is the single place where the title bar and the main view
    // learn about changes.
    m_titleBar->setWindowMaximized(isWindowMaximized);
    m_mainView->rebuild(currentIndex);
}

void TerminalHomePageState::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    // This stops maximise, unmaximise and close events from the manager reaching the state after
    // disposal.
    if (m_windowManager)
        disconnect(m_windowManager, nullptr, this, nullptr);
    // Every tab is closed, whatever state its start is in.
    for (TerminalTabData *tab : std::as_const(tabs))
        tab->dispose();
}

// --- Command dispatch -----------------------------------------------------------------------------------------

void TerminalHomePageState::showNotReady(const TerminalTabData &tab)
{
    // The message says whether waiting helps: a shell that has ended or could not start never becomes ready.
    const QString &message = tab.hasEnded ? endedMessage : tab.startFailure ? failedMessage : notReadyMessage;
    // No dialog appears once the page is gone, though the caller's console line is still printed.
    if (isShown())
        m_feedback->showErrorDialog(m_page, message, notReadyTitle);
}

void TerminalHomePageState::_handleSendCommand(const CommandEntryPtr &entry)
{
    if (tabs.isEmpty() || currentIndex < 0 || currentIndex >= tabs.size())
        return;
    // The tab is held as a QPointer so that the delayed focus request below skips a tab closed in
    // the meantime.
    const QPointer<TerminalTabData> tab = tabs[currentIndex];
    if (!isReady(*tab)) {
        printConsoleLine(QStringLiteral("Active terminal tab is not initialized yet."));
        showNotReady(*tab);
        return;
    }
    // A null entry also fails this cast, and it is reported with an empty name.
    const auto *command = dynamic_cast<const CommandEntry *>(entry.get());
    if (!command) {
        printConsoleLine(QStringLiteral("Received non-command entry in _handleSendCommand: ")
                         + (entry ? entry->name() : QString()));
        if (isShown())
            m_feedback->showErrorDialog(m_page, QStringLiteral("Received invalid command data."),
                                        QStringLiteral("Internal Error"));
        return;
    }
    const QString &type = command->type();
    // Three type names share the terminal path: the value is written to the active tab, and its
    // terminal takes the focus back after focusDelayMs.
    if (type == QLatin1String("terminal") || type == QLatin1String("terminalWindow")
        || type == QLatin1String("terminalShell")) {
        _handleTerminalCommand(command->value());
        QTimer::singleShot(focusDelayMs, this, [this, tab] {
            if (isShown() && tab)
                tab->focusNode->requestFocus();
        });
    } else if (type == QLatin1String("popup")) {
        m_commandService.executeAndShowPopup(m_page, command->value());
    } else if (type == QLatin1String("open_program")) {
        m_commandService.openExternalProgram(m_page, command->value());
    } else if (type == QLatin1String("plugin")) {
        m_commandService.executePlugin(m_page, command->value());
    } else {
        printConsoleLine(QStringLiteral("Unknown command type: ") + type);
        if (isShown())
            m_feedback->showErrorDialog(
                m_page, QStringLiteral("Command type \"") + type + QStringLiteral("\" is not supported."),
                QStringLiteral("Unknown Command"));
    }
}

void TerminalHomePageState::writeToActiveTab(const QString &text, const QString &notReadyLine)
{
    // The bounds check repeats the one in _handleSendCommand, since the toolbar path reaches here
    // without any check.
    if (tabs.isEmpty() || currentIndex < 0 || currentIndex >= tabs.size())
        return;
    TerminalTabData *tab = tabs[currentIndex];
    if (!isReady(*tab)) {
        printConsoleLine(notReadyLine);
        showNotReady(*tab);
        return;
    }
    // Written as it is: a command that is to run carries its own carriage return.
    tab->session->write(text.toUtf8());
}

void TerminalHomePageState::_handleTerminalCommand(const QString &text)
{
    writeToActiveTab(text, QStringLiteral("Active terminal tab is not initialized yet."));
}

void TerminalHomePageState::_handleToolbarCommand(const QString &text)
{
    writeToActiveTab(text, QStringLiteral("Active terminal tab from toolbar is not initialized yet."));
}
