// The persistent shell's children by program name. The shell also starts short helpers of its own while it reads
// a line (its parser checks), so a test that waits for the program a line runs looks for it by name.
#pragma once

#include "shell/toolboxcli.h"

#include <QFile>
#include <QString>

#include <sys/types.h>

// The pid of a direct child of the shell that runs `program` (its /proc comm), or -1.
inline pid_t ShellChildRunning(const QByteArray &program)
{
    for (pid_t pid : ToolBoxCLi::ChildProcesses()) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == program)
            return pid;
    }
    return -1;
}
