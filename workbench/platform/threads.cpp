#include "threads.h"

#include "failure.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

namespace platform {

void StartThread(const QString &name, std::function<void()> body)
{
    QThread *thread = QThread::create([name, body = std::move(body)] {
        try {
            body();
        } catch (...) {
            std::fprintf(stderr, "%s: %s\n", name.toUtf8().constData(),
                         FailureText(std::current_exception()).toUtf8().constData());
        }
    });
    thread->setObjectName(name);
    // Deleted by the UI thread's event loop, which runs for as long as the program does; the thread that starts
    // this one may have no event loop of its own.
    if (QCoreApplication *app = QCoreApplication::instance())
        thread->moveToThread(app->thread());
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

} // namespace platform
