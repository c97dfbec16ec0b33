// The tab "首页": the login group with the device-list actions, the device information and its screen picture,
// and the common operations. Its handlers are split by concern over hometab_*.cpp.
#pragma once

#include "ui_hometab.h"

#include <QWidget>

#include <functional>

class TabHost;

class HomeTab : public QWidget, public Ui::HomeTab {
    Q_OBJECT
public:
    explicit HomeTab(TabHost &host);

    // Called when the root test found root or shell rights: the device-information reading
    // (button_ReadDevInfo_Click) unless a test has put something else here.
    std::function<void()> startDeviceReading;

private slots:
    // login group and adb server
    void btn_WirelessConnect_Click();
    void btnDisconnect_Click();
    void ButtonDevicesRefresh_Click();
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

private:
    // connection (hometab_connection.cpp)
    void ConnectDevice(const QString &address);                                  // worker thread
    void ConnectDeviceWithPairCode(const QString &address, const QString &code); // worker thread
    void HandleOutput(const QString &output);                                    // worker thread
    void UpdateUIAfterConnectionAttempt(bool connected, bool serverOutOfDate);   // UI thread
    void TestConnect();                                                          // UI thread
    void StartDeviceReading();
    void DevicesRefresh();                                    // any thread
    void SaveAddress(const QString &ip, const QString &port); // config.ini; a failure is ignored. Any thread
    void button_KillAllAdb_Click();
    void KillAllAdb();
    void KillAllAdbNew();

    // device information (hometab_deviceinfo.cpp): the body of "ReadDevInfoThread", its eight steps in order
    void ReadDeviceInfo();
    void ShowDeviceInfoK();
    void ShowCpuInfoNew();
    void ShowRamInfo();
    void ShowGpuInfo();
    void MACInfo();
    void ShowHomePicture();
    void ShowZoneInfo();
    void ShowEmmcInfo();

    // maintenance and companions (hometab_maintenance.cpp, hometab_launchers.cpp)
    // The partition-unlock command set, run in turn; what the box answered to each. Throws when a run could not
    // start or reached its time limit.
    QStringList RunAdbCommands(const QString &serial);
    void PrintDevScreen(); // body of "PrintDevScreenThread"
    void Openfile(int apiLevel);
    void InstallAPKs(const QString &argument);
    void MorvaneAppX();
    void MorvaneRemote();
    void Diytools(const QString &serial, const QString &argument);

    // current app (hometab.cpp)
    QString ExecuteAdbCommand(const QString &serial, const QString &command); // "shell \"command\""; throws
    // The release text, trimmed; "erro" without a device. Throws when the query fails, reaches its time limit or
    // gives no release at all.
    QString GetAndroidVersion();

    TabHost &host_;
};
