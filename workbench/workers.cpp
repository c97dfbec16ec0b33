/*
 * Runs each worker on a QThread of its own and counts it in running_ from Start until its done
 * callback has run on the UI thread, after the thread object is deleted. RunAndWait and WaitAll
 * keep serving events while they wait, so the queued finished handlers can run.
 */
#include "workers.h"

#include "platform/failure.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>

WorkerSet::WorkerSet(FailureReport report, QObject *parent) : QObject(parent), report_(std::move(report)) {}

WorkerSet::~WorkerSet()
{
    WaitAll(-1);
}

void WorkerSet::Start(const QString &name, std::function<void()> body, std::function<void()> done)
{
    ++running_;
    QThread *thread = QThread::create([this, name, body = std::move(body)] {
        try {
            body();
        } catch (...) {
            try {
                if (report_)
                    report_(name, platform::FailureText(std::current_exception()));
            } catch (...) {
            }
        }
    });
    if (!name.isEmpty())
        thread->setObjectName(name);
    // Ended on the UI thread, where the set lives, whichever thread started the worker.
    thread->moveToThread(this->thread());
    // finished is emitted on the worker thread and queued here; wait() lets the thread end fully
    // before it is deleted.
    connect(thread, &QThread::finished, this, [this, thread, done = std::move(done)] {
        thread->wait();
        delete thread;
        try {
            if (done)
                done();
        } catch (...) {
            if (report_)
                report_(QString(), platform::FailureText(std::current_exception()));
        }
        --running_;
    });
    thread->start();
}

void WorkerSet::RunAndWait(const QString &name, std::function<void()> body)
{
    QEventLoop loop;
    bool ended = false;
    Start(name, std::move(body), [&] {
        ended = true;
        loop.quit();
    });
    // If done has already run, exec is skipped, since nothing would quit it.
    if (!ended)
        loop.exec();
}

bool WorkerSet::WaitAll(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs));
    while (running_.load() > 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return running_.load() == 0;
}
