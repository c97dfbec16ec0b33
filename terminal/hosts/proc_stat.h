// The processes of the system as /proc shows them.
#pragma once

#include <QByteArray>
#include <QList>

#include <functional>
#include <sys/types.h>

// Calls take for every process in /proc with its id and the fields of its stat line that follow the name
// ("state ppid pgrp session ..."). Processes that end while the list is read are skipped.
void forEachProcess(const std::function<void(pid_t pid, const QList<QByteArray> &fields)> &take);
