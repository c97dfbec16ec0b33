// The terminal program's diagnostic print: the console lines its sessions and commands write. Only the line
// sink lives here; which lines are printed, and when, belongs to their callers.
#pragma once

#include <QString>

#include <functional>

// Diagnostic lines of the terminal program go to its standard output. Tests swap the sink to read them.
void printConsoleLine(const QString &line);

using ConsoleSink = std::function<void(const QString &line)>;
// Installs a new sink (an empty one restores standard output) and returns the previous one.
ConsoleSink setConsoleSink(ConsoleSink sink);
