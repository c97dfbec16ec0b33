// The window's worker threads. Each worker runs one body on a thread of its own, named as the thread it stands
// for; what escapes the body is reported, never left to end the program. The set counts its workers and can wait
// for all of them while the UI thread keeps serving events (their marshalled calls and message boxes need it).
#pragma once

#include <QObject>
#include <QString>
#include <QThread>

#include "platform/outcome.h"

#include <atomic>
#include <functional>
#include <type_traits>

class WorkerSet : public QObject {
    Q_OBJECT
public:
    // report(name, failure text): where a failure that escapes a body goes. Called on the worker's thread.
    using FailureReport = std::function<void(const QString &name, const QString &failure)>;

    explicit WorkerSet(FailureReport report, QObject *parent = nullptr);
    ~WorkerSet() override; // waits for every worker

    // Starts body on a new thread named name (empty: unnamed) and returns at once. done, when given, runs on the
    // UI thread after the body; the worker counts as running until it has run. Any thread may start a worker.
    void Start(const QString &name, std::function<void()> body, std::function<void()> done = {});
    // Starts a worker and returns when it has ended; meanwhile the UI thread serves every event.
    void RunAndWait(const QString &name, std::function<void()> body);

    // Runs fn and returns what it returned, or throws what it threw. Called on the UI thread, fn runs on a worker
    // while the UI thread serves events, so that a run that takes long (a box that stops answering) never stops
    // the window; called on any other thread, fn simply runs there.
    template <typename F>
    auto Call(const QString &name, F fn) -> std::invoke_result_t<F &>;

    int Running() const { return running_.load(); }
    // Waits, serving events, until no worker is left (negative: no limit). True when none is left.
    bool WaitAll(int timeoutMs = -1);

signals:
    // The last running worker has ended (on the UI thread).
    void Idle();

private:
    FailureReport report_;
    std::atomic<int> running_{0};
};

template <typename F>
auto WorkerSet::Call(const QString &name, F fn) -> std::invoke_result_t<F &>
{
    if (thread() != QThread::currentThread())
        return fn();
    platform::Outcome<std::invoke_result_t<F &>> outcome;
    RunAndWait(name, [&] { outcome.Run(fn); });
    return outcome.Take();
}
