#include "services/command_dialogs.h"
#include "services/command_service.h"
#include "widget_lookup.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QList<CommandMessageDialog *> openDialogs()
{
    QList<CommandMessageDialog *> found;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<CommandMessageDialog *>(w); d && d->isVisible())
            found << d;
    return found;
}

// The message or output a dialog shows.
QString shownText(const QDialog *dialog)
{
    const auto *shown = namedChild<QPlainTextEdit>(dialog, QStringLiteral("messageText"));
    return shown ? shown->toPlainText() : QString();
}

TEST(CommandDialogsTest, ModalPlainScrollingTextWithOneCloseButton)
{
    QWidget page;
    page.show();
    QString longText = QStringLiteral("<b>not bold</b>\n");
    for (int i = 0; i < 400; ++i)
        longText += QStringLiteral("line %1\n").arg(i);

    for (bool error : {true, false}) {
        SCOPED_TRACE(error ? "error dialog" : "result dialog");
        QPointer<CommandMessageDialog> dialog =
            error ? showErrorDialog(&page, longText, QStringLiteral("Terminal Not Ready"))
                  : showCommandExecutionResultDialog(&page, longText, QStringLiteral("Command Output"));
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(dialog->isModal());
        EXPECT_EQ(dialog->windowTitle(), error ? "Terminal Not Ready" : "Command Output");
        EXPECT_EQ(dialog->parentWidget(), &page);
        auto *shown = namedChild<QPlainTextEdit>(dialog.data(), QStringLiteral("messageText"));
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->toPlainText(), longText); // tags stay text
        EXPECT_TRUE(shown->isReadOnly());
        QApplication::processEvents();
        EXPECT_GT(shown->verticalScrollBar()->maximum(), 0);

        const QList<QPushButton *> buttons = dialog->findChildren<QPushButton *>();
        ASSERT_EQ(buttons.size(), 1);
        EXPECT_EQ(buttons.first()->text(), "关闭");
        QTest::mouseClick(buttons.first(), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 5000)) << "closing must release the dialog";
    }
}

TEST(CommandDialogsTest, AProgramThatCannotStartShowsTheErrorDialog)
{
    QWidget page;
    page.show();
    CommandService service; // the program's own dialogs
    service.executeAndShowPopup(&page, QStringLiteral("no-such-program-4711 --help"));
    ASSERT_TRUE(QTest::qWaitFor([] { return !openDialogs().isEmpty(); }, 20000));
    CommandMessageDialog *dialog = openDialogs().first();
    EXPECT_EQ(dialog->windowTitle(), "Error Executing Command");
    EXPECT_TRUE(shownText(dialog).startsWith("Failed to execute command: no-such-program-4711 --help\nError: "));
    QPointer<CommandMessageDialog> guard(dialog);
    auto *close = namedChild<QPushButton>(dialog, QStringLiteral("closeButton"));
    ASSERT_TRUE(close);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 5000));
}

TEST(CommandDialogsTest, LaterWindowsOpenOffsetAndResultsNameTheirCommand)
{
    QWidget page;
    page.resize(600, 400);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QList<QPointer<QWidget>> windows;
    windows << showErrorDialog(&page, QStringLiteral("x"), QStringLiteral("Terminal Not Ready"));
    windows << showErrorDialog(&page, QStringLiteral("y"), QStringLiteral("Terminal Not Ready"));
    windows << showRunningCommandDialog(&page, QStringLiteral("正在运行命令"), QStringLiteral("sleep 30"));
    windows << showCommandExecutionResultDialog(&page, QStringLiteral("a"), QStringLiteral("Command Output"),
                                                QStringLiteral("uptime"));
    for (int i = 1; i < windows.size(); ++i) {
        ASSERT_TRUE(windows[i]);
        EXPECT_NE(windows[i]->pos(), windows[i - 1]->pos()) << i;
    }
    // Two dialogs of the same size: one step down and to the right.
    EXPECT_EQ(windows[1]->pos() - windows[0]->pos(), QPoint(1, 1) * CommandWindows::stackOffset);
    // A place that has become free is taken again before a further step.
    const QPoint firstPlace = windows[0]->pos();
    delete windows[0].data();
    QPointer<QWidget> again = showErrorDialog(&page, QStringLiteral("z"), QStringLiteral("Terminal Not Ready"));
    EXPECT_EQ(again->pos(), firstPlace);
    windows << again;
    auto *result = qobject_cast<CommandMessageDialog *>(windows[3].data());
    const auto *commandLine = result->findChild<QLabel *>(QStringLiteral("commandLine"));
    ASSERT_NE(commandLine, nullptr);
    EXPECT_EQ(commandLine->text(), QStringLiteral("uptime"));
    EXPECT_EQ(result->windowTitle(), QStringLiteral("Command Output"));
    EXPECT_EQ(windows[1]->findChild<QLabel *>(QStringLiteral("commandLine")), nullptr);

    // The indicator belongs to the page's window, which keeps it above that window; it is no modal window.
    auto *indicator = qobject_cast<RunningCommandDialog *>(windows[2].data());
    EXPECT_EQ(indicator->parentWidget(), &page);
    EXPECT_FALSE(indicator->isModal());
    QSignalSpy stop(indicator, &RunningCommandDialog::stopRequested);
    auto *stopButton = namedChild<QPushButton>(indicator, QStringLiteral("stopButton"));
    ASSERT_TRUE(stopButton);
    QTest::mouseClick(stopButton, Qt::LeftButton);
    EXPECT_EQ(stop.count(), 1);
    EXPECT_FALSE(stopButton->isEnabled());
    for (QPointer<QWidget> &w : windows)
        delete w.data();
}

} // namespace
