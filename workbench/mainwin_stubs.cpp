// Handlers and load steps whose behaviour belongs to other concerns. Each concern moves its bodies into its own
// mainwin_*.cpp and deletes them here.
#include "mainwin.h"

#include "platform/ui.h"

#include <QGroupBox>
#include <QTabWidget>

// ---- load steps
void MainWin::ScrcpyArgsRefresh() {}       // scrcpy_args.json into comboBoxScrcpyArgs
void MainWin::LoadScrcpyListFromJson() {}  // scrcpy_list.json into listViewScrcpy
void MainWin::InitializeUpdateSettings() {} // update-config.json into checkBoxUpdate
void MainWin::AutoCheckForUpdatesAsync() {} // starts the update check as a pool task and returns

// ---- device information

// ---- maintenance
void MainWin::btnAdbShell_Click() {}
void MainWin::button_PrintDevScreen_Click() {}
void MainWin::buttonRemount_Click() {}
void MainWin::btn_aml_update_Click() {}
void MainWin::btnfastboot_Click() {}

// ---- companion launchers
void MainWin::button_morvanefile_Click() {}
void MainWin::button_cmdshell_Click() {}
void MainWin::button_remote_Click() {}
void MainWin::button_installApks_Click() {}
void MainWin::button_apkManger_Click() {}
void MainWin::buttonDiyTool_Click() {}
void MainWin::label3_Click() {}
void MainWin::label1_Click() {}

// ---- mirroring
void MainWin::buttonScrcpy_Click() {}
void MainWin::buttonScrcpyNew_Click() {}
void MainWin::btn_scrcpyargs_Click() {}

// ---- text viewer and information commands: mainwin_viewer.cpp
// ---- files and apps: mainwin_files.cpp

// ---- update settings
void MainWin::checkBoxUpdate_CheckStateChanged() {}
void MainWin::buttonUpdateCheck_Click() {}
