// Handing work to the UI thread.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include "outcome.h"

#include <type_traits>
#include <utility>

namespace platform {

// True on the thread that owns the application object (or when there is no application).
inline bool OnUiThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// Runs fn on the UI thread and waits until it has run: directly when called on the UI thread, otherwise as a
// blocking queued call. Returns fn's result. Exceptions thrown by fn reach the caller on either path.
template <typename F>
auto runOnUi(F &&fn) -> std::invoke_result_t<F>
{
    if (OnUiThread())
        return fn();
    Outcome<std::invoke_result_t<F>> outcome;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { outcome.Run(fn); }, Qt::BlockingQueuedConnection);
    return outcome.Take();
}

// Queues fn on the UI thread and returns at once.
template <typename F>
void postToUi(F &&fn)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::forward<F>(fn), Qt::QueuedConnection);
}

} // namespace platform
