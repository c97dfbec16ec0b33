#include "threads.h"

#include "failure.h"

#include <QThread>

#include <cstdio>
#include <pthread.h>
#include <thread>

namespace platform {

void StartThread(const QString &name, std::function<void()> body)
{
    // A detached thread and no object to delete afterwards: the thread may end after the event loops have.
    std::thread([name, body = std::move(body)] {
        if (!name.isEmpty()) {
            ::pthread_setname_np(::pthread_self(), name.left(15).toUtf8().constData());
            QThread::currentThread()->setObjectName(name);
        }
        try {
            body();
        } catch (...) {
            std::fprintf(stderr, "%s: %s\n", name.toUtf8().constData(),
                         FailureText(std::current_exception()).toUtf8().constData());
        }
    }).detach();
}

} // namespace platform
