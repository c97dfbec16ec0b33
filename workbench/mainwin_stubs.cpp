// Handlers and load steps whose behaviour belongs to other concerns. Each concern moves its bodies into its own
// mainwin_*.cpp and deletes them here.
#include "mainwin.h"

#include "platform/ui.h"

#include <QGroupBox>
#include <QTabWidget>

// ---- load steps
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
