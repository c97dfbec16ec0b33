// Fakes and a fixture for the home-page tests: hosts whose sessions record what they are given, a failing
// host, a recording dialog sink, and a shown page in its own window.
#pragma once

#include "engine/terminal_tab_data.h"
#include "home_page.h"
#include "services/command_feedback.h"
#include "test_helpers.h"
#include "utils/window_manager.h"
#include "widget_lookup.h"
#include "widgets/main_terminal_view.h"
#include "widgets/terminal_view.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

class RecordingSession : public ExecutionSession {
public:
    std::optional<int> exitCode() const override { return std::nullopt; }
    void write(const QByteArray &bytes) override { written += bytes; }
    bool resize(int, int, QString *) override { return true; }
    void close() override { closed = true; }
    QByteArray written;
    bool closed = false;
};

// Every session a RecordingHost started, by tab id; the sessions belong to their tabs.
struct SessionLog {
    std::map<int, QPointer<RecordingSession>> byTab;
    RecordingSession *of(int id) const
    {
        const auto it = byTab.find(id);
        return it == byTab.end() ? nullptr : it->second.data();
    }
};

class RecordingHost : public Host {
public:
    RecordingHost(int id, SessionLog *log)
        : m_id(id)
        , m_log(log)
    {
    }
    std::unique_ptr<ExecutionSession> shell(int, int, QString *) override
    {
        auto session = std::make_unique<RecordingSession>();
        m_log->byTab[m_id] = session.get();
        return session;
    }

private:
    int m_id;
    SessionLog *m_log;
};

class FailingHost : public Host {
public:
    explicit FailingHost(QString error)
        : m_error(std::move(error))
    {
    }
    std::unique_ptr<ExecutionSession> shell(int, int, QString *error) override
    {
        *error = m_error;
        return nullptr;
    }

private:
    QString m_error;
};

struct DialogRecord {
    QString title;
    QString text;
    bool result = false;
    QString command; // the command a result dialog names
};

class RecordingFeedback final : public CommandFeedback {
public:
    void showErrorDialog(QWidget *, const QString &message, const QString &title) override
    {
        dialogs.push_back({title, message, false, {}});
    }
    void showCommandExecutionResultDialog(QWidget *, const QString &output, const QString &title,
                                          const QString &command) override
    {
        dialogs.push_back({title, output, true, command});
    }
    void printLine(const QString &line) override { lines << line; }
    std::vector<DialogRecord> dialogs;
    QStringList lines;
};

// A shown window holding one home page. The hosts record by default; `hostFactory` may be replaced before
// start().
class HomePageFixture : public ::testing::Test {
protected:
    void start(bool withWindowManager = false)
    {
        window = new QWidget;
        window->resize(1080, 700);
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        if (withWindowManager) {
            windowManager = std::make_unique<WindowManager>();
            windowManager->attach(window);
        }
        TerminalHomePage::Options options;
        options.windowManager = windowManager.get();
        options.feedback = &feedback;
        options.hostFactory = hostFactory ? hostFactory : HostFactory([this](int id) -> std::unique_ptr<Host> {
            return std::make_unique<RecordingHost>(id, &sessions);
        });
        page = new TerminalHomePage(options, window);
        layout->addWidget(page);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        window->activateWindow();
        QApplication::setActiveWindow(window);
        (void)QTest::qWaitForWindowActive(window);
    }
    void TearDown() override
    {
        delete window.data();
        QTest::qWait(0);
    }

    TerminalHomePageState &state() const { return *page->state(); }
    MainTerminalView &view() const { return *state().mainView(); }
    TerminalTabData *tab(int position) const { return state().tabs.value(position); }
    TerminalTabData *activeTab() const { return tab(state().currentIndex); }
    // The page's parts as a test finds them: by their object names.
    template <typename T = QWidget>
    T *part(const QString &name) const
    {
        return namedChild<T>(page.data(), name);
    }
    TerminalTabBar *tabBar() const { return part<TerminalTabBar>(QStringLiteral("terminalTabBar")); }
    // The terminal view in a tab's body.
    TerminalView *viewOf(TerminalTabData *t) const
    {
        QWidget *body = part(QStringLiteral("terminalBody%1").arg(t->id));
        return body ? body->findChild<TerminalView *>() : nullptr;
    }
    QList<int> ids() const
    {
        QList<int> out;
        for (const TerminalTabData *t : state().tabs)
            out << t->id;
        return out;
    }
    QStringList headerTitles() const
    {
        QStringList out;
        const TerminalTabBar *bar = tabBar();
        for (int i = 0; i < bar->count(); ++i)
            out << bar->tabText(i);
        return out;
    }
    bool waitReady(TerminalTabData *t, int ms = eventWaitMs) const
    {
        return QTest::qWaitFor([t] { return t->isInitialized; }, ms);
    }
    bool waitFocused(TerminalTabData *t, int ms = eventWaitMs) const
    {
        return QTest::qWaitFor([this, t] { return viewOf(t) && viewOf(t)->hasFocus(); }, ms);
    }
    // Serves events until every delayed step that earlier adds, switches and picks queued has run. Those steps are
    // zero-delay hops ending in one focus delay; a marker queued the same way, one hop deeper and with a longer
    // last delay, is due after all of them, and timers run in the order they are due however slow the machine is.
    void settle() const
    {
        constexpr int lastDelay = 2 * std::max(TerminalHomePageState::focusDelayMs, MainTerminalView::focusDelayMs);
        QObject context; // drops the marker's steps if the wait gives up
        bool done = false;
        QTimer::singleShot(0, &context, [&] {
            QTimer::singleShot(0, &context, [&] {
                QTimer::singleShot(0, &context, [&] { QTimer::singleShot(lastDelay, &context, [&] { done = true; }); });
            });
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, eventWaitMs));
    }
    // Moves the keyboard focus out of every terminal.
    void focusElsewhere()
    {
        if (!elsewhere) {
            elsewhere = new QLineEdit(window);
            elsewhere->show();
        }
        elsewhere->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return elsewhere->hasFocus(); }, eventWaitMs));
    }
    void addTabs(int count)
    {
        for (int i = 0; i < count; ++i)
            state()._addNewTab();
    }

    QPointer<QWidget> window;
    QPointer<QLineEdit> elsewhere;
    QPointer<TerminalHomePage> page;
    std::unique_ptr<WindowManager> windowManager;
    RecordingFeedback feedback;
    SessionLog sessions;
    HostFactory hostFactory;
};
