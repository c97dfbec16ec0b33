// The splash screen: its five steps at their times, the progress block hidden until 0.5 s, the hand-over to
// the next page once only, and a splash taken off screen before its end that neither steps on nor hands over.
#include "splash_screen.h"
#include "terminal_app.h"
#include "test_helpers.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct Observation {
    qint64 atMs;
    QString text;
    QString percent;
};

// Watches a splash every few milliseconds and keeps each change of its status or percentage, with the time
// it was first seen (never earlier than the change itself).
class SplashWatcher {
public:
    SplashWatcher(SplashScreen *splash, const QElapsedTimer &clock)
        : m_splash(splash)
        , m_clock(clock)
    {
        m_timer.setInterval(2);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { look(); });
        m_timer.start();
        look();
    }
    void look()
    {
        if (!m_splash)
            return;
        const QString text = m_splash->statusText();
        const QString percent = m_splash->percentText();
        if (seen.empty() || seen.back().text != text || seen.back().percent != percent)
            seen.push_back({m_clock.elapsed(), text, percent});
        if (m_clock.elapsed() < SplashScreen::progressStartDelayMs - 20) {
            earlyProgressOpacity = qMax(earlyProgressOpacity, m_splash->progressValue());
            earlyVersionOpacity = qMax(earlyVersionOpacity, m_splash->versionOpacity());
        }
    }
    std::vector<Observation> seen;
    qreal earlyProgressOpacity = 0;
    qreal earlyVersionOpacity = 0;

private:
    QPointer<SplashScreen> m_splash;
    const QElapsedTimer &m_clock;
    QTimer m_timer;
};

// Walks a schedule on timers of its own, each hop started when the one before it has run, as the splash walks its
// steps. Started just after the splash, each of its hops runs after the splash's matching one however slow the
// machine is (timers run in the order they are due, on one thread), so a splash that keeps its schedule ends before
// a walk of that schedule with a margin added.
class ScheduleWalk {
public:
    explicit ScheduleWalk(std::vector<int> hopsMs)
        : m_hops(std::move(hopsMs))
    {
        next();
    }
    bool done = false;

private:
    void next()
    {
        if (m_next == m_hops.size()) {
            done = true;
            return;
        }
        QTimer::singleShot(m_hops[m_next++], Qt::PreciseTimer, &m_context, [this] { next(); });
    }
    std::vector<int> m_hops;
    size_t m_next = 0;
    QObject m_context;
};

} // namespace

TEST(SplashScreenTest, PercentagesAreCutToWholeNumbers)
{
    const struct {
        double progress;
        const char *text;
    } cases[] = {{0.0, "0%"}, {0.2, "20%"}, {0.4, "40%"}, {0.6, "60%"}, {0.8, "80%"}, {0.999, "99%"}, {1.0, "100%"}};
    for (const auto &c : cases)
        EXPECT_EQ(SplashScreen::percentText(c.progress), QString::fromUtf8(c.text)) << c.progress;
}

TEST(SplashScreenTest, StepsThroughItsTextsThenHandsOverOnce)
{
    TerminalApp shell;
    shell.resize(1080, 700);
    shell.show();
    int handovers = 0;
    qint64 handedOverAt = -1;
    bool walkEndedFirst = false;
    std::unique_ptr<ScheduleWalk> walk;
    QElapsedTimer clock;
    QPointer<SplashScreen> splash;
    clock.start();
    shell.showPage([&](QWidget *parent) {
        splash = new SplashScreen(
            [&] {
                ++handovers;
                handedOverAt = clock.elapsed();
                walkEndedFirst = walk->done;
                shell.showPage([](QWidget *p) {
                    auto *home = new QWidget(p);
                    home->setObjectName(QStringLiteral("home"));
                    return home;
                });
            },
            [&](const QWidget *s) { return shell.page() == s; }, parent);
        return splash;
    });
    ASSERT_TRUE(splash);
    // The schedule: the progress block's delay, the five steps, the closing wait; then 2 s more.
    walk = std::make_unique<ScheduleWalk>(std::vector<int>{500, 300, 400, 500, 400, 200, 300, 2000});
    // At the start: the first text, an empty bar, the logo small and transparent.
    EXPECT_EQ(splash->statusText(), QStringLiteral("正在启动 Cindral..."));
    EXPECT_EQ(splash->percentText(), QStringLiteral("0%"));
    EXPECT_EQ(splash->logoValue(), 0.0);
    EXPECT_DOUBLE_EQ(splash->logoScale(), 0.8);

    SplashWatcher watcher(splash, clock);
    ASSERT_TRUE(QTest::qWaitFor([&] { return handovers > 0; }, eventWaitMs));
    QTest::qWait(400);
    EXPECT_EQ(handovers, 1);
    EXPECT_GE(handedOverAt, 2600);
    EXPECT_FALSE(walkEndedFirst) << "handed over more than 2 s behind its schedule, at " << handedOverAt << " ms";
    EXPECT_EQ(shell.page()->objectName(), QStringLiteral("home"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return splash.isNull(); }, eventWaitMs));

    // Before 0.5 s the progress block and the version line are invisible.
    EXPECT_EQ(watcher.earlyProgressOpacity, 0.0);
    EXPECT_EQ(watcher.earlyVersionOpacity, 0.0);

    // The first text is the initial one: at 0.5 s only the bar moves.
    const struct {
        qint64 notBeforeMs;
        const char *text;
        const char *percent;
    } expected[] = {
        {0, "正在启动 Cindral...", "0%"}, {500, "正在启动 Cindral...", "20%"}, {800, "初始化用户界面...", "40%"},
        {1200, "加载终端组件...", "60%"}, {1700, "配置系统环境...", "80%"},    {2100, "准备就绪...", "100%"},
    };
    ASSERT_EQ(watcher.seen.size(), std::size(expected));
    for (size_t i = 0; i < watcher.seen.size(); ++i) {
        EXPECT_EQ(watcher.seen[i].text, QString::fromUtf8(expected[i].text)) << i;
        EXPECT_EQ(watcher.seen[i].percent, QString::fromUtf8(expected[i].percent)) << i;
        EXPECT_GE(watcher.seen[i].atMs, expected[i].notBeforeMs) << i;
    }
}

TEST(SplashScreenTest, AnimationsFollowTheirControllers)
{
    SplashScreen splash(nullptr);
    // Sampled while they run: the logo grows while it fades in, the version line stays at 0.6 of the block.
    bool logoMidway = false, progressMidway = false;
    QTimer sampler;
    sampler.setInterval(5);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const qreal v = splash.logoValue();
        const qreal p = splash.progressValue();
        logoMidway = logoMidway || (v > 0 && v < 1);
        progressMidway = progressMidway || (p > 0 && p < 1);
        EXPECT_NEAR(splash.logoScale(), 0.8 + 0.2 * v, 1e-9);
        EXPECT_NEAR(splash.versionOpacity(), 0.6 * p, 1e-9);
    });
    sampler.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return splash.logoValue() == 1.0 && progressMidway; }, eventWaitMs));
    EXPECT_TRUE(logoMidway);
    EXPECT_DOUBLE_EQ(splash.logoScale(), 1.0);
}

TEST(SplashScreenTest, TakenOffScreenItStopsStepping)
{
    // Off the shell's page: the page in its place stays.
    {
        TerminalApp shell;
        int handovers = 0;
        shell.showPage([&](QWidget *parent) {
            return new SplashScreen([&] { ++handovers; }, [&](const QWidget *s) { return shell.page() == s; }, parent);
        });
        QTest::qWait(600);
        shell.showPage([](QWidget *p) {
            auto *other = new QWidget(p);
            other->setObjectName(QStringLiteral("other"));
            return other;
        });
        QTest::qWait(2400);
        EXPECT_EQ(handovers, 0);
        EXPECT_EQ(shell.page()->objectName(), QStringLiteral("other"));
    }
    // Disposed while it still exists: no further step and no hand-over.
    {
        int handovers = 0;
        SplashScreen splash([&] { ++handovers; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return splash.percentText() == QStringLiteral("40%"); }, eventWaitMs));
        splash.dispose();
        const QString text = splash.statusText();
        QTest::qWait(2300);
        EXPECT_EQ(splash.statusText(), text);
        EXPECT_EQ(splash.percentText(), QStringLiteral("40%"));
        EXPECT_EQ(handovers, 0);
        EXPECT_FALSE(splash.isShown());
    }
}
