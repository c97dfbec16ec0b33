// Background threads. Every thread the workbench starts of its own goes through StartThread: the window's workers
// (see workers.h), the console pump, the persistent shell's readers and writer, and the reapers of children.
#pragma once

#include <QString>

#include <functional>

namespace platform {

// Starts body on a new thread and returns at once. A non-empty name names the thread (in debuggers, and as
// QThread::currentThread()->objectName() inside body). Nobody joins the thread, so body must own or share what it
// uses; whoever needs to know that it has ended has body tell them. What body throws is printed on standard error
// instead of ending the program.
void StartThread(const QString &name, std::function<void()> body);

} // namespace platform
