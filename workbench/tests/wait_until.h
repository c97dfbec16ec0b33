// Waiting for a condition while the event loop goes on, for the workbench's window and end-to-end tests.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

// How long a test waits for an event before it fails: generous, so that a loaded machine (a sanitizer build, every
// core busy) fails no test whose event merely comes late. The waits end as soon as the event comes.
inline constexpr int kEventWaitMs = 60000;

// Serves the event loop until cond() holds or ms have passed. A condition that held once counts: asking again
// could see a passing state already gone. The wait sleeps between events, as the window's own loop does: a
// spinning wait would be the first thread a busy machine holds back, and the window's timers with it.
template <typename F>
bool WaitUntil(F cond, int ms = kEventWaitMs)
{
    QDeadlineTimer deadline(ms);
    QTimer wake; // asks again at least this often when no event comes
    wake.start(10);
    for (;;) {
        if (cond())
            return true;
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}
