// A main window for the console tab's tests: a private current folder, the stub adb as the program folder's adb,
// recorded dialogs, and a fresh persistent shell for each test.
#pragma once

#include "mainwin.h"
#include "recording_dialogs.h"
#include "shell/cliboxhelperclass.h"
#include "shell/toolboxcli.h"
#include "stubadb.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

class ConsoleWindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(cwd.isValid());
        previousCwd = QDir::currentPath();
        QDir::setCurrent(cwd.path());
        stub = std::make_unique<StubAdb>();
        ToolBoxCLi::ResetForTests();
    }
    void TearDown() override
    {
        win.reset();
        ToolBoxCLi::ResetForTests();
        CliboxHelperClass::SetCurrentDevice(QString());
        stub.reset();
        QDir::setCurrent(previousCwd);
    }

    QString Console() const { return win->tabPage5->rtb_console->toPlainText(); }

    QTemporaryDir cwd;
    QString previousCwd;
    std::unique_ptr<StubAdb> stub;
    std::unique_ptr<MainWin> win;
    RecordingDialogs dialogs;
};
