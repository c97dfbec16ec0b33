/*
 * Writes each line as UTF-8 and flushes it so it appears at once.
 */
#include "platform/printout.h"

#include <cstdio>

namespace platform {

void PrintOut(const QString &text)
{
    std::fputs((text + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

} // namespace platform
