/*
 * Tests CommandService and its text helpers on Linux with real programs. CapturedRunText splits a
 * command value, builds the result text, maps exit codes and decodes cut streams.
 * executeAndShowPopup and executePlugin start captured runs whose outcome arrives later through a
 * CommandFeedback, and openExternalProgram starts a program or hands the value to xdg-open.
 * RecordingFeedback stands in for the dialogs and console, storing every call in order, so the
 * tests wait in the event loop until an outcome appears and then check its kind, title, text and
 * context. Process checks read /proc to see which processes of a run still exist.
 */
#include "services/command_dialogs.h"
#include "services/command_service.h"
#include "test_waits.h"
#include "widget_lookup.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/types.h>
#include <unistd.h>

namespace {

// One call made on the feedback; title and command are empty and context is null for console
// lines.
struct Recorded {
    enum Kind { error, result, line } kind;
    QString text;
    QString title;
    QWidget *context = nullptr;
    QString command;
};

// Records every dialog and console line instead of showing them, so tests can inspect the order
// and content afterwards.
class RecordingFeedback final : public CommandFeedback {
public:
    void showErrorDialog(QWidget *context, const QString &message, const QString &title) override
    {
        events.push_back({Recorded::error, message, title, context, {}});
    }
    void showCommandExecutionResultDialog(QWidget *context, const QString &output, const QString &title,
                                          const QString &command) override
    {
        events.push_back({Recorded::result, output, title, context, command});
    }
    void printLine(const QString &line) override { events.push_back({Recorded::line, line, {}, nullptr, {}}); }

    // Waits for a dialog or console line other than the plugin's opening line.
    bool waitForOutcome(int ms = 20000)
    {
        // Returns true as soon as one qualifying event exists, or false after ms milliseconds;
        // events that arrive later are still recorded, so callers check the count afterwards.
        const QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            for (const Recorded &r : events)
                if (r.kind != Recorded::line || !r.text.startsWith(QLatin1String("Attempting")))
                    return true;
            QTest::qWait(10);
        }
        return false;
    }
    std::vector<Recorded> events;
};

// Writes a /bin/sh script into the temporary directory and makes it executable by its owner;
// returns an empty path when the file cannot be opened.
QString writeScript(const QTemporaryDir &dir, const QString &name, const QByteArray &body)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("#!/bin/sh\n" + body);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Each single space is a separator, so two spaces give an empty part between them, a leading or
// trailing space gives an empty first or last part, and an empty value gives one empty part.
TEST(CapturedRunTextTest, SplitsAtEverySingleSpace)
{
    const std::pair<QString, QStringList> cases[] = {
        {"ls", {"ls"}},
        {"ls -l", {"ls", "-l"}},
        {"a  b", {"a", "", "b"}},
        {"a ", {"a", ""}},
        {" a", {"", "a"}},
        {"", {""}},
        {"a\tb \"c d\"", {"a\tb", "\"c", "d\""}}, // no quoting, tabs are no separators
    };
    for (const auto &[value, parts] : cases) {
        SCOPED_TRACE(value.toStdString());
        EXPECT_EQ(CapturedRunText::splitCommandValue(value), parts);
    }
}

// The text is "Standard Output:\n" + out + "\nStandard Error:\n" + err, plus "\nExit Code: N" only
// when N is not 0; for "e" and 3 that ends "Standard Error:\ne\nExit Code: 3". A crash maps to 128
// plus the signal number: SIGKILL 9 gives 137 and SIGTERM 15 gives 143.
TEST(CapturedRunTextTest, ResultTextAndExitCodes)
{
    EXPECT_EQ(CapturedRunText::buildResultText("out\n", "", 0), "Standard Output:\nout\n\nStandard Error:\n");
    EXPECT_EQ(CapturedRunText::buildResultText("", "e", 3), "Standard Output:\n\nStandard Error:\ne\nExit Code: 3");
    EXPECT_EQ(CapturedRunText::buildResultText("", "", -1), "Standard Output:\n\nStandard Error:\n\nExit Code: -1");
    EXPECT_EQ(CapturedRunText::shellExitCode(QProcess::NormalExit, 3), 3);
    EXPECT_EQ(CapturedRunText::shellExitCode(QProcess::CrashExit, SIGKILL), 137);
    EXPECT_EQ(CapturedRunText::shellExitCode(QProcess::CrashExit, SIGTERM), 143);
}

// Six bytes of "ééé" cut to three decode only the first "é", because the third byte is half a
// character; the marker still reports the three bytes kept out of six.
TEST(CapturedRunTextTest, ACutStreamIsMarkedAndKeepsWholeCharacters)
{
    const QByteArray all = QStringLiteral("ééé").toUtf8(); // two bytes each
    EXPECT_EQ(CapturedRunText::decodeStream(all, all.size()), QStringLiteral("ééé"));
    const QString cut = CapturedRunText::decodeStream(all.left(3), all.size());
    EXPECT_EQ(cut, QStringLiteral("é\n[output cut: the first 3 of 6 bytes are shown]"));
    // Invalid bytes of an uncut stream are replaced, not dropped.
    EXPECT_EQ(CapturedRunText::decodeStream("a\xff", 2), QStringLiteral("a\uFFFD"));
}

// Each test gets a temporary directory for its scripts and a page widget used as the dialogs'
// context.
class CommandServiceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QTemporaryDir dir;
    RecordingFeedback feedback;
    QWidget page;
};

TEST_F(CommandServiceTest, CapturedRunsOfRealPrograms)
{
    const QString exit3 = writeScript(dir, "exit3", "echo out\necho err >&2\nexit 3\n");
    // The script signals itself with TERM, which the result reports as exit code 143.
    const QString signalled = writeScript(dir, "signalled", "echo before\nkill -TERM $$\n");
    struct Case {
        const char *what;
        QString value;
        QString text;
    };
    const Case cases[] = {
        {"program and arguments", "echo hi there", "Standard Output:\nhi there\n\nStandard Error:\n"},
        {"exit code 3 with both streams", exit3, "Standard Output:\nout\n\nStandard Error:\nerr\n\nExit Code: 3"},
        {"ended by a signal", signalled, "Standard Output:\nbefore\n\nStandard Error:\n\nExit Code: 143"},
        {"double space passes an empty argument", "printf <%s>\\n a  b",
         "Standard Output:\n<a>\n<>\n<b>\n\nStandard Error:\n"},
        {"standard input is closed at once", "cat", "Standard Output:\n\nStandard Error:\n"},
        {"no shell expands anything", "echo $HOME *", "Standard Output:\n$HOME *\n\nStandard Error:\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        feedback.events.clear();
        // The service is a temporary destroyed at the end of the statement, yet the run goes on
        // and reports its result later through the feedback.
        CommandService(feedback).executeAndShowPopup(&page, c.value);
        ASSERT_TRUE(feedback.waitForOutcome());
        ASSERT_EQ(feedback.events.size(), 1u);
        const Recorded &r = feedback.events.front();
        EXPECT_EQ(r.kind, Recorded::result);
        EXPECT_EQ(r.title, "Command Output");
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.command, c.value);
        EXPECT_EQ(r.context, &page);
    }
}

// The default bound is above the size of this output, so no cut marker appears and the last lines
// are present.
TEST_F(CommandServiceTest, LongOutputIsReadToTheEnd)
{
    CommandService(feedback).executeAndShowPopup(&page, QStringLiteral("seq 1 200000"));
    ASSERT_TRUE(feedback.waitForOutcome());
    ASSERT_EQ(feedback.events.size(), 1u);
    const QString &text = feedback.events.front().text;
    EXPECT_TRUE(text.startsWith(QLatin1String("Standard Output:\n1\n2\n3\n")));
    EXPECT_TRUE(text.endsWith(QLatin1String("\n199999\n200000\n\nStandard Error:\n")));
}

// An unknown program, a name with no program behind it ("cd"), an empty value, a value whose
// leading space makes the program name empty, and a file without execute permission all fail to
// start and give one error dialog with the error text after the prefix.
TEST_F(CommandServiceTest, ProgramsThatCannotStart)
{
    const QString notExecutable = dir.filePath("plain.txt");
    QFile(notExecutable).open(QIODevice::WriteOnly);
    for (const QString &value : {QStringLiteral("no-such-program-4711 -v"), QStringLiteral("cd /"), QString(),
                                 QStringLiteral(" echo"), notExecutable}) {
        SCOPED_TRACE(value.toStdString());
        feedback.events.clear();
        CommandService(feedback).executeAndShowPopup(&page, value);
        ASSERT_TRUE(feedback.waitForOutcome());
        ASSERT_EQ(feedback.events.size(), 1u);
        const Recorded &r = feedback.events.front();
        EXPECT_EQ(r.kind, Recorded::error);
        EXPECT_EQ(r.title, "Error Executing Command");
        const QString prefix = "Failed to execute command: " + value + "\nError: ";
        EXPECT_TRUE(r.text.startsWith(prefix)) << r.text.toStdString();
        EXPECT_GT(r.text.size(), prefix.size()) << "the error itself is missing";
    }
}

// Without a page the failure is printed to the console instead of shown as a dialog.
TEST_F(CommandServiceTest, AGonePageGetsConsoleLinesInsteadOfDialogs)
{
    CommandService service(feedback);
    service.executeAndShowPopup(nullptr, QStringLiteral("no-such-program-4711"));
    ASSERT_TRUE(feedback.waitForOutcome());
    ASSERT_EQ(feedback.events.size(), 1u);
    EXPECT_EQ(feedback.events[0].kind, Recorded::line);
    EXPECT_TRUE(feedback.events[0].text.startsWith("Error executing command no-such-program-4711: "));

    // A page closed while the run is under way: the finished run shows nothing.
    feedback.events.clear();
    auto *shortLived = new QWidget;
    // The returned run is tracked with QPointer: once the page is deleted the run deletes itself
    // and reports nothing.
    QPointer<CapturedRun> run = service.executeAndShowPopup(shortLived, QStringLiteral("sleep 0.2"));
    delete shortLived;
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.isNull(); }, 20000));
    EXPECT_TRUE(feedback.events.empty());
}

// A plugin run always prints its opening line first, then gives a result with "Plugin Output:\n"
// before the usual text, or an error dialog, or a console line when the page is null.
TEST_F(CommandServiceTest, PluginRunsHaveTheirOwnTexts)
{
    CommandService service(feedback);
    service.executePlugin(&page, QStringLiteral("echo x"));
    ASSERT_TRUE(feedback.waitForOutcome());
    ASSERT_EQ(feedback.events.size(), 2u);
    EXPECT_EQ(feedback.events[0].kind, Recorded::line);
    EXPECT_EQ(feedback.events[0].text, "Attempting to execute plugin with identifier: echo x");
    EXPECT_EQ(feedback.events[1].kind, Recorded::result);
    EXPECT_EQ(feedback.events[1].title, "Plugin Execution Result");
    EXPECT_EQ(feedback.events[1].text, "Plugin Output:\nStandard Output:\nx\n\nStandard Error:\n");

    feedback.events.clear();
    service.executePlugin(&page, QStringLiteral("no-such-plugin-4711"));
    ASSERT_TRUE(feedback.waitForOutcome());
    ASSERT_EQ(feedback.events.size(), 2u);
    EXPECT_EQ(feedback.events[1].kind, Recorded::error);
    EXPECT_EQ(feedback.events[1].title, "Error Executing Plugin");
    EXPECT_TRUE(feedback.events[1].text.startsWith("Failed to execute plugin: no-such-plugin-4711\nError: "));

    feedback.events.clear();
    service.executePlugin(nullptr, QStringLiteral("no-such-plugin-4711"));
    ASSERT_TRUE(feedback.waitForOutcome());
    ASSERT_EQ(feedback.events.size(), 2u);
    EXPECT_TRUE(feedback.events[1].text.startsWith("Error executing plugin no-such-plugin-4711: "));
}

TEST_F(CommandServiceTest, OutputBeyondTheBoundIsCutAndMarked)
{
    // 64 KiB, that is 65536 bytes; standard output is cut there.
    const qsizetype limit = 64 * 1024;
    CommandService(feedback, limit).executeAndShowPopup(&page, QStringLiteral("seq 1 100000"));
    ASSERT_TRUE(feedback.waitForOutcome());
    ASSERT_EQ(feedback.events.size(), 1u);
    const QString &text = feedback.events.front().text;
    // seq 1 100000 writes 588895 bytes; the last whole line within the bound is "12773\n", ending at byte 65532.
    EXPECT_NE(text.indexOf(QLatin1String("\n12773\n[output cut: the first 65532 of 588895 bytes are shown]\nStandard "
                                         "Error:\n")),
              -1);
    // The result stays within the bound plus some room for the headers and the cut marker.
    EXPECT_LT(text.size(), limit + 200);
}

// yes writes without end: the run keeps draining it while keeping no more than the bound, and
// since the program never finishes no feedback event appears.
TEST_F(CommandServiceTest, AProgramThatNeverStopsWritingKeepsMemoryBounded)
{
    const qsizetype limit = 64 * 1024;
    QPointer<CapturedRun> run = CommandService(feedback, limit).executeAndShowPopup(&page, QStringLiteral("yes"));
    ASSERT_FALSE(run.isNull());
    // Keep reading well past the bound: the program is never blocked and nothing more is kept.
    ASSERT_TRUE(QTest::qWaitFor([&] { return run && run->standardOutputTotal() > 32 * limit; }, 20000));
    EXPECT_LE(run->keptBytes(), limit);
    EXPECT_TRUE(feedback.events.empty());
    const qint64 pid = run->processId();
    ASSERT_GT(pid, 0);
    delete run.data(); // ends the program
    // kill with signal 0 fails once the process no longer exists at all; a zombie would still
    // succeed, so this also shows that the ended program was waited for.
    EXPECT_NE(::kill(static_cast<pid_t>(pid), 0), 0);
}

// The processes of a process group that still run (zombies left for another parent have ended).
QList<qint64> runningInGroup(qint64 group)
{
    QList<qint64> found;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // After the name: state, parent, process group.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        // Zombie (Z) and dead (X) entries are no longer running and are not counted.
        if (fields.size() > 2 && fields[2].toLongLong() == group && fields[0] != "Z" && fields[0] != "X")
            found << pid;
    }
    return found;
}

// The visible RunningCommandDialog windows of the application.
QList<RunningCommandDialog *> shownIndicators()
{
    QList<RunningCommandDialog *> found;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<RunningCommandDialog *>(w); d && d->isVisible())
            found << d;
    return found;
}

TEST_F(CommandServiceTest, ARunThatGoesOnShowsItsIndicatorAndStopEndsItsWholeGroup)
{
    // The script leaves a child of its own running in the background.
    const QString withChild = writeScript(dir, "with-child", "echo started\nsleep 600 &\nsleep 601\n");
    struct Case {
        const char *what;
        QString value;
        bool plugin;
        // One process for sleep alone; three for the script, its background sleep and its
        // foreground sleep.
        int processes; // in the run's group once it has got going
        QString text;
    };
    // The programs would run far longer than any wait below: a result means that stopping ended them.
    const Case cases[] = {
        {"a program that sleeps", QStringLiteral("sleep 600"), false, 1,
         QStringLiteral("Standard Output:\n\nStandard Error:\n\nExit Code: 137\n[stopped by the user]")},
        {"a plugin whose script has a child", withChild, true, 3,
         QStringLiteral(
             "Plugin Output:\nStandard Output:\nstarted\n\nStandard Error:\n\nExit Code: 137\n[stopped by the user]")},
    };
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        feedback.events.clear();
        CommandService service(feedback);
        QPointer<CapturedRun> run =
            c.plugin ? service.executePlugin(&page, c.value) : service.executeAndShowPopup(&page, c.value);
        ASSERT_TRUE(run);
        // A moment passes before the indicator shows, so that quick runs only show their result.
        EXPECT_TRUE(shownIndicators().isEmpty());
        ASSERT_TRUE(QTest::qWaitFor([&] { return shownIndicators().size() == 1; }, eventWaitMs));
        QPointer<RunningCommandDialog> indicator = shownIndicators().first();
        auto *commandLine = namedChild<QLabel>(indicator.data(), QStringLiteral("commandLine"));
        auto *stopButton = namedChild<QPushButton>(indicator.data(), QStringLiteral("stopButton"));
        ASSERT_TRUE(commandLine && stopButton);
        EXPECT_EQ(commandLine->text(), c.value);
        EXPECT_TRUE(commandLine->isVisible());
        EXPECT_FALSE(indicator->isModal());
        EXPECT_EQ(indicator->parentWidget(), &page);
        // The stop button's label is checked as this exact string.
        EXPECT_EQ(stopButton->text(), QStringLiteral("停止"));

        // The program leads a process group of its own, which is what stopping ends.
        const qint64 group = run->processId();
        ASSERT_GT(group, 0);
        // getpgid of the run's process equals its own id, so it leads its own group.
        ASSERT_EQ(::getpgid(static_cast<pid_t>(group)), static_cast<pid_t>(group));
        ASSERT_TRUE(QTest::qWaitFor([&] { return runningInGroup(group).size() == c.processes; }, eventWaitMs))
            << runningInGroup(group).size();
        // Before stopping, only the plugin's opening line has been recorded.
        EXPECT_TRUE(feedback.events.size() == (c.plugin ? 1u : 0u));

        QTest::mouseClick(stopButton, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !feedback.events.empty() && feedback.events.back().kind == Recorded::result; }, eventWaitMs));
        const Recorded &r = feedback.events.back();
        EXPECT_EQ(r.title, c.plugin ? QStringLiteral("Plugin Execution Result") : QStringLiteral("Command Output"));
        // Stopping kills the group with SIGKILL, hence exit code 137, and the result text ends
        // with a line saying the user stopped it.
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.command, c.value);
        // The script's background child must end too, which shows that stopping signals the whole
        // group and not just its leader.
        EXPECT_TRUE(QTest::qWaitFor([&] { return runningInGroup(group).isEmpty(); }, eventWaitMs))
            << "left over: " << runningInGroup(group).size();
        // After the result, both the indicator and the run delete themselves.
        EXPECT_TRUE(QTest::qWaitFor([&] { return indicator.isNull(); }, eventWaitMs));
        EXPECT_TRUE(QTest::qWaitFor([&] { return run.isNull(); }, eventWaitMs));
    }
}

// The visible message box named "stopQuestion", or null when none is shown.
QMessageBox *stopQuestion()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(w);
            box && box->isVisible() && box->objectName() == QLatin1String("stopQuestion"))
            return box;
    return nullptr;
}

// Escape and the window's close button ask whether to stop; the answer goes through the keyboard, as a person
// gives it: Escape keeps the run going, Enter stops it.
TEST_F(CommandServiceTest, DismissingARunningWindowAsksWhetherToStop)
{
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QPointer<CapturedRun> run = CommandService(feedback).executeAndShowPopup(&page, QStringLiteral("sleep 600"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownIndicators().size() == 1; }, eventWaitMs));
    QPointer<RunningCommandDialog> indicator = shownIndicators().first();
    // The user brings the indicator to the front (it opened without taking the keyboard from the terminal).
    indicator->activateWindow();
    // Key clicks go to the focus widget, so the indicator must be the active window before they
    // are sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == indicator; }, eventWaitMs));

    const struct {
        const char *what;
        std::function<void()> dismiss;
    } ways[] = {
        {"Escape", [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }},
        {"the close button", [&] { indicator->close(); }},
    };
    // Both ways of dismissing lead to the same question, and declining it leaves the run and its
    // indicator untouched with no event recorded.
    for (const auto &way : ways) {
        SCOPED_TRACE(way.what);
        way.dismiss();
        ASSERT_TRUE(QTest::qWaitFor([] { return stopQuestion() != nullptr; }, eventWaitMs));
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeWindow() == stopQuestion(); }, eventWaitMs));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([] { return stopQuestion() == nullptr; }, eventWaitMs));
        EXPECT_TRUE(indicator && indicator->isVisible());
        EXPECT_TRUE(run && run->isRunning());
        EXPECT_TRUE(feedback.events.empty());
    }

    indicator->close();
    ASSERT_TRUE(QTest::qWaitFor([] { return stopQuestion() != nullptr; }, eventWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeWindow() == stopQuestion(); }, eventWaitMs));
    // This time the question is accepted, and the run ends as a stopped run.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(feedback.waitForOutcome(eventWaitMs));
    ASSERT_EQ(feedback.events.size(), 1u);
    EXPECT_TRUE(feedback.events[0].text.endsWith(QLatin1String("Exit Code: 137\n[stopped by the user]")))
        << feedback.events[0].text.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return indicator.isNull(); }, eventWaitMs));
}

// The run ends by itself while the question is open: the question goes with the indicator, and the result is
// the program's own, not a stopped one.
TEST_F(CommandServiceTest, ARunThatEndsWhileAskingIsNotStopped)
{
    const QString flag = dir.filePath("flag");
    // The script loops until the flag file exists, so creating the file ends the run by itself
    // while the question is still open.
    const QString waiting =
        writeScript(dir, "waiting", "echo waiting\nwhile [ ! -e \"" + flag.toUtf8() + "\" ]; do sleep 0.05; done\n");
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    CommandService(feedback).executeAndShowPopup(&page, waiting);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownIndicators().size() == 1; }, eventWaitMs));
    QPointer<RunningCommandDialog> indicator = shownIndicators().first();
    indicator->close();
    ASSERT_TRUE(QTest::qWaitFor([] { return stopQuestion() != nullptr; }, eventWaitMs));
    QPointer<QMessageBox> question = stopQuestion();

    QFile(flag).open(QIODevice::WriteOnly);
    ASSERT_TRUE(feedback.waitForOutcome(eventWaitMs));
    ASSERT_EQ(feedback.events.size(), 1u);
    // The result has no exit code line and no stopped marker, because the program ended normally
    // with code 0.
    EXPECT_EQ(feedback.events[0].text, QStringLiteral("Standard Output:\nwaiting\n\nStandard Error:\n"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return indicator.isNull() && question.isNull(); }, eventWaitMs));
}

TEST_F(CommandServiceTest, AQuickRunShowsNoIndicator)
{
    page.show();
    CommandService(feedback).executeAndShowPopup(&page, QStringLiteral("echo quick"));
    ASSERT_TRUE(feedback.waitForOutcome());
    // Waits past the indicator delay after the result, so an indicator that was going to appear
    // late would now be visible.
    QTest::qWait(CommandService::indicatorDelayMs + 100);
    EXPECT_TRUE(shownIndicators().isEmpty());
}

class OpenProgramTest : public CommandServiceTest {
protected:
    // PATH is narrowed to a temporary bin holding recording scripts named xdg-open and mytool,
    // followed by the system directories; another recorder sits in a directory whose name has
    // spaces. TearDown restores the saved PATH.
    void SetUp() override
    {
        CommandServiceTest::SetUp();
        savedPath = qgetenv("PATH");
        ASSERT_TRUE(QDir(dir.path()).mkpath("bin"));
        ASSERT_TRUE(QDir(dir.path()).mkpath("dir with spaces"));
        bin = dir.filePath("bin");
        // Records its arguments, one per line, in a file of its own name.
        const QByteArray recorder =
            "printf '%s\\n' \"$#\" \"$@\" > \"$0.args.tmp\" && mv \"$0.args.tmp\" \"$0.args\"\n";
        writeScript(dir, "bin/xdg-open", recorder);
        writeScript(dir, "bin/mytool", recorder);
        spacedTool = writeScript(dir, "dir with spaces/tool", recorder);
        QFile(dir.filePath("dir with spaces/notes.txt")).open(QIODevice::WriteOnly);
        qputenv("PATH", bin.toUtf8() + ":/usr/bin:/bin");
    }
    void TearDown() override { qputenv("PATH", savedPath); }

    // Waits up to 10 s for the program's record, returning "<not started>" if it never appears.
    // The last element of the split is the empty string after the final newline and is dropped,
    // and the file is removed so that the next case waits afresh.
    QStringList recordedArgs(const QString &program)
    {
        QFile file(program + ".args");
        if (!QTest::qWaitFor([&] { return file.exists(); }, 10000) || !file.open(QIODevice::ReadOnly))
            return {QStringLiteral("<not started>")};
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        lines.removeLast();
        QFile::remove(program + ".args");
        return lines;
    }

    QByteArray savedPath;
    QString bin;
    QString spacedTool;
};

// Any value that is not an executable is passed to xdg-open as one single argument: files,
// directories, addresses with spaces and quotes, a program name followed by arguments, and unknown
// names.
TEST_F(OpenProgramTest, AnythingButAnExecutableGoesWholeToXdgOpen)
{
    const QString values[] = {
        dir.filePath("dir with spaces/notes.txt"),
        dir.filePath("dir with spaces"),
        QStringLiteral("https://example.invalid/a b?c=\"d\""),
        QStringLiteral("mytool --version"), // a program with arguments is one name
        QStringLiteral("no-such-program-4711"),
    };
    for (const QString &value : values) {
        SCOPED_TRACE(value.toStdString());
        EXPECT_TRUE(CommandService(feedback).openExternalProgram(&page, value));
        EXPECT_EQ(recordedArgs(bin + "/xdg-open"), (QStringList{"1", value}));
    }
    EXPECT_TRUE(feedback.events.empty());
}

// An executable given by path or by a name found on PATH starts with no arguments, and xdg-open is
// not involved.
TEST_F(OpenProgramTest, AnExecutableStartsByItselfWithoutArguments)
{
    EXPECT_TRUE(CommandService(feedback).openExternalProgram(&page, spacedTool));
    EXPECT_EQ(recordedArgs(spacedTool), QStringList{"0"});
    EXPECT_TRUE(CommandService(feedback).openExternalProgram(&page, QStringLiteral("mytool")));
    EXPECT_EQ(recordedArgs(bin + "/mytool"), QStringList{"0"});
    EXPECT_FALSE(QFile::exists(bin + "/xdg-open.args"));
    EXPECT_TRUE(feedback.events.empty());

    // planOpen gives the program to start and its arguments; a bare name is resolved to its full
    // path through PATH.
    EXPECT_EQ(CommandService::planOpen(spacedTool), (CommandService::OpenPlan{spacedTool, {}}));
    EXPECT_EQ(CommandService::planOpen(QStringLiteral("mytool")), (CommandService::OpenPlan{bin + "/mytool", {}}));
}

TEST_F(OpenProgramTest, WithoutXdgOpenTheStartFails)
{
    ASSERT_TRUE(QFile::remove(bin + "/xdg-open"));
    // PATH now holds only the bin directory, so no xdg-open from the system can be found.
    qputenv("PATH", bin.toUtf8());
    const QString value = dir.filePath("dir with spaces/notes.txt");

    // The failed start returns false and is reported as an error dialog, or as a console line when
    // the page is null.
    EXPECT_FALSE(CommandService(feedback).openExternalProgram(&page, value));
    ASSERT_EQ(feedback.events.size(), 1u);
    EXPECT_EQ(feedback.events[0].kind, Recorded::error);
    EXPECT_EQ(feedback.events[0].title, "Error Opening Program");
    EXPECT_TRUE(feedback.events[0].text.startsWith("Failed to open program: " + value + "\nError: "));

    feedback.events.clear();
    EXPECT_FALSE(CommandService(feedback).openExternalProgram(nullptr, value));
    ASSERT_EQ(feedback.events.size(), 1u);
    EXPECT_EQ(feedback.events[0].kind, Recorded::line);
    EXPECT_TRUE(feedback.events[0].text.startsWith("Error opening program " + value + ": "));
}

} // namespace

namespace {

// Alive and not a zombie waiting for its parent.
bool processRuns(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // The state letter comes two characters after the last ')'; a file that cannot be opened means
    // the process is gone.
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && close + 2 < text.size() && text.at(close + 2) != 'Z';
}

// A separate host program starts a run of "sleep 600" and prints the run's process id on its first
// line. The host is then killed with SIGKILL, so none of its clean-up runs, and the sleeping
// program must still end within 10 s.
TEST(CapturedRunLifetimeTest, ARunDoesNotOutliveTheProgramThatStartedIt)
{
    QProcess host;
    host.start(QCoreApplication::applicationDirPath() + QStringLiteral("/captured_run_host"),
               {QStringLiteral("sleep"), QStringLiteral("600")});
    ASSERT_TRUE(host.waitForStarted(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.canReadLine(); }, 10000));
    const qint64 runPid = host.readLine().trimmed().toLongLong();
    ASSERT_GT(runPid, 0);
    ASSERT_TRUE(processRuns(runPid));

    // The program ends without any clean-up of its own.
    ::kill(static_cast<pid_t>(host.processId()), SIGKILL);
    ASSERT_TRUE(host.waitForFinished(10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !processRuns(runPid); }, 10000));
    // If the program survived, it is killed here so the test leaves no process behind.
    if (processRuns(runPid))
        ::kill(static_cast<pid_t>(runPid), SIGKILL);
}

} // namespace
