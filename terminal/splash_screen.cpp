/*
 * Runs the splash's timed sequence and paints it. The constructor creates two eased 0-to-1
 * animations and starts the chain: the logo animation at once, then after a delay the progress
 * animation and step 0. Each step sets the status text and the progress fraction, repaints, and
 * schedules the next step on a single-shot timer owned by the splash. After the last step, or once
 * the splash is no longer shown, a closing wait leads to afterSteps, which calls replace at most
 * once. paintEvent reads only the two animation values, m_statusText and m_progress, so any change
 * of state needs only an update().
 */
#include "splash_screen.h"

#include "config/app_theme.h"
#include "config/icon_utils.h"
#include "widgets/painted_shadow.h"

#include <QEasingCurve>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>

namespace {

// Layout sizes in pixels: the gap between the three stacked blocks, the logo tile's side and
// corner radius, and the progress track's width and height.
constexpr int blockGap = 48;
constexpr int tileSize = 120;
constexpr int tileRadius = 16;
constexpr int barWidth = 280;
constexpr int barHeight = 4;

// The family name alone may not resolve to a fixed-width face; the Monospace style hint lets font
// matching pick one.
QFont monospaceFont(int pixelSize)
{
    QFont font(QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(pixelSize);
    return font;
}

// Each animation runs from 0 to 1 over durationMs through the shared ease-in-out curve, and is
// parented so it is destroyed with the splash.
QVariantAnimation *controller(int durationMs, QObject *parent)
{
    auto *animation = new QVariantAnimation(parent);
    animation->setDuration(durationMs);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(easeInOutCurve());
    return animation;
}

qreal valueOf(const QVariantAnimation *animation)
{
    // Not started yet: the value is the start value.
    if (animation->state() == QAbstractAnimation::Stopped && animation->currentTime() == 0)
        return 0.0;
    // A finished animation is also Stopped, but its current time is then at the duration, so it
    // falls through to here and keeps reporting the end value 1.0.
    return animation->currentValue().toReal();
}

} // namespace

// Built once on first call. The durations sum to 1800 ms, which together with the 500 ms start
// delay and the 300 ms closing wait gives the 2.6 seconds of the whole sequence.
const QList<SplashScreen::Step> &SplashScreen::steps()
{
    static const QList<Step> list = {
        {QStringLiteral("正在启动 Cindral..."), 300}, {QStringLiteral("初始化用户界面..."), 400},
        {QStringLiteral("加载终端组件..."), 500},     {QStringLiteral("配置系统环境..."), 400},
        {QStringLiteral("准备就绪..."), 200},
    };
    return list;
}

// m_statusText starts as the first step's text, so it already holds that text before step 0 runs.
SplashScreen::SplashScreen(std::function<void()> replace, CurrentPageCheck isCurrentPage, QWidget *parent)
    : QWidget(parent)
    , m_replace(std::move(replace))
    , m_isCurrentPage(std::move(isCurrentPage))
    , m_statusText(QStringLiteral("正在启动 Cindral..."))
{
    setObjectName(QStringLiteral("splashScreen"));
    // initState
    m_logoController = controller(logoDurationMs, this);
    m_progressController = controller(progressDurationMs, this);
    // Animation frames trigger repaints only while the splash is shown; after dispose, or once the
    // owner shows another page, they no longer paint.
    connect(m_logoController, &QVariantAnimation::valueChanged, this, [this] {
        if (isShown())
            update();
    });
    connect(m_progressController, &QVariantAnimation::valueChanged, this, [this] {
        if (isShown())
            update();
    });
    // The sequence starts from the constructor whether or not the widget is ever put on screen;
    // isShown is what stops the steps.
    _startInitialization();
}

SplashScreen::~SplashScreen()
{
    // dispose: the controllers stop with the splash, and its pending steps are dropped with it.
    dispose();
}

void SplashScreen::dispose()
{
    // Only marks the splash and stops both animations; timers already pending still fire, and the
    // steps check isShown before changing anything.
    m_disposed = true;
    m_logoController->stop();
    m_progressController->stop();
}

bool SplashScreen::isShown() const
{
    // An empty check counts as the current page, so without one only dispose ends the shown state.
    return !m_disposed && (!m_isCurrentPage || m_isCurrentPage(this));
}

void SplashScreen::_startInitialization()
{
    m_logoController->start();
    // The delays run on the splash's own event context: they end with it. They are precise: a coarse timer may
    // end a wait up to 5 % early, and no step may show before its time.
    QTimer::singleShot(progressStartDelayMs, Qt::PreciseTimer, this, [this] {
        // The progress animation and step 0 begin together, so the progress block fades in as the
        // first text and its 20 % fill appear.
        m_progressController->start();
        _simulateInitialization(0);
    });
}

void SplashScreen::_simulateInitialization(int index)
{
    const QList<Step> &list = steps();
    // Reaching the list size is the normal end; isShown failing cuts the walk short. Either way
    // the closing wait is scheduled, and afterSteps makes the final decision.
    if (index >= list.size() || !isShown()) {
        // The walk is over (finished or stopped); the closing wait always runs.
        QTimer::singleShot(closingWaitMs, Qt::PreciseTimer, this, [this] { afterSteps(); });
        return;
    }
    m_statusText = list[index].text;
    // Fraction of steps reached, counting the current one: with five steps, index 0 gives 0.2 and
    // index 4 gives 1.0.
    m_progress = double(index + 1) / double(list.size());
    update();
    // The next step is scheduled only when this one's duration has passed, so the steps are
    // strictly sequential and never overlap.
    QTimer::singleShot(list[index].duration, Qt::PreciseTimer, this,
                       [this, index] { _simulateInitialization(index + 1); });
}

void SplashScreen::afterSteps()
{
    // m_replaced keeps replace to a single call even if afterSteps runs more than once, and a
    // splash that is no longer shown never replaces the page.
    if (!isShown() || m_replaced)
        return;
    m_replaced = true;
    // An empty replace is allowed: the sequence then ends without any handover.
    if (m_replace)
        m_replace();
}

QString SplashScreen::percentText(double progress)
{
    // floor drops the fraction, so 0.999 gives 99%. The 1e-9 nudge keeps a product that rounding
    // leaves a hair below a whole number, such as 59.9999999999 for 60, from losing a point.
    return QString::number(int(std::floor(progress * 100 + 1e-9))) + QLatin1Char('%');
}

QString SplashScreen::percentText() const
{
    return percentText(m_progress);
}

qreal SplashScreen::logoValue() const
{
    return valueOf(m_logoController);
}

qreal SplashScreen::progressValue() const
{
    return valueOf(m_progressController);
}

void SplashScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Colours are read from the active theme on every paint, so a theme change shows on the next
    // repaint.
    const Brightness brightness = AppTheme::activeBrightness();
    const QMap<QString, QColor> &colors = AppTheme::getTerminalColors(brightness);
    const QColor text = colors.value(QStringLiteral("text"));
    const QColor secondary = colors.value(QStringLiteral("textSecondary"));
    const QColor accent = AppTheme::active().accentColor.base;

    // A diagonal gradient from the top-left corner to the bottom-right one, with fixed light or
    // dark end colours chosen by brightness.
    QLinearGradient background(0, 0, width(), height());
    const bool light = brightness == Brightness::light;
    background.setColorAt(0, light ? QColor(0xF8, 0xF9, 0xFA) : QColor(0x1A, 0x1A, 0x1A));
    background.setColorAt(1, light ? QColor(0xE9, 0xEC, 0xEF) : QColor(0x2D, 0x2D, 0x2D));
    p.fillRect(rect(), background);

    // Heights of the three blocks, to centre the column.
    const QFont nameFont = themeFont(32, 700, 1.2);
    const QFont taglineFont = themeFont(16, 400);
    const QFont statusFont = themeFont(14, 400);
    const QFont percentFont = monospaceFont(12);
    const QFont versionFont = themeFont(10, 400);
    // The text column is the widget's width less 48, clamped to 200..720: a 1000 px widget gives
    // 720, 600 gives 552 and 150 gives 200.
    const int textWidth = qMax(200, qMin(width() - 48, 720));
    const QString taglineText = tagline + credit;
    // The tagline wraps. Measuring it inside a 10000 px tall rect with the same flags as the
    // drawing call gives its wrapped height for the layout.
    const QRect taglineBounds =
        QFontMetrics(taglineFont)
            .boundingRect(QRect(0, 0, textWidth, 10000), Qt::AlignHCenter | Qt::TextWordWrap, taglineText);
    const int nameHeight = QFontMetrics(nameFont).height();
    // The gaps used here (20 under the tile, 8 under the name, 16 and 8 around the bar) must match
    // the ones used when drawing below, or the column would not be centred.
    const int logoHeight = tileSize + 20 + nameHeight + 8 + taglineBounds.height();
    const int statusHeight = QFontMetrics(statusFont).height();
    const int percentHeight = QFontMetrics(percentFont).height();
    const int progressHeight = statusHeight + 16 + barHeight + 8 + percentHeight;
    const int versionHeight = QFontMetrics(versionFont).height();
    const int total = logoHeight + blockGap + progressHeight + blockGap + versionHeight;
    // When the widget is shorter than total, y goes negative and the top of the column is clipped.
    int y = (height() - total) / 2;
    const int cx = width() / 2;

    // Logo block: fades in while it grows from 80 % to full size about its centre.
    const qreal v = logoValue();
    // Skipped entirely at value 0, before the logo animation has started.
    if (v > 0) {
        p.save();
        p.setOpacity(v);
        const QPointF centre(cx, y + logoHeight / 2.0);
        // The translate, scale, translate-back sequence keeps the centre point fixed while
        // everything around it scales.
        p.translate(centre);
        p.scale(logoScale(), logoScale());
        p.translate(-centre);
        const QRectF tile(cx - tileSize / 2.0, y, tileSize, tileSize);
        // The shadow is painted before the tile, so the tile covers its inner part.
        paintBoxShadows(p, tile, tileRadius, {BoxShadow{withAlpha(accent, 0.3), 20, QPointF(0, 8), 0}});
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawRoundedRect(tile, tileRadius, tileRadius);
        const auto prompt = IconUtils::getIconData(IconUtils::iconNamePrefix + QStringLiteral("command_prompt"));
        p.setPen(Qt::white);
        p.setFont(IconUtils::iconFont(60));
        // A missing icon glyph leaves the tile blank instead of failing.
        p.drawText(tile, Qt::AlignCenter, prompt ? prompt->text() : QString());
        int ly = y + tileSize + 20;
        p.setFont(nameFont);
        p.setPen(text);
        p.drawText(QRect(0, ly, width(), nameHeight), Qt::AlignHCenter | Qt::AlignVCenter, name);
        ly += nameHeight + 8;
        p.setFont(taglineFont);
        p.setPen(secondary);
        p.drawText(QRect(cx - textWidth / 2, ly, textWidth, taglineBounds.height()),
                   Qt::AlignHCenter | Qt::TextWordWrap, taglineText);
        p.restore();
    }
    // y moves past the logo block even when it was not drawn, so the progress block's position
    // never shifts.
    y += logoHeight + blockGap;

    // Progress block and version line: both follow the progress animation.
    const qreal pv = progressValue();
    if (pv > 0) {
        p.save();
        p.setOpacity(pv);
        p.setFont(statusFont);
        p.setPen(secondary);
        p.drawText(QRect(0, y, width(), statusHeight), Qt::AlignHCenter | Qt::AlignVCenter, m_statusText);
        const QRectF track(cx - barWidth / 2.0, y + statusHeight + 16, barWidth, barHeight);
        p.setPen(Qt::NoPen);
        p.setBrush(colors.value(QStringLiteral("border")));
        p.drawRoundedRect(track, 4, 4);
        if (m_progress > 0) {
            // The fill width is proportional to m_progress: at 0.4 it is 112 of the 280 px.
            const QRectF fill(track.left(), track.top(), barWidth * m_progress, barHeight);
            paintBoxShadows(p, fill, 4, {BoxShadow{withAlpha(accent, 0.3), 4, QPointF(0, 1), 0}});
            p.setPen(Qt::NoPen);
            p.setBrush(accent);
            p.drawRoundedRect(fill, 2, 2);
        }
        p.setFont(percentFont);
        p.setPen(secondary);
        // The percentage sits 8 px under the track's bottom edge, matching the 8 included in
        // progressHeight.
        p.drawText(QRect(0, int(track.bottom()) + 8, width(), percentHeight), Qt::AlignHCenter | Qt::AlignVCenter,
                   percentText());
        // setOpacity replaces the block's opacity instead of multiplying it, so the version line
        // shows at 0.6 × pv; the surrounding save/restore keeps this from leaking out.
        p.setOpacity(versionOpacity());
        p.setFont(versionFont);
        // Placed one block gap below the progress block, where the last term of total reserved its
        // height.
        p.drawText(QRect(0, y + progressHeight + blockGap, width(), versionHeight), Qt::AlignHCenter | Qt::AlignVCenter,
                   versionLine);
        p.restore();
    }
}
