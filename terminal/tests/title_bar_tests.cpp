// The title bar: the version badge (read once, cut at "+", invisible until read), the window buttons and what
// they ask of the window manager, their looks by state, and the bar without buttons.
#include "config/app_theme.h"
#include "splash_screen.h"
#include "test_helpers.h"
#include "utils/executable_version.h"
#include "utils/window_manager.h"
#include "widget_lookup.h"
#include "widgets/about_page.h"
#include "widgets/app_title_bar.h"
#include "widgets/modern_window_buttons.h"

#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

// Options whose version reader returns raw, with every other option at its default.
AppTitleBar::Options withVersion(QString raw)
{
    AppTitleBar::Options options;
    options.versionReader = [raw] { return raw; };
    return options;
}

// A shown window with a manager and a title bar across its top.
struct BarWindow {
    // Attaches the manager to a 900x600 window and hands it to the bar, so the buttons act on this
    // window. The stretch keeps the bar at the top. The buttons are found by object name only
    // after the window is exposed, and each pointer stays null if its name is missing.
    explicit BarWindow(AppTitleBar::Options options = {})
    {
        window = std::make_unique<QWidget>();
        window->resize(900, 600);
        manager.attach(window.get());
        options.windowManager = &manager;
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        bar = new AppTitleBar(options, window.get());
        layout->addWidget(bar);
        layout->addStretch(1);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        minimize = namedChild<WindowButton>(bar, QStringLiteral("minimizeButton"));
        maximize = namedChild<WindowButton>(bar, QStringLiteral("maximizeButton"));
        close = namedChild<WindowButton>(bar, QStringLiteral("closeWindowButton"));
    }
    // Declared before window, so it is destroyed after the window.
    WindowManager manager;
    std::unique_ptr<QWidget> window;
    AppTitleBar *bar = nullptr;
    WindowButton *minimize = nullptr;
    WindowButton *maximize = nullptr;
    WindowButton *close = nullptr;
};

} // namespace

// --- Version badge ------------------------------------------------------------------------------------------

TEST(ProductVersion, CutAtTheFirstPlus)
{
    const struct {
        const char *raw;
        const char *shown;
    } cases[] = {
        {"1.4.2+17", "1.4.2"}, {"2.0", "2.0"}, {"", ""}, {"+build", ""}, {"3.1+a+b", "3.1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ExecutableVersion::productVersion(QString::fromUtf8(c.raw)), QString::fromUtf8(c.shown)) << c.raw;
}

TEST(VersionBadge, ShowsVAndTheProductVersionThenFadesIn)
{
    const struct {
        const char *raw;
        const char *badge;
    } cases[] = {
        {"1.4.2+17", "v1.4.2"}, {"2.0", "v2.0"}, {"", "v"}, // a version resource without a product version
    };
    for (const auto &c : cases) {
        AppTitleBar bar(withVersion(QString::fromUtf8(c.raw)));
        // Until the read has run, the badge keeps its place but is transparent.
        EXPECT_EQ(bar.versionText(), QStringLiteral("Loading..."));
        EXPECT_EQ(bar.badgeOpacity(), 0.0);
        EXPECT_GT(bar.badgeRect().width(), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return bar.versionText() != QStringLiteral("Loading..."); }, eventWaitMs));
        EXPECT_EQ(bar.versionText(), QString::fromUtf8(c.badge)) << c.raw;
        EXPECT_TRUE(QTest::qWaitFor([&] { return bar.badgeOpacity() == 1.0; }, eventWaitMs)) << c.raw;
    }
}

TEST(VersionBadge, TheProgramsOwnVersionIsTheTerminalCompanions)
{
    // The companion's own version, the one its splash screen and about page show, not the workbench's.
    EXPECT_EQ(QStringLiteral(EXPECTED_PROJECT_VERSION), QStringLiteral("1.2.0"));
    EXPECT_EQ(ExecutableVersion::read(), QStringLiteral(EXPECTED_PROJECT_VERSION));
    EXPECT_EQ(QStringLiteral("v") + ExecutableVersion::read(), AboutPage::version);
    EXPECT_EQ(QStringLiteral("Version ") + ExecutableVersion::read(), SplashScreen::versionLine);
    EXPECT_EQ(ExecutableVersion::read(), ExecutableVersion::read());
    // A bar with no window manager still reads and shows the version.
    AppTitleBar bar(static_cast<WindowManager *>(nullptr));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return bar.versionText() == QStringLiteral("v" EXPECTED_PROJECT_VERSION); }, eventWaitMs))
        << bar.versionText().toStdString();
}

TEST(VersionBadge, AFailedReadStaysInvisibleAndGoesToTheConsole)
{
    ConsoleCapture console;
    AppTitleBar::Options options;
    // The reader throws. The message must reach the console, and after 300 ms the badge is still
    // "Loading..." at opacity 0.
    options.versionReader = []() -> QString { throw std::runtime_error("no version resource"); };
    AppTitleBar bar(options);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !console.lines.isEmpty(); }, eventWaitMs));
    EXPECT_TRUE(console.lines.first().contains(QStringLiteral("no version resource")))
        << console.lines.first().toStdString();
    QTest::qWait(300);
    EXPECT_EQ(bar.versionText(), QStringLiteral("Loading..."));
    EXPECT_EQ(bar.badgeOpacity(), 0.0);
}

TEST(VersionBadge, ABarGoneBeforeTheReadIsLeftAlone)
{
    int reads = 0;
    AppTitleBar::Options options;
    options.versionReader = [&reads] {
        ++reads;
        return QStringLiteral("1.0");
    };
    // The bar is deleted at once. Fifty milliseconds later the reader has never been called, so a
    // read not yet run is dropped with its bar.
    delete new AppTitleBar(options);
    QTest::qWait(50);
    EXPECT_EQ(reads, 0);
}

// --- Window buttons -----------------------------------------------------------------------------------------

TEST(WindowButtons, EachButtonAsksTheWindowManager)
{
    BarWindow w;
    QWidget *window = w.window.get();
    ASSERT_NE(namedChild<ModernWindowButtons>(w.bar, QStringLiteral("modernWindowButtons")), nullptr);
    ASSERT_TRUE(w.minimize && w.maximize && w.close);
    EXPECT_EQ(w.minimize->toolTip(), QStringLiteral("最小化"));
    EXPECT_EQ(w.close->toolTip(), QStringLiteral("关闭"));

    QTest::mouseClick(w.maximize, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->isMaximized(); }, eventWaitMs));
    // The flag is the home page's: the bar keeps its glyph until it is told.
    EXPECT_EQ(w.maximize->glyph(), ModernWindowButtons::maximizeGlyph);
    w.bar->setWindowMaximized(true);
    EXPECT_EQ(w.maximize->glyph(), ModernWindowButtons::restoreGlyph);
    EXPECT_EQ(w.maximize->toolTip(), QStringLiteral("还原"));

    QTest::mouseClick(w.maximize, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isMaximized(); }, eventWaitMs));
    w.bar->setWindowMaximized(false);
    EXPECT_EQ(w.maximize->glyph(), ModernWindowButtons::maximizeGlyph);
    EXPECT_EQ(w.maximize->toolTip(), QStringLiteral("最大化"));

    QTest::mouseClick(w.minimize, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->isMinimized(); }, eventWaitMs));
    // Brings the window back so the close check runs on a normal window.
    window->showNormal();

    // Close is a close request, which reaches the window's close handling like any other.
    QSignalSpy closeRequested(&w.manager, &WindowManager::closeRequested);
    QTest::mouseClick(w.close, Qt::LeftButton);
    // Counted right after the click, so the request is emitted without waiting for the event loop.
    EXPECT_EQ(closeRequested.count(), 1);
}

TEST(WindowButtons, AStaleFlagStillTogglesTheRealState)
{
    BarWindow w;
    QWidget *window = w.window.get();
    // Flag says maximised, window is not: the button maximises.
    w.bar->setWindowMaximized(true);
    QTest::mouseClick(w.maximize, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->isMaximized(); }, eventWaitMs));
    // Flag says normal, window is maximised: the button restores.
    w.bar->setWindowMaximized(false);
    QTest::mouseClick(w.maximize, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isMaximized(); }, eventWaitMs));
}

TEST(WindowButtons, LooksByState)
{
    const ThemeData &theme = AppTheme::active();
    const QColor accent = theme.accentColor.base;
    const QColor inactive(0x9A, 0xA0, 0xA6);
    const QColor clear = Qt::transparent;
    const QColor white = Qt::white;
    const struct {
        bool close, hovered, pressed;
        QColor background, glyph;
    } cases[] = {
        {false, false, false, clear, inactive},
        {false, true, false, withAlpha(accent, 0.1), inactive},
        {false, false, true, withAlpha(accent, 0.2), inactive},
        {false, true, true, withAlpha(accent, 0.1), inactive}, // hovering wins
        {true, false, false, clear, inactive},
        {true, true, false, QColor(0xE8, 0x11, 0x23), white},
        {true, false, true, QColor(0xB9, 0x0D, 0x1C), white},
        {true, true, true, QColor(0xE8, 0x11, 0x23), white},
    };
    for (const auto &c : cases) {
        const WindowButtonStyle style = c.close ? ModernWindowButtons::_getCloseButtonStyle(c.hovered, c.pressed)
                                                : ModernWindowButtons::_getStandardButtonStyle(c.hovered, c.pressed);
        const auto where = testing::Message()
                           << "close=" << c.close << " hovered=" << c.hovered << " pressed=" << c.pressed;
        // Alpha is always compared. The full colour is compared only when visible, since a
        // transparent colour's RGB is not shown.
        EXPECT_EQ(style.background.alpha(), c.background.alpha()) << where;
        if (c.background.alpha() > 0) {
            EXPECT_EQ(style.background.rgba(), c.background.rgba()) << where;
        }
        EXPECT_EQ(style.foreground.rgb(), c.glyph.rgb()) << where;
    }
}

TEST(WindowButtons, HoveringTheCloseButtonPaintsItRed)
{
    BarWindow w;
    WindowButton *close = w.close;
    WindowButton *minimize = w.minimize;
    ASSERT_TRUE(close && minimize);
    auto pixel = [](WindowButton *button) {
        // The sample is 3 px in at mid-height, scaled by the device pixel ratio, because grab
        // returns an image in device pixels.
        return button->grab().toImage().pixelColor(QPoint(3, button->height() / 2) * button->devicePixelRatioF());
    };
    const QColor closeBefore = pixel(close);
    const QColor minimizeBefore = pixel(minimize);
    // The same enter event is sent straight to both buttons, with no real pointer move.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), close->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(close, &enter);
    QApplication::sendEvent(minimize, &enter);
    EXPECT_NE(closeBefore.rgb(), QColor(0xE8, 0x11, 0x23).rgb());
    EXPECT_EQ(pixel(close).rgb(), QColor(0xE8, 0x11, 0x23).rgb());
    // Minimise only takes a faint accent tint over the bar.
    const QColor tinted = pixel(minimize);
    EXPECT_NE(tinted.rgb(), minimizeBefore.rgb());
    // The tint must be visible and bluish, yet keep red within 64 of the unhovered value.
    EXPECT_GT(tinted.blue(), tinted.red());
    EXPECT_LT(qAbs(tinted.red() - minimizeBefore.red()), 64);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(close, &leave);
    // Leave returns the close button to exactly its unhovered colour.
    EXPECT_EQ(pixel(close).rgb(), closeBefore.rgb());
}

TEST(TitleBar, PressingAndMovingOnTheBarMovesTheWindow)
{
    BarWindow w;
    QWindow *handle = w.window->windowHandle();
    ASSERT_NE(handle, nullptr);
    const QPoint start = w.window->pos();
    // (300, 24) on the bar is mapped into window coordinates, because the events go to the native
    // window.
    const QPoint press = w.bar->mapTo(w.window.get(), QPoint(300, 24));
    QTest::mousePress(handle, Qt::LeftButton, {}, press);
    QTest::mouseMove(handle, press + QPoint(10, 0));
    QTest::mouseMove(handle, press + QPoint(40, 30));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, press);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.window->pos() != start; }, eventWaitMs));
    // A press on a window button starts no move.
    const QPoint moved = w.window->pos();
    const QPoint onButton = w.minimize->mapTo(w.window.get(), QPoint(2, 2));
    QTest::mousePress(handle, Qt::LeftButton, {}, onButton);
    QTest::mouseMove(handle, onButton + QPoint(-40, 10));
    QTest::mouseMove(handle, onButton + QPoint(-60, 20));
    // The release lands 60 px from where the press began. The window must not move, and no
    // minimize happens.
    QTest::mouseRelease(handle, Qt::LeftButton, {}, onButton + QPoint(-60, 20));
    QTest::qWait(20);
    EXPECT_EQ(w.window->pos(), moved);
    EXPECT_FALSE(w.window->isMinimized());
}

TEST(TitleBar, ADoubleClickOnTheBarTogglesMaximise)
{
    BarWindow w;
    // Two double-clicks at the same bar point: the first maximizes and the second restores.
    QTest::mouseDClick(w.bar, Qt::LeftButton, {}, QPoint(400, 24));
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.window->isMaximized(); }, eventWaitMs));
    QTest::mouseDClick(w.bar, Qt::LeftButton, {}, QPoint(400, 24));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.window->isMaximized(); }, eventWaitMs));
}
