#include "services/command_service.h"
#include "services/command_dialogs.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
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

TEST(CommandDialogsTest, ModalPlainScrollingTextWithOneCloseButton)
{
    QWidget page;
    page.show();
    QString longText = QStringLiteral("<b>not bold</b>\n");
    for (int i = 0; i < 400; ++i)
        longText += QStringLiteral("line %1\n").arg(i);

    for (bool error : {true, false}) {
        SCOPED_TRACE(error ? "error dialog" : "result dialog");
        QPointer<CommandMessageDialog> dialog = error ? showErrorDialog(&page, longText, QStringLiteral("Terminal Not Ready"))
                                                      : showCommandExecutionResultDialog(&page, longText, QStringLiteral("Command Output"));
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(dialog->isModal());
        EXPECT_EQ(dialog->windowTitle(), error ? "Terminal Not Ready" : "Command Output");
        EXPECT_EQ(dialog->parentWidget(), &page);
        EXPECT_EQ(dialog->text(), longText); // tags stay text
        EXPECT_TRUE(dialog->textView()->isReadOnly());
        QApplication::processEvents();
        EXPECT_GT(dialog->textView()->verticalScrollBar()->maximum(), 0);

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
    EXPECT_TRUE(dialog->text().startsWith("Failed to execute command: no-such-program-4711 --help\nError: "));
    QPointer<CommandMessageDialog> guard(dialog);
    dialog->closeButton()->click();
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
    auto *result = qobject_cast<CommandMessageDialog *>(windows[3].data());
    ASSERT_NE(result->commandLine(), nullptr);
    EXPECT_EQ(result->commandLine()->text(), QStringLiteral("uptime"));
    EXPECT_EQ(result->windowTitle(), QStringLiteral("Command Output"));
    EXPECT_EQ(qobject_cast<CommandMessageDialog *>(windows[0].data())->commandLine(), nullptr);

    // The open result dialogs leave the indicator's "停止" usable.
    auto *indicator = qobject_cast<RunningCommandDialog *>(windows[2].data());
    QSignalSpy stop(indicator, &RunningCommandDialog::stopRequested);
    // Through the window, as the pointer's press comes, so that a blocked window would drop it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(indicator));
    const QPoint at = indicator->stopButton()->mapTo(indicator, indicator->stopButton()->rect().center());
    QTest::mouseClick(indicator->windowHandle(), Qt::LeftButton, {}, at);
    EXPECT_EQ(stop.count(), 1);
    EXPECT_FALSE(indicator->stopButton()->isEnabled());
    for (QPointer<QWidget> &w : windows)
        delete w.data();
}

} // namespace
