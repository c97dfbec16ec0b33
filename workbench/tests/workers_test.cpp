// The window's worker set: named threads, failures reported instead of ending the program, the completion step on
// the UI thread, and waits that keep the UI thread serving the workers' marshalled calls.
#include "platform/ui.h"
#include "ui/workers.h"
#include "wait_until.h"

#include <QCoreApplication>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace {

// Collects what the set reports.
struct Reports {
    QMutex lock;
    QList<QPair<QString, QString>> items;
    WorkerSet::FailureReport fn()
    {
        return [this](const QString &name, const QString &failure) {
            QMutexLocker l(&lock);
            items.append({name, failure});
        };
    }
};

} // namespace

TEST(WorkerSet, RunsEachBodyOnANamedThreadAndTheCompletionOnTheUiThread)
{
    Reports reports;
    WorkerSet set(reports.fn());
    QString seenName;
    bool bodyOffUi = false, doneOnUi = false, bodyFirst = false;
    std::atomic<bool> bodyRan{false};
    set.Start(
        QStringLiteral("ReadDevInfoThread"),
        [&] {
            seenName = QThread::currentThread()->objectName();
            bodyOffUi = !platform::OnUiThread();
            bodyRan = true;
        },
        [&] {
            doneOnUi = platform::OnUiThread();
            bodyFirst = bodyRan;
        });
    EXPECT_EQ(set.Running(), 1);
    ASSERT_TRUE(set.WaitAll(kEventWaitMs));
    EXPECT_EQ(set.Running(), 0);
    EXPECT_EQ(seenName, QStringLiteral("ReadDevInfoThread"));
    EXPECT_TRUE(bodyOffUi);
    EXPECT_TRUE(doneOnUi);
    EXPECT_TRUE(bodyFirst) << "the completion runs after the body";
    EXPECT_TRUE(reports.items.isEmpty());
}

TEST(WorkerSet, WhatEscapesABodyIsReportedWithTheWorkersName)
{
    Reports reports;
    WorkerSet set(reports.fn());
    bool doneRan = false;
    set.Start(
        QStringLiteral("OpenFileThread"), [] { throw std::runtime_error("no such file"); }, [&] { doneRan = true; });
    set.Start(QString(), [] { throw 42; });
    ASSERT_TRUE(set.WaitAll(kEventWaitMs));
    EXPECT_TRUE(doneRan) << "a failed body still completes";
    QMutexLocker l(&reports.lock);
    EXPECT_EQ(reports.items.size(), 2);
    EXPECT_TRUE(reports.items.contains(qMakePair(QStringLiteral("OpenFileThread"), QStringLiteral("no such file"))));
    EXPECT_TRUE(reports.items.contains(qMakePair(QString(), QStringLiteral("未知错误"))));
}

TEST(WorkerSet, WaitsServeTheWorkersCallsToTheUiThread)
{
    WorkerSet set({});
    int uiCalls = 0;
    // A worker that waits for the UI thread would dead-lock a plain join.
    for (int i = 0; i < 3; ++i)
        set.Start(QString(), [&] { platform::runOnUi([&] { ++uiCalls; }); });
    EXPECT_TRUE(set.WaitAll(kEventWaitMs));
    EXPECT_EQ(uiCalls, 3);

    set.RunAndWait(QStringLiteral("InstalledAppsWorker"), [&] { platform::runOnUi([&] { ++uiCalls; }); });
    EXPECT_EQ(uiCalls, 4) << "RunAndWait returns after its worker only";
    EXPECT_EQ(set.Running(), 0);
}

TEST(WorkerSet, WaitWithALimitGivesUpAndWorkersStartedFromWorkersAreCounted)
{
    WorkerSet set({});
    std::atomic<bool> release{false}, innerRuns{false};
    set.Start(QString(), [&] {
        // A worker may start another one (the mirroring start hands its streams to watchers).
        set.Start(QString(), [&] {
            innerRuns = true;
            while (!release)
                QThread::msleep(5);
        });
    });
    // once the first has ended, the one it started is still counted, and a wait with a limit gives up on it
    ASSERT_TRUE(WaitUntil([&] { return innerRuns && set.Running() == 1; }));
    EXPECT_FALSE(set.WaitAll(200));
    EXPECT_EQ(set.Running(), 1);
    release = true;
    EXPECT_TRUE(set.WaitAll(kEventWaitMs));
}

TEST(WorkerSet, DestructionWaitsForTheRunningWorkers)
{
    std::atomic<bool> ended{false};
    {
        WorkerSet set({});
        set.Start(QString(), [&] {
            QThread::msleep(100);
            ended = true;
        });
    }
    EXPECT_TRUE(ended);
}
