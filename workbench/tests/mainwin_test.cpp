// The main window offscreen: its controls, the load sequence and the console pipeline.
#include "mainwin.h"
#include "stubadb.h"
#include "test_files.h"
#include "toolboxcli.h"
#include "wait_until.h"

#include <QCheckBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QThread>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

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
    QDeadlineTimer d(15000);
    for (int n = 1; !d.hasExpired(); ++n) {
        ToolBoxCLi::Execute(QStringLiteral("echo settle-out-%1; echo settle-err-%1 >&2").arg(n));
        const bool shown = WaitUntil([&] {
            const QString text = w.rtb_console->toPlainText();
            return text.contains(QStringLiteral("\nsettle-out-%1\n").arg(n))
                && text.contains(QStringLiteral("\nsettle-err-%1\n").arg(n));
        }, 500);
        if (shown)
            return true;
    }
    return false;
}

} // namespace

TEST(MainWinControls, TabsInOrderWithTheirPages)
{
    MainWin w;
    const QList<QPair<QWidget *, QString>> tabs = {
        {w.tabPage1, "首页"}, {w.tabPage2, "管理"}, {w.tabPage5, "插件"},
        {w.tabPage3, "调试"}, {w.tabPage6, "投屏"}, {w.tabPage4, "说明"},
    };
    ASSERT_EQ(w.tabControl1->count(), tabs.size());
    for (int i = 0; i < tabs.size(); ++i) {
        EXPECT_EQ(w.tabControl1->widget(i), tabs[i].first) << i;
        EXPECT_EQ(w.tabControl1->tabText(i), tabs[i].second) << i;
    }
    EXPECT_EQ(w.tabControl1->currentIndex(), 0);
    EXPECT_EQ(w.windowTitle(), "Morvane电视助手");
}

TEST(MainWinControls, CaptionsAndStartTexts)
{
    MainWin w;
    const QList<QPair<QWidget *, QString>> cases = {
        {w.groupBox11, "登录"}, {w.labelModel, "设备IP地址:"}, {w.tst2_IpAdress, "192.168.1.198"},
        {w.label2, "端口:"}, {w.textPort, "5555"}, {w.label4, "配对码:"}, {w.textBoxPairCode, ""},
        {w.btn_connect, "连接"}, {w.btnDisconnect, "断开"}, {w.ButtonDevicesRefresh, "刷新"},
        {w.groupBox1, "设备信息"}, {w.label_model, "型号名称："}, {w.label_androidVersion, "系统版本："},
        {w.labelApi, "Api等级："}, {w.label_Cpu, "CPU架构："}, {w.labelGPU, "GPU型号："}, {w.labelRAM, "RAM大小："},
        {w.labelFlash, "flash容量："}, {w.label_stbid, "机器串码："}, {w.textBoxModel, ""}, {w.textBoxLabelstbid, ""},
        {w.groupBox2, ""}, {w.gBCommon, "常用操作"}, {w.textBoxMAC, ""},
        {w.button_ReadDevInfo, "读取配置"}, {w.btnAdbShell, "AdbShell"}, {w.button_morvanefile, "文件管理"},
        {w.button_cmdshell, "Cmd终端"}, {w.button_remote, "虚拟遥控"}, {w.buttonAdbRoot, "AdbRoot"},
        {w.buttonKillAdb, "关闭ADB"}, {w.button_PrintDevScreen, "实时截图"}, {w.button_installApks, "批量安装"},
        {w.button_apkManger, "应用管理"}, {w.buttonScrcpy, "快速投屏"}, {w.buttonDiyTool, "自定义"},
        {w.button_activity, "当前应用"}, {w.buttonRemount, "解锁系统"},
        {w.groupBox3, "应用管理"}, {w.label20, "要安装的Apk："}, {w.txt_packages_path, ""},
        {w.btn_packages_open, "浏览"}, {w.btn_packages_install, "确定"}, {w.label21, "已安装的应用："},
        {w.cbInstalledApps, ""}, {w.btn_refreshInstalledApps, "刷新"}, {w.btn_packages_uninstall, "卸载"},
        {w.groupBox7, "发送文件到设备"}, {w.label8, "要发送的文件："}, {w.btn_push_openfile, "浏览"},
        {w.label10, "文件保存位置："}, {w.txt_push_tofilepath_comboBox1, "/sdcard/"}, {w.btn_push_push, "发送"},
        {w.btnPushDestinationLS, "文件列表"}, {w.groupBox10, "下载文件到本地"}, {w.label5, "文件保存位置："},
        {w.txt_pull_pathto, ""}, {w.btn_pull_saveto, "浏览"}, {w.label16, "要下载的文件："},
        {w.txt_pull_pathfrom, "/sdcard/"}, {w.btn_pull_pull, "下载"}, {w.btnPullDestinationLS, "文件列表"},
        {w.cbx_customCommand, ""}, {w.btn_executeCommand, "执行"}, {w.btn_consoleStop, "停止"},
        {w.btn_ConsoleClear, "清屏"},
        {w.groupBox5, "晶晨芯片"}, {w.btn_aml_update, "进入线刷模式"}, {w.button21, "从U盘/SD卡启动"},
        {w.btn_aml_dtb, "查看芯片代号"}, {w.btnfastboot, "进入fastboot"}, {w.groupBox4, "海思芯片"},
        {w.get_hisoc, "查看芯片型号"}, {w.button_cpu, "查看cpu核心"}, {w.button_cmline, "查看分区表"},
        {w.button_flash, "查看闪存容量"}, {w.groupBox6, "通用"}, {w.btn_dmesg, "开机日志"},
        {w.btn_build, "build.prop"}, {w.btn_getprop, "设备属性"}, {w.btn_emmc_ifno, "eMMC信息"},
        {w.groupBox9, "自定义投屏"}, {w.buttonScrcpyNew, "快速投屏"}, {w.groupBox8, "虚拟显示器"},
        {w.comboBoxScrcpyArgs, ""}, {w.btn_scrcpyargs, "投屏"},
        {w.checkBoxUpdate, "更新提示"}, {w.buttonUpdateCheck, "检查更新"},
        {w.tsc2_ConnectedDevices, ""}, {w.label_zone, ""}, {w.labelAdbpri, "ADB权限："},
        {w.label3, "交流社区"}, {w.label1, "问题反馈"}, {w.labelVersion, "Quernix V7.0"},
    };
    for (const auto &[widget, caption] : cases) {
        ASSERT_NE(widget, nullptr) << caption.toStdString();
        EXPECT_EQ(textOf(widget), caption);
        EXPECT_TRUE(widget->isEnabled()) << caption.toStdString();
    }
    const QStringList menu = {"运行", "刷新", "增加", "删除"};
    const QList<QAction *> items = {w.toolStripMenuItem1, w.toolStripMenuItem2, w.toolStripMenuItem3,
                                    w.toolStripMenuItem4};
    EXPECT_EQ(w.contextMenuStrip1->actions(), items);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(items[i]->text(), menu[i]);
    EXPECT_TRUE(w.checkBoxUpdate->isChecked());
    EXPECT_FALSE(w.textBox1->toPlainText().isEmpty());
    EXPECT_FALSE(w.textBox1->isReadOnly());
}

TEST(MainWinControls, FieldBehaviour)
{
    MainWin w;
    // push destinations, in order, the first shown
    const QStringList destinations = {"/sdcard/", "/cache", "/data", "/data/local/tmp", "/system", "/system/app",
                                      "/system/bin", "/system/priv-app", "/system/etc", "/system/media",
                                      "/system/framework", "/vendor", "/vendor/bin"};
    QStringList listed;
    for (int i = 0; i < w.txt_push_tofilepath_comboBox1->count(); ++i)
        listed.append(w.txt_push_tofilepath_comboBox1->itemText(i));
    EXPECT_EQ(listed, destinations);
    EXPECT_TRUE(w.txt_push_tofilepath_comboBox1->isEditable());

    // the pairing code: empty, with a five-digit sample as placeholder only
    EXPECT_TRUE(w.textBoxPairCode->text().isEmpty());
    EXPECT_TRUE(QRegularExpression("^\\d{5}$").match(w.textBoxPairCode->placeholderText()).hasMatch());

    // the device list takes no typed text and shows up to 100 entries
    EXPECT_FALSE(w.tsc2_ConnectedDevices->isEditable());
    EXPECT_EQ(w.tsc2_ConnectedDevices->maxVisibleItems(), 100);
    EXPECT_EQ(w.tsc2_ConnectedDevices->count(), 0);

    // the console cannot be typed into and starts empty; the command box is an editable, completing history
    EXPECT_TRUE(w.rtb_console->isReadOnly());
    EXPECT_TRUE(w.rtb_console->toPlainText().isEmpty());
    EXPECT_TRUE(w.cbx_customCommand->isEditable());
    ASSERT_NE(w.cbx_customCommand->completer(), nullptr);
    EXPECT_EQ(w.cbx_customCommand->completer()->completionMode(), QCompleter::InlineCompletion);
    EXPECT_EQ(w.cbx_customCommand->insertPolicy(), QComboBox::NoInsert);
}

TEST(MainWinControls, CannotShrinkAndGrowingMovesNothing)
{
    MainWin w;
    EXPECT_EQ(w.minimumSize(), w.size());
    const QRect tabs = w.tabControl1->geometry(), devices = w.tsc2_ConnectedDevices->geometry();
    w.resize(w.width() + 300, w.height() + 200);
    EXPECT_EQ(w.tabControl1->geometry(), tabs);
    EXPECT_EQ(w.tsc2_ConnectedDevices->geometry(), devices);
}

TEST(MainWinControls, BusyStateDisablesLoginAndTabsFromAnyThread)
{
    MainWin w;
    w.EnterBusyState();
    EXPECT_FALSE(w.groupBox11->isEnabled());
    EXPECT_FALSE(w.tabControl1->isEnabled());
    EXPECT_TRUE(w.tsc2_ConnectedDevices->isEnabled());
    std::thread worker([&] { w.RestoreUIState(); });
    EXPECT_TRUE(WaitUntil([&] { return w.groupBox11->isEnabled() && w.tabControl1->isEnabled(); }));
    worker.join();
}

// Shows the window (which runs the load sequence) in a private program folder whose adb is the stub.
class MainWinLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        stub = std::make_unique<StubAdb>();
        ToolBoxCLi::ResetForTests(); // a fresh shell that finds the stub adb first
    }
    void TearDown() override
    {
        win.reset();
        ToolBoxCLi::ResetForTests();
        stub.reset();
    }
    MainWin &Show()
    {
        win = std::make_unique<MainWin>();
        win->show();
        return *win;
    }
    QString Path(const QString &name) const { return stub->Folder() + u'/' + name; }

    std::unique_ptr<StubAdb> stub;
    std::unique_ptr<MainWin> win;
};

TEST_F(MainWinLoad, EmptiesTempCreatesToolsAndRestartsTheAdbServer)
{
    stub->SetRules(R"({"rules": [{"args": "start-server", "stderr": "* daemon started successfully\n"}]})");
    QDir().mkpath(Path("temp/old"));
    WriteFile(Path("temp/shot.png"), "png");
    WriteFile(Path("temp/old/x"), "x");

    MainWin &w = Show();
    EXPECT_TRUE(QDir(Path("temp")).exists());
    EXPECT_TRUE(QDir(Path("temp")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    EXPECT_TRUE(QDir(Path("tools")).exists());
    EXPECT_EQ(w.toolsPath, Path("tools"));
    EXPECT_TRUE(WaitUntil([&] { return stub->Calls().size() == 2; }));
    EXPECT_EQ(stub->Calls(), (QList<QStringList>{{"kill-server"}, {"start-server"}}));
    EXPECT_EQ(w.fileListView->headerItem()->text(0), "名称");
    EXPECT_EQ(w.fileListView->headerItem()->text(1), "类型");
    EXPECT_EQ(w.fileListView->contextMenuPolicy(), Qt::CustomContextMenu);
}

TEST_F(MainWinLoad, ConfigIniSetsAddressAndPortByItsRules)
{
    struct Case {
        const char *name;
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
        QFile::remove(Path("config.ini"));
        if (!c.content.isNull())
            WriteFile(Path("config.ini"), c.content);
        MainWin &w = Show();
        EXPECT_EQ(w.tst2_IpAdress->text(), c.ip) << c.name;
        EXPECT_EQ(w.textPort->text(), c.port) << c.name;
        win.reset();
    }
}

TEST_F(MainWinLoad, SaveConfigWritesExactlyTheTwoLines)
{
    WriteFile(Path("config.ini"), "other=1\r\nip=old\r\n");
    MainWin &w = Show();
    w.SaveConfig("192.168.0.8", "5555");
    QFile f(Path("config.ini"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "ip=192.168.0.8\r\nport=5555\r\n");
}

TEST_F(MainWinLoad, ShellOutputAndErrorReachTheConsoleInOrder)
{
    MainWin &w = Show();
    // Output from the start-up commands may or may not be shown (it can come before the handler is attached).
    ASSERT_TRUE(WaitUntil([&] { return stub->Calls().size() == 2; }));
    ASSERT_TRUE(settleConsole(w));
    const qsizetype before = w.rtb_console->textLength();

    ToolBoxCLi::Execute("echo to-out; sleep 0.3; echo to-err >&2; sleep 0.3; echo last");
    ASSERT_TRUE(WaitUntil([&] { return w.rtb_console->toPlainText().endsWith("last\n"); }));
    EXPECT_EQ(w.rtb_console->toPlainText().mid(before),
              ">echo to-out; sleep 0.3; echo to-err >&2; sleep 0.3; echo last\nto-out\nto-err\nlast\n");
    EXPECT_TRUE(w.rtb_console->isScrolledToEnd());
}

TEST_F(MainWinLoad, ConsoleIsUnchangedWhileNothingArrives)
{
    MainWin &w = Show();
    ASSERT_TRUE(WaitUntil([&] { return stub->Calls().size() == 2; }));
    ASSERT_TRUE(settleConsole(w));
    w.rtb_console->setSelection(0, 0);
    w.rtb_console->clear();
    QThread::msleep(50);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.rtb_console->toPlainText().isEmpty());
}
