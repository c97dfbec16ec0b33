#include "ui/workers.h"

#include "platform/failure.h"
#include "platform/threads.h"

#include <QEventLoop>
#include <QTimer>

WorkerSet::WorkerSet(FailureReport report, QObject *parent)
    : QObject(parent)
    , report_(std::move(report))
{
}

WorkerSet::~WorkerSet()
{
    WaitAll(-1);
}

void WorkerSet::Start(const QString &name, std::function<void()> body, std::function<void()> done)
{
    ++running_;
    platform::StartThread(name, [this, name, body = std::move(body), done = std::move(done)]() mutable {
        try {
            body();
        } catch (...) {
            try {
                if (report_)
                    report_(name, platform::FailureText(std::current_exception()));
            } catch (...) {
            }
        }
        body = nullptr; // what the body holds is released before anyone hears that it has ended
        // Ended on the UI thread, where the set lives, whichever thread started the worker. The set waits for
        // this call before it goes.
        QMetaObject::invokeMethod(
            this,
            [this, done = std::move(done)] {
                try {
                    if (done)
                        done();
                } catch (...) {
                    if (report_)
                        report_(QString(), platform::FailureText(std::current_exception()));
                }
                if (--running_ == 0)
                    emit Idle();
            },
            Qt::QueuedConnection);
    });
}

void WorkerSet::RunAndWait(const QString &name, std::function<void()> body)
{
    QEventLoop loop;
    bool ended = false;
    Start(name, std::move(body), [&] {
        ended = true;
        loop.quit();
    });
    if (!ended)
        loop.exec();
}

bool WorkerSet::WaitAll(int timeoutMs)
{
    if (running_.load() == 0)
        return true;
    // A local event loop sleeps until there is something to do; it ends when the last worker has, or at the limit.
    QEventLoop loop;
    connect(this, &WorkerSet::Idle, &loop, &QEventLoop::quit);
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (timeoutMs >= 0)
        limit.start(timeoutMs);
    while (running_.load() > 0 && (timeoutMs < 0 || limit.isActive()))
        loop.exec();
    return running_.load() == 0;
}
