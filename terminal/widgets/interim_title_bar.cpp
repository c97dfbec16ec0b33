/*
 * Provides a simpler title bar built from real tool buttons for minimise, maximise or restore, and
 * close, each forwarded to the window manager when one is set. It paints the same surface gradient
 * and bottom line as the main bar. It handles drag-to-move and double-click maximise the same way,
 * keeping the press point in global coordinates. The button icons are pixmaps rendered from the
 * icon font in the theme's text colour, so they are rebuilt whenever the maximised state or the
 * palette changes.
 */
#include "widgets/interim_title_bar.h"

#include "config/app_theme.h"
#include "utils/icon_utils.h"
#include "utils/window_manager.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace {

// Material Icons code points of the window buttons.
constexpr char32_t glyphMinimize = 0xE15B;  // remove
constexpr char32_t glyphMaximize = 0xE3C6;  // crop_square
constexpr char32_t glyphRestore = 0xE3E0;   // filter_none
constexpr char32_t glyphClose = 0xE5CD;     // close

// Looks up a colour in the terminal colour table for the active brightness.
QColor themeColor(const char *name)
{
    return AppTheme::getTerminalColors(AppTheme::activeBrightness()).value(QLatin1String(name));
}

QToolButton *windowButton(QWidget *parent, const char *name)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoRaise(true);
    // The buttons take no focus, so clicking one does not pull the keyboard focus away from the
    // page.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(40, 32);
    button->setIconSize(QSize(16, 16));
    return button;
}

} // namespace

InterimTitleBar::InterimTitleBar(WindowManager *windowManager, QWidget *parent)
    : QWidget(parent), m_windowManager(windowManager)
{
    setObjectName(QStringLiteral("titleBarArea"));
    setFixedHeight(barHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 8, 0);
    row->setSpacing(4);
    row->addStretch(1);
    m_minimize = windowButton(this, "minimizeButton");
    m_maximize = windowButton(this, "maximizeButton");
    m_close = windowButton(this, "closeWindowButton");
    m_minimize->setToolTip(QStringLiteral("最小化"));
    m_close->setToolTip(QStringLiteral("关闭"));
    row->addWidget(m_minimize);
    row->addWidget(m_maximize);
    row->addWidget(m_close);
    connect(m_minimize, &QToolButton::clicked, this, [this] {
        if (m_windowManager)
            m_windowManager->minimize();
    });
    connect(m_maximize, &QToolButton::clicked, this, &InterimTitleBar::toggleMaximize);
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (m_windowManager)
            m_windowManager->close();
    });
    updateIcons();
}

void InterimTitleBar::setWindowMaximized(bool maximized)
{
    // When the state is unchanged, the icons are not rebuilt.
    if (m_maximized == maximized)
        return;
    m_maximized = maximized;
    updateIcons();
}

void InterimTitleBar::toggleMaximize()
{
    if (!m_windowManager)
        return;
    // The current state comes from the window manager rather than from m_maximized, which holds
    // only what setWindowMaximized was told.
    if (m_windowManager->isMaximized())
        m_windowManager->unmaximize();
    else
        m_windowManager->maximize();
}

void InterimTitleBar::updateIcons()
{
    const QColor color = themeColor("text");
    // The pixmaps are rendered at the screen's pixel ratio, so they stay sharp on high-density
    // displays.
    const qreal dpr = devicePixelRatioF();
    auto glyph = [&](char32_t codePoint) {
        return QIcon(IconUtils::pixmap(IconData{codePoint, IconUtils::fontFamily}, color, 16, dpr));
    };
    m_minimize->setIcon(glyph(glyphMinimize));
    m_maximize->setIcon(glyph(m_maximized ? glyphRestore : glyphMaximize));
    // The tooltip switches between restore and maximise along with the glyph.
    m_maximize->setToolTip(m_maximized ? QStringLiteral("还原") : QStringLiteral("最大化"));
    m_close->setIcon(glyph(glyphClose));
}

void InterimTitleBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QColor surface = themeColor("surface");
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, withAlpha(surface, 0.95));
    gradient.setColorAt(1, withAlpha(surface, 0.85));
    p.fillRect(rect(), gradient);
    // A 1 px border line at 30 % alpha along the bottom edge, as on the main bar.
    p.fillRect(QRect(0, height() - 1, width(), 1), withAlpha(themeColor("border"), 0.3));
}

void InterimTitleBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // Stored in global coordinates, because the window moves once the drag begins.
        m_pressGlobal = event->globalPosition().toPoint();
        m_pressed = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void InterimTitleBar::mouseMoveEvent(QMouseEvent *event)
{
    // The move starts once the mouse really moves, so that a double click still reaches the bar.
    if (m_pressed && (event->buttons() & Qt::LeftButton)
        && (event->globalPosition().toPoint() - m_pressGlobal).manhattanLength() >= QApplication::startDragDistance()) {
        // Cleared so that each press starts at most one drag, from the press point.
        m_pressed = false;
        if (m_windowManager)
            m_windowManager->startDragging(m_pressGlobal);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void InterimTitleBar::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing the button ends the pending press, so later moves without a new press do not drag.
    m_pressed = false;
    QWidget::mouseReleaseEvent(event);
}

void InterimTitleBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        toggleMaximize();
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void InterimTitleBar::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
        // The icons are pixmaps baked in the old text colour, so they are rebuilt; the bar is
        // repainted for the new surface colour.
        updateIcons();
        update();
    }
    QWidget::changeEvent(event);
}
