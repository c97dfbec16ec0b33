// The real message boxes and file dialogs (Qt Widgets), behind the injectable interface of dialogs.h. The Qt-Core
// layers only know the interface; the program installs these at start.
#pragma once

class QWidget;

namespace platform {

// Makes the Qt dialogs the real ones (what dialogs() answers while no test installed its own). The boxes of
// worker threads have no owner and no modality; they are kept above mainWindow (when given and shown).
void UseQtDialogs(QWidget *mainWindow = nullptr);

} // namespace platform
