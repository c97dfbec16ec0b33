#include "mainwin.h"

#include "abouttext.h"
#include "platform/process.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include <cmath>

void ClickableLabel::mouseReleaseEvent(QMouseEvent *e)
{
    QLabel::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked();
}

namespace {

// Design base: the average character of the font the layout was drawn with.
constexpr double kBaseCharWidth = 11.0;
constexpr double kBaseCharHeight = 24.0;

QFont WorkbenchFont(double pointSize)
{
    QFont f;
    f.setFamilies({QStringLiteral("Microsoft YaHei UI"), QStringLiteral("Microsoft YaHei"),
                   QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei"),
                   QStringLiteral("sans-serif")});
    f.setPointSizeF(pointSize);
    return f;
}

// Average character as the designer measures it: the width of the 52 Latin letters / 52, and the font height.
QSizeF AverageChar(const QFont &font)
{
    const QFontMetricsF fm(font);
    const double w = fm.horizontalAdvance(QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ")) / 52.0;
    return QSizeF(std::round(w), std::ceil(fm.height()));
}

void SetTextColour(QWidget *w, const QColor &c, bool bold = false)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    w->setPalette(p);
    if (bold) {
        QFont f = w->font();
        f.setBold(true);
        w->setFont(f);
    }
}

QComboBox *MakeCombo(QWidget *parent, bool editable)
{
    auto *c = new QComboBox(parent);
    c->setEditable(editable);
    if (editable) {
        c->setInsertPolicy(QComboBox::NoInsert);
        c->completer()->setCompletionMode(QCompleter::InlineCompletion);
        c->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    }
    return c;
}

QTreeWidget *MakeListView(QWidget *parent)
{
    auto *v = new QTreeWidget(parent);
    v->setRootIsDecorated(false);
    v->setItemsExpandable(false);
    v->setUniformRowHeights(true);
    v->setColumnCount(1);
    v->setHeaderHidden(true);
    return v;
}

} // namespace

MainWin::MainWin()
    : logger(platform::ProgramFolder()), configHelper(platform::ProgramFolder())
{
    InitializeComponent();
}

void MainWin::Place(QWidget *w, int x, int y, int width, int height) const
{
    w->setGeometry(int(std::lround(x * scale_.width())), int(std::lround(y * scale_.height())),
                   int(std::lround(width * scale_.width())), int(std::lround(height * scale_.height())));
}

QPushButton *MainWin::MakeButton(QWidget *parent, const QString &text, int x, int y, int w, int h)
{
    auto *b = new QPushButton(text, parent);
    b->setAutoDefault(false);
    Place(b, x, y, w, h);
    return b;
}

QLabel *MainWin::MakeLabel(QWidget *parent, const QString &text, int x, int y, int w, int h)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    Place(l, x, y, w, h);
    return l;
}

void MainWin::InitializeComponent()
{
    setObjectName(QStringLiteral("MainWin"));
    setFont(WorkbenchFont(9));
    const QSizeF avg = AverageChar(font());
    scale_ = QSizeF(avg.width() / kBaseCharWidth, avg.height() / kBaseCharHeight);
    setWindowTitle(QStringLiteral("Morvane电视助手"));

    // ---- tab control and pages
    tabControl1 = new QTabWidget(this);
    tabControl1->setObjectName(QStringLiteral("tabControl1"));
    Place(tabControl1, 12, 12, 1349, 797);
    auto page = [this](QWidget *&p, const char *name, const QString &caption) {
        p = new QWidget;
        p->setObjectName(QString::fromLatin1(name));
        tabControl1->addTab(p, caption);
    };
    page(tabPage1, "tabPage1", QStringLiteral("首页"));
    page(tabPage2, "tabPage2", QStringLiteral("管理"));
    page(tabPage5, "tabPage5", QStringLiteral("插件"));
    page(tabPage3, "tabPage3", QStringLiteral("调试"));
    page(tabPage6, "tabPage6", QStringLiteral("投屏"));
    page(tabPage4, "tabPage4", QStringLiteral("说明"));

    // ---- tab 首页: login
    groupBox11 = new QGroupBox(QStringLiteral("登录"), tabPage1);
    Place(groupBox11, 8, 6, 1325, 84);
    labelModel = MakeLabel(groupBox11, QStringLiteral("设备IP地址:"), 20, 38, 130, 30);
    tst2_IpAdress = new QLineEdit(QStringLiteral("192.168.1.198"), groupBox11);
    Place(tst2_IpAdress, 152, 34, 230, 36);
    label2 = MakeLabel(groupBox11, QStringLiteral("端口:"), 400, 38, 64, 30);
    textPort = new QLineEdit(QStringLiteral("5555"), groupBox11);
    textPort->setAlignment(Qt::AlignCenter);
    Place(textPort, 466, 34, 100, 36);
    label4 = MakeLabel(groupBox11, QStringLiteral("配对码:"), 586, 38, 86, 30);
    textBoxPairCode = new QLineEdit(groupBox11);
    textBoxPairCode->setPlaceholderText(QStringLiteral("12345"));
    {
        // The sample code must never look like a typed one, also while the login group is disabled.
        QPalette p = textBoxPairCode->palette();
        p.setColor(QPalette::Disabled, QPalette::PlaceholderText, p.color(QPalette::Disabled, QPalette::Text));
        textBoxPairCode->setPalette(p);
    }
    Place(textBoxPairCode, 674, 34, 150, 36);
    btn_connect = MakeButton(groupBox11, QStringLiteral("连接"), 860, 30, 130, 44);
    btnDisconnect = MakeButton(groupBox11, QStringLiteral("断开"), 1010, 30, 130, 44);
    ButtonDevicesRefresh = MakeButton(groupBox11, QStringLiteral("刷新"), 1160, 30, 130, 44);

    // ---- device information
    groupBox1 = new QGroupBox(QStringLiteral("设备信息"), tabPage1);
    Place(groupBox1, 8, 96, 520, 458);
    struct InfoRow {
        QLabel **caption;
        const char *text;
        QLabel **value;
    } rows[] = {
        {&label_model, "型号名称：", &textBoxModel},     {&label_androidVersion, "系统版本：", &textBoxAndroidVersion},
        {&labelApi, "Api等级：", &textBoxApi},          {&label_Cpu, "CPU架构：", &textBoxCpu},
        {&labelGPU, "GPU型号：", &textBoxGPU},          {&labelRAM, "RAM大小：", &textBoxRAM},
        {&labelFlash, "flash容量：", &textBoxFlash},    {&label_stbid, "机器串码：", &textBoxLabelstbid},
    };
    for (int i = 0; i < 8; ++i) {
        *rows[i].caption = MakeLabel(groupBox1, QString::fromUtf8(rows[i].text), 20, 44 + i * 51, 140, 32);
        // The value labels reach the group's right edge, so a 32-character serial is shown whole.
        *rows[i].value = MakeLabel(groupBox1, QString(), 164, 44 + i * 51, 354, 32);
    }

    // ---- screen picture
    groupBox2 = new QGroupBox(tabPage1);
    Place(groupBox2, 540, 96, 793, 458);
    pictureBox1 = new QLabel(groupBox2);
    pictureBox1->setAutoFillBackground(true);
    {
        QPalette p = pictureBox1->palette();
        p.setColor(QPalette::Window, Qt::black);
        pictureBox1->setPalette(p);
    }
    pictureBox1->setScaledContents(true);
    Place(pictureBox1, 10, 30, 774, 413);

    // ---- common operations: two rows of seven, the MAC label at the right between them
    gBCommon = new QGroupBox(QStringLiteral("常用操作"), tabPage1);
    Place(gBCommon, 8, 560, 1325, 190);
    struct Btn {
        QPushButton **button;
        const char *text;
    } row1[] = {{&button_ReadDevInfo, "读取配置"}, {&btnAdbShell, "AdbShell"}, {&button_morvanefile, "文件管理"},
                {&button_cmdshell, "Cmd终端"},     {&button_remote, "虚拟遥控"}, {&buttonAdbRoot, "AdbRoot"},
                {&buttonKillAdb, "关闭ADB"}},
      row2[] = {{&button_PrintDevScreen, "实时截图"}, {&button_installApks, "批量安装"},
                {&button_apkManger, "应用管理"},      {&buttonScrcpy, "快速投屏"},
                {&buttonDiyTool, "自定义"},           {&button_activity, "当前应用"},
                {&buttonRemount, "解锁系统"}};
    for (int i = 0; i < 7; ++i) {
        *row1[i].button = MakeButton(gBCommon, QString::fromUtf8(row1[i].text), 20 + i * 158, 42, 148, 54);
        *row2[i].button = MakeButton(gBCommon, QString::fromUtf8(row2[i].text), 20 + i * 158, 118, 148, 54);
    }
    textBoxMAC = MakeLabel(gBCommon, QString(), 1134, 94, 186, 28);
    SetTextColour(textBoxMAC, Qt::blue);

    // ---- tab 管理: three groups of two rows
    auto fileGroup = [this](const QString &caption, int y) {
        auto *g = new QGroupBox(caption, tabPage2);
        Place(g, 8, y, 1325, 220);
        return g;
    };
    constexpr int kRow1 = 56, kRow2 = 136, kField = 236, kFieldW = 740, kCol1 = 1000, kCol2 = 1160, kBtnW = 150;
    groupBox3 = fileGroup(QStringLiteral("应用管理"), 10);
    label20 = MakeLabel(groupBox3, QStringLiteral("要安装的Apk："), 20, kRow1 + 4, 210, 32);
    txt_packages_path = new QLineEdit(groupBox3);
    Place(txt_packages_path, kField, kRow1, kFieldW, 38);
    btn_packages_open = MakeButton(groupBox3, QStringLiteral("浏览"), kCol1, kRow1 - 4, kBtnW, 46);
    btn_packages_install = MakeButton(groupBox3, QStringLiteral("确定"), kCol2, kRow1 - 4, kBtnW, 46);
    label21 = MakeLabel(groupBox3, QStringLiteral("已安装的应用："), 20, kRow2 + 4, 210, 32);
    cbInstalledApps = MakeCombo(groupBox3, true);
    Place(cbInstalledApps, kField, kRow2, kFieldW, 38);
    btn_refreshInstalledApps = MakeButton(groupBox3, QStringLiteral("刷新"), kCol1, kRow2 - 4, kBtnW, 46);
    btn_packages_uninstall = MakeButton(groupBox3, QStringLiteral("卸载"), kCol2, kRow2 - 4, kBtnW, 46);

    groupBox7 = fileGroup(QStringLiteral("发送文件到设备"), 248);
    label8 = MakeLabel(groupBox7, QStringLiteral("要发送的文件："), 20, kRow1 + 4, 210, 32);
    txt_push_fromfilepath = new QLineEdit(groupBox7);
    Place(txt_push_fromfilepath, kField, kRow1, kFieldW, 38);
    btn_push_openfile = MakeButton(groupBox7, QStringLiteral("浏览"), kCol1, kRow1 - 4, kCol2 + kBtnW - kCol1, 46);
    label10 = MakeLabel(groupBox7, QStringLiteral("文件保存位置："), 20, kRow2 + 4, 210, 32);
    txt_push_tofilepath_comboBox1 = MakeCombo(groupBox7, true);
    txt_push_tofilepath_comboBox1->addItems(
        {QStringLiteral("/sdcard/"), QStringLiteral("/cache"), QStringLiteral("/data"),
         QStringLiteral("/data/local/tmp"), QStringLiteral("/system"), QStringLiteral("/system/app"),
         QStringLiteral("/system/bin"), QStringLiteral("/system/priv-app"), QStringLiteral("/system/etc"),
         QStringLiteral("/system/media"), QStringLiteral("/system/framework"), QStringLiteral("/vendor"),
         QStringLiteral("/vendor/bin")});
    txt_push_tofilepath_comboBox1->setCurrentIndex(0);
    txt_push_tofilepath_comboBox1->setEditText(QStringLiteral("/sdcard/"));
    Place(txt_push_tofilepath_comboBox1, kField, kRow2, kFieldW, 38);
    btn_push_push = MakeButton(groupBox7, QStringLiteral("发送"), kCol1, kRow2 - 4, kBtnW, 46);
    btnPushDestinationLS = MakeButton(groupBox7, QStringLiteral("文件列表"), kCol2, kRow2 - 4, kBtnW, 46);

    groupBox10 = fileGroup(QStringLiteral("下载文件到本地"), 486);
    label5 = MakeLabel(groupBox10, QStringLiteral("文件保存位置："), 20, kRow1 + 4, 210, 32);
    txt_pull_pathto = new QLineEdit(groupBox10);
    Place(txt_pull_pathto, kField, kRow1, kFieldW, 38);
    btn_pull_saveto = MakeButton(groupBox10, QStringLiteral("浏览"), kCol1, kRow1 - 4, kCol2 + kBtnW - kCol1, 46);
    label16 = MakeLabel(groupBox10, QStringLiteral("要下载的文件："), 20, kRow2 + 4, 210, 32);
    txt_pull_pathfrom = new QLineEdit(QStringLiteral("/sdcard/"), groupBox10);
    Place(txt_pull_pathfrom, kField, kRow2, kFieldW, 38);
    btn_pull_pull = MakeButton(groupBox10, QStringLiteral("下载"), kCol1, kRow2 - 4, kBtnW, 46);
    btnPullDestinationLS = MakeButton(groupBox10, QStringLiteral("文件列表"), kCol2, kRow2 - 4, kBtnW, 46);

    // ---- tab 插件: command tree, console, command line
    trv_commandTreeView = new QTreeWidget(tabPage5);
    trv_commandTreeView->setHeaderHidden(true);
    trv_commandTreeView->setFrameShape(QFrame::NoFrame);
    Place(trv_commandTreeView, 0, 0, 303, 712);
    rtb_console = new ConsoleView(tabPage5);
    rtb_console->setFrameShape(QFrame::NoFrame);
    rtb_console->setFont(WorkbenchFont(9));
    {
        QPalette p = rtb_console->palette();
        p.setColor(QPalette::Base, Qt::black);
        p.setColor(QPalette::Window, Qt::black);
        p.setColor(QPalette::Text, Qt::white);
        rtb_console->setPalette(p);
        rtb_console->viewport()->setPalette(p);
    }
    Place(rtb_console, 310, 0, 984, 667);
    cbx_customCommand = MakeCombo(tabPage5, true);
    Place(cbx_customCommand, 310, 676, 690, 38);
    btn_executeCommand = MakeButton(tabPage5, QStringLiteral("执行"), 1010, 672, 90, 44);
    btn_consoleStop = MakeButton(tabPage5, QStringLiteral("停止"), 1107, 672, 90, 44);
    btn_ConsoleClear = MakeButton(tabPage5, QStringLiteral("清屏"), 1204, 672, 90, 44);

    // ---- tab 调试: tools list and information buttons
    fileListView = MakeListView(tabPage3);
    Place(fileListView, 0, 0, 389, 724);
    contextMenuStrip1 = new QMenu(this);
    contextMenuStrip1->setObjectName(QStringLiteral("contextMenuStrip1"));
    toolStripMenuItem1 = contextMenuStrip1->addAction(QStringLiteral("运行"));
    toolStripMenuItem2 = contextMenuStrip1->addAction(QStringLiteral("刷新"));
    toolStripMenuItem3 = contextMenuStrip1->addAction(QStringLiteral("增加"));
    toolStripMenuItem4 = contextMenuStrip1->addAction(QStringLiteral("删除"));
    auto infoGroup = [this](const QString &caption, int y) {
        auto *g = new QGroupBox(caption, tabPage3);
        Place(g, 410, y, 900, 210);
        return g;
    };
    auto infoButton = [this](QGroupBox *g, const QString &text, int row, int col) {
        return MakeButton(g, text, 60 + col * 420, 52 + row * 76, 360, 54);
    };
    groupBox5 = infoGroup(QStringLiteral("晶晨芯片"), 10);
    btn_aml_update = infoButton(groupBox5, QStringLiteral("进入线刷模式"), 0, 0);
    button21 = infoButton(groupBox5, QStringLiteral("从U盘/SD卡启动"), 0, 1);
    btn_aml_dtb = infoButton(groupBox5, QStringLiteral("查看芯片代号"), 1, 0);
    btnfastboot = infoButton(groupBox5, QStringLiteral("进入fastboot"), 1, 1);
    groupBox4 = infoGroup(QStringLiteral("海思芯片"), 240);
    get_hisoc = infoButton(groupBox4, QStringLiteral("查看芯片型号"), 0, 0);
    button_cpu = infoButton(groupBox4, QStringLiteral("查看cpu核心"), 0, 1);
    button_cmline = infoButton(groupBox4, QStringLiteral("查看分区表"), 1, 0);
    button_flash = infoButton(groupBox4, QStringLiteral("查看闪存容量"), 1, 1);
    groupBox6 = infoGroup(QStringLiteral("通用"), 470);
    btn_dmesg = infoButton(groupBox6, QStringLiteral("开机日志"), 0, 0);
    btn_build = infoButton(groupBox6, QStringLiteral("build.prop"), 0, 1);
    btn_getprop = infoButton(groupBox6, QStringLiteral("设备属性"), 1, 0);
    btn_emmc_ifno = infoButton(groupBox6, QStringLiteral("eMMC信息"), 1, 1);

    // ---- tab 投屏
    groupBox9 = new QGroupBox(QStringLiteral("自定义投屏"), tabPage6);
    Place(groupBox9, 8, 10, 1325, 460);
    listViewScrcpy = MakeListView(groupBox9);
    Place(listViewScrcpy, 20, 40, 1202, 354);
    buttonScrcpyNew = MakeButton(groupBox9, QStringLiteral("快速投屏"), 1222 - 160, 402, 160, 46);
    groupBox8 = new QGroupBox(QStringLiteral("虚拟显示器"), tabPage6);
    Place(groupBox8, 8, 484, 1325, 130);
    comboBoxScrcpyArgs = MakeCombo(groupBox8, true);
    Place(comboBoxScrcpyArgs, 20, 56, 1022, 38);
    btn_scrcpyargs = MakeButton(groupBox8, QStringLiteral("投屏"), 1062, 52, 160, 46);

    // ---- tab 说明
    textBox1 = new QPlainTextEdit(tabPage4);
    textBox1->setFrameShape(QFrame::NoFrame);
    textBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textBox1->setPlainText(AboutText());
    Place(textBox1, 0, 0, 1270, 584);
    checkBoxUpdate = new QCheckBox(QStringLiteral("更新提示"), tabPage4);
    checkBoxUpdate->setChecked(true);
    Place(checkBoxUpdate, 930, 606, 160, 36);
    buttonUpdateCheck = MakeButton(tabPage4, QStringLiteral("检查更新"), 1100, 600, 170, 46);

    // ---- bottom row
    tsc2_ConnectedDevices = MakeCombo(this, false);
    tsc2_ConnectedDevices->setMaxVisibleItems(100);
    Place(tsc2_ConnectedDevices, 12, 810, 272, 34);
    label_zone = MakeLabel(this, QString(), 300, 812, 260, 30);
    SetTextColour(label_zone, Qt::red);
    labelAdbpri = MakeLabel(this, QStringLiteral("ADB权限："), 580, 812, 300, 30);
    SetTextColour(labelAdbpri, Qt::blue);
    label3 = new ClickableLabel(QStringLiteral("交流社区"), this);
    Place(label3, 930, 812, 110, 30);
    SetTextColour(label3, Qt::blue, true);
    label3->setCursor(Qt::PointingHandCursor);
    label1 = new ClickableLabel(QStringLiteral("问题反馈"), this);
    Place(label1, 1060, 812, 110, 30);
    SetTextColour(label1, Qt::blue, true);
    label1->setCursor(Qt::PointingHandCursor);
    labelVersion = MakeLabel(this, QStringLiteral("Quernix V7.0"), 1196, 812, 166, 30);
    SetTextColour(labelVersion, Qt::blue, true);

    // ---- frame: fixed design size as the minimum; growing adds empty space only
    const QSize client(int(std::lround(1374 * scale_.width())), int(std::lround(848 * scale_.height())));
    resize(client);
    setMinimumSize(client);

    // ---- events (57 subscriptions, 56 handlers)
    connect(btn_connect, &QPushButton::clicked, this, &MainWin::btn_WirelessConnect_Click);
    connect(btnDisconnect, &QPushButton::clicked, this, &MainWin::btnDisconnect_Click);
    connect(ButtonDevicesRefresh, &QPushButton::clicked, this, &MainWin::ButtonDevicesRefresh_Click);
    connect(button_ReadDevInfo, &QPushButton::clicked, this, &MainWin::button_ReadDevInfo_Click);
    connect(btnAdbShell, &QPushButton::clicked, this, &MainWin::btnAdbShell_Click);
    connect(button_morvanefile, &QPushButton::clicked, this, &MainWin::button_morvanefile_Click);
    connect(button_cmdshell, &QPushButton::clicked, this, &MainWin::button_cmdshell_Click);
    connect(button_remote, &QPushButton::clicked, this, &MainWin::button_remote_Click);
    connect(buttonAdbRoot, &QPushButton::clicked, this, &MainWin::buttonAdbRoot_Click);
    connect(buttonKillAdb, &QPushButton::clicked, this, &MainWin::buttonKillAdb_Click);
    connect(button_PrintDevScreen, &QPushButton::clicked, this, &MainWin::button_PrintDevScreen_Click);
    connect(button_installApks, &QPushButton::clicked, this, &MainWin::button_installApks_Click);
    connect(button_apkManger, &QPushButton::clicked, this, &MainWin::button_apkManger_Click);
    connect(buttonScrcpy, &QPushButton::clicked, this, &MainWin::buttonScrcpy_Click);
    connect(buttonDiyTool, &QPushButton::clicked, this, &MainWin::buttonDiyTool_Click);
    connect(button_activity, &QPushButton::clicked, this, &MainWin::button_activity_Click);
    connect(buttonRemount, &QPushButton::clicked, this, &MainWin::buttonRemount_Click);

    connect(btn_packages_open, &QPushButton::clicked, this, &MainWin::btn_packages_open_Click);
    connect(btn_packages_install, &QPushButton::clicked, this, &MainWin::btn_packages_install_Click);
    connect(btn_refreshInstalledApps, &QPushButton::clicked, this, &MainWin::btn_refreshInstalledApps_Click);
    connect(btn_packages_uninstall, &QPushButton::clicked, this, &MainWin::btn_packages_uninstall_Click);
    connect(btn_push_openfile, &QPushButton::clicked, this, &MainWin::btn_push_openfile_Click);
    connect(btn_push_push, &QPushButton::clicked, this, &MainWin::btn_push_push_Click);
    connect(btnPushDestinationLS, &QPushButton::clicked, this, &MainWin::btnPushDestinationLS_Click);
    connect(btn_pull_saveto, &QPushButton::clicked, this, &MainWin::btn_pull_saveto_Click);
    connect(btn_pull_pull, &QPushButton::clicked, this, &MainWin::btn_pull_pull_Click);
    connect(btnPullDestinationLS, &QPushButton::clicked, this, &MainWin::btnPullDestinationLS_Click);

    connect(trv_commandTreeView, &QTreeWidget::itemDoubleClicked, this, &MainWin::trv_commandTreeView_DoubleClick);
    connect(rtb_console, &ConsoleView::resized, this, &MainWin::Rtb_console_Resize);
    cbx_customCommand->lineEdit()->installEventFilter(this); // KeyDown → Cbx_customCommand_KeyDown
    connect(btn_executeCommand, &QPushButton::clicked, this, &MainWin::btn_executeCommand_Click_1);
    connect(btn_consoleStop, &QPushButton::clicked, this, &MainWin::btn_consoleStop_Click_1);
    connect(btn_ConsoleClear, &QPushButton::clicked, this, &MainWin::btn_ConsoleClear_Click_1);

    connect(toolStripMenuItem1, &QAction::triggered, this, &MainWin::toolStripMenuItem1_Click);
    connect(toolStripMenuItem2, &QAction::triggered, this, &MainWin::toolStripMenuItem2_Click);
    connect(toolStripMenuItem3, &QAction::triggered, this, &MainWin::toolStripMenuItem3_Click);
    connect(toolStripMenuItem4, &QAction::triggered, this, &MainWin::toolStripMenuItem4_Click);

    connect(btn_aml_update, &QPushButton::clicked, this, &MainWin::btn_aml_update_Click);
    connect(button21, &QPushButton::clicked, this, &MainWin::btn_aml_update_Click);
    connect(btn_aml_dtb, &QPushButton::clicked, this, &MainWin::btn_aml_dtb_Click);
    connect(btnfastboot, &QPushButton::clicked, this, &MainWin::btnfastboot_Click);
    connect(get_hisoc, &QPushButton::clicked, this, &MainWin::get_hisoc_Click);
    // button_cpu: no handler, pressing it does nothing
    connect(button_cmline, &QPushButton::clicked, this, &MainWin::button_cmline_Click);
    connect(button_flash, &QPushButton::clicked, this, &MainWin::button_flash_Click);
    connect(btn_dmesg, &QPushButton::clicked, this, &MainWin::btn_dmesg_Click);
    connect(btn_build, &QPushButton::clicked, this, &MainWin::btn_build_Click);
    connect(btn_getprop, &QPushButton::clicked, this, &MainWin::btn_getprop_Click);
    connect(btn_emmc_ifno, &QPushButton::clicked, this, &MainWin::btn_emmc_ifno_Click);

    connect(buttonScrcpyNew, &QPushButton::clicked, this, &MainWin::buttonScrcpyNew_Click);
    connect(btn_scrcpyargs, &QPushButton::clicked, this, &MainWin::btn_scrcpyargs_Click);

    connect(checkBoxUpdate, &QCheckBox::stateChanged, this, &MainWin::checkBoxUpdate_CheckStateChanged);
    connect(buttonUpdateCheck, &QPushButton::clicked, this, &MainWin::buttonUpdateCheck_Click);

    connect(tsc2_ConnectedDevices, &QComboBox::currentIndexChanged, this,
            &MainWin::Tsc_ConnectedDevices_SelectedIndexChanged);
    connect(label3, &ClickableLabel::clicked, this, &MainWin::label3_Click);
    connect(label1, &ClickableLabel::clicked, this, &MainWin::label1_Click);
    // Load and FormClosed: showEvent and closeEvent

    tabControl1->setCurrentIndex(0);
}

bool MainWin::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress
        && cbx_customCommand && watched == cbx_customCommand->lineEdit()) {
        auto *key = static_cast<QKeyEvent *>(event);
        key->ignore();
        Cbx_customCommand_KeyDown(key);
        if (key->isAccepted())
            return true;
        key->accept();
    }
    return QWidget::eventFilter(watched, event);
}
