// Whether the UI thread kept serving events while a test waited for something, in a way a busy machine cannot
// fake or break: a 10 ms timer ticks on the UI thread, the same timer ticks on an idle thread of its own over the
// same span (the peer), and at each of its ticks the peer posts an event to the watched object (the window).
// A UI thread that keeps serving ticks about as often as its peer and serves the posted events while the span
// lasts; one that stands still for part of the span loses that part's ticks and serves its events only later.
// Load slows both threads alike, so the two counts are compared with each other, never with the clock.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <string>

class WindowPulse : public QObject {
public:
    static constexpr int kPeriodMs = 10;
    static constexpr int kEdgeTicks = 2;

    explicit WindowPulse(QObject *watched)
        : watched_(watched)
    {
        uiTimer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&uiTimer_, &QTimer::timeout, this, [this] { ++uiTicks_; });
        peerTimer_.setTimerType(Qt::PreciseTimer);
        peerTimer_.moveToThread(&peer_);
        QObject::connect(&peerTimer_, &QTimer::timeout, &peerTimer_, [this] {
            ++peerTicks_;
            QCoreApplication::postEvent(watched_, new QEvent(kProbe));
        });
        watched_->installEventFilter(this);
        peer_.start();
    }
    ~WindowPulse() override
    {
        Stop();
        peer_.quit();
        peer_.wait();
        if (filtered_) // the window may be gone by now
            filtered_->removeEventFilter(this);
    }
    WindowPulse(const WindowPulse &) = delete;
    WindowPulse &operator=(const WindowPulse &) = delete;

    // Begins the span, on the UI thread: both timers start from here.
    void Start()
    {
        uiTicks_ = 0;
        served_ = 0;
        peerTicks_ = 0;
        running_ = true;
        uiTimer_.start(kPeriodMs);
        QMetaObject::invokeMethod(
            &peerTimer_, [this] { peerTimer_.start(kPeriodMs); }, Qt::BlockingQueuedConnection);
    }
    // Ends the span: what comes after it is not counted.
    void Stop()
    {
        if (!running_)
            return;
        running_ = false;
        uiTimer_.stop();
        QMetaObject::invokeMethod(
            &peerTimer_, [this] { peerTimer_.stop(); }, Qt::BlockingQueuedConnection);
    }

    int UiTicks() const { return uiTicks_; }
    int PeerTicks() const { return peerTicks_; }
    int Served() const { return served_; }    // posted events that the UI thread served within the span
    int Posted() const { return peerTicks_; } // one at each of the peer's ticks

    // For EXPECT_TRUE: the UI thread ticked at least half as often as its idle peer and served at least half the
    // events posted to the watched object, within the span. The few ticks at the span's two ends, which the two
    // timers may split unevenly (a short span has no more), are not held against it.
    ::testing::AssertionResult KeptServing() const
    {
        std::ostringstream counts;
        counts << "UI thread: " << uiTicks_ << " ticks and " << served_
               << " posted events served; idle peer: " << PeerTicks() << " ticks, " << Posted() << " events posted";
        if (2 * (uiTicks_ + kEdgeTicks) >= PeerTicks() && 2 * (served_ + kEdgeTicks) >= Posted())
            return ::testing::AssertionSuccess() << counts.str();
        return ::testing::AssertionFailure() << "the window stood still while it waited: " << counts.str();
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (object != watched_ || event->type() != kProbe)
            return false;
        if (running_)
            ++served_;
        return true;
    }

private:
    static constexpr QEvent::Type kProbe = QEvent::Type(QEvent::User + 101);

    QObject *watched_; // the peer posts to it between Start and Stop only, while it must be there
    QPointer<QObject> filtered_{watched_};
    QTimer uiTimer_;
    QThread peer_;
    QTimer peerTimer_; // lives in peer_
    bool running_ = false;
    int uiTicks_ = 0;
    int served_ = 0;
    std::atomic<int> peerTicks_ = 0;
};
