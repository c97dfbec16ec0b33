// The workbench's main window: its controls (built by InitializeComponent), the console pipeline, start-up and
// close. Handlers are split by concern over several source files (mainwin_*.cpp).
#pragma once

#include "confighelper.h"
#include "consoleview.h"
#include "loggerhelper.h"
#include "platform/dialogs.h"
#include "updatechecker.h" // update check
#include "updateconfig.h"  // update check

#include <QLabel>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

class QCheckBox;
class QThread;
class QComboBox;
class QGroupBox;
class QKeyEvent;
class QLineEdit;
class QMenu;
class QAction;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
struct ScrcpyCommandItem; // mirroring.h

// A label that reports clicks (the two link labels of the bottom row).
class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;
};

class MainWin : public QWidget {
    Q_OBJECT
public:
    MainWin();
    ~MainWin() override;

    // The console buffer and its lock: shell output not yet shown in rtb_console.
    QString consoleBuffer;
    QMutex consoleBufferLock;
    LoggerHelper logger;
    ConfigHelper configHelper;
    QString toolsPath; // program folder + "/tools", set during load

    // Handler of the shell's output and error lines: appends the line and a line break to consoleBuffer (a null
    // line, the end of a stream, appends only the break). Any thread.
    void AppendReceivedData(const QString &line);

    // Writes config.ini with exactly ip and port, in that order (UI thread).
    void SaveConfig(const QString &ip, const QString &port);

    // Busy convention: disable / enable groupBox11 and tabControl1. RestoreUIState may be called from any thread.
    void EnterBusyState();
    void RestoreUIState();

    // The factor applied to every design size (the font's average character against 11 x 24).
    QSizeF ScaleFactor() const { return scale_; }

    // --- controls (named as in the designer) ---
    QTabWidget *tabControl1 = nullptr;
    QWidget *tabPage1 = nullptr, *tabPage2 = nullptr, *tabPage5 = nullptr, *tabPage3 = nullptr,
            *tabPage6 = nullptr, *tabPage4 = nullptr;

    // tab 首页
    QGroupBox *groupBox11 = nullptr;
    QLabel *labelModel = nullptr, *label2 = nullptr, *label4 = nullptr;
    QLineEdit *tst2_IpAdress = nullptr, *textPort = nullptr, *textBoxPairCode = nullptr;
    QPushButton *btn_connect = nullptr, *btnDisconnect = nullptr, *ButtonDevicesRefresh = nullptr;

    QGroupBox *groupBox1 = nullptr;
    QLabel *label_model = nullptr, *label_androidVersion = nullptr, *labelApi = nullptr, *label_Cpu = nullptr,
           *labelGPU = nullptr, *labelRAM = nullptr, *labelFlash = nullptr, *label_stbid = nullptr;
    QLabel *textBoxModel = nullptr, *textBoxAndroidVersion = nullptr, *textBoxApi = nullptr, *textBoxCpu = nullptr,
           *textBoxGPU = nullptr, *textBoxRAM = nullptr, *textBoxFlash = nullptr, *textBoxLabelstbid = nullptr;

    QGroupBox *groupBox2 = nullptr;
    QLabel *pictureBox1 = nullptr;

    QGroupBox *gBCommon = nullptr;
    QPushButton *button_ReadDevInfo = nullptr, *btnAdbShell = nullptr, *button_morvanefile = nullptr,
                *button_cmdshell = nullptr, *button_remote = nullptr, *buttonAdbRoot = nullptr,
                *buttonKillAdb = nullptr, *button_PrintDevScreen = nullptr, *button_installApks = nullptr,
                *button_apkManger = nullptr, *buttonScrcpy = nullptr, *buttonDiyTool = nullptr,
                *button_activity = nullptr, *buttonRemount = nullptr;
    QLabel *textBoxMAC = nullptr;

    // tab 管理
    QGroupBox *groupBox3 = nullptr, *groupBox7 = nullptr, *groupBox10 = nullptr;
    QLabel *label20 = nullptr, *label21 = nullptr, *label8 = nullptr, *label10 = nullptr, *label5 = nullptr,
           *label16 = nullptr;
    QLineEdit *txt_packages_path = nullptr, *txt_push_fromfilepath = nullptr, *txt_pull_pathto = nullptr,
              *txt_pull_pathfrom = nullptr;
    QComboBox *cbInstalledApps = nullptr, *txt_push_tofilepath_comboBox1 = nullptr;
    QPushButton *btn_packages_open = nullptr, *btn_packages_install = nullptr, *btn_refreshInstalledApps = nullptr,
                *btn_packages_uninstall = nullptr, *btn_push_openfile = nullptr, *btn_push_push = nullptr,
                *btnPushDestinationLS = nullptr, *btn_pull_saveto = nullptr, *btn_pull_pull = nullptr,
                *btnPullDestinationLS = nullptr;

    // tab 插件
    QTreeWidget *trv_commandTreeView = nullptr;
    ConsoleView *rtb_console = nullptr;
    QComboBox *cbx_customCommand = nullptr;
    QPushButton *btn_executeCommand = nullptr, *btn_consoleStop = nullptr, *btn_ConsoleClear = nullptr;

    // tab 调试
    QTreeWidget *fileListView = nullptr; // a list view in details mode
    QGroupBox *groupBox5 = nullptr, *groupBox4 = nullptr, *groupBox6 = nullptr;
    QPushButton *btn_aml_update = nullptr, *button21 = nullptr, *btn_aml_dtb = nullptr, *btnfastboot = nullptr,
                *get_hisoc = nullptr, *button_cpu = nullptr, *button_cmline = nullptr, *button_flash = nullptr,
                *btn_dmesg = nullptr, *btn_build = nullptr, *btn_getprop = nullptr, *btn_emmc_ifno = nullptr;
    QMenu *contextMenuStrip1 = nullptr;
    QAction *toolStripMenuItem1 = nullptr, *toolStripMenuItem2 = nullptr, *toolStripMenuItem3 = nullptr,
            *toolStripMenuItem4 = nullptr;

    // tab 投屏
    QGroupBox *groupBox9 = nullptr, *groupBox8 = nullptr;
    QTreeWidget *listViewScrcpy = nullptr; // a list view in details mode
    QPushButton *buttonScrcpyNew = nullptr, *btn_scrcpyargs = nullptr;
    QComboBox *comboBoxScrcpyArgs = nullptr;

    // tab 说明
    QPlainTextEdit *textBox1 = nullptr;
    QCheckBox *checkBoxUpdate = nullptr;
    QPushButton *buttonUpdateCheck = nullptr;

    // bottom row
    QComboBox *tsc2_ConnectedDevices = nullptr;
    QLabel *label_zone = nullptr, *labelAdbpri = nullptr, *labelVersion = nullptr;
    ClickableLabel *label3 = nullptr, *label1 = nullptr;

    // dialog components
    platform::OpenFileDialog openFileDialog1;
    platform::SaveFileDialog saveFileDialog1;
    platform::FolderBrowserDialog folderBrowserDialog1;

    // Tests: stop the console pump (the program itself never stops it; close ends the process).
    void StopConsolePumpForTests();

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void InitializeComponent();
    // Places w at the design rectangle scaled by the font ratio.
    void Place(QWidget *w, int x, int y, int width, int height) const;
    QPushButton *MakeButton(QWidget *parent, const QString &text, int x, int y, int w, int h);
    QLabel *MakeLabel(QWidget *parent, const QString &text, int x, int y, int w, int h);

    // start-up (mainwin_startup.cpp)
    void AppendToRichTextBox();
    void RestoreAddressFromConfig();

    // Load steps of the console, mirroring and update concerns (mainwin_console/mirroring/update.cpp).
    void LoadCommandTree();
    void LoadFiles();
    void ScrcpyArgsRefresh();
    void LoadScrcpyListFromJson();
    void InitializeUpdateSettings();
    void AutoCheckForUpdatesAsync();

private slots:
    // window
    void MainWin_Load();
    void MainWin_FormClosed();
    // login group and device list
    void btn_WirelessConnect_Click();
    void btnDisconnect_Click();
    void ButtonDevicesRefresh_Click();
    void Tsc_ConnectedDevices_SelectedIndexChanged();
    void buttonAdbRoot_Click();
    void buttonKillAdb_Click();
    // common operations
    void button_ReadDevInfo_Click();
    void btnAdbShell_Click();
    void button_morvanefile_Click();
    void button_cmdshell_Click();
    void button_remote_Click();
    void button_PrintDevScreen_Click();
    void button_installApks_Click();
    void button_apkManger_Click();
    void buttonScrcpy_Click();
    void buttonDiyTool_Click();
    void button_activity_Click();
    void buttonRemount_Click();
    // files and apps
    void btn_packages_open_Click();
    void btn_packages_install_Click();
    void btn_refreshInstalledApps_Click();
    void btn_packages_uninstall_Click();
    void btn_push_openfile_Click();
    void btn_push_push_Click();
    void btnPushDestinationLS_Click();
    void btn_pull_saveto_Click();
    void btn_pull_pull_Click();
    void btnPullDestinationLS_Click();
    // console and command tree
    void trv_commandTreeView_DoubleClick();
    void Rtb_console_Resize();
    // Key presses of the command box. Arrive with the event ignored; a handler that accepts it consumes the key.
    void Cbx_customCommand_KeyDown(QKeyEvent *e);
    void btn_executeCommand_Click_1();
    void btn_consoleStop_Click_1();
    void btn_ConsoleClear_Click_1();
    // tools list menu
    void toolStripMenuItem1_Click();
    void toolStripMenuItem2_Click();
    void toolStripMenuItem3_Click();
    void toolStripMenuItem4_Click();
    // chip and general information
    void btn_aml_update_Click();
    void btn_aml_dtb_Click();
    void btnfastboot_Click();
    void get_hisoc_Click();
    void button_cmline_Click();
    void button_flash_Click();
    void btn_dmesg_Click();
    void btn_build_Click();
    void btn_getprop_Click();
    void btn_emmc_ifno_Click();
    // mirroring
    void buttonScrcpyNew_Click();
    void btn_scrcpyargs_Click();
    // about and update
    void checkBoxUpdate_CheckStateChanged();
    void buttonUpdateCheck_Click();
    // links
    void label3_Click();
    void label1_Click();

private:
    QSizeF scale_{1, 1};
    bool loaded_ = false;
    std::thread pump_;
    std::atomic<bool> pumpStop_{false};
    std::atomic<bool> pumpRunning_{false};

    // --- connection (CONN) members: add here
public:
    // Called when the root test found root or shell rights: the device-information reading
    // (button_ReadDevInfo_Click) unless a test has put something else here.
    std::function<void()> startDeviceReading;
    // Connect, pairing and root-reconnect workers still running (a window must outlive its workers).
    int ConnectionWorkersRunning() const { return connectionWorkers_.load(); }

private:
    void StartConnectionWorker(std::function<void()> body);
    void ConnectDevice(const QString &address);                                // worker thread
    void ConnectDeviceWithPairCode(const QString &address, const QString &code); // worker thread
    void HandleOutput(const QString &output);                                   // worker thread
    void UpdateUIAfterConnectionAttempt(bool connected, bool serverOutOfDate);  // UI thread
    void TestConnect();                                                         // UI thread
    void StartDeviceReading();
    void DevicesRefresh();                                                      // any thread
    void button_KillAllAdb_Click();
    void KillAllAdb();
    void KillAllAdbNew();
    std::atomic<int> connectionWorkers_{0};
    // --- end connection
    // --- device information (DEVINFO) members: add here
public:
    // Waits, serving the UI thread's events, until every device-information reading has ended (negative: no
    // limit). True when none is left running.
    bool WaitForDeviceInfoReadings(int timeoutMs = -1);

private:
    // Body of the thread "ReadDevInfoThread": the eight steps in order.
    void ReadDeviceInfo();
    void ShowDeviceInfoK();
    void ShowCpuInfoNew();
    void ShowRamInfo();
    void ShowGpuInfo();
    void MACInfo();
    void ShowHomePicture();
    void ShowZoneInfo();
    void ShowEmmcInfo();

    // The reading threads that may still run. Destroyed before the controls: waits for them, so that no reading
    // writes to a label that is gone.
    class DeviceInfoReadings {
    public:
        DeviceInfoReadings() = default;
        DeviceInfoReadings(const DeviceInfoReadings &) = delete;
        DeviceInfoReadings &operator=(const DeviceInfoReadings &) = delete;
        ~DeviceInfoReadings();
        void Add(QThread *thread);
        bool WaitAll(int timeoutMs);

    private:
        QList<QPointer<QThread>> threads_;
    };
    DeviceInfoReadings devInfoReadings_;

    // --- console, command tree, tools list (CONSOLE) members: add here
    // Whether a point of the tree's viewport lies on a node's text (not its indentation, expand sign or the
    // empty space beside it).
    bool IsOnCommandLabel(const QPoint &viewportPos) const;
    class CommandTreeClickWatcher *commandTreeClicks_ = nullptr;
    // --- screen mirroring (MIRROR) members: add here
    friend struct MirroringTestAccess; // tests run the two load steps without the whole load
public:
    void UpdateComboBox(const QStringList &entries);
    void UpdateListViewScrcpy(const QList<ScrcpyCommandItem> &items);
    QList<ScrcpyCommandItem> GetCheckedScrcpyItems() const;
    // Worker threads: start the mirroring program for the serial (with an argument text) and watch its end.
    static void RunScrcpy(const QString &serial);
    static void RunScrcpyArgs(const QString &serial, const QString &arguments);

private slots:
    void ListViewScrcpy_DoubleClick();

private:
    void StartMirroring(const QString &serial, const std::optional<QString> &arguments);
    QMetaObject::Connection scrcpyDoubleClick_;
    // --- end screen mirroring
    // --- maintenance and companion launchers (WB) members: add here
public:
    // Waits, serving the UI thread's events, until the unlock worker, the screenshot threads and the launcher
    // threads have ended (negative: no limit). True when none is left running.
    bool WaitForMaintenanceThreads(int timeoutMs = -1);

private:
    // Starts body on a new thread named `name` (empty: unnamed) that the window waits for before it goes.
    void StartMaintenanceThread(const QString &name, std::function<void()> body);
    void RunAdbCommands(const QString &serial); // the partition-unlock command set; throws the runner's failure
    void PrintDevScreen();                      // body of "PrintDevScreenThread"
    void Openfile(int apiLevel);
    void InstallAPKs(const QString &argument);
    void MorvaneAppX();
    void MorvaneRemote();
    void Diytools(const QString &serial, const QString &argument);
    DeviceInfoReadings maintenanceThreads_; // the same wait-for-all list as the readings use
    // --- end maintenance and companion launchers
    // --- text viewer and information commands members
public:
    // Opens a new viewer with the text (any thread: off the UI thread the call is handed over and waited for).
    class Viewer *ToViewer(const QString &text, const QString &title, int width, int height,
                           Qt::WindowStates windowState);
    // Runs one captured adb command for the current serial on a background worker under the busy state and
    // shows its output in a viewer. Returns at once.
    void GetInformationAndOpenViewer(const QString &command, const QString &title, int width, int height,
                                     Qt::WindowStates windowState);
    // True when a device is selected; otherwise shows "未选择任何设备".
    bool CheckDeviceSelected();
    // Output of "shell \"command\"" for the serial; failures are thrown.
    QString ExecuteAdbCommand(const QString &serial, const QString &command);
    // Output of the command for the current serial; a failure is shown and gives "".
    QString ExecuteAdbCommand_2(const QString &command);
    // The release text, trimmed; "erro" without a device.
    QString GetAndroidVersion();
    // Viewer workers still running; waits (serving events) until none is left, true when so.
    int ViewerWorkersRunning() const { return viewerWorkers_.load(); }
    bool WaitForViewerWorkers(int timeoutMs = 30000);

private:
    std::atomic<int> viewerWorkers_{0};
    // --- end text viewer and information commands
    // --- files and apps members
public:
    // Refills cbInstalledApps for the current serial; returns when the list is complete.
    void RefreshInstalledAps();

private:
    // Body of the refresh worker. Only the latest refresh writes the list.
    void GetInstalledApps(const QString &serial, quint64 generation);
    // Install or uninstall: busy state, the worker (run, leave the busy state, result box), wait, refresh.
    void RunAppCommand(const QString &command, const QString &selector);
    // Runs the visible console for send and fetch.
    void RunTransferConsole(const QString &command, const QString &selector);
    std::atomic<quint64> refreshGeneration_{0};
    // --- end files and apps
    // --- update check members: add here
public:
    // The update settings and the checker, made on first use (InitializeUpdateChecker) and kept for the run.
    std::unique_ptr<UpdateConfig> updateConfig;
    std::unique_ptr<UpdateChecker> updateChecker;
    // Closes the window after the user accepted an update (which ends the program), unless a test put something
    // else here. Runs on the UI thread.
    std::function<void()> closeAfterUpdate = [this] { close(); };
    // Waits, serving the UI thread's events, until the start-up update check has ended (negative: no limit).
    bool WaitForStartupUpdateCheck(int timeoutMs = -1);

private:
    void InitializeUpdateChecker();
    // Copies taken under the settings lock (the start-up task and the UI thread share the settings).
    UpdateChecker CurrentUpdateChecker();
    QString updateConfigPath_;
    QMutex updateConfigLock_;
    // The start-up check's pool task. Destroyed first: waits for it, so that it never outlives the window.
    class UpdateTaskTracker {
    public:
        UpdateTaskTracker() = default;
        UpdateTaskTracker(const UpdateTaskTracker &) = delete;
        UpdateTaskTracker &operator=(const UpdateTaskTracker &) = delete;
        ~UpdateTaskTracker() { Wait(-1); }
        bool Wait(int timeoutMs);
        std::atomic<int> running{0};
    };
    UpdateTaskTracker updateTasks_;
    // --- end update check
};
