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

// ---- mirroring: mainwin_mirroring.cpp

// ---- text viewer and information commands: mainwin_viewer.cpp
// ---- files and apps: mainwin_files.cpp

// ---- update settings
void MainWin::checkBoxUpdate_CheckStateChanged() {}
void MainWin::buttonUpdateCheck_Click() {}
