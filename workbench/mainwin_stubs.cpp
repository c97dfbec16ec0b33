// Handlers and load steps whose behaviour belongs to other concerns. Each concern moves its bodies into its own
// mainwin_*.cpp and deletes them here.
#include "mainwin.h"

#include "platform/ui.h"

#include <QGroupBox>
#include <QTabWidget>

// ---- load steps

// ---- device information

// ---- mirroring: mainwin_mirroring.cpp

// ---- text viewer and information commands: mainwin_viewer.cpp
// ---- files and apps: mainwin_files.cpp
