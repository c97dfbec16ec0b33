// The main window offscreen: its controls, the load sequence and the console pipeline.
#include "mainwin.h"
#include "shell/toolboxcli.h"
#include "stubadb.h"
#include "test_files.h"
#include "wait_until.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QThread>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

// Returns the text a person reads on the widget, picked by its kind; a kind not handled here gives
// a marker that matches none of the captions the tests compare against, so that case fails instead
// of passing by chance.
QString textOf(QWidget *w)
{
    if (auto *b = qobject_cast<QPushButton *>(w))
        return b->text();
    if (auto *l = qobject_cast<QLabel *>(w))
        return l->text();
    if (auto *g = qobject_cast<QGroupBox *>(w))
        return g->title();
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    // For the combo boxes this is the current item's text, so a filled list shows its first entry
    // and an empty list gives "".
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->currentText();
    if (auto *c = qobject_cast<QCheckBox *>(w))
        return c->text();
    return QStringLiteral("<unknown kind>");
}

// Waits until what the start-up's lines printed, on both streams, is in the console: the shell runs lines in
// turn, so once a marker line's output and error are shown, everything before them is too. A marker the shell
// printed before the start-up attached the console is dropped, so markers are sent until one is shown.
bool settleConsole(MainWin &w)
{
    // The whole search shares one deadline, while each marker gets 500 ms to appear before the
    // next numbered one is sent.
    QDeadlineTimer d(kEventWaitMs);
    for (int n = 1; !d.hasExpired(); ++n) {
        // Numbering the markers ties a match to this attempt, so a marker from an earlier attempt
        // that arrives late is not mistaken for it.
        ToolBoxCLi::Execute(QStringLiteral("echo settle-out-%1; echo settle-err-%1 >&2").arg(n));
        const bool shown = WaitUntil(
            [&] {
                // The console also echoes the command line after ">", and that echo holds
                // "settle-out-1;" rather than a line of its own; requiring a newline on both sides
                // of the marker matches only the printed output line.
                const QString text = w.tabPage5->rtb_console->toPlainText();
                return text.contains(QStringLiteral("\nsettle-out-%1\n").arg(n))
                       && text.contains(QStringLiteral("\nsettle-err-%1\n").arg(n));
            },
            500);
        if (shown)
            return true;
    }
    return false;
}

} // namespace

// Tabs are checked by position and by page, so moving a page or renaming its tab fails here; the
// pages do not appear in the order of their numbers.
TEST(MainWinControls, TabsInOrderWithTheirPages)
{
    MainWin w;
    const QList<QPair<QWidget *, QString>> tabs = {
        {w.tabPage1, "首页"}, {w.tabPage2, "管理"}, {w.tabPage5, "插件"},
        {w.tabPage3, "调试"}, {w.tabPage6, "投屏"}, {w.tabPage4, "说明"},
    };
    // Checking the count first keeps the loop's widget(i) and tabText(i) within the tab bar.
    ASSERT_EQ(w.tabControl1->count(), tabs.size());
    for (int i = 0; i < tabs.size(); ++i) {
        EXPECT_EQ(w.tabControl1->widget(i), tabs[i].first) << i;
        EXPECT_EQ(w.tabControl1->tabText(i), tabs[i].second) << i;
    }
    // The window opens on the first tab.
    EXPECT_EQ(w.tabControl1->currentIndex(), 0);
    EXPECT_EQ(w.windowTitle(), "Morvane电视助手");
}

TEST(MainWinControls, CaptionsAndStartTexts)
{
    MainWin w;
    const QList<QPair<QWidget *, QString>> cases = {
        {w.tabPage1->groupBox11, "登录"},
        {w.tabPage1->labelModel, "设备IP地址:"},
        {w.tabPage1->tst2_IpAdress, "192.168.1.198"},
        {w.tabPage1->label2, "端口:"},
        {w.tabPage1->textPort, "5555"},
        {w.tabPage1->label4, "配对码:"},
        {w.tabPage1->textBoxPairCode, ""},
        {w.tabPage1->btn_connect, "连接"},
        {w.tabPage1->btnDisconnect, "断开"},
        {w.tabPage1->ButtonDevicesRefresh, "刷新"},
        {w.tabPage1->groupBox1, "设备信息"},
        {w.tabPage1->label_model, "型号名称："},
        {w.tabPage1->label_androidVersion, "系统版本："},
        {w.tabPage1->labelApi, "Api等级："},
        {w.tabPage1->label_Cpu, "CPU架构："},
        {w.tabPage1->labelGPU, "GPU型号："},
        {w.tabPage1->labelRAM, "RAM大小："},
        {w.tabPage1->labelFlash, "flash容量："},
        {w.tabPage1->label_stbid, "机器串码："},
        {w.tabPage1->textBoxModel, ""},
        {w.tabPage1->textBoxLabelstbid, ""},
        {w.tabPage1->groupBox2, ""},
        {w.tabPage1->gBCommon, "常用操作"},
        {w.tabPage1->textBoxMAC, ""},
        {w.tabPage1->button_ReadDevInfo, "读取配置"},
        {w.tabPage1->btnAdbShell, "AdbShell"},
        {w.tabPage1->button_morvanefile, "文件管理"},
        {w.tabPage1->button_cmdshell, "Cmd终端"},
        {w.tabPage1->button_remote, "虚拟遥控"},
        {w.tabPage1->buttonAdbRoot, "AdbRoot"},
        {w.tabPage1->buttonKillAdb, "关闭ADB"},
        {w.tabPage1->button_PrintDevScreen, "实时截图"},
        {w.tabPage1->button_installApks, "批量安装"},
        {w.tabPage1->button_apkManger, "应用管理"},
        {w.tabPage1->buttonScrcpy, "快速投屏"},
        {w.tabPage1->buttonDiyTool, "自定义"},
        {w.tabPage1->button_activity, "当前应用"},
        {w.tabPage1->buttonRemount, "解锁系统"},
        {w.tabPage2->groupBox3, "应用管理"},
        {w.tabPage2->label20, "要安装的Apk："},
        {w.tabPage2->txt_packages_path, ""},
        {w.tabPage2->btn_packages_open, "浏览"},
        {w.tabPage2->btn_packages_install, "确定"},
        {w.tabPage2->label21, "已安装的应用："},
        {w.tabPage2->cbInstalledApps, ""},
        {w.tabPage2->btn_refreshInstalledApps, "刷新"},
        {w.tabPage2->btn_packages_uninstall, "卸载"},
        {w.tabPage2->groupBox7, "发送文件到设备"},
        {w.tabPage2->label8, "要发送的文件："},
        {w.tabPage2->btn_push_openfile, "浏览"},
        {w.tabPage2->label10, "文件保存位置："},
        {w.tabPage2->txt_push_tofilepath_comboBox1, "/sdcard/"},
        {w.tabPage2->btn_push_push, "发送"},
        {w.tabPage2->btnPushDestinationLS, "文件列表"},
        {w.tabPage2->groupBox10, "下载文件到本地"},
        {w.tabPage2->label5, "文件保存位置："},
        {w.tabPage2->txt_pull_pathto, ""},
        {w.tabPage2->btn_pull_saveto, "浏览"},
        {w.tabPage2->label16, "要下载的文件："},
        {w.tabPage2->txt_pull_pathfrom, "/sdcard/"},
        {w.tabPage2->btn_pull_pull, "下载"},
        {w.tabPage2->btnPullDestinationLS, "文件列表"},
        {w.tabPage5->cbx_customCommand, ""},
        {w.tabPage5->btn_executeCommand, "执行"},
        {w.tabPage5->btn_consoleStop, "停止"},
        {w.tabPage5->btn_ConsoleClear, "清屏"},
        {w.tabPage3->groupBox5, "晶晨芯片"},
        {w.tabPage3->btn_aml_update, "进入线刷模式"},
        {w.tabPage3->button21, "从U盘/SD卡启动"},
        {w.tabPage3->btn_aml_dtb, "查看芯片代号"},
        {w.tabPage3->btnfastboot, "进入fastboot"},
        {w.tabPage3->groupBox4, "海思芯片"},
        {w.tabPage3->get_hisoc, "查看芯片型号"},
        {w.tabPage3->button_cpu, "查看cpu核心"},
        {w.tabPage3->button_cmline, "查看分区表"},
        {w.tabPage3->button_flash, "查看闪存容量"},
        {w.tabPage3->groupBox6, "通用"},
        {w.tabPage3->btn_dmesg, "开机日志"},
        {w.tabPage3->btn_build, "build.prop"},
        {w.tabPage3->btn_getprop, "设备属性"},
        {w.tabPage3->btn_emmc_ifno, "eMMC信息"},
        {w.tabPage6->groupBox9, "自定义投屏"},
        {w.tabPage6->buttonScrcpyNew, "快速投屏"},
        {w.tabPage6->groupBox8, "虚拟显示器"},
        {w.tabPage6->comboBoxScrcpyArgs, ""},
        {w.tabPage6->btn_scrcpyargs, "投屏"},
        {w.tabPage4->checkBoxUpdate, "更新提示"},
        {w.tabPage4->buttonUpdateCheck, "检查更新"},
        {w.bottomRow->tsc2_ConnectedDevices, ""},
        {w.bottomRow->label_zone, ""},
        {w.bottomRow->labelAdbpri, "ADB权限："},
        {w.bottomRow->label3, "交流社区"},
        {w.bottomRow->label1, "问题反馈"},
        {w.bottomRow->labelVersion, "Quernix V7.0"},
    };
    // ASSERT_NE stops before textOf dereferences a null widget; every control listed must also
    // start enabled.
    for (const auto &[widget, caption] : cases) {
        ASSERT_NE(widget, nullptr) << caption.toStdString();
        EXPECT_EQ(textOf(widget), caption);
        EXPECT_TRUE(widget->isEnabled()) << caption.toStdString();
    }
    // The debug tab's context menu must hold exactly these four actions, in this order, each with
    // its caption.
    const QStringList menu = {"运行", "刷新", "增加", "删除"};
    const QList<QAction *> items = {w.tabPage3->toolStripMenuItem1, w.tabPage3->toolStripMenuItem2,
                                    w.tabPage3->toolStripMenuItem3, w.tabPage3->toolStripMenuItem4};
    EXPECT_EQ(w.tabPage3->contextMenuStrip1->actions(), items);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(items[i]->text(), menu[i]);
    EXPECT_TRUE(w.tabPage4->checkBoxUpdate->isChecked());
    // The text box on the last tab starts with text and stays editable.
    EXPECT_FALSE(w.tabPage4->textBox1->toPlainText().isEmpty());
    EXPECT_FALSE(w.tabPage4->textBox1->isReadOnly());
}

TEST(MainWinControls, FieldBehaviour)
{
    MainWin w;
    // push destinations, in order, the first shown
    const QStringList destinations = {
        "/sdcard/",    "/cache",           "/data",       "/data/local/tmp", "/system",           "/system/app",
        "/system/bin", "/system/priv-app", "/system/etc", "/system/media",   "/system/framework", "/vendor",
        "/vendor/bin"};
    // Items are read one by one so that both their order and their count are compared.
    QStringList listed;
    for (int i = 0; i < w.tabPage2->txt_push_tofilepath_comboBox1->count(); ++i)
        listed.append(w.tabPage2->txt_push_tofilepath_comboBox1->itemText(i));
    EXPECT_EQ(listed, destinations);
    EXPECT_TRUE(w.tabPage2->txt_push_tofilepath_comboBox1->isEditable());

    // the pairing code: empty, with a five-digit sample as placeholder only
    EXPECT_TRUE(w.tabPage1->textBoxPairCode->text().isEmpty());
    // The placeholder must be exactly five digits: no more, no fewer, nothing else.
    EXPECT_TRUE(QRegularExpression("^\\d{5}$").match(w.tabPage1->textBoxPairCode->placeholderText()).hasMatch());

    // the device list takes no typed text and shows up to 100 entries
    EXPECT_FALSE(w.bottomRow->tsc2_ConnectedDevices->isEditable());
    // The limit of 100 rows is what the navigation test relies on when it fills the list with 150
    // entries.
    EXPECT_EQ(w.bottomRow->tsc2_ConnectedDevices->maxVisibleItems(), 100);
    EXPECT_EQ(w.bottomRow->tsc2_ConnectedDevices->count(), 0);

    // the console cannot be typed into and starts empty; the command box is an editable, completing history
    EXPECT_TRUE(w.tabPage5->rtb_console->isReadOnly());
    EXPECT_TRUE(w.tabPage5->rtb_console->toPlainText().isEmpty());
    EXPECT_TRUE(w.tabPage5->cbx_customCommand->isEditable());
    ASSERT_NE(w.tabPage5->cbx_customCommand->completer(), nullptr);
    // Inline completion fills the rest of a matching history entry into the box itself; with
    // NoInsert, pressing Enter does not add the typed text to the list.
    EXPECT_EQ(w.tabPage5->cbx_customCommand->completer()->completionMode(), QCompleter::InlineCompletion);
    EXPECT_EQ(w.tabPage5->cbx_customCommand->insertPolicy(), QComboBox::NoInsert);
}

TEST(MainWinControls, CannotShrinkAndGrowingMovesNothing)
{
    MainWin w;
    // The window starts at its minimum size, so it cannot be made any smaller.
    EXPECT_EQ(w.minimumSize(), w.size());
    const QRect tabs = w.tabControl1->geometry(), devices = w.bottomRow->tsc2_ConnectedDevices->geometry();
    // Growing the window by 300 by 200 pixels must leave the tab control and the device list
    // exactly where they were and at the same size.
    w.resize(w.width() + 300, w.height() + 200);
    EXPECT_EQ(w.tabControl1->geometry(), tabs);
    EXPECT_EQ(w.bottomRow->tsc2_ConnectedDevices->geometry(), devices);
}

TEST(MainWinControls, BusyStateDisablesLoginAndTabsFromAnyThread)
{
    MainWin w;
    // Busy state disables the login group and the tabs, but leaves the device list usable.
    w.EnterBusyState();
    EXPECT_FALSE(w.tabPage1->groupBox11->isEnabled());
    EXPECT_FALSE(w.tabControl1->isEnabled());
    EXPECT_TRUE(w.bottomRow->tsc2_ConnectedDevices->isEnabled());
    // RestoreUIState is called from a thread other than the UI thread; WaitUntil serves events, so
    // a change handed to the UI thread can take effect while the test waits.
    std::thread worker([&] { w.RestoreUIState(); });
    EXPECT_TRUE(WaitUntil([&] { return w.tabPage1->groupBox11->isEnabled() && w.tabControl1->isEnabled(); }));
    // The worker is joined only after the wait, so the call may finish before or after the widgets
    // are enabled again.
    worker.join();
}

// Shows the window (which runs the load sequence) in a private program folder whose adb is the stub.
class MainWinLoad : public ::testing::Test {
protected:
    // The stub comes first so that the fresh shell created by the reset finds the stub adb.
    void SetUp() override
    {
        stub = std::make_unique<StubAdb>();
        ToolBoxCLi::ResetForTests(); // a fresh shell that finds the stub adb first
    }
    void TearDown() override
    {
        // The window goes before the shell is reset, and the stub goes last, in the reverse order
        // of creation.
        win.reset();
        ToolBoxCLi::ResetForTests();
        stub.reset();
    }
    // Creating and showing the window runs the load sequence; callers that need a second load
    // reset win first.
    MainWin &Show()
    {
        win = std::make_unique<MainWin>();
        win->show();
        return *win;
    }
    // Files the load sequence reads or writes live in the stub's folder.
    QString Path(const QString &name) const { return stub->Folder() + u'/' + name; }

    std::unique_ptr<StubAdb> stub;
    std::unique_ptr<MainWin> win;
};

TEST_F(MainWinLoad, EmptiesTempCreatesToolsAndRestartsTheAdbServer)
{
    // Only start-server has a rule, and it prints the daemon's start-up line on stderr.
    stub->SetRules(R"({"rules": [{"args": "start-server", "stderr": "* daemon started successfully\n"}]})");
    // A nested folder and a file are placed in temp, so emptying it must remove subfolders too.
    QDir().mkpath(Path("temp/old"));
    WriteFile(Path("temp/shot.png"), "png");
    WriteFile(Path("temp/old/x"), "x");

    MainWin &w = Show();
    EXPECT_TRUE(QDir(Path("temp")).exists());
    // Hidden entries count as well, so temp must be wholly empty and not merely free of visible
    // files.
    EXPECT_TRUE(QDir(Path("temp")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    EXPECT_TRUE(QDir(Path("tools")).exists());
    EXPECT_EQ(w.tabPage3->toolsPath, Path("tools"));
    // The adb calls run in the background, so the test waits for both of them; the order must be
    // kill-server, then start-server.
    EXPECT_TRUE(WaitUntil([&] { return stub->Calls().size() == 2; }));
    EXPECT_EQ(stub->Calls(), (QList<QStringList>{{"kill-server"}, {"start-server"}}));
    EXPECT_EQ(w.tabPage3->fileListView->headerItem()->text(0), "名称");
    EXPECT_EQ(w.tabPage3->fileListView->headerItem()->text(1), "类型");
    EXPECT_EQ(w.tabPage3->fileListView->contextMenuPolicy(), Qt::CustomContextMenu);
}

TEST_F(MainWinLoad, ConfigIniSetsAddressAndPortByItsRules)
{
    // Each case names its rule, the file's bytes and the address and port expected in the login
    // fields afterwards.
    struct Case {
        const char *name;
        // A null array means no file is written, which differs from an empty file.
        QByteArray content; // null: no file
        QString ip, port;
    } cases[] = {
        {"no file", QByteArray(), "192.168.1.198", "5555"},
        {"both", "ip=10.1.2.3\r\nport=5566\r\n", "10.1.2.3", "5566"},
        {"blank values leave defaults", "ip=   \r\nport=\r\n", "192.168.1.198", "5555"},
        {"keys must match exactly", " ip=10.0.0.1\r\nPORT=1\r\n", "192.168.1.198", "5555"},
        {"duplicate key applies nothing", "ip=10.0.0.1\r\nport=7\r\nip=10.0.0.2\r\n", "192.168.1.198", "5555"},
        {"second = cuts the value", "port=5577=junk\r\n", "192.168.1.198", "5577"},
        {"a line without = is skipped", "junk\r\nip=10.9.9.9\r\n", "10.9.9.9", "5555"},
        {"values are not trimmed", "ip= 10.0.0.5 \r\n", " 10.0.0.5 ", "5555"},
    };
    for (const Case &c : cases) {
        // Removing the file first keeps the previous case's file out of this one.
        QFile::remove(Path("config.ini"));
        if (!c.content.isNull())
            WriteFile(Path("config.ini"), c.content);
        // The file is read only during the load sequence, so each case needs a new window.
        MainWin &w = Show();
        EXPECT_EQ(w.tabPage1->tst2_IpAdress->text(), c.ip) << c.name;
        EXPECT_EQ(w.tabPage1->textPort->text(), c.port) << c.name;
        // Resetting here lets the next case's Show create a fresh window without two existing at
        // once.
        win.reset();
    }
}

TEST_F(MainWinLoad, SaveConfigWritesExactlyTheTwoLines)
{
    // The old file has an unrelated key and an old address; neither may survive the save.
    WriteFile(Path("config.ini"), "other=1\r\nip=old\r\n");
    MainWin &w = Show();
    w.SaveConfig("192.168.0.8", "5555");
    QFile f(Path("config.ini"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The whole file is replaced by the address line, then the port line, each ending in CR LF.
    EXPECT_EQ(f.readAll(), "ip=192.168.0.8\r\nport=5555\r\n");
}

TEST_F(MainWinLoad, ShellOutputAndErrorReachTheConsoleInOrder)
{
    MainWin &w = Show();
    // Output from the start-up commands may or may not be shown (it can come before the handler is attached).
    ASSERT_TRUE(WaitUntil([&] { return stub->Calls().size() == 2; }));
    ASSERT_TRUE(settleConsole(w));
    // Only text added after this length is compared, so whatever the start-up printed does not
    // matter.
    const qsizetype before = w.tabPage5->rtb_console->textLength();

    // each line is written only once the one before it is shown (the shell waits for a file written then)
    auto after = [&](const char *file) { return WaitForFileCommand(u'\'' + Path(file) + u'\''); };
    // The shell cannot print "to-err" until the test has seen "to-out", nor "last" until it has
    // seen "to-err", so the order checked comes from the console and not from timing.
    const QString line = "echo to-out; " + after("shown-out") + "echo to-err >&2; " + after("shown-err") + "echo last";
    auto shown = [&](const char *text) {
        // Only the tail after the settled text is checked, and it must end with the whole line.
        return WaitUntil([&] { return w.tabPage5->rtb_console->toPlainText().mid(before).endsWith(text); });
    };
    ToolBoxCLi::Execute(line);
    ASSERT_TRUE(shown("\nto-out\n"));
    // Writing the file releases the shell's next step.
    WriteFile(Path("shown-out"), "");
    ASSERT_TRUE(shown("\nto-err\n"));
    WriteFile(Path("shown-err"), "");
    ASSERT_TRUE(shown("\nlast\n"));
    // The console shows the command echoed after ">", then each output line once, stdout and
    // stderr mixed in the order they were printed.
    EXPECT_EQ(w.tabPage5->rtb_console->toPlainText().mid(before), ">" + line + "\nto-out\nto-err\nlast\n");
    // After new output the console must be scrolled to its last line.
    EXPECT_TRUE(w.tabPage5->rtb_console->isScrolledToEnd());
}

TEST_F(MainWinLoad, ConsoleIsUnchangedWhileNothingArrives)
{
    MainWin &w = Show();
    ASSERT_TRUE(WaitUntil([&] { return stub->Calls().size() == 2; }));
    ASSERT_TRUE(settleConsole(w));
    w.tabPage5->rtb_console->setSelection(0, 0);
    w.tabPage5->rtb_console->clear();
    // Sleeping and then serving events gives any late output the chance to be appended before the
    // check.
    QThread::msleep(50);
    QCoreApplication::processEvents();
    // With the shell idle, nothing is appended after the clear.
    EXPECT_TRUE(w.tabPage5->rtb_console->toPlainText().isEmpty());
}
