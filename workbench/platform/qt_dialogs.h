// The real message boxes and file dialogs (Qt Widgets), behind the injectable interface of dialogs.h. The Qt-Core
// layers only know the interface; the program installs these at start.
#pragma once

namespace platform {

// Makes the Qt dialogs the real ones (what dialogs() answers while no test installed its own).
void UseQtDialogs();

} // namespace platform
