// Waiting for a condition while the event loop goes on, for the workbench's window and end-to-end tests.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>

// Serves the event loop until cond() holds or ms have passed. A condition that held once counts: asking again
// could see a passing state already gone.
template <typename F>
bool WaitUntil(F cond, int ms = 20000)
{
    QDeadlineTimer deadline(ms);
    for (;;) {
        if (cond())
            return true;
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}
