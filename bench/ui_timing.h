// What the window benchmarks measure around the UI thread: the longest gap between ticks of a 10 ms timer, serving
// the event loop until something happened, medians, and the process's resident memory.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <vector>

// The longest time between two ticks of a 10 ms timer on the UI thread, and how many ticks came.
class UiTickGaps {
public:
    UiTickGaps()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            longest_ = std::max(longest_, clock_.restart());
            ++ticks_;
        });
    }
    void Start()
    {
        longest_ = 0;
        ticks_ = 0;
        clock_.start();
        timer_.start(10);
    }
    qint64 Stop()
    {
        timer_.stop();
        return longest_ = std::max(longest_, clock_.elapsed());
    }
    int Ticks() const { return ticks_; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longest_ = 0;
    int ticks_ = 0;
};

// Serves the event loop until cond() holds; false when ms passed first.
template <typename F>
bool ServeUntil(F cond, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

inline double MedianOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

inline double MaxOf(const std::vector<double> &v)
{
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
}

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
inline long long StatusKiB(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(QByteArray(field) + ':'))
            return line.mid(qstrlen(field) + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Starts the peak (VmHWM) again from the current resident size.
inline void ResetPeakMemory()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}
