// The command tree end to end: the workbench's persistent shell runs the real adb against the simulated box,
// inside a private network namespace with a private adb server.
#include "e2e_support.h"
#include "mainwin.h"
#include "platform/process.h"
#include "recording_dialogs.h"
#include "shell/cliboxhelperclass.h"
#include "shell/toolboxcli.h"
#include "test_files.h"
#include "tree_double_click.h"
#include "wait_until.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

QString Property(const QString &key)
{
    for (const QByteArray &line : ReadFile(simbox::SimBox::defaultProfile() + "/props.txt").split('\n')) {
        if (line.startsWith(key.toUtf8() + '='))
            return QString::fromUtf8(line.mid(key.size() + 1)).trimmed();
    }
    return QString();
}

class ConsoleEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(adb.isValid()) << adb.error().toStdString();
        ASSERT_TRUE(box.isValid()) << box.error().toStdString();
        ASSERT_TRUE(program.isValid() && cwd.isValid());
        // The workbench's shell inherits this environment: the private server's port and HOME. The program
        // folder holds no adb, so the shell finds the real one on PATH.
        UsePrivateServer(env, adb);
        platform::SetProgramFolder(program.path());
        previousCwd = QDir::currentPath();
        QDir::setCurrent(cwd.path());
        QFile tree(cwd.filePath("AdbConfig.xml"));
        ASSERT_TRUE(tree.open(QIODevice::WriteOnly));
        tree.write(R"(<?xml version="1.0" encoding="utf-8"?>
<Commands>
  <Group Name="设备信息">
    <Command Name="型号" Tag="adb shell getprop ro.product.model" />
    <Command Name="截图" Tag="%%screenshot" />
  </Group>
</Commands>)");
        tree.close();
        ToolBoxCLi::ResetForTests();
    }
    void TearDown() override
    {
        win.reset();
        ForgetWorkbenchState();
        QDir::setCurrent(previousCwd);
        env.Restore();
        adb.stopServer();
    }

    QString Console() const { return win->tabPage5->rtb_console->toPlainText(); }

    // Shows the window; its load restarts the (private) adb server through the shell. Once a marker line sent
    // after that has come back, the box is connected and selected as the device list would select it.
    void ShowConnected()
    {
        win = std::make_unique<MainWin>();
        win->show();
        win->tabControl1->setCurrentWidget(win->tabPage5);
        ToolBoxCLi::Execute("echo server-restarted");
        ASSERT_TRUE(WaitUntil([&] { return Console().contains("\nserver-restarted\n"); })) << Console().toStdString();
        ASSERT_TRUE(ConnectBox(adb, box));
        CliboxHelperClass::SetCurrentDevice(box.serial());
    }

    void DoubleClickLabel(const QString &text)
    {
        QTreeWidget *tree = win->tabPage5->trv_commandTreeView;
        const QList<QTreeWidgetItem *> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        const QRect r = tree->visualItemRect(found[0]);
        SendDoubleClick(tree->viewport(), QPoint(r.left() + 6, r.center().y()));
    }

    simbox::AdbSandbox adb;
    simbox::SimBox box;
    QTemporaryDir program, cwd;
    QString previousCwd;
    EnvGuard env;
    RecordingDialogs dialogs;
    std::unique_ptr<MainWin> win;
};

} // namespace

TEST_F(ConsoleEndToEnd, TreeCommandReachesTheSelectedBoxAndItsOutputIsShown)
{
    ShowConnected();
    const QString model = Property("ro.product.model");
    ASSERT_FALSE(model.isEmpty());

    DoubleClickLabel("型号");
    const QString line = ">adb -s " + box.serial() + " shell getprop ro.product.model\n";
    EXPECT_TRUE(WaitUntil([&] { return Console().contains(line + model + "\n"); })) << Console().toStdString();
    EXPECT_TRUE(box.services().contains("shell:getprop ro.product.model")) << box.services().join('\n').toStdString();
}

TEST_F(ConsoleEndToEnd, ScreenshotWritesTheBoxScreenToAPathWithBlankAndDollar)
{
    ShowConnected();
    const QByteArray screen = ReadFile(simbox::SimBox::defaultProfile() + "/screen.png");
    ASSERT_TRUE(screen.startsWith("\x89PNG"));
    const QString folder = cwd.filePath("shots $HOME");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString target = folder + "/box screen $(touch pwned).png";
    dialogs.QueueSaveFile(target);

    DoubleClickLabel("截图");
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(target) == screen; })) << Console().toStdString();
    EXPECT_TRUE(box.services().contains("exec:screencap '-p'")) << box.services().join('\n').toStdString();
    EXPECT_FALSE(QFile::exists(cwd.filePath("pwned")));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"box screen $(touch pwned).png"});
}
