// The adb layer end to end: the real adb client and server against the simulated box, inside a private network
// namespace with a private adb server.
#include "adb/files.h"
#include "adb/runner.h"
#include "adb/selector.h"
#include "e2e_support.h"
#include "platform/process.h"
#include "shell/cliboxhelperclass.h"
#include "shell/systemstandardio.h"
#include "shell/toolboxcli.h"
#include "wait_until.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <stdexcept>

namespace {

class AdbEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(adb_.isValid()) << adb_.error().toStdString();
        ASSERT_TRUE(program_.isValid());
        // the tests set the time limit and the terminal themselves
        env_.Save({"QUILLON_ADB_TIME_LIMIT_MS", "TERMINAL"});
        UsePrivateServer(env_, adb_);
        // The program folder holds no adb: the real one on PATH runs.
        platform::SetProgramFolder(program_.path());
        ASSERT_TRUE(adb_.startServer()) << adb_.error().toStdString();
    }

    void TearDown() override
    {
        if (box_ && box_->processId() > 0)
            ::kill(pid_t(box_->processId()), SIGCONT);
        box_.reset();
        adb_.stopServer();
        platform::SetProgramFolder(QString());
        env_.Restore();
    }

    void StartBox(const QString &behaviour = QStringLiteral("normal"))
    {
        ASSERT_TRUE(StartConnectedBox(adb_, box_, behaviour));
    }

    QString Selector() const { return adb::DeviceSelector(box_->serial()); }

    simbox::AdbSandbox adb_;
    QTemporaryDir program_;
    std::unique_ptr<simbox::SimBox> box_;
    EnvGuard env_;
};

} // namespace

// A box that stops answering (its process paused) ends the run at the time limit with the failure text; the
// box resumed afterwards answers again.
TEST_F(AdbEndToEnd, PausedBoxEndsTheRunAtTheTimeLimit)
{
    StartBox();
    ASSERT_EQ(SystemStandardIO::AdbCMDBackground(QString(), QStringLiteral("shell echo up"), Selector()), "up\n");
    qputenv("QUILLON_ADB_TIME_LIMIT_MS", "3000"); // far beyond an adb devices, even on a busy machine
    ASSERT_EQ(::kill(pid_t(box_->processId()), SIGSTOP), 0);

    QElapsedTimer t;
    t.start();
    const adb::Result run = adb::Run(QStringLiteral("shell getprop"), Selector());
    EXPECT_TRUE(run.started);
    EXPECT_TRUE(run.timedOut);
    EXPECT_GE(t.elapsed(), 2900);
    // the paused box never answers: the limit, named in the text, ended the run
    EXPECT_TRUE(run.error.contains(QStringLiteral("shell getprop"))) << run.error.toStdString();
    EXPECT_TRUE(run.error.endsWith(QStringLiteral(" 在 3 秒内没有结束，已被终止"))) << run.error.toStdString();

    try {
        SystemStandardIO::AdbCMDBackground(QString(), QStringLiteral("shell getprop ro.product.model"), Selector());
        ADD_FAILURE() << "no failure at the time limit";
    } catch (const std::runtime_error &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("执行adb命令时发生异常："))) << e.what();
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("在 3 秒内没有结束"))) << e.what();
    }
    // The device list goes through the one-shot shell run; the server still answers it.
    EXPECT_NO_THROW(ToolBoxCLi::GetOutput(QStringLiteral("adb devices")));

    ASSERT_EQ(::kill(pid_t(box_->processId()), SIGCONT), 0);
    qunsetenv("QUILLON_ADB_TIME_LIMIT_MS");
    EXPECT_EQ(SystemStandardIO::AdbCMDBackground(QString(), QStringLiteral("shell echo again"), Selector()), "again\n");
    // Every run was reaped: the box is the only child left.
    EXPECT_EQ(platform::ChildProcessIds(getpid()), QList<pid_t>{pid_t(box_->processId())});
}

// A line typed into the console while it runs an interactive adb shell reaches the box exactly as typed, and the
// box's answer is shown.
TEST_F(AdbEndToEnd, ConsoleLinesReachAnInteractiveAdbShellAsTyped)
{
    StartBox();
    QString model;
    QFile props(simbox::SimBox::defaultProfile() + QStringLiteral("/props.txt"));
    ASSERT_TRUE(props.open(QIODevice::ReadOnly));
    for (const QByteArray &line : props.readAll().split('\n')) {
        if (line.startsWith("ro.product.model="))
            model = QString::fromUtf8(line.mid(17)).trimmed();
    }
    ASSERT_FALSE(model.isEmpty());

    QMutex mutex;
    QStringList lines;
    ToolBoxCLi::ResetForTests();
    ToolBoxCLi::BeginOutputReadLine();
    ToolBoxCLi::BeginErrorReadLine();
    auto collect = [&](const QString &line) {
        QMutexLocker lock(&mutex);
        lines.append(line);
    };
    ToolBoxCLi::SetOutputDataReceived(collect);
    ToolBoxCLi::SetErrorDataReceived(collect);
    auto waitFor = [&](auto condition) {
        QDeadlineTimer deadline(kEventWaitMs);
        while (!condition() && !deadline.hasExpired())
            QThread::msleep(20);
        return condition();
    };

    CliboxHelperClass::SetCurrentDevice(box_->serial());
    CliboxHelperClass::Execute(QStringLiteral("adb shell"), true);
    ASSERT_TRUE(waitFor([&] { return box_->services().contains(QStringLiteral("shell:")); }))
        << box_->services().join(u'|').toStdString();
    ToolBoxCLi::Execute(QStringLiteral("getprop ro.product.model"));
    EXPECT_TRUE(waitFor([&] {
        QMutexLocker lock(&mutex);
        return lines.contains(model);
    })) << lines.join(u'|').toStdString();
    EXPECT_TRUE(box_->services().contains(QStringLiteral("shell-line:getprop ro.product.model")))
        << box_->services().join(u'|').toStdString();
    {
        QMutexLocker lock(&mutex);
        EXPECT_EQ(lines.value(0), u'>' + QStringLiteral("adb -s ") + box_->serial() + QStringLiteral(" shell"));
        EXPECT_EQ(lines.value(1), QStringLiteral(">getprop ro.product.model"));
    }

    ToolBoxCLi::SetOutputDataReceived(nullptr);
    ToolBoxCLi::SetErrorDataReceived(nullptr);
    ToolBoxCLi::ResetForTests();
    CliboxHelperClass::SetCurrentDevice(QString());
}

// A pull that breaks off in the visible console: the console says that adb failed, with its exit status, before
// the key prompt (the last progress line alone would look like a transfer that is still going).
TEST_F(AdbEndToEnd, PullThatBreaksOffShowsAdbsExitStatusInTheConsole)
{
    StartBox(QStringLiteral("drop-mid-transfer"));
    QFile big(box_->hostPath(QStringLiteral("/sdcard/big.bin")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(QByteArray(1024 * 1024, 'x'));
    big.close();
    // The terminal stand-in runs the console script without a tty and keeps what it shows.
    QFile terminal(program_.filePath(QStringLiteral("terminal")));
    ASSERT_TRUE(terminal.open(QIODevice::WriteOnly));
    terminal.write("#!/bin/sh\nshift\nexec \"$@\" > \"$0.out\" 2>&1 </dev/null\n");
    terminal.close();
    terminal.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("TERMINAL", terminal.fileName().toLocal8Bit());

    SystemStandardIO::AdbCMD(adb::files::PullCommand(QStringLiteral("/sdcard/big.bin"), program_.path()), Selector());
    QFile shown(terminal.fileName() + QStringLiteral(".out"));
    ASSERT_TRUE(shown.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(shown.readAll());
    EXPECT_TRUE(text.contains(
        QRegularExpression(QStringLiteral("\\nadb 退出状态: [1-9][0-9]*\\n\\n\\n请按任意键继续. . .\\n$"))))
        << text.toStdString();
}
