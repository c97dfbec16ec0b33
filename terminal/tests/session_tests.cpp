#include "test_helpers.h"

#include "engine/terminal_controller.h"
#include "hosts/proc_stat.h"
#include "hosts/pty_process.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

qint64 pidOf(const TerminalTabData &tab)
{
    return static_cast<const LocalExecutionSession *>(tab.session.get())->processId();
}

// Runs one line in an interactive shell of the tab and waits for a marker printed after it.
bool runLine(TerminalTabData &tab, const QString &line, const QString &marker)
{
    tab.session->write((line + QStringLiteral("; echo ") + marker.left(1) + QStringLiteral("''") + marker.mid(1)
                        + QStringLiteral("\r"))
                           .toUtf8());
    return waitForText(*tab.terminal, marker);
}

} // namespace

TEST(TerminalSession, OutputIsDecodedAcrossChunksAndBadBytesAreReplaced)
{
    // "€" is split across two writes with a pause between them; a lone 0xFF byte is malformed.
    auto tab = startedTab(shScript(QStringLiteral(
        "printf 'A\\342\\202'; sleep 0.3; printf '\\254B\\n'; printf 'x\\377y\\n'; sleep 0.2; printf 'after\\n'")));
    ASSERT_TRUE(tab->isInitialized);
    ASSERT_TRUE(waitForText(*tab->terminal, QStringLiteral("after")));
    const QString text = terminalText(*tab->terminal);
    EXPECT_TRUE(text.contains(QStringLiteral("A€B"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("x\uFFFDy"))) << text.toStdString();
}

TEST(TerminalSession, ExitTextFollowsTheLastOutput)
{
    struct Case {
        const char *name;
        std::function<std::unique_ptr<Host>()> host;
        QString typed; // written once the shell runs
        QString lastOutput;
    };
    const std::vector<Case> cases = {
        {"sh script",
         [] { return shScript(QStringLiteral("printf 'last words'; exit 3")); },
         {},
         QStringLiteral("last words")},
        {"interactive bash", [] { return interactiveBash(); }, QStringLiteral("echo bye; exit 3\r"),
         QStringLiteral("bye")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto tab = startedTab(c.host());
        ASSERT_TRUE(tab->isInitialized);
        QSignalSpy exited(tab->session.get(), &ExecutionSession::exited);
        if (!c.typed.isEmpty())
            tab->session->write(c.typed.toUtf8());
        ASSERT_TRUE(exited.wait(5000) || exited.count() == 1);
        EXPECT_EQ(exited.takeFirst().at(0).toInt(), 3);
        EXPECT_EQ(tab->session->exitCode(), 3);
        const QString text = terminalText(*tab->terminal);
        const qsizetype last = text.lastIndexOf(c.lastOutput);
        const qsizetype exit = text.indexOf(QStringLiteral("进程已退出，退出代码 3"));
        ASSERT_GE(last, 0) << text.toStdString();
        EXPECT_GT(exit, last) << text.toStdString();
        // The exit text starts a new line and nothing follows it.
        EXPECT_TRUE(text.endsWith(QStringLiteral("\n进程已退出，退出代码 3"))) << text.toStdString();
        EXPECT_EQ(tab->title, QStringLiteral("Terminal 0"));
    }
}

TEST(TerminalSession, InputBytesReachTheProgramUnchanged)
{
    // A raw terminal passes every byte; the program prints them in hex.
    auto tab = startedTab(shScript(QStringLiteral("stty raw -echo; echo RAW''MODE; head -c 6 | od -An -tx1; sleep 5")));
    ASSERT_TRUE(tab->isInitialized);
    ASSERT_TRUE(
        waitForText(*tab->terminal, QStringLiteral("RAWMODE"))); // typed before that, the line discipline would cook it
    tab->terminal->sendText(QStringLiteral("é\r\n\x03!"));
    ASSERT_TRUE(waitForText(*tab->terminal, QStringLiteral("c3 a9 0d 0a 03 21")))
        << terminalText(*tab->terminal).toStdString();
}

TEST(TerminalSession, ResizeReachesTheTerminalOnceAfterABurst)
{
    ConsoleCapture console;
    auto tab = startedTab(interactiveBash());
    ASSERT_TRUE(tab->isInitialized);
    ASSERT_TRUE(runLine(*tab, QStringLiteral("stty size"), QStringLiteral("READY1")));
    EXPECT_TRUE(terminalText(*tab->terminal).contains(QStringLiteral("24 80")));

    // Five size reports 50 ms apart, the last one with a zero height in the middle of the burst.
    const std::vector<std::pair<int, int>> burst = {{90, 25}, {91, 0}, {92, 27}, {93, 28}, {100, 30}};
    for (auto [c, r] : burst) {
        tab->terminal->resize(c, r);
        QTest::qWait(50);
    }
    QTest::qWait(300);
    EXPECT_EQ(console.matching(QStringLiteral("终端尺寸已调整")),
              QStringList{QStringLiteral("终端尺寸已调整: 100 x 30")});
    ASSERT_TRUE(runLine(*tab, QStringLiteral("stty size"), QStringLiteral("READY2")));
    EXPECT_TRUE(terminalText(*tab->terminal).contains(QStringLiteral("30 100")));

    // A last event with a zero size is never sent.
    console.lines.clear();
    tab->terminal->resize(0, 30);
    QTest::qWait(300);
    EXPECT_TRUE(console.matching(QStringLiteral("终端尺寸已调整")).isEmpty());
}

TEST(TerminalSession, WaitsForTheViewSizeThenFallsBackTo80x24)
{
    {
        // A size is there before the first attempt: no wait lines, the session takes that size.
        ConsoleCapture console;
        auto tab = std::make_unique<TerminalTabData>(0, shScript(QStringLiteral("stty size; sleep 5")));
        tab->terminal->resize(77, 19);
        tab->initialize();
        // The session starts at the first attempt: before a second one could have come (timers of one thread
        // fire in the order of their deadlines, however late), and with no wait line.
        bool secondAttemptDue = false;
        QTimer::singleShot(2 * TerminalTabData::sizeWaitMs, tab.get(), [&] { secondAttemptDue = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return tab->isInitialized || secondAttemptDue; }, eventWaitMs));
        EXPECT_TRUE(tab->isInitialized);
        EXPECT_TRUE(console.lines.isEmpty()) << console.lines.join('|').toStdString();
        EXPECT_TRUE(waitForText(*tab->terminal, QStringLiteral("19 77")));
    }
    {
        // No size ever: nine wait lines, the two default lines, and 80 x 24.
        ConsoleCapture console;
        auto tab = std::make_unique<TerminalTabData>(0, shScript(QStringLiteral("stty size; sleep 5")));
        tab->initialize();
        tab->initialize(); // a second call while waiting starts nothing more
        ASSERT_TRUE(QTest::qWaitFor([&] { return tab->isInitialized; }, eventWaitMs));
        QStringList expected;
        for (int n = 1; n <= 9; ++n)
            expected << QStringLiteral("等待终端视图尺寸确定... 重试 %1/10").arg(n);
        expected << QStringLiteral("终端视图未就绪，等待渲染完成...") << QStringLiteral("使用默认尺寸: 80 x 24");
        EXPECT_EQ(console.lines, expected);
        EXPECT_TRUE(waitForText(*tab->terminal, QStringLiteral("24 80")));
        // A call once started does nothing, also later: it would start its first attempt's timer before this one.
        ExecutionSession *first = tab->session.get();
        QSignalSpy started(tab.get(), &TerminalTabData::initialized);
        console.lines.clear();
        tab->initialize();
        bool attemptsDue = false;
        QTimer::singleShot(2 * TerminalTabData::sizeWaitMs, tab.get(), [&] { attemptsDue = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return attemptsDue; }, eventWaitMs));
        EXPECT_EQ(tab->session.get(), first);
        EXPECT_EQ(started.count(), 0);
        EXPECT_TRUE(console.matching(QStringLiteral("等待")).isEmpty());
    }
}

// Sets or unsets environment variables for the life of the object, then puts the old values back.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::initializer_list<std::pair<const char *, const char *>> values)
    {
        for (const auto &[name, value] : values) {
            m_saved.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
            value ? qputenv(name, value) : qunsetenv(name);
        }
    }
    ~ScopedEnvironment()
    {
        for (const Saved &s : m_saved)
            s.wasSet ? qputenv(s.name, s.value) : qunsetenv(s.name);
    }

private:
    struct Saved {
        const char *name;
        QByteArray value;
        bool wasSet;
    };
    std::vector<Saved> m_saved;
};

TEST(TerminalSession, EnvironmentGainsTermAndLangOnlyWhereAbsent)
{
    struct Case {
        const char *term;
        const char *lang;
        bool englishInstalled;
        QString expectedTerm;
        QString expectedLang;
    };
    const std::vector<Case> cases = {
        {nullptr, nullptr, true, QStringLiteral("xterm-256color"), QStringLiteral("en_US.UTF-8")},
        // Without the English locale the shell would fall back to C and lose every non-ASCII key.
        {nullptr, nullptr, false, QStringLiteral("xterm-256color"), QStringLiteral("C.UTF-8")},
        {"vt100", nullptr, true, QStringLiteral("vt100"), QStringLiteral("en_US.UTF-8")},
        // The user's own LANG is kept, whether or not the English locale exists.
        {"dumb", "C.UTF-8", true, QStringLiteral("dumb"), QStringLiteral("C.UTF-8")},
        {nullptr, "de_DE.UTF-8", false, QStringLiteral("xterm-256color"), QStringLiteral("de_DE.UTF-8")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expectedTerm.toStdString() + " " + c.expectedLang.toStdString());
        ScopedEnvironment env{{"TERM", c.term}, {"LANG", c.lang}, {"MORVANE_TEST_KEPT", "kept"}};
        QList<QByteArray> asked;
        const QStringList vars = shellEnvironment([&](const QByteArray &name) {
            asked << name;
            return c.englishInstalled;
        });
        EXPECT_TRUE(vars.contains(QStringLiteral("TERM=") + c.expectedTerm)) << vars.join(' ').toStdString();
        EXPECT_TRUE(vars.contains(QStringLiteral("LANG=") + c.expectedLang)) << vars.join(' ').toStdString();
        EXPECT_EQ(vars.filter(QRegularExpression(QStringLiteral("^LANG="))).size(), 1);
        EXPECT_TRUE(vars.contains(QStringLiteral("MORVANE_TEST_KEPT=kept")));
        if (!c.lang) {
            EXPECT_EQ(asked, QList<QByteArray>{QByteArrayLiteral("en_US.UTF-8")});
        }
    }
}

TEST(TerminalSession, LocaleCheckKnowsInstalledFromMissing)
{
    EXPECT_TRUE(localeIsAvailable("C"));
    EXPECT_TRUE(localeIsAvailable("C.UTF-8"));
    EXPECT_FALSE(localeIsAvailable("xx_NOWHERE.UTF-8"));
}

TEST(TerminalSession, WithoutLangTheShellStillTakesTypedUtf8)
{
    // The session gets a language the system has: the shell's line editor keeps the typed "ä中".
    ScopedEnvironment env{{"LANG", nullptr}, {"LC_ALL", nullptr}, {"LC_CTYPE", nullptr}, {"TERM", nullptr}};
    auto tab = startedTab(interactiveBash());
    ASSERT_TRUE(runLine(*tab, QStringLiteral("PS1='$ '; echo \"[$TERM]\""), QStringLiteral("READY")));
    ASSERT_TRUE(runLine(*tab, QStringLiteral("echo \"<ä中>\"; locale charmap"), QStringLiteral("DONE")));
    const QStringList lines = terminalText(*tab->terminal).split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains(QStringLiteral("<ä中>"))) << terminalText(*tab->terminal).toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("UTF-8"))) << terminalText(*tab->terminal).toStdString();
}

TEST(TerminalSession, ClosingOneTabEndsOnlyItsShell)
{
    auto a = startedTab(interactiveBash());
    auto b = startedTab(interactiveBash());
    ASSERT_TRUE(a->isInitialized && b->isInitialized);
    // An interactive bash ignores SIGTERM; start a job too, which must go with its shell.
    ASSERT_TRUE(runLine(*a, QStringLiteral("trap '' TERM; sleep 100 & echo JOB=$!"), QStringLiteral("READYA")));
    const QString aText = terminalText(*a->terminal);
    const qsizetype at = aText.lastIndexOf(QStringLiteral("JOB="));
    ASSERT_GE(at, 0);
    const qint64 jobPid = aText.mid(at + 4).section(QLatin1Char('\n'), 0, 0).trimmed().toLongLong();
    ASSERT_GT(jobPid, 0);
    const qint64 aPid = pidOf(*a);
    const qint64 bPid = pidOf(*b);

    a->dispose();
    a.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return processGone(aPid); }, eventWaitMs)); // reaped, not a zombie
    // The job is not our child: once its shell is gone, init reaps it when it gets to it, so ended is enough.
    EXPECT_TRUE(QTest::qWaitFor([&] { return processEnded(jobPid); }, eventWaitMs))
        << "job state " << processState(jobPid).toStdString();

    EXPECT_FALSE(processGone(bPid));
    EXPECT_TRUE(runLine(*b, QStringLiteral("echo still"), QStringLiteral("ALIVEB")));
    b->dispose();
    EXPECT_TRUE(QTest::qWaitFor([&] { return processGone(bPid); }, eventWaitMs));
}

TEST(TerminalSession, ClosingATabEndsTheJobsOfAShellThatIgnoresTheHangUp)
{
    // Such a shell never passes the hang-up on to its jobs, which run in process groups of their own (the job
    // starts before the trap, so it does not inherit the ignored hang-up).
    auto tab = startedTab(interactiveBash());
    ASSERT_TRUE(tab->isInitialized);
    ASSERT_TRUE(runLine(*tab, QStringLiteral("sleep 100 & echo JOB=$!; trap '' HUP TERM"), QStringLiteral("READY")));
    const QString text = terminalText(*tab->terminal);
    const qsizetype at = text.lastIndexOf(QStringLiteral("JOB="));
    ASSERT_GE(at, 0);
    const qint64 jobPid = text.mid(at + 4).section(QLatin1Char('\n'), 0, 0).trimmed().toLongLong();
    ASSERT_GT(jobPid, 0);
    const qint64 shellPid = pidOf(*tab);
    tab->dispose();
    tab.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return processGone(shellPid); }, eventWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return processEnded(jobPid); }, eventWaitMs))
        << "job state " << processState(jobPid).toStdString();
    if (!processEnded(jobPid))
        ::kill(pid_t(jobPid), SIGKILL);
}

TEST(TerminalSession, MissingShellFailsToStart)
{
    auto tab = std::make_unique<TerminalTabData>(0, hostRunning(QStringLiteral("/nonexistent/shell")));
    tab->terminal->resize(80, 24);
    QSignalSpy failed(tab.get(), &TerminalTabData::initializeFailed);
    tab->initialize();
    ASSERT_TRUE(failed.wait(3000));
    const QString error = failed.takeFirst().at(0).toString();
    EXPECT_TRUE(error.startsWith(QStringLiteral("Failed to create PTY: "))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("No such file or directory"))) << error.toStdString();
    EXPECT_FALSE(tab->isInitialized);
    EXPECT_EQ(tab->session, nullptr);
    tab->dispose(); // nothing to end; only the focus handle goes
    EXPECT_TRUE(tab->focusNode->isReleased());
}

TEST(TerminalSession, TabDisposedWhileWaitingNeverStartsAShell)
{
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("started"));
    auto tab = std::make_unique<TerminalTabData>(0, shScript(QStringLiteral("touch '%1'").arg(marker)));
    QSignalSpy started(tab.get(), &TerminalTabData::initialized);
    tab->initialize();
    QTest::qWait(250); // in the middle of the wait for a size
    tab->dispose();
    QTest::qWait(1300);
    EXPECT_EQ(started.count(), 0);
    EXPECT_EQ(tab->session, nullptr);
    EXPECT_FALSE(QFile::exists(marker));
}

TEST(TerminalSession, SessionEndingAfterItsTabIsGoneTouchesNothing)
{
    // The process ends after the tab record (and its model) is destroyed; it must still be reaped.
    auto tab = startedTab(shScript(QStringLiteral("trap '' HUP; sleep 0.3; printf late; exit 4")));
    ASSERT_TRUE(tab->isInitialized);
    const qint64 pid = pidOf(*tab);
    tab->dispose();
    tab.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return processGone(pid); }, eventWaitMs));
}

TEST(PtyProcess, ExitCodeAndOutputOfAProgramThatLeftABackgroundJob)
{
    PtyProcess pty;
    QString error;
    ASSERT_TRUE(pty.start(QStringLiteral("/bin/sh"),
                          {QStringLiteral("-c"), QStringLiteral("sleep 3 & echo out; exit 7")}, shellEnvironment(), 24,
                          80, &error))
        << error.toStdString();
    QByteArray output;
    QObject::connect(&pty, &PtyProcess::outputReceived, [&](const QByteArray &c) { output += c; });
    QSignalSpy finished(&pty, &PtyProcess::finished);
    ASSERT_TRUE(finished.wait(2000));
    EXPECT_EQ(finished.takeFirst().at(0).toInt(), 7);
    EXPECT_TRUE(output.contains("out"));
}

TEST(TerminalSession, LargeInputIsQueuedUntilTheProgramTakesIt)
{
    // Far more than the terminal buffers at once: the rest waits in the session and nothing is lost.
    auto tab = startedTab(shScript(QStringLiteral("stty raw -echo; echo RAW''MODE; head -c 300000 | cksum; sleep 5")));
    ASSERT_TRUE(tab->isInitialized);
    ASSERT_TRUE(waitForText(*tab->terminal, QStringLiteral("RAWMODE")));
    QByteArray input;
    for (int i = 0; input.size() < 300000; ++i)
        input += QByteArray::number(i) + ' ';
    input.truncate(300000);
    tab->session->write(input);
    QProcess reference;
    reference.start(QStringLiteral("cksum"));
    reference.write(input);
    reference.closeWriteChannel();
    ASSERT_TRUE(reference.waitForFinished(5000));
    const QString expected = QString::fromLatin1(reference.readAllStandardOutput()).trimmed();
    EXPECT_TRUE(waitForText(*tab->terminal, expected, 10000)) << terminalText(*tab->terminal).toStdString();
}

namespace {

// A child of this process that waits for signals; with `member`, it first leads a session of its own and starts
// one more process in another group of that session, whose pid it writes to `report`.
pid_t pausingChild(bool member = false, int report = -1)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (member) {
            ::setsid();
            const pid_t job = ::fork();
            if (job == 0) {
                ::setpgid(0, 0);
                for (;;)
                    ::pause();
            }
            ssize_t ignored = ::write(report, &job, sizeof job);
            (void)ignored;
        }
        for (;;)
            ::pause();
    }
    return pid;
}

int signalOfEnd(pid_t child)
{
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return -1;
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

} // namespace

TEST(ProcessSignals, OnlyALiveProcessThatPassesItsCheckIsSignalled)
{
    const pid_t self = ::getpid();
    // A live child: signalled.
    const pid_t live = pausingChild();
    ASSERT_GT(live, 0);
    EXPECT_TRUE(signalChildOf(self, live, SIGTERM));
    EXPECT_EQ(signalOfEnd(live), SIGTERM);
    // Once reaped, its pid is nobody's to signal; an ended child not yet reaped is left to its reaping.
    EXPECT_FALSE(signalChildOf(self, live, SIGKILL));
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return processState(ended) == QLatin1String("Z"); }, eventWaitMs));
    EXPECT_FALSE(signalChildOf(self, ended, SIGKILL));
    int status = 0;
    ASSERT_EQ(::waitpid(ended, &status, 0), ended);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3);

    // A process of another parent (a grandchild): not signalled as a child of ours, only as its parent's.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t leader = pausingChild(true, pipeFds[1]);
    pid_t job = 0;
    ASSERT_EQ(::read(pipeFds[0], &job, sizeof job), ssize_t(sizeof job));
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    EXPECT_FALSE(signalChildOf(self, job, SIGKILL));
    EXPECT_EQ(::kill(job, 0), 0);
    EXPECT_FALSE(signalChildOf(leader, live, SIGKILL));

    // The session's processes, in every group of it: the leader and its job; nothing outside it.
    const pid_t outsider = pausingChild();
    EXPECT_EQ(signalSession(leader, SIGTERM), 2);
    EXPECT_EQ(signalOfEnd(leader), SIGTERM);
    EXPECT_TRUE(QTest::qWaitFor([&] { return processEnded(job); }, eventWaitMs));
    EXPECT_FALSE(processEnded(outsider));
    EXPECT_TRUE(signalChildOf(self, outsider, SIGKILL));
    EXPECT_EQ(signalOfEnd(outsider), SIGKILL);
}
