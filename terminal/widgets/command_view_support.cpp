/*
 * Implements the drawing helpers and small widgets that the command views share. The free
 * functions paint button backgrounds, focus frames and icon-font glyphs in the theme accent, and
 * wrapLines breaks text with a QTextLayout. PlainTextLabel calls wrapLines both to size itself for
 * a width and to paint, so its layout and its drawing agree line for line. FadeIn puts an opacity
 * effect on its target at construction, which hides the target until start runs, and removes the
 * effect once the fade ends. ProgressRing spins only between its show and hide events.
 */
#include "widgets/command_view_support.h"

#include "config/app_theme.h"
#include "widgets/painted_shadow.h"

#include <QAbstractButton>
#include <QEasingCurve>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>
#include <QVariantAnimation>

namespace CommandViews {

IconData glyph(const char *shortName)
{
    // A missing name yields a default-constructed IconData instead of an empty optional, so
    // callers need no check.
    return IconUtils::getIconData(IconUtils::iconNamePrefix + QLatin1String(shortName)).value_or(IconData{});
}

void paintButtonBackground(QPainter &p, const QAbstractButton &button, qreal pressedAlpha, qreal hoverAlpha)
{
    // Pressed takes precedence over hover; with neither, the colour is transparent and no fill is
    // drawn.
    const QColor background = button.isDown()       ? withAlpha(themeAccent(), pressedAlpha)
                              : button.underMouse() ? withAlpha(themeAccent(), hoverAlpha)
                                                    : QColor(Qt::transparent);
    if (background.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(background);
        p.drawRoundedRect(QRectF(button.rect()), 6, 6);
    }
    // Drawn after the fill so the focus frame stays on top.
    paintFocusFrame(p, button, 6);
}

void paintFocusFrame(QPainter &p, const QWidget &widget, qreal radius)
{
    if (!widget.hasFocus())
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(themeAccent(), 2));
    p.setBrush(Qt::NoBrush);
    // Inset by 1 px, half of the 2 px pen, so the stroke stays inside the widget.
    p.drawRoundedRect(QRectF(widget.rect()).adjusted(1, 1, -1, -1), radius, radius);
    p.restore();
}

void drawGlyph(QPainter &painter, const IconData &icon, const QRectF &square, int pixelSize, const QColor &color)
{
    // Code point 0 marks an empty glyph, and nothing is drawn for it.
    if (icon.codePoint == 0)
        return;
    // The painter's font and pen are saved and restored, so the caller's settings survive.
    painter.save();
    painter.setFont(IconUtils::iconFont(pixelSize));
    painter.setPen(color);
    painter.drawText(square, Qt::AlignCenter, icon.text());
    painter.restore();
}

QStringList wrapLines(const QString &input, const QFont &font, int width, int maxLines)
{
    QStringList lines;
    // Line breaks and tabs inside a name are drawn as blanks.
    QString text = input;
    for (QChar &c : text)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    // An empty text still gives one empty line, so callers always have a line to measure.
    if (text.isEmpty())
        return {QString()};
    // Clamped so that a zero or negative width, such as a widget not yet laid out, still produces
    // a layout with very narrow lines.
    width = qMax(1, width);
    QTextLayout layout(text, font);
    QTextOption option;
    // Breaks at word boundaries first and at any character otherwise, so a long path without
    // spaces still wraps.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    // Only the start and length of each line are kept; the line texts are cut from the string
    // afterwards.
    QList<QPair<int, int>> spans;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        spans.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    const QFontMetrics metrics(font);
    for (int i = 0; i < spans.size(); ++i) {
        // The ellipsis applies only when more lines follow. With maxLines 2 and 5 spans, line
        // index 1 takes spans 1 to 4 together and elides them. With exactly 2 spans, both are kept
        // as laid out.
        const bool last = maxLines > 0 && i == maxLines - 1 && i < spans.size() - 1;
        if (last) {
            // The rest of the text goes on the last line, cut with an ellipsis.
            const QString rest = text.mid(spans[i].first).simplified();
            lines << metrics.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        QString piece = text.mid(spans[i].first, spans[i].second);
        // Trailing spaces at a wrap point are dropped so they do not shift the centred line.
        while (piece.endsWith(QLatin1Char(' ')))
            piece.chop(1);
        lines << piece;
    }
    if (lines.isEmpty())
        lines << QString();
    return lines;
}

QString plainToolTip(const QString &text)
{
    if (text.isEmpty())
        return {};
    // Written as escaped rich text, so the tooltip never interprets markup of its own.
    return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}

// --- FadeIn ---------------------------------------------------------------------------------------------------

FadeIn::FadeIn(QWidget *target)
    : QObject(target)
    , m_target(target)
{
    setObjectName(QStringLiteral("fadeIn"));
    // The effect starts at opacity 0, so the target is invisible from here until start runs; the
    // target owns the effect.
    m_effect = new QGraphicsOpacityEffect(target);
    m_effect->setOpacity(0.0);
    target->setGraphicsEffect(m_effect);
    // The animation is a child of this FadeIn, which is itself a child of the target.
    m_animation = new QPropertyAnimation(m_effect.data(), "opacity", this);
    m_animation->setObjectName(QStringLiteral("fadeInAnimation"));
    m_animation->setDuration(durationMs);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setEasingCurve(easeInOutCurve());
    connect(m_animation, &QPropertyAnimation::finished, this, [this] {
        // Fully opaque: drawing through the effect only costs time from here on.
        if (m_target && m_effect && m_target->graphicsEffect() == m_effect)
            m_target->setGraphicsEffect(nullptr);
        // Clearing m_effect also turns any later start into a no-op.
        m_effect = nullptr;
    });
}

FadeIn::~FadeIn()
{
    // Stopped so the animation no longer drives the effect's opacity once this object is
    // destroyed.
    m_animation->stop();
}

void FadeIn::start()
{
    // The fade runs only once: a second call does nothing, and so does a call after the effect was
    // removed or destroyed.
    if (m_started || !m_effect)
        return;
    m_started = true;
    m_animation->start();
}

// --- PlainTextLabel -------------------------------------------------------------------------------------------

PlainTextLabel::PlainTextLabel(Mode mode, QWidget *parent)
    : QWidget(parent)
    , m_mode(mode)
    , m_font(themeFont(13))
{
    // In wrap mode the height follows the width; in elide mode the label is one line of fixed
    // height.
    QSizePolicy policy(QSizePolicy::Preferred, mode == Mode::wrap ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    policy.setHeightForWidth(mode == Mode::wrap);
    setSizePolicy(policy);
}

void PlainTextLabel::setText(const QString &text)
{
    // For the same text there is no relayout and no tooltip work.
    if (text == m_text)
        return;
    m_text = text;
    // Whether the text is cut depends on the text itself, so the tooltip is recomputed.
    updateToolTip();
    updateGeometry();
    update();
}

void PlainTextLabel::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void PlainTextLabel::setTextFont(const QFont &font)
{
    m_font = font;
    updateGeometry();
    update();
}

QStringList PlainTextLabel::shownLines() const
{
    if (m_mode == Mode::wrap)
        return wrapLines(m_text, m_font, width());
    // In elide mode, newlines become spaces so the text stays on one line before it is cut to the
    // width.
    return {QFontMetrics(m_font).elidedText(QString(m_text).replace(QLatin1Char('\n'), QLatin1Char(' ')),
                                            Qt::ElideRight, width())};
}

int PlainTextLabel::heightForWidth(int width) const
{
    // Elide mode is always one line; for example, three wrapped lines with a line spacing of 18
    // give a height of 54.
    const int lines = m_mode == Mode::wrap ? int(wrapLines(m_text, m_font, width).size()) : 1;
    return lines * QFontMetrics(m_font).lineSpacing();
}

QSize PlainTextLabel::sizeHint() const
{
    const QFontMetrics metrics(m_font);
    // The natural width is the whole text on one line, plus 2 px.
    const int natural = metrics.horizontalAdvance(QString(m_text).replace(QLatin1Char('\n'), QLatin1Char(' '))) + 2;
    if (m_mode == Mode::elide)
        return {natural, metrics.lineSpacing()};
    // Wrap mode asks for at most 240 px, and for the height the text needs at that width.
    const int width = qMin(natural, 240);
    return {width, heightForWidth(width)};
}

QSize PlainTextLabel::minimumSizeHint() const
{
    const QFontMetrics metrics(m_font);
    // The label can shrink to about four average characters, or less when the text is shorter.
    return {qMin(sizeHint().width(), 4 * metrics.averageCharWidth()), metrics.lineSpacing()};
}

void PlainTextLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(m_font);
    p.setPen(m_color);
    const int lineHeight = QFontMetrics(m_font).lineSpacing();
    const QStringList lines = shownLines();
    // The lines are centred vertically as one block; for example, two 18 px lines in a 50 px label
    // start at y = 7.
    int y = (height() - int(lines.size()) * lineHeight) / 2;
    for (const QString &line : lines) {
        p.drawText(QRect(0, y, width(), lineHeight), Qt::AlignCenter, line);
        y += lineHeight;
    }
}

void PlainTextLabel::resizeEvent(QResizeEvent *event)
{
    // The width decides whether the elided text is cut, so the tooltip is updated on every resize.
    updateToolTip();
    QWidget::resizeEvent(event);
}

void PlainTextLabel::updateToolTip()
{
    // Only elide mode shows a tooltip, and only when the drawn line differs from the text, for
    // example when an ellipsis was added or a newline became a space.
    const bool cut = m_mode == Mode::elide && shownLines().value(0) != m_text;
    setToolTip(cut ? plainToolTip(m_text) : QString());
}

// --- ProgressRing ---------------------------------------------------------------------------------------------

ProgressRing::ProgressRing(int diameter, qreal strokeWidth, QWidget *parent)
    : QWidget(parent)
    , m_stroke(strokeWidth)
{
    setFixedSize(diameter, diameter);
    m_spin = new QVariantAnimation(this);
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(360.0);
    m_spin->setDuration(1000);
    // One full turn every 1000 ms, repeated until stopped, because a loop count of -1 runs without
    // end.
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // Each animation step stores the angle and repaints the ring.
        m_angle = value.toDouble();
        update();
    });
}

bool ProgressRing::isSpinning() const
{
    return m_spin->state() == QAbstractAnimation::Running;
}

void ProgressRing::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal half = m_stroke / 2.0;
    // Inset by half the stroke so the pen stays inside the widget.
    const QRectF ring = QRectF(rect()).adjusted(half, half, -half, -half);
    // The full circle is drawn faintly as a track beneath the moving arc.
    p.setPen(QPen(withAlpha(themeAccent(), 0.15), m_stroke));
    p.drawEllipse(ring);
    QPen arc(themeAccent(), m_stroke);
    arc.setCapStyle(Qt::RoundCap);
    p.setPen(arc);
    // Qt takes angles in sixteenths of a degree, counter-clockwise; negating the angle makes the
    // 100-degree arc turn clockwise.
    p.drawArc(ring, int(-m_angle * 16), 100 * 16);
}

void ProgressRing::showEvent(QShowEvent *event)
{
    // The ring spins only while shown, so a hidden ring causes no repaints.
    m_spin->start();
    QWidget::showEvent(event);
}

void ProgressRing::hideEvent(QHideEvent *event)
{
    m_spin->stop();
    QWidget::hideEvent(event);
}

} // namespace CommandViews
