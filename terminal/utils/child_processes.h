// The end of the program's own child processes when the program ends.
#pragma once

#include <QList>

#include <sys/types.h>

// The processes whose parent is this process, from /proc.
QList<pid_t> childProcesses();

// Reaps the children that end within graceMs, then kills the rest together with their process groups and
// reaps them. Returns how many had to be killed.
int endChildProcesses(int graceMs);
