/*
 * Draws the custom window controls and forwards their clicks. WindowButton is a QAbstractButton
 * that paints one icon-font glyph over a rounded background, taking its colours from
 * ModernWindowButtons' style functions according to its kind and its hovered and pressed state.
 * ModernWindowButtons lays out minimise, maximise or restore, and close in a row and passes their
 * clicks to the WindowManager, doing nothing when that is null. setWindowMaximized only swaps the
 * middle button's glyph and tooltip, so the owner has to call it when the window's state changes.
 */
#include "widgets/modern_window_buttons.h"

#include "config/app_theme.h"
#include "config/icon_utils.h"
#include "utils/window_manager.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPainter>

// --- WindowButton ---------------------------------------------------------------------------------------------

WindowButton::WindowButton(Kind kind, char32_t glyph, QWidget *parent)
    : QAbstractButton(parent)
    , m_kind(kind)
    , m_glyph(glyph)
{
    // A click never takes keyboard focus from the window's content.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    // Fixed to the square glyphSize + 2 × padding, so the layout cannot stretch the button.
    setFixedSize(sizeHint());
}

void WindowButton::setGlyph(char32_t glyph)
{
    // The same glyph skips the repaint.
    if (glyph == m_glyph)
        return;
    m_glyph = glyph;
    update();
}

QSize WindowButton::sizeHint() const
{
    return {glyphSize + 2 * padding, glyphSize + 2 * padding};
}

WindowButtonStyle WindowButton::currentStyle() const
{
    const bool pressed = isDown();
    // The kind alone selects between the red close palette and the accent palette of the other
    // buttons.
    return m_kind == Kind::close ? ModernWindowButtons::_getCloseButtonStyle(m_hovered, pressed)
                                 : ModernWindowButtons::_getStandardButtonStyle(m_hovered, pressed);
}

void WindowButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const WindowButtonStyle style = currentStyle();
    // A transparent background skips the fill, leaving only the glyph.
    if (style.background.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(style.background);
        p.drawRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    }
    p.setPen(style.foreground);
    p.setFont(IconUtils::iconFont(glyphSize));
    // The glyph is one code point, so fromUcs4 turns one beyond the Basic Multilingual Plane into
    // a surrogate pair.
    p.drawText(rect(), Qt::AlignCenter, QString::fromUcs4(&m_glyph, 1));
}

void WindowButton::enterEvent(QEnterEvent *event)
{
    // Hover is tracked by hand from enter and leave so that currentStyle can read it; each change
    // repaints.
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void WindowButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// --- ModernWindowButtons --------------------------------------------------------------------------------------

ModernWindowButtons::ModernWindowButtons(WindowManager *windowManager, bool isWindowMaximized, QWidget *parent)
    : QWidget(parent)
    , m_windowManager(windowManager)
{
    setObjectName(QStringLiteral("modernWindowButtons"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    WindowButton *minimize = _buildWindowButton(minimizeGlyph, QStringLiteral("最小化"));
    minimize->setObjectName(QStringLiteral("minimizeButton"));
    // The first glyph and tooltip follow the state passed in; later changes come through
    // setWindowMaximized.
    m_maximize = _buildWindowButton(isWindowMaximized ? restoreGlyph : maximizeGlyph,
                                    isWindowMaximized ? QStringLiteral("还原") : QStringLiteral("最大化"));
    m_maximize->setObjectName(QStringLiteral("maximizeButton"));
    WindowButton *close = _buildCloseButton();
    row->addWidget(minimize);
    row->addWidget(m_maximize);
    row->addWidget(close);
    connect(minimize, &QAbstractButton::clicked, this, [this] {
        if (m_windowManager)
            m_windowManager->minimize();
    });
    connect(m_maximize, &QAbstractButton::clicked, this, &ModernWindowButtons::_toggleMaximize);
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (m_windowManager)
            m_windowManager->close();
    });
}

void ModernWindowButtons::setWindowMaximized(bool maximized)
{
    m_maximize->setGlyph(maximized ? restoreGlyph : maximizeGlyph);
    m_maximize->setToolTip(maximized ? QStringLiteral("还原") : QStringLiteral("最大化"));
}

WindowButton *ModernWindowButtons::_buildWindowButton(char32_t glyph, const QString &tooltip)
{
    auto *button = new WindowButton(WindowButton::Kind::standard, glyph, this);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    return button;
}

WindowButton *ModernWindowButtons::_buildCloseButton()
{
    auto *button = new WindowButton(WindowButton::Kind::close, closeGlyph, this);
    button->setObjectName(QStringLiteral("closeWindowButton"));
    button->setToolTip(QStringLiteral("关闭"));
    button->setAccessibleName(QStringLiteral("关闭"));
    return button;
}

WindowButtonStyle ModernWindowButtons::_getStandardButtonStyle(bool hovered, bool pressed)
{
    const ThemeData &theme = AppTheme::active();
    const QColor accent = theme.accentColor.base;
    QColor background = Qt::transparent;
    // Hover takes precedence: a pressed button under the pointer shows the 10 % hover fill, and
    // the 20 % fill appears only when pressed without hover.
    if (hovered)
        background = withAlpha(accent, 0.1);
    else if (pressed)
        background = withAlpha(accent, 0.2);
    return {background, theme.inactiveColor};
}

WindowButtonStyle ModernWindowButtons::_getCloseButtonStyle(bool hovered, bool pressed)
{
    const ThemeData &theme = AppTheme::active();
    QColor background = Qt::transparent;
    if (hovered)
        background = QColor(0xE8, 0x11, 0x23);
    else if (pressed)
        background = QColor(0xB9, 0x0D, 0x1C);
    // White text on the red fill while hovered or pressed, otherwise the theme's inactive colour
    // as for the other buttons.
    return {background, hovered || pressed ? QColor(Qt::white) : theme.inactiveColor};
}

void ModernWindowButtons::_toggleMaximize()
{
    // Only asks the manager to toggle; the glyph changes when the owner reports the new state
    // through setWindowMaximized.
    if (m_windowManager)
        m_windowManager->toggleMaximized();
}
