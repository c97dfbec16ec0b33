// The start-up update prompt as the real message box shows it, on a screen 1000 pixels tall: a reply written the
// way a typical service writes it (escaped slashes, \u escapes, long release notes) is decoded, the prompt fits
// the screen with its buttons, stays above the main window without holding it back, and Yes opens the decoded
// download address.
#include "domain/updateconfig.h"
#include "mainwin.h"
#include "pointer_click.h"
#include "shell/toolboxcli.h"
#include "streaming_http_server.h"
#include "stubadb.h"
#include "test_files.h"
#include "url_recorder.h"
#include "wait_until.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

QMessageBox *OpenPrompt()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible() && box->windowTitle() == u"发现新版本")
            return box;
    return nullptr;
}

// The reply as PHP's json_encode writes it: "\/" for every slash, \uXXXX for every character past ASCII.
QByteArray EscapedReply(int noteLines)
{
    QByteArray notes;
    for (int i = 1; i <= noteLines; ++i)
        notes += QByteArray::number(i) + ". \\u4fee\\u590d\\u4e86\\u4e00\\u4e2a\\u95ee\\u9898 \\ud83d\\udc1e\\n";
    return "{\"version\":\"6.3.0.1\",\"updatecontent\":\"" + notes
           + "\",\"downloadurl\":\"http:\\/\\/127.0.0.1\\/dl\\/x.zip\",\"forceupdate\":false}";
}

} // namespace

TEST(UpdatePrompt, EscapedLongReplyFitsTheScreenStaysAboveTheWindowAndYesOpensTheDecodedAddress)
{
    StubAdb stub; // the program folder, where update-config.json lives
    ToolBoxCLi::ResetForTests();
    UpdateConfig::SetBuiltInDefaults({});
    StreamingHttpServer server(StreamingHttpServer::Ok(EscapedReply(80)));
    UrlRecorder urls({QStringLiteral("http"), QStringLiteral("https")});
    UpdateConfig config;
    config.UpdateCheckUrl = server.Url(QStringLiteral("/quernix/update.php"));
    config.DownloadPageUrl = server.Url(QStringLiteral("/quernix.php"));
    config.AutoCheckOnStartup = true;
    WriteFile(stub.Folder() + QStringLiteral("/update-config.json"), "\xEF\xBB\xBF" + config.ToJson().toUtf8());

    int closed = 0;
    auto win = std::make_unique<MainWin>(); // its own (real) message boxes
    win->tabPage4->closeAfterUpdate = [&closed] { ++closed; };
    win->show(); // the load starts the check
    ASSERT_TRUE(QTest::qWaitForWindowExposed(win.get()));

    QMessageBox *box = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (box = OpenPrompt()) != nullptr; }, 15000)) << [] {
        std::string shown;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *m = qobject_cast<QMessageBox *>(w); m && m->isVisible())
                shown += (m->windowTitle() + QStringLiteral(": ") + m->text() + u'\n').toStdString();
        return shown;
    }();
    QCoreApplication::processEvents(); // laid out and placed
    const QRect screen = box->screen()->availableGeometry();
    EXPECT_LE(box->frameGeometry().height(), screen.height());
    for (QMessageBox::StandardButton b : {QMessageBox::Yes, QMessageBox::No}) {
        ASSERT_NE(box->button(b), nullptr);
        const QRect onScreen(box->button(b)->mapToGlobal(QPoint(0, 0)), box->button(b)->size());
        EXPECT_TRUE(screen.contains(onScreen)) << "button " << int(b) << " off the screen";
    }
    const QString text = box->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("发现新版本！\n\n当前版本: "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\n80. 修复了一个问题 \U0001F41E\n"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("\n\n是否立即更新？")));
    EXPECT_FALSE(text.contains(u'\\'));

    // No owner and no modality, so the window stays usable; transient for it, so a click on it leaves the
    // prompt above it.
    EXPECT_EQ(box->parentWidget(), nullptr);
    EXPECT_FALSE(box->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    ASSERT_NE(box->windowHandle(), nullptr);
    EXPECT_EQ(box->windowHandle()->transientParent(), win->windowHandle());
    EXPECT_TRUE(win->tabControl1->isEnabled());

    ClickAt(box->button(QMessageBox::Yes));
    ASSERT_TRUE(win->workers.WaitAll(15000));
    ASSERT_TRUE(WaitUntil([&] { return closed == 1; }));
    EXPECT_EQ(urls.Opened(), QList<QUrl>{QUrl(QStringLiteral("http://127.0.0.1/dl/x.zip"))});

    win.reset();
    UpdateConfig::SetBuiltInDefaults({});
    ToolBoxCLi::ResetForTests();
}
