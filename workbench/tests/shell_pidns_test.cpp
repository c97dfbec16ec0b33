// The persistent shell after it has ended, in a private pid namespace (the test is registered with netns-run):
// its old pid is handed to another process on purpose (ns_last_pid), and Stop and the close must not touch it.
#include "platform/process.h"
#include "shell/toolboxcli.h"
#include "wait_until.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool alive(pid_t pid)
{
    return ::kill(pid, 0) == 0 && !platform::ProcessIsGone(pid);
}

// Starts `sh -c 'sleep 60 & wait'` as the process with the given pid, or returns -1 when another process took
// that pid first.
pid_t startWithPid(pid_t wanted)
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        QFile last(QStringLiteral("/proc/sys/kernel/ns_last_pid"));
        if (!last.open(QIODevice::WriteOnly) || last.write(QByteArray::number(wanted - 1)) < 0)
            return -1;
        last.close();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execl("/bin/sh", "sh", "-c", "sleep 60 & wait", static_cast<char *>(nullptr));
            ::_exit(127);
        }
        if (pid == wanted)
            return pid;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    return -1;
}

} // namespace

TEST(EndedShell, ItsReusedPidIsNeverSignalled)
{
    QFile probe(QStringLiteral("/proc/sys/kernel/ns_last_pid"));
    ASSERT_TRUE(probe.open(QIODevice::ReadWrite)) << "needs a private pid namespace (netns-run)";
    probe.close();

    ToolBoxCLi::ResetForTests();
    const pid_t shell = ToolBoxCLi::ShellPid();
    ASSERT_GT(shell, 0);
    ToolBoxCLi::Execute(QStringLiteral("exit"));
    // Reaped: the pid is free again.
    QDeadlineTimer deadline(kEventWaitMs);
    while (!(::kill(shell, 0) < 0 && errno == ESRCH) && !deadline.hasExpired())
        QThread::msleep(10);
    ASSERT_FALSE(deadline.hasExpired());

    // Another process now has the shell's old pid, with a child of its own.
    const pid_t other = startWithPid(shell);
    ASSERT_EQ(other, shell);
    QList<pid_t> grandchildren;
    deadline.setRemainingTime(kEventWaitMs);
    while ((grandchildren = platform::ChildProcessIds(other)).isEmpty() && !deadline.hasExpired())
        QThread::msleep(10);
    ASSERT_EQ(grandchildren.size(), 1);

    EXPECT_TRUE(ToolBoxCLi::ChildProcesses().isEmpty());
    ToolBoxCLi::AbortChildProcesses();          // 停止
    ToolBoxCLi::AbortChildProcessesWithShell(); // the close: the children, then the shell
    ToolBoxCLi::KillShell();
    QThread::msleep(200);
    EXPECT_TRUE(alive(other));
    EXPECT_TRUE(alive(grandchildren.first()));

    ::kill(grandchildren.first(), SIGKILL);
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
    ToolBoxCLi::ResetForTests();
}

// Only a live child of the named parent is signalled, whatever pid a scan has handed over.
TEST(EndedShell, SignalGoesOnlyToALiveChildOfTheParent)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl("/bin/sleep", "sleep", "60", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(child, 0);
    EXPECT_FALSE(platform::SignalChildOf(child + 100000, child, SIGKILL)); // not its parent
    EXPECT_FALSE(platform::SignalChildOf(getpid(), 999999, SIGKILL));      // no such process
    EXPECT_TRUE(alive(child));
    EXPECT_TRUE(platform::SignalChildOf(getpid(), child, SIGKILL));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
}
