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

// ---- mirroring
void MainWin::buttonScrcpy_Click() {}
void MainWin::buttonScrcpyNew_Click() {}
void MainWin::btn_scrcpyargs_Click() {}

// ---- text viewer and information commands
void MainWin::button_activity_Click() {}
void MainWin::btn_aml_dtb_Click() {}
void MainWin::get_hisoc_Click() {}
void MainWin::button_cmline_Click() {}
void MainWin::button_flash_Click() {}
void MainWin::btn_dmesg_Click() {}
void MainWin::btn_build_Click() {}
void MainWin::btn_getprop_Click() {}
void MainWin::btn_emmc_ifno_Click() {}

// ---- files and apps
void MainWin::btn_packages_open_Click() {}
void MainWin::btn_packages_install_Click() {}
void MainWin::btn_refreshInstalledApps_Click() {}
void MainWin::btn_packages_uninstall_Click() {}
void MainWin::btn_push_openfile_Click() {}
void MainWin::btn_push_push_Click() {}
void MainWin::btnPushDestinationLS_Click() {}
void MainWin::btn_pull_saveto_Click() {}
void MainWin::btn_pull_pull_Click() {}
void MainWin::btnPullDestinationLS_Click() {}

// ---- update settings
void MainWin::checkBoxUpdate_CheckStateChanged() {}
void MainWin::buttonUpdateCheck_Click() {}
