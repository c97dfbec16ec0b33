// Background threads. The workbench starts every thread of its own as a QThread: the window's workers (see
// workers.h), the console pump, and the detached threads below.
#pragma once

#include <QString>

#include <functional>

namespace platform {

// Starts body on a new thread named name (the name shows in debuggers and as the thread's objectName) and returns
// at once; nobody waits for it, so body must own or share what it uses. What body throws is printed on standard
// error instead of ending the program. The thread's object deletes itself once the thread has ended.
void StartThread(const QString &name, std::function<void()> body);

} // namespace platform
