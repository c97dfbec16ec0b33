// The console tab and the tools list offscreen: history, keys, the command tree's double-click and tags, and
// the tools list's menu, on the real persistent shell with the stub adb.
#include "console_window_fixture.h"
#include "env_guard.h"
#include "mainwin.h"
#include "recording_dialogs.h"
#include "shell/cliboxhelperclass.h"
#include "shell/toolboxcli.h"
#include "shell_children.h"
#include "stubadb.h"
#include "tree_double_click.h"
#include "wait_until.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

// Google Test looks up a PrintTo overload to show values in failure messages; this one prints a
// QString as quoted UTF-8 text, so that failed string comparisons stay readable.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// ASSERT_TRUE inside a void helper returns only from the helper and not from the calling test, so
// a failed open leaves the test running with the file unwritten and the failure recorded.
void WriteFile(const QString &path, const QByteArray &data,
               QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner)
{
    // Creates the parent folders first, so that nested targets such as diy/hello.sh or
    // tools/mark.sh can be written into a fresh folder.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(data);
    f.close();
    // Permissions are set after the file is closed, and they replace the defaults. Callers pass
    // kExecutable only for files that must start directly, such as a script with an interpreter
    // line.
    f.setPermissions(permissions);
}

// Returns the literal "<missing>" when the file cannot be opened, so a WaitUntil that compares
// against the expected contents just keeps waiting instead of failing early.
QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

const auto kExecutable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// Three groups, the second of them empty. Between them the commands cover each tag form the tests
// drive: plain console lines, "D#", "$tools$\", "#", and "%%" (raw string, so the percent signs
// are literal), plus a "zQF#" form.
const QByteArray kTree = R"(<?xml version="1.0" encoding="utf-8"?>
<Commands>
  <Group Name="控制台">
    <Command Name="echo" Tag="echo tree-line" />
    <Command Name="adb" Tag="adb shell ls" />
    <Command Name="diy line" Tag="D#hello.bat" />
  </Group>
  <Group Name="空组" />
  <Group Name="程序">
    <Command Name="start" Tag="$tools$\mark.sh" />
    <Command Name="missing" Tag="#missing.bat" />
    <Command Name="percent" Tag="%%other" />
    <Command Name="window" Tag="zQF#Viewer" />
    <Command Name="screenshot" Tag="%%screenshot" />
    <Command Name="diy program" Tag="#flash.bat" />
  </Group>
</Commands>)";

// The user's terminal emulator: notes its arguments (one line, separated by \037) and runs what follows "-e".
const QByteArray kTerminalStandIn = R"SH(#!/bin/sh
{ printf 'terminal'; for a in "$@"; do printf '\037%s' "$a"; done; printf '\n'; } >> "$(dirname "$0")/terminal.log"
[ "$1" = "-e" ] && shift && exec "$@"
)SH";

// A main window shown offscreen (which runs its load) in a private current folder and program folder, with the
// stub adb and recorded dialogs.
class ConsoleTab : public ConsoleWindowFixture {
protected:
    // Writes the terminal script into the private current folder's bin and points TERMINAL at it,
    // so each terminal launch is logged in bin/terminal.log beside the script.
    void SetUp() override
    {
        ConsoleWindowFixture::SetUp();
        WriteFile(cwd.filePath(QStringLiteral("bin/terminal")), kTerminalStandIn, kExecutable);
        // This must run before Show() creates the window, so that the window sees the variable.
        env.Set("TERMINAL", cwd.filePath(QStringLiteral("bin/terminal")).toLocal8Bit());
    }
    // The base teardown runs first and the environment is restored only afterwards, so TERMINAL
    // still points at the script while the base teardown runs.
    void TearDown() override
    {
        ConsoleWindowFixture::TearDown();
        env.Restore();
    }
    // The terminal stand-in's starts, one list of arguments each.
    QList<QStringList> TerminalStarts() const
    {
        // Reads the log the script appends to; a missing log yields "<missing>", which matches no
        // "terminal" line and so gives an empty list.
        QList<QStringList> starts;
        for (const QByteArray &line : ReadFile(cwd.filePath(QStringLiteral("bin/terminal.log"))).split('\n'))
            if (line.startsWith("terminal"))
                starts.append(QString::fromUtf8(line).split(QChar(0x1f)).mid(1));
        return starts;
    }

    // Writes AdbConfig.xml into the current folder (unless null) and shows the window on the console tab.
    MainWin &Show(const QByteArray &adbConfig = kTree)
    {
        // isNull tells QByteArray(), where no file is written, apart from "", where an empty file
        // is written; the unusable-file cases rely on both.
        if (!adbConfig.isNull())
            WriteFile(cwd.filePath(QStringLiteral("AdbConfig.xml")), adbConfig);
        // Assigning a new window destroys the one held before, so a test can call Show once per
        // case.
        win = std::make_unique<MainWin>();
        win->show();
        // Switches to the console tab, the page whose tree and console the helpers below use.
        win->tabControl1->setCurrentWidget(win->tabPage5);
        // At least two stub adb calls show that start-up got as far as its adb commands before the
        // test goes on.
        EXPECT_TRUE(WaitUntil([&] { return stub->Calls().size() >= 2; })); // the start-up's server restart
        // Delivers events still queued from start-up before the test acts.
        QCoreApplication::processEvents();
        return *win;
    }

    // Sends a marker through the shell and waits for it: every line sent before it has been run and shown.
    bool Settle()
    {
        // The counter makes each marker unique, so output left by an earlier Settle can never
        // satisfy a later wait.
        const QString marker = QStringLiteral("settled-%1").arg(++markers);
        ToolBoxCLi::Execute(QStringLiteral("echo ") + marker);
        // Matches the marker only as a whole output line, preceded by a newline or at the very
        // start. The echoed command ">echo settled-1" does not qualify, because a space comes
        // before the marker there.
        return WaitUntil(
            [&] { return Console().contains(u'\n' + marker + u'\n') || Console().startsWith(marker + u'\n'); });
    }
    // The shell shows ">" and each line it runs.
    bool ShellRan(const QString &line) const { return Console().contains(u'>' + line + u'\n'); }

    // Finds the row by exact text at any depth and expects exactly one. If none is found, value(0)
    // yields nullptr.
    QTreeWidgetItem *Node(const QString &text) const
    {
        const QList<QTreeWidgetItem *> found =
            win->tabPage5->trv_commandTreeView->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        EXPECT_EQ(found.size(), 1) << text.toStdString();
        return found.value(0);
    }
    // Points on a node's row: on its text, far right of the text, and in the indentation at its left.
    QPoint OnLabel(QTreeWidgetItem *node) const
    {
        const QRect r = win->tabPage5->trv_commandTreeView->visualItemRect(node);
        // Aims 6 px inside the left edge of the item's rect, halfway down, so the point lands on
        // the start of the label text.
        return QPoint(r.left() + 6, r.center().y());
    }
    QPoint RightOfLabel(QTreeWidgetItem *node) const
    {
        const QRect r = win->tabPage5->trv_commandTreeView->visualItemRect(node);
        const int text = win->tabPage5->trv_commandTreeView->fontMetrics().horizontalAdvance(node->text(0));
        // Aims 40 px past the text's width, clamped to 2 px inside the row's right edge. With left
        // 40, text 30 and right 300 that is min(298, 110) = 110, a point in the row but not on the
        // label.
        return QPoint(std::min(r.right() - 2, r.left() + text + 40), r.center().y());
    }
    QPoint InIndentation(QTreeWidgetItem *node) const
    {
        const QRect r = win->tabPage5->trv_commandTreeView->visualItemRect(node);
        // Aims 4 px left of the item's rect, in the indentation column of the same row.
        return QPoint(r.left() - 4, r.center().y());
    }
    void DoubleClick(const QPoint &p)
    {
        // Item views receive mouse events on their viewport, so the double-click goes there.
        // Processing events afterwards lets the handler run before the test checks its results.
        SendDoubleClick(win->tabPage5->trv_commandTreeView->viewport(), p);
        QCoreApplication::processEvents();
    }

    // Files here are in the program folder's tools, not in the current folder's tools that
    // "$tools$" tags use.
    QString ToolsPath(const QString &name) const { return stub->Folder() + QStringLiteral("/tools/") + name; }
    // Each row becomes column 0 and column 1 joined by a space, for example "b.bat .bat".
    QStringList ToolRows() const
    {
        QStringList rows;
        for (int i = 0; i < win->tabPage3->fileListView->topLevelItemCount(); ++i)
            rows << win->tabPage3->fileListView->topLevelItem(i)->text(0) + u' '
                        + win->tabPage3->fileListView->topLevelItem(i)->text(1);
        return rows;
    }

    EnvGuard env;
    int markers = 0;
};

} // namespace

TEST_F(ConsoleTab, TreeLoadsExpandedWithTheFirstGroupSelected)
{
    MainWin &w = Show();
    QTreeWidget *tree = w.tabPage5->trv_commandTreeView;
    // Three groups, including the empty one, which shows that childless groups are still added.
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "控制台");
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 3);
    EXPECT_EQ(tree->topLevelItem(1)->childCount(), 0);
    // The fifth child of the third group is "screenshot", so the tree keeps the file's order.
    EXPECT_EQ(tree->topLevelItem(2)->child(4)->text(0), "screenshot");
    EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());
    EXPECT_TRUE(tree->topLevelItem(2)->isExpanded());
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
    // A good file produces no message at all.
    EXPECT_TRUE(dialogs.Messages().isEmpty());
}

TEST_F(ConsoleTab, UnusableTreeFileIsReportedAndStartUpGoesOn)
{
    struct Case {
        const char *name;
        QByteArray file; // null: no file
    } cases[] = {
        {"missing", QByteArray()},
        {"malformed", "<Commands><Group Name=\"a\"><Command Name=\"b\" Tag=\"c\"/></Group>"},
        {"empty", ""},
    };
    for (const Case &c : cases) {
        // Removes the file left by the previous case, so the "missing" case truly has none.
        QFile::remove(cwd.filePath(QStringLiteral("AdbConfig.xml")));
        // A tool file whose listing shows that the load steps after the failed tree still ran.
        WriteFile(ToolsPath(QStringLiteral("still.bat")), "x");
        // Counts only the messages this case adds, since the recorder keeps the earlier ones.
        const qsizetype before = dialogs.Messages().size();
        MainWin &w = Show(c.file);
        EXPECT_EQ(w.tabPage5->trv_commandTreeView->topLevelItemCount(), 0) << c.name;
        EXPECT_EQ(w.tabPage5->trv_commandTreeView->currentItem(), nullptr) << c.name;
        const QList<RecordingDialogs::Call> messages = dialogs.Messages().mid(before);
        ASSERT_EQ(messages.size(), 1) << c.name;
        EXPECT_TRUE(messages[0].text.startsWith("更新xml时发生错误: ")) << messages[0].text.toStdString();
        // The text must go beyond the prefix, meaning some error detail follows it.
        EXPECT_GT(messages[0].text.size(), QStringLiteral("更新xml时发生错误: ").size()) << c.name;
        EXPECT_EQ(messages[0].caption, "") << c.name;
        EXPECT_EQ(messages[0].icon, platform::MsgIcon::None) << c.name;
        EXPECT_EQ(ToolRows(), QStringList{"still.bat .bat"}) << c.name; // later load steps ran
        // Drops the window and resets the shell, so that the next case's Show starts from scratch.
        win.reset();
        ToolBoxCLi::ResetForTests();
    }
}

TEST_F(ConsoleTab, OnlyADoubleClickOnACommandsLabelRunsIt)
{
    MainWin &w = Show();
    QTreeWidgetItem *echo = Node("echo");
    // Lets start-up output arrive first, so that later checks only see what the double-clicks
    // cause.
    ASSERT_TRUE(Settle());

    // The three misses are right of the label, in the indentation, and below the last row.
    DoubleClick(RightOfLabel(echo));
    DoubleClick(InIndentation(echo));
    DoubleClick(
        QPoint(OnLabel(echo).x(), w.tabPage5->trv_commandTreeView->viewport()->height() - 3)); // below every row
    // A group's tag is empty: its label does nothing either (the empty group and one with children).
    DoubleClick(OnLabel(Node("空组")));
    // After this marker, any line the misses had sent would already be shown, so its absence is
    // meaningful.
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(ShellRan("echo tree-line")) << Console().toStdString();

    DoubleClick(OnLabel(echo));
    EXPECT_TRUE(WaitUntil([&] { return ShellRan("echo tree-line"); })) << Console().toStdString();
    // The output line itself shows that the shell ran the command rather than only echoing it.
    EXPECT_TRUE(WaitUntil([&] { return Console().contains("\ntree-line\n"); })) << Console().toStdString();
    EXPECT_TRUE(dialogs.Calls().isEmpty());
}

TEST_F(ConsoleTab, TreeConsoleLinesAreAimedAtTheSelectedDevice)
{
    Show();
    CliboxHelperClass::SetCurrentDevice("SER123");
    // These double-clicks run only after a device is selected, so the plain "adb" line can be
    // expected with "-s SER123" inserted after "adb".
    DoubleClick(OnLabel(Node("adb")));
    DoubleClick(OnLabel(Node("diy line")));
    EXPECT_TRUE(WaitUntil([&] { return ShellRan("adb -s SER123 shell ls"); })) << Console().toStdString();
    // A "D#" line names a program of the diy folder and so is never changed.
    EXPECT_TRUE(WaitUntil([&] { return ShellRan("/bin/sh ./diy/hello.sh"); })) << Console().toStdString();
    // The stub sees the device switch as separate arguments ahead of the rest of the command.
    EXPECT_TRUE(WaitUntil([&] { return stub->Calls().contains(QStringList{"-s", "SER123", "shell", "ls"}); }));
}

// "D#x.bat" runs the Linux form of the script, diy/x.sh, even without its exec bit.
TEST_F(ConsoleTab, DiyLineRunsTheShellScriptOfTheBatchName)
{
    // The file is written with the default owner read/write only. Its $0 shows that it ran as
    // ./diy/hello.sh through /bin/sh.
    WriteFile(cwd.filePath(QStringLiteral("diy/hello.sh")), "echo diy-script-ran \"$0\"\n");
    Show();
    DoubleClick(OnLabel(Node("diy line")));
    EXPECT_TRUE(WaitUntil([&] { return Console().contains("\ndiy-script-ran ./diy/hello.sh\n"); }))
        << Console().toStdString();
}

TEST_F(ConsoleTab, TagsThatCannotRunAreReported)
{
    Show();
    struct Case {
        const char *node;
    } cases[] = {{"percent"}, {"window"}, {"missing"}};
    for (const Case &c : cases) {
        const qsizetype before = dialogs.Messages().size();
        DoubleClick(OnLabel(Node(c.node)));
        const QList<RecordingDialogs::Call> messages = dialogs.Messages().mid(before);
        // Exactly one error dialog per double-click, each with the error caption and icon.
        ASSERT_EQ(messages.size(), 1) << c.node;
        EXPECT_EQ(messages[0].caption, "错误") << c.node;
        EXPECT_EQ(messages[0].icon, platform::MsgIcon::Error) << c.node;
    }
    // The last case is "missing": the message names ./diy/missing.sh, so the .bat name was mapped
    // to the diy .sh before the failure.
    EXPECT_TRUE(dialogs.Messages().last().text.contains("./diy/missing.sh"))
        << dialogs.Messages().last().text.toStdString();
    // The tree and the console stay usable.
    DoubleClick(OnLabel(Node("echo")));
    EXPECT_TRUE(WaitUntil([&] { return ShellRan("echo tree-line"); })) << Console().toStdString();
}

// "#x.bat" runs diy/x.sh in a terminal window of its own, where its output shows.
TEST_F(ConsoleTab, HashTagRunsTheScriptInATerminalWindow)
{
    // The script writes a file beside itself. The terminal runs separately from the test, so the
    // file, not the console, proves that it ran.
    WriteFile(cwd.filePath(QStringLiteral("diy/flash.sh")), "echo flashed > \"$(dirname \"$0\")/flashed.txt\"\n");
    Show();
    DoubleClick(OnLabel(Node("diy program")));
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(cwd.filePath("diy/flashed.txt")) == "flashed\n"; }));
    ASSERT_EQ(TerminalStarts().size(), 1);
    EXPECT_EQ(TerminalStarts().first(), (QStringList{"-e", "/bin/sh", "./diy/flash.sh"}));
    EXPECT_TRUE(dialogs.Messages().isEmpty());
}

TEST_F(ConsoleTab, DollarTagStartsTheProgramFromTheCurrentFolder)
{
    // "$tools$\mark.sh" is ./tools/mark.sh below the current folder (not the program folder's tools).
    WriteFile(cwd.filePath("tools/mark.sh"), "echo started > \"$(dirname \"$0\")/../started.txt\"\n");
    Show();
    DoubleClick(OnLabel(Node("start")));
    // started.txt lands in the current folder, since the script writes to ../ from tools.
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(cwd.filePath("started.txt")) == "started\n"; }));
    EXPECT_TRUE(dialogs.Messages().isEmpty());
}

TEST_F(ConsoleTab, ScreenshotAsksForAFileOnlyWithADevice)
{
    Show();
    QTreeWidgetItem *shot = Node("screenshot");

    // Without a current device the command does nothing, so no dialog is recorded.
    DoubleClick(OnLabel(shot)); // no device: no dialog
    EXPECT_TRUE(dialogs.Calls().isEmpty());

    CliboxHelperClass::SetCurrentDevice("SER9");
    // Nothing is queued, so the recorded save dialog counts as cancelled and no command reaches
    // the shell.
    DoubleClick(OnLabel(shot)); // cancelled: nothing is sent
    ASSERT_EQ(dialogs.Calls().size(), 1);
    const RecordingDialogs::Call save = dialogs.Calls()[0];
    EXPECT_EQ(save.kind, "save");
    // The suggested name is "screenshot_" with 8 and then 6 digits and no suffix.
    EXPECT_TRUE(QRegularExpression("^screenshot_\\d{8}_\\d{6}$").match(save.options.fileName).hasMatch())
        << save.options.fileName.toStdString();
    EXPECT_EQ(save.options.filter, "PNG Image(.png)|*.png");

    // No suffix typed: the filter's ".png" is added. The name reaches the shell as one word.
    ASSERT_TRUE(QDir().mkpath(cwd.filePath("my shots")));
    // The name holds a space, a semicolon and $( ), each of which would split the line or run
    // something if it reached the shell unquoted.
    const QString target = cwd.filePath("my shots/a;b $(touch pwned)");
    dialogs.QueueSaveFile(target);
    DoubleClick(OnLabel(shot));
    // The whole path, with ".png" appended, must appear inside single quotes as the redirect
    // target.
    const QString line = "adb -s SER9 exec-out screencap -p > '" + target + ".png'";
    EXPECT_TRUE(WaitUntil([&] { return ShellRan(line); })) << Console().toStdString();
    EXPECT_TRUE(WaitUntil([&] {
        return stub->Calls().contains(QStringList{"-s", "SER9", "exec-out", "screencap", "-p"});
    }));
    // Settle waits until the redirect has finished before the file checks.
    EXPECT_TRUE(Settle());
    EXPECT_TRUE(QFile::exists(target + ".png"));
    // No "pwned" file, so the $( ) was kept as part of the name and never run.
    EXPECT_FALSE(QFile::exists(cwd.filePath("pwned")));
}

TEST_F(ConsoleTab, HistoryIsNewestFirstWithDuplicatesAndTheTextStays)
{
    MainWin &w = Show();
    QComboBox *box = w.tabPage5->cbx_customCommand;
    for (const char *line : {"adb devices", "echo one", "adb devices"}) {
        box->setEditText(line);
        w.tabPage5->btn_executeCommand->click();
    }
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    // This list reads the same in either order, so the newest-first rule is proven only by the "
    // " entry landing at index 0 below.
    EXPECT_EQ(items, (QStringList{"adb devices", "echo one", "adb devices"}));
    // Executing keeps the text in the box rather than clearing it.
    EXPECT_EQ(box->currentText(), "adb devices");

    box->setEditText("");
    w.tabPage5->btn_executeCommand->click(); // empty: nothing happens
    // An empty line adds no history entry and sends nothing.
    EXPECT_EQ(box->count(), 3);

    box->setEditText("   "); // not trimmed: sent as it is
    w.tabPage5->btn_executeCommand->click();
    EXPECT_EQ(box->itemText(0), "   ");
    EXPECT_EQ(box->currentText(), "   ");
    // The console shows ">" followed by the three spaces, so the blank line was sent unchanged.
    EXPECT_TRUE(WaitUntil([&] { return ShellRan("   "); })) << Console().toStdString();
    EXPECT_TRUE(WaitUntil([&] { return ShellRan("echo one") && Console().contains("\none\n"); }))
        << Console().toStdString();
}

TEST_F(ConsoleTab, EnterAndKeypadEnterExecuteOtherKeysAreTyped)
{
    MainWin &w = Show();
    QComboBox *box = w.tabPage5->cbx_customCommand;
    w.activateWindow();
    box->setFocus();
    // An editable combo box may hand its focus to its line edit, so either counts as focused.
    ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() != nullptr; }));
    QWidget *focus = QApplication::focusWidget();
    ASSERT_TRUE(focus == box || focus == box->lineEdit()) << focus->metaObject()->className();

    struct Case {
        const char *line;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
    };
    const Case cases[] = {{"echo key-return", Qt::Key_Return, Qt::NoModifier},
                          {"echo key-enter", Qt::Key_Enter, Qt::KeypadModifier}};
    int runs = 0;
    for (const Case &c : cases) {
        box->lineEdit()->clear();
        // Keys go to whichever widget holds focus, which is the widget that would receive them
        // from a user.
        QTest::keyClicks(QApplication::focusWidget(), c.line);
        EXPECT_EQ(box->lineEdit()->text(), c.line); // other keys are typed
        QTest::keyClick(QApplication::focusWidget(), c.key, c.mods);
        ++runs;
        // The count rises by exactly one per press, so a single Enter is not handled twice.
        EXPECT_EQ(box->count(), runs) << c.line; // one line in the history per key press
        EXPECT_EQ(box->itemText(0), c.line);
        EXPECT_EQ(box->lineEdit()->text(), c.line);
    }
    EXPECT_TRUE(WaitUntil([&] { return ShellRan("echo key-return") && ShellRan("echo key-enter"); }))
        << Console().toStdString();
    // Settle first, so that a duplicate run would already show before the count below.
    EXPECT_TRUE(Settle());
    // Exactly one run of the first line.
    EXPECT_EQ(Console().count(">echo key-return\n"), 1) << Console().toStdString();
}

TEST_F(ConsoleTab, TypingCompletesInlineFromTheHistory)
{
    MainWin &w = Show();
    QLineEdit *edit = w.tabPage5->cbx_customCommand->lineEdit();
    for (const char *line : {"adb shell getprop ro.product.model", "echo first"}) {
        w.tabPage5->cbx_customCommand->setEditText(line);
        w.tabPage5->btn_executeCommand->click();
    }
    edit->clear();
    w.activateWindow();
    w.tabPage5->cbx_customCommand->setFocus();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    // Typed in upper case: the completion matches without regard to case, so the check lowercases
    // the result.
    QTest::keyClicks(QApplication::focusWidget(), "ADB s");
    EXPECT_EQ(edit->text().toLower(), "adb shell getprop ro.product.model");
    // The completed rest after "adb s" is selected, so typing on would replace it.
    EXPECT_EQ(edit->selectedText(), "hell getprop ro.product.model");
    // Enter takes the completed line.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Two earlier lines plus the completed one.
    EXPECT_EQ(w.tabPage5->cbx_customCommand->count(), 3);
    EXPECT_EQ(w.tabPage5->cbx_customCommand->itemText(0).toLower(), "adb shell getprop ro.product.model");
}

TEST_F(ConsoleTab, ClearEmptiesTheViewAndLaterOutputFollows)
{
    MainWin &w = Show();
    // The start-up's adb lines must have been shown first, or one could arrive after the clear.
    ASSERT_TRUE(Settle());
    ToolBoxCLi::Execute("echo before-clear");
    ASSERT_TRUE(WaitUntil([&] { return Console().contains("\nbefore-clear\n"); }));
    w.tabPage5->btn_ConsoleClear->click();
    // Clearing empties the view at once, with no wait for the shell.
    EXPECT_TRUE(Console().isEmpty());
    ToolBoxCLi::Execute("echo after-clear");
    ASSERT_TRUE(WaitUntil([&] { return Console().contains("\nafter-clear\n"); }));
    // Only the new command and its output, nothing left from before the clear.
    EXPECT_EQ(Console(), ">echo after-clear\nafter-clear\n");
}

TEST_F(ConsoleTab, StopEndsWhatTheShellRunsAndTheShellGoesOn)
{
    MainWin &w = Show();
    // The start-up adb commands must have ended first, or the wait below could see one of them, not the sleep.
    ASSERT_TRUE(Settle());
    ToolBoxCLi::Execute("sleep 30");
    // Wait for the sleep itself: the start-up's adb lines leave children of the shell that are still ending.
    ASSERT_TRUE(WaitUntil([] { return ShellChildRunning("sleep") > 0; }));
    // The shell's pid is kept to show that stopping ends its children without starting a new
    // shell.
    const pid_t shell = ToolBoxCLi::ShellPid();
    w.tabPage5->btn_consoleStop->click();
    // Every child of the shell has ended, including the sleep.
    EXPECT_TRUE(WaitUntil([] { return ToolBoxCLi::ChildProcesses().isEmpty(); }));
    EXPECT_EQ(ToolBoxCLi::ShellPid(), shell);
    // The same shell still runs lines after the stop.
    EXPECT_TRUE(Settle());
}

TEST_F(ConsoleTab, ResizeKeepsTheCaretInView)
{
    MainWin &w = Show();
    QString lines;
    // 500 lines are more than the view can show, so it can be scrolled away from the end.
    for (int i = 0; i < 500; ++i)
        lines += QStringLiteral("line %1\n").arg(i);
    w.tabPage5->rtb_console->appendText(lines);
    // Scrolls to the top, so the view does not start at the end.
    w.tabPage5->rtb_console->verticalScrollBar()->setValue(0);
    ASSERT_FALSE(w.tabPage5->rtb_console->isScrolledToEnd());
    w.tabPage5->rtb_console->resize(w.tabPage5->rtb_console->width() - 40, w.tabPage5->rtb_console->height() - 40);
    QCoreApplication::processEvents();
    // After the resize the view is back at the end, where the caret is.
    EXPECT_TRUE(w.tabPage5->rtb_console->isScrolledToEnd());
}

TEST_F(ConsoleTab, ToolsListShowsToolFilesSortedWithTheirTypes)
{
    // d.txt and a folder named sub.exe are left out of the list. A.EXE sorts before b.bat and
    // tool2 before tool10, and the type column is lower case.
    for (const char *name : {"d.txt", "c.py", "b.bat", "A.EXE", "tool10.bat", "tool2.bat"})
        WriteFile(ToolsPath(name), "x");
    QDir().mkpath(ToolsPath("sub.exe"));
    MainWin &w = Show();
    EXPECT_EQ(ToolRows(), (QStringList{"A.EXE .exe", "b.bat .bat", "c.py .py", "tool2.bat .bat", "tool10.bat .bat"}));

    WriteFile(ToolsPath("0first.py"), "x"); // "刷新" picks up what others put there
    // The refresh item re-reads the folder, so the new file sorts to the top.
    w.tabPage3->toolStripMenuItem2->trigger();
    EXPECT_EQ(ToolRows().value(0), QStringLiteral("0first.py .py"));
}

TEST_F(ConsoleTab, AddCopiesEveryChosenFileReplacingExistingOnes)
{
    QTemporaryDir source;
    WriteFile(source.filePath("b.bat"), "new b", kExecutable);
    WriteFile(source.filePath("readme.txt"), "copied, not listed");
    WriteFile(ToolsPath("b.bat"), "old b");
    MainWin &w = Show();

    // No files queued, so the open dialog counts as cancelled and b.bat keeps its old contents.
    w.tabPage3->toolStripMenuItem3->trigger(); // cancelled: nothing changes
    ASSERT_EQ(dialogs.Calls().size(), 1);
    EXPECT_EQ(dialogs.Calls()[0].kind, "open");
    // The open dialog allows several files and has no filter.
    EXPECT_TRUE(dialogs.Calls()[0].options.multiselect);
    EXPECT_TRUE(dialogs.Calls()[0].options.filter.isEmpty());
    EXPECT_EQ(ReadFile(ToolsPath("b.bat")), "old b");

    dialogs.QueueOpenFiles({source.filePath("b.bat"), source.filePath("readme.txt")});
    w.tabPage3->toolStripMenuItem3->trigger();
    EXPECT_EQ(ReadFile(ToolsPath("b.bat")), "new b");
    // The copy keeps the exec bit of the source.
    EXPECT_TRUE(QFile::permissions(ToolsPath("b.bat")) & QFileDevice::ExeOwner);
    EXPECT_EQ(ReadFile(ToolsPath("readme.txt")), "copied, not listed");
    // readme.txt is copied but not listed, since .txt is not a listed type.
    EXPECT_EQ(ToolRows(), QStringList{"b.bat .bat"});
    EXPECT_TRUE(dialogs.Messages().isEmpty());

    // A failed copy is reported; the files before it were copied and are listed.
    WriteFile(source.filePath("first.py"), "1");
    // gone.exe does not exist in the source folder, so its copy fails after first.py has been
    // copied.
    dialogs.QueueOpenFiles({source.filePath("first.py"), source.filePath("gone.exe")});
    w.tabPage3->toolStripMenuItem3->trigger();
    ASSERT_EQ(dialogs.Messages().size(), 1);
    EXPECT_EQ(dialogs.Messages()[0].caption, "错误");
    EXPECT_TRUE(dialogs.Messages()[0].text.contains("gone.exe")) << dialogs.Messages()[0].text.toStdString();
    // The list is refreshed despite the failure and shows first.py.
    EXPECT_EQ(ToolRows(), (QStringList{"b.bat .bat", "first.py .py"}));
}

TEST_F(ConsoleTab, DeleteRemovesTheFirstSelectedFileOnly)
{
    for (const char *name : {"a.bat", "b.bat", "c.bat"})
        WriteFile(ToolsPath(name), "x");
    MainWin &w = Show();

    // Without a selection the delete item does nothing.
    w.tabPage3->toolStripMenuItem4->trigger(); // no selection: nothing happens
    EXPECT_EQ(ToolRows().size(), 3);

    // Selected in the order c, b: the first selected row is b, the upper one.
    w.tabPage3->fileListView->topLevelItem(2)->setSelected(true);
    w.tabPage3->fileListView->topLevelItem(1)->setSelected(true);
    w.tabPage3->toolStripMenuItem4->trigger();
    EXPECT_FALSE(QFile::exists(ToolsPath("b.bat")));
    EXPECT_TRUE(QFile::exists(ToolsPath("a.bat")));
    EXPECT_TRUE(QFile::exists(ToolsPath("c.bat")));
    EXPECT_EQ(ToolRows(), (QStringList{"a.bat .bat", "c.bat .bat"}));
    EXPECT_TRUE(dialogs.Messages().isEmpty());

    // A file that went away meanwhile: reported, the list is refilled.
    w.tabPage3->fileListView->topLevelItem(0)->setSelected(true);
    // The file goes away on disk while its row stays selected.
    QFile::remove(ToolsPath("a.bat"));
    w.tabPage3->toolStripMenuItem4->trigger();
    ASSERT_EQ(dialogs.Messages().size(), 1);
    EXPECT_EQ(dialogs.Messages()[0].icon, platform::MsgIcon::Error);
    // After the failed delete the list is refilled from disk and shows only c.
    EXPECT_EQ(ToolRows(), QStringList{"c.bat .bat"});
}

TEST_F(ConsoleTab, RunStartsTheFirstSelectedFileWithoutArguments)
{
    // A batch file runs through /bin/sh; "$#" shows it got no arguments.
    WriteFile(ToolsPath("a.bat"), "echo \"args=$#\" > \"$(dirname \"$0\")/ran-a.txt\"\n");
    // A space in the name, an interpreter line and the exec bit. The file sorts between a.bat and
    // c.py.
    WriteFile(ToolsPath("b b.py"), "#!/bin/sh\necho \"args=$#\" > \"$(dirname \"$0\")/ran-b.txt\"\n", kExecutable);
    // No exec bit and no interpreter line.
    WriteFile(ToolsPath("c.py"), "print('no exec bit')\n");
    MainWin &w = Show();

    w.tabPage3->toolStripMenuItem1->trigger(); // no selection: nothing happens
    EXPECT_TRUE(dialogs.Messages().isEmpty());

    w.tabPage3->fileListView->topLevelItem(1)->setSelected(true); // "b b.py": a script with its interpreter line
    w.tabPage3->toolStripMenuItem1->trigger();
    // args=0 shows the file ran with no arguments and that the space in its name did not split it.
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(ToolsPath("ran-b.txt")) == "args=0\n"; }));
    // Clearing the selection keeps the next trigger on the intended row only.
    w.tabPage3->fileListView->clearSelection();

    w.tabPage3->fileListView->topLevelItem(0)->setSelected(true);
    w.tabPage3->toolStripMenuItem1->trigger();
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(ToolsPath("ran-a.txt")) == "args=0\n"; }));
    w.tabPage3->fileListView->clearSelection();
    EXPECT_TRUE(dialogs.Messages().isEmpty());

    w.tabPage3->fileListView->topLevelItem(2)->setSelected(true); // cannot be started: reported
    w.tabPage3->toolStripMenuItem1->trigger();
    ASSERT_EQ(dialogs.Messages().size(), 1);
    EXPECT_EQ(dialogs.Messages()[0].caption, "错误");
    // The message names the file that could not be started.
    EXPECT_TRUE(dialogs.Messages()[0].text.contains("c.py")) << dialogs.Messages()[0].text.toStdString();
}
