/*
 * Implements the shell pieces. The stack-trace and report helpers print to the console. The notify
 * override catches an exception thrown from any event handler and reports it. The root widget
 * swaps pages inside a zero-margin layout, and the error view paints a fixed message. showPage
 * builds an ErrorView when a page factory throws.
 */
#include "terminal_app.h"

#include "config/app_theme.h"
#include "config/icon_utils.h"
#include "engine/console_print.h"
#include "utils/window_manager.h"

#include <QPainter>
#include <QVBoxLayout>

#include <exception>

#include <execinfo.h>

QString currentStackTrace()
{
    // At most 64 frames are captured; a deeper stack loses its outermost frames.
    void *frames[64];
    const int count = ::backtrace(frames, 64);
    char **symbols = ::backtrace_symbols(frames, count);
    QStringList lines;
    // Starts at 1 to leave out this function's own frame; if symbol lookup failed, the bare
    // addresses are printed.
    for (int i = 1; i < count; ++i)
        lines << (symbols ? QString::fromLocal8Bit(symbols[i]) : QString::asprintf("%p", frames[i]));
    // backtrace_symbols returns one malloc'd block that the caller must free; free on null does
    // nothing.
    std::free(symbols);
    return lines.join(QLatin1Char('\n'));
}

void reportCaughtError(const QString &error, const QString &stack)
{
    printConsoleLine(TerminalApplication::errorTag + error);
    printConsoleLine(QStringLiteral("Stack trace: ") + stack);
}

void reportInitError(const QString &error, const QString &stack)
{
    printConsoleLine(QStringLiteral("初始化错误: ") + error);
    printConsoleLine(QStringLiteral("Stack trace: ") + stack);
}

// --- TerminalApplication --------------------------------------------------------------------------------------

TerminalApplication::TerminalApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("MorvaneTerm"));
}

bool TerminalApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        // Every event delivery passes through here, so a throw from any handler is caught before
        // it leaves the event loop.
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        // The default stack argument is evaluated here, inside the catch, so the trace shows the
        // point of reporting, not the point of the throw.
        reportCaughtError(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        reportCaughtError(QStringLiteral("unknown exception"));
    }
    // Reached only after a catch: the event counts as unhandled and the loop goes on.
    return false;
}

// --- ErrorView ------------------------------------------------------------------------------------------------

ErrorView::ErrorView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("errorView"));
    setAccessibleName(QStringLiteral("应用程序遇到错误"));
}

void ErrorView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.fillRect(rect(), Qt::white);
    const ThemeData &theme = AppTheme::active();
    const QFont titleFont = theme.typography.title.font();
    const QFont bodyFont = theme.typography.body.font();
    const int titleHeight = QFontMetrics(titleFont).height();
    const int bodyHeight = QFontMetrics(bodyFont).height();
    const int iconHeight = 64;
    // The combined height of the glyph, the title and the body with their 16 and 8 px gaps, used
    // to centre the three vertically.
    const int total = iconHeight + 16 + titleHeight + 8 + bodyHeight;
    int y = (height() - total) / 2;

    const auto glyph = IconUtils::getIconData(IconUtils::iconNamePrefix + QStringLiteral("error"));
    p.setFont(IconUtils::iconFont(iconHeight));
    p.setPen(QColor(0xE8, 0x11, 0x23));
    p.drawText(QRect(0, y, width(), iconHeight), Qt::AlignCenter, glyph ? glyph->text() : QString());
    y += iconHeight + 16;
    // The area is white in both themes: the text keeps the light theme's colours so that it stays readable.
    const Typography &onWhite = AppTheme::lightTheme().typography;
    p.setFont(titleFont);
    // Falls back to black when the light theme leaves the colour unset.
    p.setPen(onWhite.title.color.isValid() ? onWhite.title.color : QColor(Qt::black));
    p.drawText(QRect(0, y, width(), titleHeight), Qt::AlignCenter, QStringLiteral("应用程序遇到错误"));
    y += titleHeight + 8;
    p.setFont(bodyFont);
    p.setPen(onWhite.body.color.isValid() ? onWhite.body.color : QColor(Qt::black));
    p.drawText(QRect(0, y, width(), bodyHeight), Qt::AlignCenter, QStringLiteral("请重新启动应用程序"));
}

// --- TerminalApp ----------------------------------------------------------------------------------------------

TerminalApp::TerminalApp(WindowManager *windowManager, QWidget *parent)
    : QWidget(parent)
    , m_windowManager(windowManager)
{
    setObjectName(QStringLiteral("terminalApp"));
    setWindowTitle(appTitle);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Without a manager the app still works and paints a white background.
    if (m_windowManager)
        m_windowManager->attach(this);
}

void TerminalApp::showPage(const PageFactory &factory)
{
    QWidget *page = nullptr;
    // A factory that returns null gets the same empty placeholder as having no factory at all.
    if (factory) {
        try {
            page = factory(this);
        } catch (const std::exception &e) {
            reportCaughtError(QString::fromLocal8Bit(e.what()));
            page = new ErrorView(this);
        } catch (...) {
            reportCaughtError(QStringLiteral("unknown exception"));
            page = new ErrorView(this);
        }
    }
    if (!page)
        page = new QWidget(this);
    // The old page is removed before the new one is added, so the layout never holds two pages.
    // deleteLater defers the deletion, so a call made from within the old page's own handler does
    // not destroy an object that is still running.
    if (m_page) {
        layout()->removeWidget(m_page);
        m_page->deleteLater();
    }
    m_page = page;
    layout()->addWidget(page);
}

void TerminalApp::paintEvent(QPaintEvent *)
{
    // The window's own background, under whatever the page paints.
    QPainter p(this);
    QColor background = Qt::white;
    // options() can be null even when there is a manager, so both are checked before the colour is
    // read.
    if (m_windowManager && m_windowManager->options())
        background = m_windowManager->options()->backgroundColor;
    p.fillRect(rect(), background);
}
