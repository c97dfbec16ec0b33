// The processes of the system as /proc shows them, and signals that reach only the process that was checked.
#pragma once

#include <QByteArray>
#include <QList>

#include <functional>
#include <sys/types.h>

// Calls take for every process in /proc with its id and the fields of its stat line that follow the name
// ("state ppid pgrp session ..."). Processes that end while the list is read are skipped.
void forEachProcess(const std::function<void(pid_t pid, const QList<QByteArray> &fields)> &take);

// Sends sig to `pid` only while it is alive and `belongs` holds for its stat fields (as forEachProcess gives
// them): the process is pinned with a pidfd, its stat read while it is pinned, its life checked after the
// read, and the signal sent through the pidfd, so that a pid reused meanwhile by another process is never
// signalled. With `alsoItsGroup`, the group that the process leads (if it leads one) gets the signal first, while
// the process is known to be alive: its group id is then still its own. Returns true when the signal was sent.
bool signalCheckedProcess(pid_t pid, int sig, const std::function<bool(const QList<QByteArray> &fields)> &belongs,
                          bool alsoItsGroup = false);
// The same for a process that must be a child of `parent`.
bool signalChildOf(pid_t parent, pid_t child, int sig, bool alsoItsGroup = false);
// Sends sig to every live process of the session that `leader` leads (each checked as above). The caller keeps
// the leader from being reaped meanwhile (it is its own unreaped child), so that the session id stays its.
// With `exceptLeader`, the leader itself is left out. Returns how many were signalled.
int signalSession(pid_t leader, int sig, bool exceptLeader = false);
