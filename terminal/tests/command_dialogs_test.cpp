/*
 * Tests the dialogs that the command helpers and CommandService open. The error and result dialogs
 * are modal, read-only, scrollable, close with one button and are deleted when closed. Their text
 * can be selected with the mouse but not the keyboard. A command that cannot start opens the error
 * dialog. Later windows are offset and take back freed positions, and running-command indicators
 * of different heights do not overlap. The last tests cover ResultTextView's column counting,
 * point-to-offset mapping, and a result of half a million lines. The helpers read and select text
 * the same way whether the dialog's "messageText" child is a ResultTextView or a QPlainTextEdit.
 */
#include "services/command_dialogs.h"
#include "services/command_service.h"
#include "services/result_text_view.h"
#include "test_waits.h"
#include "widget_lookup.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>

#include <gtest/gtest.h>

namespace {

QList<CommandMessageDialog *> openDialogs()
{
    QList<CommandMessageDialog *> found;
    // Only visible dialogs count, so a dialog that is hidden but not yet destroyed does not
    // satisfy a wait for an open one.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<CommandMessageDialog *>(w); d && d->isVisible())
            found << d;
    return found;
}

// The message or output a dialog shows: a message in a text box, a result in the result view.
QString shownText(const QDialog *dialog)
{
    // The same object name is used for both kinds of text area. Any other type gives an empty
    // string, so the caller's comparison fails instead of crashing.
    const auto *area = namedChild<QAbstractScrollArea>(dialog, QStringLiteral("messageText"));
    if (const auto *result = qobject_cast<const ResultTextView *>(area))
        return result->text();
    if (const auto *message = qobject_cast<const QPlainTextEdit *>(area))
        return message->toPlainText();
    return {};
}

QString selectedText(const QAbstractScrollArea *area)
{
    if (const auto *result = qobject_cast<const ResultTextView *>(area))
        return result->selectedText();
    if (const auto *message = qobject_cast<const QPlainTextEdit *>(area))
        return message->textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return {};
}

// Brings a dialog to the front as a person would and waits until its keys go to it.
void activate(QWidget *window)
{
    window->activateWindow();
    // A failed ASSERT here only returns from this helper, and the calling test carries on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }, eventWaitMs));
    ASSERT_NE(QApplication::focusWidget(), nullptr);
}

TEST(CommandDialogsTest, ModalPlainScrollingTextWithOneCloseButton)
{
    QWidget page;
    page.show();
    // The HTML tags check that text is shown literally, and the 400 extra lines make sure the view
    // has to scroll.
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
        auto *shown = namedChild<QAbstractScrollArea>(dialog.data(), QStringLiteral("messageText"));
        ASSERT_TRUE(shown);
        EXPECT_EQ(shownText(dialog), longText); // tags stay text
        // Lets the layout run so the scroll bar has its real range before it is checked.
        QApplication::processEvents();
        EXPECT_GT(shown->verticalScrollBar()->maximum(), 0);

        // Read-only: typing into the text changes nothing.
        activate(dialog);
        shown->setFocus();
        // Keys go to whatever has focus after setFocus, so the check holds even if focus moved
        // elsewhere.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("typed"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        EXPECT_EQ(shownText(dialog), longText);

        const QList<QPushButton *> buttons = dialog->findChildren<QPushButton *>();
        ASSERT_EQ(buttons.size(), 1);
        EXPECT_EQ(buttons.first()->text(), "关闭");
        // Clicking the only button must destroy the dialog, which the QPointer detects by becoming
        // null.
        QTest::mouseClick(buttons.first(), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 5000)) << "closing must release the dialog";
    }
}

// The text is selectable by mouse, and there is no caret: keys that would move or extend one select nothing.
TEST(CommandDialogsTest, TextIsSelectedByMouseWithNoCaret)
{
    QWidget page;
    page.show();
    const QString text = QStringLiteral("first line\nsecond line\nthird");
    for (bool error : {true, false}) {
        SCOPED_TRACE(error ? "error dialog" : "result dialog");
        QPointer<CommandMessageDialog> dialog =
            error ? showErrorDialog(&page, text, QStringLiteral("Terminal Not Ready"))
                  : showCommandExecutionResultDialog(&page, text, QStringLiteral("Command Output"));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.data()));
        activate(dialog);
        auto *area = namedChild<QAbstractScrollArea>(dialog.data(), QStringLiteral("messageText"));
        ASSERT_TRUE(area);
        // Tab to the text, then every key that moves or extends a caret.
        for (int i = 0; i < 3 && QApplication::focusWidget() != area; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), area);
        for (Qt::Key key : {Qt::Key_Right, Qt::Key_Down, Qt::Key_End})
            QTest::keyClick(area, key, Qt::ShiftModifier);
        EXPECT_EQ(selectedText(area), QString());

        // A drag from the start of "second" to the end of "thi" selects exactly that.
        const qsizetype from = text.indexOf(QLatin1String("second")), to = text.indexOf(QLatin1String("rd"));
        QPoint start, end;
        if (auto *result = qobject_cast<ResultTextView *>(area)) {
            // pointOf gives a viewport point for an offset. The QPlainTextEdit branch uses the
            // centre of the cursor rectangle at the same offsets instead.
            start = result->pointOf(from);
            end = result->pointOf(to);
        } else {
            auto *message = qobject_cast<QPlainTextEdit *>(area);
            QTextCursor cursor(message->document());
            cursor.setPosition(int(from));
            start = message->cursorRect(cursor).center();
            cursor.setPosition(int(to));
            end = message->cursorRect(cursor).center();
        }
        QTest::mousePress(area->viewport(), Qt::LeftButton, {}, start);
        QTest::mouseMove(area->viewport(), end);
        QTest::mouseRelease(area->viewport(), Qt::LeftButton, {}, end);
        EXPECT_EQ(selectedText(area), QStringLiteral("second line\nthi"));
        // Deleted directly so the next loop pass starts without this dialog stacked on the page.
        delete dialog.data();
    }
}

TEST(CommandDialogsTest, AProgramThatCannotStartShowsTheErrorDialog)
{
    QWidget page;
    page.show();
    CommandService service; // the program's own dialogs
    // The program name does not exist, so the command fails to start and the service opens its
    // error dialog.
    service.executeAndShowPopup(&page, QStringLiteral("no-such-program-4711 --help"));
    // The long wait allows for the failed start to be reported asynchronously.
    ASSERT_TRUE(QTest::qWaitFor([] { return !openDialogs().isEmpty(); }, 20000));
    CommandMessageDialog *dialog = openDialogs().first();
    EXPECT_EQ(dialog->windowTitle(), "Error Executing Command");
    // Only the prefix is checked, because the text after "Error: " comes from the system.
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
    // Deleting the first dialog frees its place, and the next dialog takes that place again
    // instead of stepping further.
    EXPECT_EQ(again->pos(), firstPlace);
    windows << again;
    auto *result = qobject_cast<CommandMessageDialog *>(windows[3].data());
    const auto *commandLine = result->findChild<QLabel *>(QStringLiteral("commandLine"));
    ASSERT_NE(commandLine, nullptr);
    // The result dialog shows its command in a "commandLine" label only when a command is passed.
    // The error dialog at index 1 has none.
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
    // A click emits stopRequested once and disables the button, so the request cannot be sent
    // twice.
    EXPECT_FALSE(stopButton->isEnabled());
    for (QPointer<QWidget> &w : windows)
        delete w.data();
}

TEST(CommandDialogsTest, RunningWindowsOfDifferentHeightsAreEachInFullView)
{
    QWidget page;
    page.resize(700, 500);
    page.move(page.screen()->availableGeometry().center() - QPoint(350, 250));
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // Commands that wrap to one, two and three lines make windows of three heights.
    const QString word = QStringLiteral("argument ");
    QList<QPointer<QWidget>> windows;
    // Commands of 1, 5 and 8 words wrap to different line counts, which gives windows of different
    // heights.
    for (int words : {1, 5, 8})
        windows << showRunningCommandDialog(&page, QStringLiteral("正在运行命令"), word.repeated(words).trimmed());
    ASSERT_NE(windows[0]->height(), windows[2]->height());
    for (int i = 0; i < windows.size(); ++i)
        for (int j = i + 1; j < windows.size(); ++j)
            EXPECT_FALSE(windows[i]->frameGeometry().intersects(windows[j]->frameGeometry()))
                << i << " " << j << ": " << windows[i]->frameGeometry().y() << "+" << windows[i]->height() << " and "
                << windows[j]->frameGeometry().y();

    // A result and an error of different heights over them still leave each other's corner in sight.
    windows << showCommandExecutionResultDialog(&page, QStringLiteral("a"), QStringLiteral("Command Output"));
    windows << showErrorDialog(&page, QStringLiteral("b"), QStringLiteral("Terminal Not Ready"));
    const QPoint apart = windows[4]->pos() - windows[3]->pos();
    // A gap of at least one step on either axis keeps a corner of the lower window in view.
    EXPECT_TRUE(qAbs(apart.x()) >= CommandWindows::stackOffset || qAbs(apart.y()) >= CommandWindows::stackOffset)
        << apart.x() << "," << apart.y();
    for (QPointer<QWidget> &w : windows)
        delete w.data();
}

TEST(ResultTextViewTest, ColumnsAndClicksFollowTabsAndWideCharacters)
{
    ResultTextView view;
    view.resize(400, 200);
    view.setText(QStringLiteral("a\tb\n\u4E2D\u6587x\ne\u0301z\r\n\U0001F600!"));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_EQ(view.lineCount(), 4);
    EXPECT_EQ(view.lineText(2), QStringLiteral("e\u0301z\r"));
    const struct {
        int line;
        qsizetype length;
        int columns;
    } cases[] = {
        {0, 1, 1}, {0, 2, 8}, {0, 3, 9}, // a tab stops at column 8
        {1, 1, 2}, {1, 2, 4}, {1, 3, 5}, // CJK characters take two columns
        {2, 2, 1}, {2, 3, 2}, {2, 4, 2}, // a combining accent and a carriage return take none
        {3, 2, 2}, {3, 3, 3},            // an emoji outside the BMP takes two
    };
    for (const auto &c : cases)
        EXPECT_EQ(view.columnsOf(c.line, c.length), c.columns) << c.line << " " << c.length;
    // A click at each character's left edge lands on that character.
    for (qsizetype offset = 0; offset <= view.text().size(); ++offset) {
        const QChar at = offset < view.text().size() ? view.text().at(offset) : QChar();
        // A low surrogate, a combining mark and a '\r' share a column with the character before
        // them, so no click can land on their own offset.
        if (at.isLowSurrogate() || at.category() == QChar::Mark_NonSpacing || at == QLatin1Char('\r'))
            continue; // inside one shown character
        // The one-pixel shift puts the point just inside the character's cell rather than on the
        // boundary with the previous cell.
        EXPECT_EQ(view.offsetAt(view.pointOf(offset) + QPoint(1, 0)), offset) << offset;
    }
}

TEST(ResultTextViewTest, AHugeResultOfShortLinesIsScrolledAndCopiedWhole)
{
    QWidget page;
    page.show();
    // 500,000 lines of "y" plus one final line, which makes 500,001 lines.
    const QString text = QStringLiteral("y\n").repeated(500000) + QStringLiteral("last line");
    QPointer<CommandMessageDialog> dialog =
        showCommandExecutionResultDialog(&page, text, QStringLiteral("Command Output"), QStringLiteral("yes"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.data()));
    activate(dialog);
    auto *view = namedChild<ResultTextView>(dialog.data(), QStringLiteral("messageText"));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->lineCount(), 500001);
    for (int i = 0; i < 3 && QApplication::focusWidget() != view; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), view);

    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    // The last whole row in view holds the last line.
    const int rows = view->viewport()->height() / view->lineHeight();
    const QPoint lastShown(1, (rows - 1) * view->lineHeight() + view->lineHeight() / 2);
    // After Ctrl+End, that row must start with the last line, at text.size() minus its nine
    // characters.
    EXPECT_EQ(view->offsetAt(lastShown), text.size() - QStringLiteral("last line").size());
    QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(view->offsetAt(QPoint(1, 1)), 0);

    QApplication::clipboard()->clear();
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    // Ctrl+A then Ctrl+C must copy the whole text, not just the rows in view.
    EXPECT_EQ(QApplication::clipboard()->text(), text);
    // Escape still closes the dialog.
    QTest::keyClick(view, Qt::Key_Escape);
    // Escape reaches the dialog even though the result view has focus, and closing deletes the
    // dialog.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, eventWaitMs));
}

} // namespace
