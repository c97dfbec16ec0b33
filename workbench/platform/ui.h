// Handing work to the UI thread.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <functional>
#include <optional>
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
    using R = std::invoke_result_t<F>;
    if (OnUiThread())
        return fn();
    std::exception_ptr failure;
    if constexpr (std::is_void_v<R>) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [&] {
                try {
                    fn();
                } catch (...) {
                    failure = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (failure)
            std::rethrow_exception(failure);
    } else {
        std::optional<R> result;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [&] {
                try {
                    result.emplace(fn());
                } catch (...) {
                    failure = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (failure)
            std::rethrow_exception(failure);
        return std::move(*result);
    }
}

} // namespace platform
