// The window's update side (offscreen) against a small HTTP server of the test's own on 127.0.0.1: the manual check
// with its prompt, reports and button, the start-up check on its pool task, the check box's setting, and answers
// without bound. Every test writes its own update addresses (or installs loopback defaults): nothing here names
// any other host.
#include "mainwin.h"
#include "platform/dialogs.h"
#include "pointer_click.h"
#include "recording_dialogs.h"
#include "shell/toolboxcli.h"
#include "streaming_http_server.h"
#include "stubadb.h"
#include "test_files.h"
#include "url_recorder.h"
#include "wait_until.h"
#include "window_pulse.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QMutex>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <utility>

using namespace std::chrono_literals;
using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

namespace {

// The shown message box with this title, if any.
QMessageBox *OpenMessageBox(const QString &title)
{
    // Searches the top-level widgets because a box shown without an owner has no parent to search
    // from. Only a visible box whose title matches exactly counts, so a box that has been closed
    // but not yet deleted is skipped.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible() && box->windowTitle() == title)
            return box;
    // A null result means no such box is shown right now, which the start-up prompt test polls for
    // on each timer tick.
    return nullptr;
}

void ClickTab(QTabWidget *tabs, QWidget *page)
{
    // Clicks the centre of the page's tab rectangle through ClickAt instead of calling
    // setCurrentWidget, so the click passes through the tab bar's own mouse handling as a user's
    // would.
    ClickAt(tabs->tabBar(), tabs->tabBar()->tabRect(tabs->indexOf(page)).center());
}

} // namespace

// Answers every request with one canned response, or holds it unanswered until the test answers it (or the client
// gives up). Runs on the UI thread.
class LocalHttpServer : public QObject {
    Q_OBJECT
public:
    // One canned response. The defaults give a 200 OK with an empty body, which is why `{}` in a
    // case table means "any answer" for cases that never reach the server.
    struct Answer {
        int status = 200;
        QByteArray reason = "OK";
        QByteArray body;
        bool silent = false; // accept, read, hold without answering
    };

    // Port 0 lets the system pick a free loopback port; Url reads the chosen port back, so each
    // fixture gets its own server.
    LocalHttpServer()
    {
        connect(&server_, &QTcpServer::newConnection, this, &LocalHttpServer::accept);
        server_.listen(QHostAddress::LocalHost, 0);
    }
    QString Url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
    }
    // Set only affects requests whose head completes afterwards. Requests already held keep
    // waiting until AnswerHeld.
    void Set(const Answer &a) { answer_ = a; }
    void Reply(const QByteArray &body) { Set({200, "OK", body, false}); }
    // The request heads received so far (request line and headers).
    QList<QByteArray> Requests() const { return requests_; }
    // Answers the requests held so far.
    void AnswerHeld(const Answer &a)
    {
        // std::exchange empties held_ before writing, so each held request is answered once. The
        // QPointer check skips sockets deleted while they were held.
        for (const QPointer<QTcpSocket> &s : std::exchange(held_, {}))
            if (s)
                Write(s, a);
    }

private slots:
    // Drains every pending connection, since one newConnection signal can stand for several.
    // Parenting each socket to this server ties its lifetime to the server's.
    void accept()
    {
        while (QTcpSocket *s = server_.nextPendingConnection()) {
            s->setParent(this);
            // The request head may arrive over several readyRead calls. Bytes collect per socket
            // in buffers_ until the blank line that ends the head appears.
            connect(s, &QTcpSocket::readyRead, this, [this, s] {
                QByteArray &buffer = buffers_[s];
                buffer += s->readAll();
                const qsizetype end = buffer.indexOf("\r\n\r\n");
                // The "answered" property makes each connection get at most one answer; bytes read
                // after the head are kept but trigger nothing.
                if (end < 0 || s->property("answered").toBool())
                    return;
                s->setProperty("answered", true);
                // Records the head up to, but not including, the blank line, e.g. "GET /path
                // HTTP/1.1\r\nHost: ..."; the tests match these with startsWith.
                requests_.append(buffer.left(end));
                // answer_ is read at the moment the head completes, so a test must call Set or
                // Reply before its window sends the request.
                if (answer_.silent)
                    held_.append(s);
                else
                    Write(s, answer_);
            });
        }
    }

private:
    // Content-Length follows the body size, so a body of "{}" gives "Content-Length: 2".
    // Connection: close plus disconnectFromHost, which first flushes pending writes, makes each
    // connection carry exactly one response.
    static void Write(QTcpSocket *s, const Answer &a)
    {
        // The reason phrase goes out verbatim, e.g. "HTTP/1.1 503 Service Unavailable\r\n", and
        // the tests compare it inside the window's error text.
        QByteArray out = "HTTP/1.1 " + QByteArray::number(a.status) + ' ' + a.reason + "\r\n";
        // The content type is always JSON, even when a case sends an HTML or empty body.
        out += "Content-Type: application/json; charset=utf-8\r\n";
        out += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n";
        out += "Connection: close\r\n\r\n";
        out += a.body;
        s->write(out);
        s->disconnectFromHost();
    }

    QTcpServer server_;
    Answer answer_;
    QHash<QTcpSocket *, QByteArray> buffers_;
    QList<QByteArray> requests_;
    QList<QPointer<QTcpSocket>> held_;
};

namespace {

const QString kPrompt =
    QStringLiteral("发现新版本！\n\n当前版本: 6.3.0.0\n最新版本: 6.3.0.1\n\n\n修复 A\n修复 B\n\n是否立即更新？");

class UpdateWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The stub is created first and destroyed last because its folder holds
        // update-config.json. ConfigPath depends on it for the whole test.
        stub_ = std::make_unique<StubAdb>(); // the program folder, where update-config.json lives
        // CLI state and built-in defaults are cleared, so the check address comes only from what
        // each test writes or installs.
        ToolBoxCLi::ResetForTests();
        UpdateConfig::SetBuiltInDefaults({});
        // out of reach of a busy machine: the answer, or its lack where a test sets its own, ends each check
        UpdateChecker::SetRequestTimeoutForTests(60s);
        // A fixed clock makes the saved LastCheckTime predictable. Tests compare against this
        // exact time and, in one case, one second earlier.
        UpdateConfig::SetClockForTests([] { return QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9)); });
        dialogs_ = std::make_unique<RecordingDialogs>();
        // Takes over only the http and https handlers, so no browser starts. Other schemes, such
        // as file, are not captured by the recorder.
        urls_ = std::make_unique<UrlRecorder>(QStringList{QStringLiteral("http"), QStringLiteral("https")});
        server_ = std::make_unique<LocalHttpServer>();
    }
    void TearDown() override
    {
        // The window goes first so its tasks, and the close callback that writes this fixture's
        // counters, finish before the recorders and server are destroyed. The timeout is then set
        // back to 10 s and the clock hook cleared.
        win_.reset(); // waits for the start-up task
        urls_.reset();
        dialogs_.reset();
        server_.reset();
        UpdateChecker::SetRequestTimeoutForTests(10s);
        UpdateConfig::SetClockForTests(nullptr);
        UpdateConfig::SetBuiltInDefaults({});
        ToolBoxCLi::ResetForTests();
        stub_.reset();
    }

    QString ConfigPath() const { return stub_->Folder() + QStringLiteral("/update-config.json"); }
    // By default the interval is one day and the last check is the earliest time. The download
    // page always points at the local server, so the "PAGE" cases can compute their expected
    // address.
    void WriteConfig(bool autoCheck, const QString &checkUrl, int intervalDays = 1,
                     const QDateTime &lastCheck = UpdateConfig::EarliestTime())
    {
        UpdateConfig c;
        c.UpdateCheckUrl = checkUrl;
        c.DownloadPageUrl = server_->Url(QStringLiteral("/quernix.php"));
        c.AutoCheckOnStartup = autoCheck;
        c.CheckIntervalDays = intervalDays;
        c.LastCheckTime = lastCheck;
        // Writes the same three leading bytes that the start-up test expects saved files to begin
        // with, so loading a file with that prefix is exercised as well.
        WriteFile(ConfigPath(), "\xEF\xBB\xBF" + c.ToJson().toUtf8());
    }
    QString CheckUrl() const { return server_->Url(QStringLiteral("/quernix/update.php")); }

    MainWin &Window()
    {
        // Each call replaces the previous window, which is destroyed by the reset. The close
        // callback is swapped for a counter.
        win_ = std::make_unique<MainWin>();
        win_->tabPage4->closeAfterUpdate = [this] {
            // closedOnUi_ stays false once any close runs off the UI thread, so tests set it back
            // to true before a case that checks it.
            closedOnUi_ = closedOnUi_ && platform::OnUiThread();
            ++closed_;
        };
        return *win_;
    }
    // Shows the window (its load runs the start-up check) and waits for the check to end.
    MainWin &ShowAndWaitForStartupCheck()
    {
        MainWin &w = Window();
        w.show();
        // WaitAll returns once the window's pool tasks, including the start-up check, have ended
        // within kEventWaitMs.
        EXPECT_TRUE(w.workers.WaitAll(kEventWaitMs));
        QCoreApplication::processEvents(); // the queued close, if any
        return w;
    }
    // Clicks 检查更新 and waits until the button is back.
    void ClickCheckAndWait(MainWin &w)
    {
        // click() is synchronous, so the disabled button and its "检查中..." text right afterwards
        // show that the check runs in the background rather than inside the click.
        w.tabPage4->buttonUpdateCheck->click();
        EXPECT_FALSE(w.tabPage4->buttonUpdateCheck->isEnabled());
        EXPECT_EQ(w.tabPage4->buttonUpdateCheck->text(), QStringLiteral("检查中..."));
        // WaitUntil serves events until the button is enabled again, which marks the end of the
        // check and its report.
        EXPECT_TRUE(WaitUntil([&] { return w.tabPage4->buttonUpdateCheck->isEnabled(); }));
        EXPECT_EQ(w.tabPage4->buttonUpdateCheck->text(), QStringLiteral("检查更新"));
    }
    // The message boxes of the update side (the load of other concerns may show its own).
    QList<RecordingDialogs::Call> UpdateMessages() const
    {
        // Error boxes carry the caption 错误, so they are picked out by text prefix instead. The
        // recorder's list grows across cases, which is why tests take mid(before) to see only new
        // calls.
        QList<RecordingDialogs::Call> out;
        for (const RecordingDialogs::Call &c : dialogs_->Messages())
            if (c.caption == u"检查更新" || c.caption == u"发现新版本" || c.text.startsWith(u"检查更新时发生错误")
                || c.text.startsWith(u"无法打开浏览器") || c.text.startsWith(u"保存更新设置时发生错误"))
                out.append(c);
        return out;
    }

    std::unique_ptr<StubAdb> stub_;
    std::unique_ptr<RecordingDialogs> dialogs_;
    std::unique_ptr<UrlRecorder> urls_;
    std::unique_ptr<LocalHttpServer> server_;
    std::unique_ptr<MainWin> win_;
    int closed_ = 0;
    bool closedOnUi_ = true;
};

TEST_F(UpdateWindow, ManualCheckNewerVersionYesOpensTheDownloadAndCloses)
{
    struct Case {
        const char *what;
        QByteArray downloadPart; // inserted into the reply
        QString opened;          // empty: nothing opened
        QString browserError;    // start of the message after Yes, empty: none
    } cases[] = {
        {"the reply's address", ", \"downloadurl\": \"https://127.0.0.1:1/d/new.zip\"", "https://127.0.0.1:1/d/new.zip",
         ""},
        {"no address: the download page", "", "PAGE", ""},
        {"empty address: the download page", ", \"downloadurl\": \"\"", "PAGE", ""},
        {"not a web address", ", \"downloadurl\": \"file:///tmp/x.sh\"", "", "无法打开浏览器: "},
        {"relative address", ", \"downloadurl\": \"/d/new.zip\"", "", "无法打开浏览器: "},
    };
    // Recorders and the server live across cases, so each case first notes the current counts and
    // resets closed_, then rewrites the config and builds a fresh window.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteConfig(true, CheckUrl());
        server_->Reply("{\"version\": \"6.3.0.1\", \"updatecontent\": \"修复 A\\n修复 B\", \"forceupdate\": true"
                       + c.downloadPart + "}");
        // Queues the answer the recorder returns for the next message box, here the update prompt.
        dialogs_->QueueMessageResult(MsgResult::Yes);
        closed_ = 0;
        const qsizetype before = urls_->Opened().size();
        const qsizetype messagesBefore = UpdateMessages().size();
        MainWin &w = Window();
        ClickCheckAndWait(w);

        const QList<RecordingDialogs::Call> messages = UpdateMessages().mid(messagesBefore);
        ASSERT_GE(messages.size(), 1);
        EXPECT_EQ(messages[0].text, kPrompt);
        EXPECT_EQ(messages[0].caption, QStringLiteral("发现新版本"));
        EXPECT_EQ(messages[0].buttons, MsgButtons::YesNo); // forceupdate does not take No away
        EXPECT_EQ(messages[0].icon, MsgIcon::Information);
        // The manual check prompts on the UI thread with an owner, unlike the start-up check,
        // which prompts from its task without one.
        EXPECT_TRUE(messages[0].onUiThread && messages[0].hadOwner);
        const QList<QUrl> opened = urls_->Opened().mid(before);
        // When nothing may be opened, the second message must be the browser error, and it must be
        // longer than its prefix, i.e. carry a reason.
        if (c.opened.isEmpty()) {
            EXPECT_TRUE(opened.isEmpty());
            ASSERT_EQ(messages.size(), 2);
            EXPECT_TRUE(messages[1].text.startsWith(c.browserError)) << messages[1].text.toStdString();
            EXPECT_GT(messages[1].text.size(), c.browserError.size()); // with a reason
            EXPECT_EQ(messages[1].caption, QStringLiteral("错误"));
            EXPECT_EQ(messages[1].icon, MsgIcon::Error);
        } else {
            const QString expected = c.opened == u"PAGE" ? server_->Url(QStringLiteral("/quernix.php")) : c.opened;
            EXPECT_EQ(opened, QList<QUrl>{QUrl(expected)});
            EXPECT_EQ(messages.size(), 1);
        }
        EXPECT_EQ(closed_, 1) << "Yes closes the window, also when the browser could not be opened";
        // Destroying the window here ends its tasks before the next case writes a new config.
        win_.reset();
    }
    // Checked once after all cases, because OpenedOnUiThread folds every open ever recorded into
    // one flag.
    EXPECT_TRUE(urls_->OpenedOnUiThread());
    EXPECT_TRUE(closedOnUi_);
}

TEST_F(UpdateWindow, ManualCheckNewerVersionNoKeepsTheWindow)
{
    WriteConfig(true, CheckUrl());
    server_->Reply("{\"version\": \"7.0\", \"downloadurl\": \"http://127.0.0.1:1/x\"}");
    dialogs_->QueueMessageResult(MsgResult::No);
    MainWin &w = Window();
    ClickCheckAndWait(w);
    ASSERT_EQ(UpdateMessages().size(), 1);
    EXPECT_EQ(UpdateMessages()[0].caption, QStringLiteral("发现新版本"));
    EXPECT_TRUE(urls_->Opened().isEmpty());
    EXPECT_EQ(closed_, 0);
    // the request went to the configured address exactly, once
    ASSERT_EQ(server_->Requests().size(), 1);
    // The head starts with exactly the configured path, so the address is requested as written.
    EXPECT_TRUE(server_->Requests()[0].startsWith("GET /quernix/update.php HTTP/1.1\r\n"));
}

TEST_F(UpdateWindow, ManualCheckWithoutANewerVersionSaysSo)
{
    // An equal version, a shorter equal one, an older one, a "v" prefix, a missing version, an
    // array, an empty body and HTML must each be reported as up to date, not as an error.
    const QByteArray replies[] = {
        "{\"version\": \"6.3.0.0\"}",
        "{\"version\": \"6.3\"}",
        "{\"version\": \"6.2.9.9\"}",
        "{\"version\": \"v7.0\"}",
        "{}",
        "[\"7.0\"]",
        "",
        "<html>busy</html>",
    };
    for (const QByteArray &reply : replies) {
        SCOPED_TRACE(reply.toStdString());
        WriteConfig(true, CheckUrl());
        server_->Reply(reply);
        const qsizetype before = UpdateMessages().size();
        MainWin &w = Window();
        ClickCheckAndWait(w);
        const QList<RecordingDialogs::Call> messages = UpdateMessages().mid(before);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0].text, QStringLiteral("当前已是最新版本！"));
        EXPECT_EQ(messages[0].caption, QStringLiteral("检查更新"));
        EXPECT_EQ(messages[0].icon, MsgIcon::Information);
        win_.reset();
    }
    EXPECT_TRUE(urls_->Opened().isEmpty());
    EXPECT_EQ(closed_, 0);
}

TEST_F(UpdateWindow, ManualCheckFailuresAreReportedAndTheButtonComesBack)
{
    // a port where nothing listens
    QTcpServer closed;
    // Binding port 0 and closing again gives a port on which nothing listens, so the request is
    // refused.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QString refused = QStringLiteral("http://127.0.0.1:%1/quernix/update.php").arg(closed.serverPort());
    closed.close();

    // exact compares the whole text; otherwise the text must start with expected and be longer
    // than it, i.e. add a reason.
    struct Case {
        const char *what;
        LocalHttpServer::Answer answer;
        QString checkUrl; // empty: the server
        QString expected; // the message begins so
        bool exact;
    } cases[] = {
        {"server error",
         {500, "Internal Server Error", "{\"version\": \"9.0\"}", false},
         "",
         "检查更新时发生错误:\n网络请求失败: Response status code does not indicate success: 500 (Internal Server "
         "Error).",
         true},
        {"not found", {404, "Not Found", "", false}, "", "检查更新时发生错误:\n网络请求失败: ", false},
        {"no answer within the time-out",
         {200, "OK", "", true},
         "",
         "检查更新时发生错误:\n请求超时，请检查网络连接",
         true},
        {"connection refused", {}, refused, "检查更新时发生错误:\n网络请求失败: ", false},
        {"empty address", {}, " ", "检查更新时发生错误:\n检查更新失败: ", false},
        {"relative address", {}, "quernix/update.php", "检查更新时发生错误:\n检查更新失败: ", false},
        {"not a web address", {}, "file:///etc/hostname", "检查更新时发生错误:\n检查更新失败: ", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Only the silent case gets the short 300 ms timeout, so the timeout ends it quickly. All
        // other cases keep 60 s, so their answer ends them.
        UpdateChecker::SetRequestTimeoutForTests(c.answer.silent ? 300ms : 60s);
        // A case's checkUrl replaces the server address. " " is a single space, for the "empty
        // address" case.
        WriteConfig(true, c.checkUrl.isEmpty() ? CheckUrl() : c.checkUrl);
        server_->Set(c.answer);
        const qsizetype before = UpdateMessages().size();
        MainWin &w = Window();
        ClickCheckAndWait(w);
        const QList<RecordingDialogs::Call> messages = UpdateMessages().mid(before);
        ASSERT_EQ(messages.size(), 1);
        if (c.exact)
            EXPECT_EQ(messages[0].text, c.expected);
        else
            EXPECT_TRUE(messages[0].text.startsWith(c.expected) && messages[0].text.size() > c.expected.size())
                << messages[0].text.toStdString();
        EXPECT_EQ(messages[0].caption, QStringLiteral("错误"));
        EXPECT_EQ(messages[0].icon, MsgIcon::Error);
        win_.reset();
    }
    EXPECT_TRUE(urls_->Opened().isEmpty());
    EXPECT_EQ(closed_, 0);
}

TEST_F(UpdateWindow, ManualCheckCannotBeStartedTwiceAndTheWindowStaysUsable)
{
    WriteConfig(true, CheckUrl());
    server_->Set({200, "OK", "", true});            // held until answered below
    UpdateChecker::SetRequestTimeoutForTests(2min); // the answer, not the time-out, ends the check
    MainWin &w = Window();
    w.tabPage4->buttonUpdateCheck->click();
    // QAbstractButton::click does nothing on a disabled button, so the single recorded request
    // below shows the second click sent nothing.
    w.tabPage4->buttonUpdateCheck->click(); // disabled: nothing happens
    // the UI thread keeps serving while the request waits
    ASSERT_TRUE(WaitUntil([&] { return server_->Requests().size() == 1; }));
    // Unticking saves at once, even while a check is running. The file text is matched literally,
    // including the key's spacing and trailing comma.
    w.tabPage4->checkBoxUpdate->setChecked(false);
    EXPECT_TRUE(ReadFile(ConfigPath()).contains("\"AutoCheckOnStartup\": false,"));
    EXPECT_EQ(w.tabPage4->buttonUpdateCheck->text(), QStringLiteral("检查中..."));
    EXPECT_FALSE(w.tabPage4->buttonUpdateCheck->isEnabled());
    // Answering the held request with a 503 is what ends the check; the two-minute timeout never
    // fires.
    server_->AnswerHeld({503, "Service Unavailable", "", false});
    EXPECT_TRUE(WaitUntil([&] { return w.tabPage4->buttonUpdateCheck->isEnabled(); }));
    EXPECT_EQ(w.tabPage4->buttonUpdateCheck->text(), QStringLiteral("检查更新"));
    EXPECT_EQ(server_->Requests().size(), 1);
    ASSERT_EQ(UpdateMessages().size(), 1);
    EXPECT_EQ(UpdateMessages()[0].text, QStringLiteral("检查更新时发生错误:\n网络请求失败: Response status code does "
                                                       "not indicate success: 503 (Service Unavailable)."));
}

TEST_F(UpdateWindow, StartupCheckRunsAtEveryStartAndRecordsIt)
{
    struct Case {
        const char *what;
        bool writeFile;
    } cases[] = {
        {"no settings file: the defaults", false},
        {"checked a second ago, long interval", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The file is removed first, so the first case loads the built-in defaults installed on
        // the next line.
        QFile::remove(ConfigPath());
        // Built-in defaults: check address, download page, and the start-up check switched on.
        UpdateConfig::SetBuiltInDefaults({CheckUrl(), server_->Url(QStringLiteral("/quernix.php")), true});
        if (c.writeFile)
            WriteConfig(true, CheckUrl(), 30, QDateTime(QDate(2026, 5, 6), QTime(7, 8, 8)));
        server_->Reply("{\"version\": \"6.3.0.0\"}");
        const qsizetype requests = server_->Requests().size();
        MainWin &w = ShowAndWaitForStartupCheck();
        EXPECT_EQ(server_->Requests().size(), requests + 1);
        EXPECT_TRUE(w.tabPage4->checkBoxUpdate->isChecked());
        EXPECT_TRUE(UpdateMessages().isEmpty()) << "the start-up check reports no 'no update'";
        // After the check the file is rewritten with the clock's time. The interval is either kept
        // at 30 from the file or takes the default of 1.
        const UpdateConfig saved = UpdateConfig::Load(ConfigPath());
        EXPECT_EQ(saved.LastCheckTime, QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9)));
        EXPECT_EQ(saved.UpdateCheckUrl, CheckUrl());
        EXPECT_TRUE(saved.AutoCheckOnStartup);
        EXPECT_EQ(saved.CheckIntervalDays, c.writeFile ? 30 : 1);
        EXPECT_TRUE(ReadFile(ConfigPath()).startsWith("\xEF\xBB\xBF{\r\n"));
        win_.reset();
    }
    EXPECT_EQ(closed_, 0);
}

TEST_F(UpdateWindow, StartupCheckOffMakesNoRequestAndLeavesTheFile)
{
    WriteConfig(false, CheckUrl());
    const QByteArray before = ReadFile(ConfigPath());
    server_->Reply("{\"version\": \"9.0\"}");
    MainWin &w = ShowAndWaitForStartupCheck();
    EXPECT_FALSE(w.tabPage4->checkBoxUpdate->isChecked()); // shown without being stored again
    // Waits 100 ms and serves events to give any late request time to arrive before asserting that
    // none did.
    QThread::msleep(100);
    QCoreApplication::processEvents();
    EXPECT_TRUE(server_->Requests().isEmpty());
    // The file must be byte-for-byte unchanged, so loading a disabled setting does not write it
    // back.
    EXPECT_EQ(ReadFile(ConfigPath()), before);
    EXPECT_TRUE(UpdateMessages().isEmpty());
}

TEST_F(UpdateWindow, StartupCheckPromptsFromItsTaskAndClosesOnTheUiThread)
{
    struct Case {
        const char *what;
        LocalHttpServer::Answer answer;
        MsgResult answerToPrompt;
        QString firstMessage; // start
        int closed;
        int opened;
    } cases[] = {
        {"newer, Yes",
         {200, "OK", "{\"version\": \"6.3.0.1\", \"updatecontent\": \"修复 A\\n修复 B\"}", false},
         MsgResult::Yes,
         kPrompt,
         1,
         1},
        {"newer, No",
         {200, "OK", "{\"version\": \"6.3.0.1\", \"updatecontent\": \"修复 A\\n修复 B\"}", false},
         MsgResult::No,
         kPrompt,
         0,
         0},
        {"failure",
         {503, "Service Unavailable", "", false},
         MsgResult::OK,
         "检查更新时发生错误:\n网络请求失败: Response status code does not indicate success: 503",
         0,
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteConfig(true, CheckUrl());
        server_->Set(c.answer);
        // The failure case queues OK because its only box is the error report; Yes and No answer
        // the prompt.
        dialogs_->QueueMessageResult(c.answerToPrompt);
        closed_ = 0;
        closedOnUi_ = true;
        const qsizetype opened = urls_->Opened().size();
        const qsizetype before = UpdateMessages().size();
        ShowAndWaitForStartupCheck();
        // The close is queued to the UI thread, so the test waits for the expected count instead
        // of reading it at once.
        EXPECT_TRUE(WaitUntil([&] { return closed_ == c.closed; }));
        EXPECT_TRUE(closedOnUi_);
        const QList<RecordingDialogs::Call> messages = UpdateMessages().mid(before);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].text.startsWith(c.firstMessage)) << messages[0].text.toStdString();
        EXPECT_FALSE(messages[0].onUiThread) << "shown from the task, without an owner";
        EXPECT_FALSE(messages[0].hadOwner);
        EXPECT_EQ(urls_->Opened().size() - opened, c.opened);
        // recorded whatever the outcome
        EXPECT_EQ(UpdateConfig::Load(ConfigPath()).LastCheckTime, QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9)));
        win_.reset();
    }
    EXPECT_TRUE(urls_->OpenedOnUiThread());
}

TEST_F(UpdateWindow, UntickingDuringTheStartupCheckSurvivesItsRecord)
{
    // A three-day interval, so the record written after the check can be seen to keep the interval
    // as well as the unticked setting.
    WriteConfig(true, CheckUrl(), 3);
    server_->Set({200, "OK", "", true});            // held until answered below
    UpdateChecker::SetRequestTimeoutForTests(2min); // the answer, not the time-out, ends the check
    MainWin &w = Window();
    w.show();
    ASSERT_TRUE(WaitUntil([&] { return server_->Requests().size() == 1; }));
    // The task is blocked waiting for its reply here, so the record it writes afterwards must
    // merge with this change rather than overwrite it.
    w.tabPage4->checkBoxUpdate->setChecked(false); // while the task waits for the reply
    server_->AnswerHeld({503, "Service Unavailable", "", false});
    ASSERT_TRUE(w.workers.WaitAll(kEventWaitMs));
    const UpdateConfig saved = UpdateConfig::Load(ConfigPath());
    EXPECT_FALSE(saved.AutoCheckOnStartup);
    EXPECT_EQ(saved.LastCheckTime, QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9)));
    EXPECT_EQ(saved.CheckIntervalDays, 3);
    ASSERT_EQ(UpdateMessages().size(), 1);
    EXPECT_EQ(UpdateMessages()[0].text, QStringLiteral("检查更新时发生错误:\n网络请求失败: Response status code does "
                                                       "not indicate success: 503 (Service Unavailable)."));
}

TEST_F(UpdateWindow, CheckBoxStoresTheSettingKeepingTheOthers)
{
    WriteConfig(true, CheckUrl(), 5);
    MainWin &w = Window();
    struct Step {
        Qt::CheckState state;
        bool stored;
    } steps[] = {{Qt::Unchecked, false}, {Qt::Checked, true}, {Qt::Unchecked, false}, {Qt::PartiallyChecked, true}};
    for (const Step &s : steps) {
        w.tabPage4->checkBoxUpdate->setCheckState(s.state);
        const UpdateConfig saved = UpdateConfig::Load(ConfigPath());
        EXPECT_EQ(saved.AutoCheckOnStartup, s.stored) << int(s.state);
        EXPECT_EQ(saved.CheckIntervalDays, 5);
        EXPECT_EQ(saved.UpdateCheckUrl, CheckUrl());
        EXPECT_EQ(w.tabPage4->updateConfig->AutoCheckOnStartup, s.stored);
    }
    EXPECT_TRUE(UpdateMessages().isEmpty());

    // a file that cannot be written: no message, the setting stays in memory
    win_.reset();
    QFile::remove(ConfigPath());
    // Turns the config path into a directory so writing it fails. The setting must change in
    // memory with no error box shown.
    QDir().mkpath(ConfigPath());
    MainWin &w2 = Window();
    w2.tabPage4->checkBoxUpdate->setChecked(false);
    EXPECT_FALSE(w2.tabPage4->updateConfig->AutoCheckOnStartup);
    EXPECT_TRUE(QFileInfo(ConfigPath()).isDir());
    EXPECT_TRUE(UpdateMessages().isEmpty());
    // Removes the directory so the stub's folder holds no stray entry at that path.
    QDir(ConfigPath()).removeRecursively();
}

TEST_F(UpdateWindow, TheStartupPromptLeavesTheMainWindowUsable)
{
    // Without the recorder, real QMessageBox windows appear, so ownership and modality can be
    // inspected.
    dialogs_.reset(); // the real message boxes
    WriteConfig(true, CheckUrl());
    server_->Reply("{\"version\": \"6.3.0.1\", \"updatecontent\": \"修复 A\\n修复 B\"}");
    MainWin &w = Window();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // The window must start on another tab, or clicking tab 3 would prove nothing.
    ASSERT_NE(w.tabControl1->currentWidget(), w.tabPage3);

    // Each step runs from a timer, so that it also runs inside the loop of a box that holds the window back.
    int step = 0;
    bool tabTaken = false, ownerless = false, nonModal = false;
    QTimer driver;
    // Each tick runs at most one step, so the tab click is fully handled before No is clicked on a
    // later tick. Ticks before the box appears do nothing.
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QMessageBox *box = OpenMessageBox(QStringLiteral("发现新版本"));
        if (!box)
            return;
        if (step == 0) {
            ownerless = box->parentWidget() == nullptr;
            nonModal = !box->isModal() && QApplication::activeModalWidget() == nullptr;
            EXPECT_EQ(box->text(), kPrompt);
            ClickTab(w.tabControl1, w.tabPage3); // 调试, while the prompt is open
            tabTaken = w.tabControl1->currentWidget() == w.tabPage3;
            step = 1;
        } else if (step == 1) {
            ClickAt(box->button(QMessageBox::No));
            step = 2;
        }
    });
    driver.start(10);
    // The driver's timer has to fire while WaitAll waits; step reaching 2 below shows it did, and
    // the task ends after No.
    ASSERT_TRUE(w.workers.WaitAll(kEventWaitMs));
    driver.stop();
    EXPECT_EQ(step, 2);
    EXPECT_TRUE(ownerless);
    EXPECT_TRUE(nonModal);
    EXPECT_TRUE(tabTaken) << "the main window takes the click while the prompt is open";
    // After No the prompt must be gone, not merely hidden behind the window.
    EXPECT_EQ(OpenMessageBox(QStringLiteral("发现新版本")), nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(closed_, 0); // No keeps the window
    EXPECT_EQ(UpdateConfig::Load(ConfigPath()).LastCheckTime, QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9)));
}

TEST_F(UpdateWindow, RepliesWithoutBoundFailSoonWhileTheWindowAnswers)
{
    // One MiB of filler, sent repeatedly by the streaming server: 300 times for the bounded cases,
    // and without end for the others, as the case names say.
    const QByteArray mib(1 << 20, 'x');
    struct Case {
        const char *what;
        bool manual; // else the start-up check
        StreamingHttpServer::Answer answer;
    } cases[] = {
        {"manual check, 300 MiB", true, StreamingHttpServer::Ok(mib, 300)},
        {"manual check, without end", true, StreamingHttpServer::Ok(mib, -1)},
        {"start-up check, 300 MiB", false, StreamingHttpServer::Ok(mib, 300)},
        {"start-up check, without end", false, StreamingHttpServer::Ok(mib, -1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        StreamingHttpServer server(c.answer);
        // The start-up check is enabled only in start-up cases, so manual cases are not disturbed
        // by a second request.
        WriteConfig(!c.manual, server.Url(QStringLiteral("/quernix/update.php")));
        const qsizetype before = UpdateMessages().size();
        // Resets the peak resident size before the window exists, so the later limit measures only
        // this case.
        ResetPeakResident();
        MainWin &w = Window();
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        if (c.manual) {
            ClickTab(w.tabControl1, w.tabPage4); // 说明
            ClickAt(w.tabPage4->buttonUpdateCheck);
            EXPECT_EQ(w.tabPage4->buttonUpdateCheck->text(), QStringLiteral("检查中..."));
        }
        // The UI thread's pulse while the answer streams in.
        WindowPulse pulse(&w);
        pulse.Start();
        ASSERT_TRUE(WaitUntil([&] { return UpdateMessages().size() > before; }));
        pulse.Stop();

        // the size limit ended the check, not the request's time-out (its text is another)
        EXPECT_EQ(UpdateMessages()[before].text.toStdString(),
                  "检查更新时发生错误:\n网络请求失败: 服务器的回复超过 64 KiB 的上限，已停止接收");
        EXPECT_TRUE(pulse.KeptServing()) << "the window answers while the reply streams in";
        // A peak under 200 MiB and under 64 MiB sent show that reading stopped long before the 300
        // MiB or endless stream was consumed.
        EXPECT_LT(PeakResidentMiB(), 200);
        EXPECT_LT(server.Sent(), 64 << 20);
        if (c.manual) {
            EXPECT_TRUE(WaitUntil([&] { return w.tabPage4->buttonUpdateCheck->isEnabled(); }));
        }
        // Waits for the tasks before the streaming server goes out of scope at the end of the
        // iteration.
        EXPECT_TRUE(w.workers.WaitAll(kEventWaitMs));
        win_.reset();
    }
    EXPECT_EQ(closed_, 0);
}

} // namespace

#include "update_window_test.moc"
