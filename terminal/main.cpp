// MorvaneTerm: the tabbed terminal companion.
#include "config/theme_controller.h"
#include "home_page.h"
#include "splash_screen.h"
#include "terminal_app.h"
#include "utils/child_processes.h"
#include "utils/window_manager.h"

#include <QPointer>
#include <QStyleFactory>
#include <QTimer>

#include <cstdio>
#include <exception>

namespace {

// How long the tabs' shells get to end by themselves once the window is gone.
constexpr int shellEndGraceMs = 300;

WindowOptions mainWindowOptions()
{
    WindowOptions options;
    options.size = QSize(1080, 700);
    options.center = true;
    options.minimumSize = QSize(800, 600);
    options.alwaysOnTop = false;
    options.fullScreen = false;
    options.backgroundColor = Qt::white;
    options.skipTaskbar = false;
    options.title = appTitle;
    options.titleBarHidden = true;
    return options;
}

} // namespace

int main(int argc, char **argv)
{
    // Binding the toolkit to the platform; the application object carries the error hook.
    TerminalApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    ThemeController theme;

    WindowManager *windowManager = nullptr;
    try {
        windowManager = new WindowManager(&app);
        windowManager->waitUntilReadyToShow(mainWindowOptions(), [windowManager] {
            QTimer::singleShot(100, windowManager, [windowManager] {
                windowManager->show();
                windowManager->focus();
            });
        });
    } catch (const std::exception &e) {
        reportInitError(QString::fromLocal8Bit(e.what()));
        delete windowManager;
        windowManager = nullptr;
    }

    QPointer<TerminalApp> root = new TerminalApp(windowManager);
    const TerminalApp::PageFactory homePage = [windowManager](QWidget *parent) {
        TerminalHomePage::Options options;
        options.windowManager = windowManager;
        return new TerminalHomePage(options, parent);
    };
    // The splash is the first page; when its sequence ends it puts the home page in its place.
    root->showPage([root, homePage](QWidget *parent) {
        return new SplashScreen(
            [root, homePage] {
                if (root)
                    root->showPage(homePage);
            },
            [root](const QWidget *splash) { return root && root->page() == splash; }, parent);
    });
    if (!windowManager)
        root->show();

    const int rc = app.exec();
    // The window's end closes every tab's session; whatever still runs after a short grace is killed.
    delete root.data();
    endChildProcesses(shellEndGraceMs);
    std::fflush(stdout);
    return rc;
}
