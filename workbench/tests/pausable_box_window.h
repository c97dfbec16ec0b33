// The fixture of the tests whose simulated box stops answering: the box runs under the real adb through a private
// server, the window talks to it, and the box's process is paused and resumed (SIGSTOP, SIGCONT) by its pid.
#pragma once

#include "busy_recording_dialogs.h"
#include "e2e_support.h"
#include "mainwin.h"
#include "test_files.h"
#include "ui/viewer.h"
#include "viewer_test_support.h"
#include "wait_until.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

class PausableBoxWindow : public ::testing::Test {
protected:
    // The private server in this process's environment, a program folder without adb (the one on PATH runs) and
    // a current folder with what the window's load reads, so that it shows no message. First in a SetUp.
    void UsePrivateServerAndFolders()
    {
        ASSERT_TRUE(adb_.isValid()) << adb_.error().toStdString();
        ASSERT_TRUE(program_.isValid() && cwd_.isValid());
        UsePrivateServer(env_, adb_);
        platform::SetProgramFolder(program_.path());
        previousCwd_ = QDir::currentPath();
        QDir::setCurrent(cwd_.path());
        WriteFile(cwd_.filePath("AdbConfig.xml"), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Commands />\n");
        WriteFile(program_.filePath("scrcpy_args.json"), "[\"--max-size 1024\"]");
    }

    // Shows the window (made into win_ and dialogs_) and connects box_ once the window's load has restarted the
    // private server through its console shell; a marker sent after that tells when.
    void ShowAndConnect()
    {
        win_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(win_.get()));
        ToolBoxCLi::Execute("echo server-restarted");
        ASSERT_TRUE(
            WaitUntil([&] { return win_->tabPage5->rtb_console->toPlainText().contains("\nserver-restarted\n"); }));
        ASSERT_TRUE(ConnectBox(adb_, *box_));
    }

    void TearDown() override
    {
        Resume();
        if (win_) {
            EXPECT_TRUE(WaitUntil([this] { return win_->workers.Running() == 0; }));
        }
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<Viewer *>(w))
                delete w;
        dialogs_.reset();
        win_.reset();
        ForgetWorkbenchState();
        QDir::setCurrent(previousCwd_);
        env_.Restore();
        box_.reset();
        adb_.stopServer();
    }

    void Pause()
    {
        ASSERT_EQ(::kill(pid_t(box_->processId()), SIGSTOP), 0);
        paused_ = true;
    }
    void Resume()
    {
        if (paused_ && box_)
            ::kill(pid_t(box_->processId()), SIGCONT);
        paused_ = false;
    }

    simbox::AdbSandbox adb_; // declared first: its server outlives the window and the shell
    QTemporaryDir program_, cwd_;
    QString previousCwd_;
    EnvGuard env_;
    std::unique_ptr<simbox::SimBox> box_;
    std::unique_ptr<MainWin> win_;
    std::unique_ptr<BusyRecordingDialogs> dialogs_;
    bool paused_ = false;
};
