// The console as a person uses it: lines typed into the command box with real key events, run by the real
// persistent shell, read in the console view: the shell's state from line to line, constructs over several
// lines, the order of output and error lines, long lines, and the tab's layout.
#include "console_window_fixture.h"
#include "mainwin.h"
#include "recording_dialogs.h"
#include "shell/cliboxhelperclass.h"
#include "shell/toolboxcli.h"
#include "stubadb.h"
#include "wait_until.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

namespace {

class ConsoleShell : public ConsoleWindowFixture {
protected:
    void SetUp() override
    {
        ConsoleWindowFixture::SetUp();
        QFile tree(cwd.filePath(QStringLiteral("AdbConfig.xml")));
        ASSERT_TRUE(tree.open(QIODevice::WriteOnly));
        tree.write(R"(<?xml version="1.0" encoding="utf-8"?>
<Commands><Group Name="控制台"><Command Name="echo" Tag="echo tree-line" /></Group></Commands>)");
        tree.close();
    }

    // A fresh window (and shell) on the console tab, active, with the focus in the command box as start-up
    // leaves it.
    void Show()
    {
        win.reset();
        ToolBoxCLi::ResetForTests();
        settledAt = 0;
        win = std::make_unique<MainWin>();
        win->show();
        win->tabControl1->setCurrentWidget(win->tabPage5);
        win->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(win.get()));
        ASSERT_TRUE(WaitUntil([&] { return stub->Calls().size() >= 2; })); // the start-up's server restart
        win->tabPage5->cbx_customCommand->setFocus();
        ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() != nullptr; }));
        QComboBox *box = win->tabPage5->cbx_customCommand;
        ASSERT_TRUE(QApplication::focusWidget() == box || QApplication::focusWidget() == box->lineEdit());
    }

    // Replaces the box's text with the line, as typed, and presses Enter.
    static void Type(const QString &line)
    {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), line);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }

    // Types a marker line and waits for its output: everything typed before it has run and is shown. Returns the
    // console's output lines since the previous marker up to this one, without the echoed lines (">" and the line).
    QStringList OutputUntilSettled()
    {
        const QString marker = QStringLiteral("settled-%1").arg(++markers);
        Type(QStringLiteral("echo ") + marker);
        const QString end = u'\n' + marker + u'\n';
        if (!WaitUntil([&] { return Console().contains(end); }))
            return {QStringLiteral("<no marker>"), Console()};
        const QString text = Console();
        const qsizetype to = text.indexOf(end);
        QStringList out;
        for (const QString &line : text.mid(settledAt, to - settledAt).split(u'\n')) {
            if (!line.startsWith(u'>') && !line.isEmpty())
                out << line;
        }
        settledAt = to + end.size();
        return out;
    }

    int markers = 0;
    qsizetype settledAt = 0; // where the output after the last marker begins
};

} // namespace

// Each case is typed line by line into a fresh console; its output lines are what the shell shows for them.
TEST_F(ConsoleShell, LinesBehaveAsInAShell)
{
    struct Case {
        const char *name;
        QStringList lines;
        QStringList output;
    } cases[] = {
        {"the status of the last line", {"false", "echo st=$?"}, {"st=1"}},
        {"variables and the folder", {"cd /tmp; v=kept", "echo \"$(pwd) $v\""}, {"/tmp kept"}},
        {"break", {"break", "echo after-break"}, {"after-break"}},
        {"continue", {"continue", "echo after-continue"}, {"after-continue"}},
        {"return", {"return 4", "echo after-return $?"}, {"after-return 4"}},
        {"a loop over lines", {"for i in 1 2; do", "echo loop $i", "done"}, {"loop 1", "loop 2"}},
        {"a here-document", {"cat <<EOF", "body $((1 + 1))", "EOF"}, {"body 2"}},
        {"a continued line", {"echo one \\", "two"}, {"one two"}},
        {"an unclosed quote", {"echo \"first", "second\""}, {"first", "second"}},
        {"an open brace group", {"{", "echo grouped", "}"}, {"grouped"}},
        {"arithmetic over two lines", {"echo $((2 +", "3))"}, {"5"}},
        {"the reader's own variables", {"set | grep -c __wb_"}, {"0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Show();
        for (const QString &line : c.lines)
            Type(line);
        EXPECT_EQ(OutputUntilSettled(), c.output) << Console().toStdString();
    }
}

// A syntax error is reported as the shell's own (no "eval") and the next line runs; so does "exit" end the shell.
TEST_F(ConsoleShell, ASyntaxErrorIsReportedAndTheShellStaysReady)
{
    Show();
    Type("echo (");
    Type("echo good");
    const QStringList out = OutputUntilSettled();
    ASSERT_EQ(out.size(), 2) << out.join(u'|').toStdString();
    EXPECT_TRUE(out[0].startsWith("sh: ")) << out[0].toStdString();
    EXPECT_TRUE(out[0].contains("Syntax error")) << out[0].toStdString();
    EXPECT_FALSE(out[0].contains("eval")) << out[0].toStdString();
    EXPECT_EQ(out[1], "good");
}

TEST_F(ConsoleShell, OutputAndErrorLinesShowInTheOrderWritten)
{
    Show();
    Type("for i in 1 2 3; do echo o$i; echo e$i >&2; done");
    EXPECT_EQ(OutputUntilSettled(), (QStringList{"o1", "e1", "o2", "e2", "o3", "e3"}));
}

// A pasted line longer than a line edit's default limit runs whole; one longer than the console takes is refused
// with a message, and nothing of it runs.
TEST_F(ConsoleShell, APastedLongLineRunsWholeOrIsRefusedWhole)
{
    Show();
    const QString line = QStringLiteral("x=") + QString(39990, u'a') + QStringLiteral("; echo len=${#x}");
    ASSERT_GT(line.size(), 40000);
    QGuiApplication::clipboard()->setText(line);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(OutputUntilSettled(), QStringList{"len=39990"});

    const QString tooLong = QStringLiteral("echo refused-") + QString(256 * 1024, u'b');
    QGuiApplication::clipboard()->setText(tooLong);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(dialogs.Messages().size(), 1) << dialogs.Messages().value(0).text.left(100).toStdString();
    EXPECT_EQ(dialogs.Messages()[0].caption, "错误");
    EXPECT_TRUE(dialogs.Messages()[0].text.contains("命令过长")) << dialogs.Messages()[0].text.toStdString();
    EXPECT_EQ(OutputUntilSettled(), QStringList());
    EXPECT_FALSE(Console().contains("refused-"));
}

// A line taller than the console view is read to its end: at the end the long line's last rows stand above
// TAIL, and the wheel over the view moves the text by rows.
TEST_F(ConsoleShell, ALineTallerThanTheViewIsReadToItsEnd)
{
    Show();
    // 4000 wide characters (typed in ASCII: the keyboard path takes no other)
    Type("printf '%04000d' 0 | sed \"s/0/$(printf '\\344\\270\\255')/g\"; echo; echo TAIL");
    ASSERT_TRUE(WaitUntil([&] { return Console().endsWith(QString(4000, u'中') + QStringLiteral("\nTAIL\n")); }))
        << Console().right(200).toStdString();
    ConsoleView *view = win->tabPage5->rtb_console;
    const int spacing = QFontMetrics(view->font()).lineSpacing();
    auto atRow = [&](int row) { return view->positionAt(QPoint(1, 3 + row * spacing + spacing / 2)); };
    // the console ends with the long line, TAIL and the empty line after it
    const int rows = (view->viewport()->height() - 3) / spacing;
    const qsizetype longStart = Console().indexOf(u'中'), tail = Console().lastIndexOf(QStringLiteral("TAIL"));
    ASSERT_TRUE(view->isScrolledToEnd());
    ASSERT_GT(atRow(0), longStart) << "the long line fits the view: the case shows nothing";
    EXPECT_EQ(atRow(rows - 2), tail);
    EXPECT_GT(atRow(rows - 3), longStart);
    EXPECT_LT(atRow(rows - 3), tail);

    // a wheel notch up over the view, given to the widget under the pointer
    const qsizetype top = atRow(0);
    const QPoint global = view->viewport()->mapToGlobal(view->viewport()->rect().center());
    QWidget *under = QApplication::widgetAt(global);
    ASSERT_EQ(under, view->viewport());
    QWheelEvent wheel(under->mapFromGlobal(QPointF(global)), QPointF(global), QPoint(),
                      QPoint(0, QWheelEvent::DefaultDeltasPerStep), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(under, &wheel);
    EXPECT_EQ(atRow(QApplication::wheelScrollLines()), top);
}

TEST_F(ConsoleShell, TheCommandTreeTakesThePagesFullHeight)
{
    Show();
    QWidget *page = win->tabPage5;
    const QTreeWidget *tree = win->tabPage5->trv_commandTreeView;
    EXPECT_EQ(tree->geometry().top(), 0);
    EXPECT_EQ(tree->geometry().bottom(), page->height() - 1);
}
