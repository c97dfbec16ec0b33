/*
 * Draws the program's title bar by hand and turns mouse input on it into window moves and maximise
 * toggles through the window manager. The constructor lays out only the window buttons at the
 * right end. The icon tile, the name and address pair and the version badge are all painted in
 * paintEvent, at positions taken from the constants below. The version is read asynchronously
 * after construction; when it arrives, a property animation drives badgeOpacity from 0 to 1, and
 * each step repaints only the badge. A separate shadow strip lives in the parent and is placed
 * under the bar again on every show, move and resize.
 */
#include "widgets/app_title_bar.h"

#include "config/app_theme.h"
#include "config/icon_utils.h"
#include "engine/console_print.h"
#include "utils/window_manager.h"
#include "widgets/modern_window_buttons.h"
#include "widgets/painted_shadow.h"

#include <QApplication>
#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>

namespace {

// Horizontal layout of the painted content in pixels: the icon tile starts 16 px in and is 32 px
// wide, so the text column starts at 16 + 32 + 16 = 64.
constexpr int iconLeft = 16;
constexpr int iconSize = 32;
constexpr int iconRadius = 8;
constexpr int textLeft = iconLeft + iconSize + 16;
// Badge geometry: it sits 12 px right of the wider text line, has 8 px of padding on each side of
// the version text, and is 18 px tall.
constexpr int badgeGap = 12;
constexpr int badgeHPadding = 8;
constexpr int badgeHeight = 18;

// The part of the bar's shadow that falls below it: black at alpha 0.08, blurred over 12 px and moved down
// by 2 px, fading out over the strip.
class TitleBarShadow : public QWidget {
public:
    // Height of the strip in pixels; placeShadow hangs it from the bar's bottom edge by this
    // amount.
    static constexpr int depth = 8;
    explicit TitleBarShadow(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("titleBarShadow"));
        // The strip lies over the parent's other children, so it lets clicks through and takes no
        // focus; without a system background it shows only what paintEvent draws.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // A vertical fade from black at alpha 0.06 along the edge touching the bar to fully
        // transparent at the bottom.
        QLinearGradient fade(0, 0, 0, height());
        fade.setColorAt(0, withAlpha(Qt::black, 0.06));
        fade.setColorAt(1, withAlpha(Qt::black, 0.0));
        p.fillRect(rect(), fade);
    }
};

} // namespace

// Delegates with the window not maximised and an empty version reader.
AppTitleBar::AppTitleBar(WindowManager *windowManager, QWidget *parent)
    : AppTitleBar(Options{windowManager, false, {}}, parent)
{
}

AppTitleBar::AppTitleBar(Options options, QWidget *parent)
    : QWidget(parent)
    , m_windowManager(options.windowManager)
{
    setObjectName(QStringLiteral("titleBarArea"));
    setFixedHeight(barHeight);
    // WA_Hover makes Qt send hover events and repaint the bar when the pointer enters or leaves.
    setAttribute(Qt::WA_Hover);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 8, 0);
    row->setSpacing(0);
    // The stretch pushes the buttons to the right; the left of the row stays empty because the
    // icon and texts are painted rather than laid out.
    row->addStretch(1);
    m_buttons = new ModernWindowButtons(m_windowManager, options.isWindowMaximized, this);
    row->addWidget(m_buttons, 0, Qt::AlignVCenter);

    // initState: the badge fades in once the version is known.
    m_fadeAnimation = new QPropertyAnimation(this, "badgeOpacity", this);
    m_fadeAnimation->setDuration(fadeDurationMs);
    m_fadeAnimation->setStartValue(0.0);
    m_fadeAnimation->setEndValue(1.0);
    m_fadeAnimation->setEasingCurve(easeInOutCurve());
    // Called last, because the read's callback starts the fade animation made just above.
    _loadVersion(options.versionReader);
}

AppTitleBar::~AppTitleBar()
{
    // dispose: the fade controller goes with the bar.
    m_fadeAnimation->stop();
    // The strip is a child of the parent, not of the bar, so it is deleted here by hand; if the
    // parent already deleted it, the QPointer yields null and deleting null does nothing.
    delete m_shadow.data();
}

void AppTitleBar::placeShadow()
{
    QWidget *host = parentWidget();
    // A top-level bar has no sibling area below it to shade, so no strip is made.
    if (!host || isWindow())
        return;
    // The strip is made on first placement, with the current parent as its host.
    if (!m_shadow)
        m_shadow = new TitleBarShadow(host);
    // The bar's geometry and the strip's are both in the parent's coordinates; for example, a bar
    // at (0, 0) and 800 wide gives a strip at (0, 48, 800, 8).
    m_shadow->setGeometry(x(), y() + height(), width(), TitleBarShadow::depth);
    m_shadow->setVisible(isVisible());
    // Raised so the shade is drawn over the siblings below the bar.
    m_shadow->raise();
}

void AppTitleBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Show, resize and move all re-place the strip, so it follows the bar.
    placeShadow();
}

void AppTitleBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeShadow();
}

void AppTitleBar::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    placeShadow();
}

void AppTitleBar::_loadVersion(const ExecutableVersion::Reader &reader)
{
    // The step is dropped when the bar is gone before the read ends.
    ExecutableVersion::readAsync(this, reader, [this](std::optional<QString> version, const QString &error) {
        // On failure the badge keeps the loading text at opacity 0, so nothing shows; only the
        // console gets the error.
        if (!version) {
            printConsoleLine(QStringLiteral("读取版本号失败: ") + error);
            return;
        }
        // For example, "1.2.0" becomes "v1.2.0".
        m_versionText = QStringLiteral("v") + *version;
        // A full repaint, because the badge's width changes with the new text; the fade steps
        // afterwards repaint only the new badge rectangle.
        update();
        m_fadeAnimation->start();
    });
}

void AppTitleBar::setWindowMaximized(bool maximized)
{
    m_buttons->setWindowMaximized(maximized);
}

void AppTitleBar::setBadgeOpacity(qreal opacity)
{
    // Set on each frame of the fade animation through the badgeOpacity property.
    m_badgeOpacity = opacity;
    // The 2 px margin also covers the antialiased edge of the badge's 1 px outline.
    update(badgeRect().adjusted(-2, -2, 2, 2));
}

QFont AppTitleBar::nameFont() const
{
    return themeFont(16, 700, -0.5);
}

QFont AppTitleBar::addressFont() const
{
    return themeFont(10, 400, 0.5);
}

QFont AppTitleBar::badgeFont() const
{
    return themeFont(10, 500);
}

QRect AppTitleBar::badgeRect() const
{
    // The badge follows the wider of the two text lines, so it overlaps neither of them.
    const int textWidth = qMax(QFontMetrics(nameFont()).horizontalAdvance(appName),
                               QFontMetrics(addressFont()).horizontalAdvance(webAddress));
    const int width = QFontMetrics(badgeFont()).horizontalAdvance(m_versionText) + 2 * badgeHPadding;
    // For example, with a text width of 120 the badge starts at x = 64 + 120 + 12 = 196, and its
    // top is (48 - 18) / 2 = 15.
    return {textLeft + textWidth + badgeGap, (height() - badgeHeight) / 2, width, badgeHeight};
}

void AppTitleBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const ThemeData &theme = AppTheme::active();

    // The strip: a vertical gradient of the surface colour and a faint line at the bottom.
    const QColor surface = terminalColor("surface");
    QLinearGradient strip(0, 0, 0, height());
    strip.setColorAt(0, withAlpha(surface, 0.95));
    strip.setColorAt(1, withAlpha(surface, 0.85));
    p.fillRect(rect(), strip);
    // A 1 px border line at 30 % alpha along the bottom edge.
    p.fillRect(QRect(0, height() - 1, width(), 1), withAlpha(terminalColor("border"), 0.3));

    // The app icon.
    const QColor accent = theme.accentColor.base;
    // The tile is centred vertically: with the 48 px bar its top is (48 - 32) / 2 = 8.
    const QRectF tile(iconLeft, (height() - iconSize) / 2.0, iconSize, iconSize);
    // The glow is painted first so that the tile lies over it.
    paintBoxShadows(p, tile, iconRadius, AppTheme::createShadow(withAlpha(accent, 0.3), 8));
    QLinearGradient tileFill(tile.topLeft(), tile.bottomRight());
    tileFill.setColorAt(0, accent);
    tileFill.setColorAt(1, withAlpha(accent, 0.8));
    p.setPen(Qt::NoPen);
    p.setBrush(tileFill);
    p.drawRoundedRect(tile, iconRadius, iconRadius);
    const auto prompt = IconUtils::getIconData(IconUtils::iconNamePrefix + QStringLiteral("command_prompt"));
    p.setPen(Qt::white);
    p.setFont(IconUtils::iconFont(20));
    // When the icon table lacks the glyph, an empty string is drawn and only the coloured tile
    // remains.
    p.drawText(tile, Qt::AlignCenter, prompt ? prompt->text() : QString());

    // The name over the maker's address, centred as a pair.
    const QFontMetrics nameMetrics(nameFont());
    const QFontMetrics addressMetrics(addressFont());
    const int pairHeight = nameMetrics.height() + addressMetrics.height();
    // The two lines are centred as one block: their combined height is taken from the font
    // metrics, and the space left over is split evenly above and below.
    const int top = (height() - pairHeight) / 2;
    p.setFont(nameFont());
    p.setPen(terminalColor("text"));
    p.drawText(QRect(textLeft, top, width() - textLeft, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               appName);
    p.setFont(addressFont());
    p.setPen(terminalColor("textSecondary"));
    p.drawText(QRect(textLeft, top + nameMetrics.height(), width() - textLeft, addressMetrics.height()),
               Qt::AlignLeft | Qt::AlignVCenter, webAddress);

    // The version badge: invisible until the version is read, but it keeps its place.
    if (m_badgeOpacity > 0) {
        const QColor badgeAccent = terminalColor("accent");
        // Inset by half a pixel so the 1 px pen falls on whole pixels inside the rectangle.
        const QRectF badge = QRectF(badgeRect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setOpacity(m_badgeOpacity);
        p.setBrush(withAlpha(badgeAccent, 0.1));
        p.setPen(QPen(withAlpha(badgeAccent, 0.2), 1));
        // A radius of half the height gives fully round ends.
        p.drawRoundedRect(badge, badge.height() / 2, badge.height() / 2);
        p.setFont(badgeFont());
        p.setPen(badgeAccent);
        p.drawText(badge, Qt::AlignCenter, m_versionText);
        // Reset so that anything painted later is not faded.
        p.setOpacity(1.0);
    }
}

void AppTitleBar::toggleMaximize()
{
    // Without a window manager, a double click does nothing.
    if (m_windowManager)
        m_windowManager->toggleMaximized();
}

void AppTitleBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // Stored in global coordinates, because the window itself moves once the drag starts and
        // local positions would shift with it.
        m_pressGlobal = event->globalPosition().toPoint();
        m_pressed = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void AppTitleBar::mouseMoveEvent(QMouseEvent *event)
{
    // The move starts once the mouse really moves, so that a double click still reaches the bar.
    if (m_pressed && (event->buttons() & Qt::LeftButton)
        && (event->globalPosition().toPoint() - m_pressGlobal).manhattanLength() >= QApplication::startDragDistance()) {
        // Cleared so that each press starts at most one drag; startDragging gets the press point,
        // not the current one.
        m_pressed = false;
        if (m_windowManager)
            m_windowManager->startDragging(m_pressGlobal);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void AppTitleBar::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing the button ends the pending press, so later moves without a new press do not drag.
    m_pressed = false;
    QWidget::mouseReleaseEvent(event);
}

void AppTitleBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // A double click also cancels the pending press, so the moves that follow do not start a
        // drag.
        m_pressed = false;
        toggleMaximize();
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void AppTitleBar::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
        update();
        // Each child of the button group is repainted as well, so their painted colours follow the
        // new palette.
        for (QWidget *child : m_buttons->findChildren<QWidget *>())
            child->update();
    }
    QWidget::changeEvent(event);
}
