// The workbench's line on standard output: where the texts go that the window shows nowhere (worker failures,
// a few start failures), for every layer from the shell up to the tabs.
#pragma once

#include <QString>

namespace platform {

// Writes the text and a line break to standard output (UTF-8) and flushes it.
void PrintOut(const QString &text);

} // namespace platform
