// Small pieces the quick-commands panel and the command toolbar share: theme colour lookups, glyphs of the
// icon table, plain-text layout and tooltips for texts that come from the command files, the 250 ms fade-in,
// the read of a command file, the 250 ms fade-in, and an indeterminate progress ring.
#pragma once

#include "config/icon_utils.h"
#include "core/command_entry.h"
#include "engine/console_print.h"

#include <QCoreApplication>
#include <QTimer>

#include <QColor>
#include <QFont>
#include <QGraphicsOpacityEffect>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QAbstractButton;
class QPainter;
class QPropertyAnimation;
class QVariantAnimation;

namespace CommandViews {

// The glyph of a short name of the icon table (an empty glyph when the table lacks it).
IconData glyph(const char *shortName);
// The rounded hover/press background (accent at pressedAlpha or hoverAlpha) and focus frame of a command button.
void paintButtonBackground(QPainter &painter, const QAbstractButton &button, qreal pressedAlpha, qreal hoverAlpha);
// The frame a control that holds the keyboard focus shows (nothing while it does not hold it).
void paintFocusFrame(QPainter &painter, const QWidget &widget, qreal radius);
// Draws a glyph of the icon font centred in a square.
void drawGlyph(QPainter &painter, const IconData &icon, const QRectF &square, int pixelSize, const QColor &color);

// Breaks a plain text into lines of at most `width` pixels, at word boundaries where possible and anywhere
// otherwise; with maxLines > 0 the text is cut to that many lines and the last one ends in an ellipsis.
QStringList wrapLines(const QString &text, const QFont &font, int width, int maxLines = 0);

// A tooltip that shows `text` exactly as written, whatever markup it holds; empty for an empty text.
QString plainToolTip(const QString &text);

// The 250 ms ease-in-out opacity fade from 0 to 1 of one widget. Made with the view, started once when its
// content is ready; once it has run the widget is drawn without the effect again.
class FadeIn : public QObject {
    Q_OBJECT
public:
    static constexpr int durationMs = 250;

    explicit FadeIn(QWidget *target);
    ~FadeIn() override;

    void start();

private:
    QPointer<QWidget> m_target;
    QPointer<QGraphicsOpacityEffect> m_effect;
    QPropertyAnimation *m_animation = nullptr;
    bool m_started = false;
};

// Plain text drawn as written, centred: wrapped onto as many lines as it needs (also inside long words such
// as paths), or kept on one line and cut with an ellipsis, the whole text then in the tooltip.
class PlainTextLabel : public QWidget {
    Q_OBJECT
public:
    enum class Mode { wrap, elide };

    PlainTextLabel(Mode mode, QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return m_text; }
    void setColor(const QColor &color);
    QColor color() const { return m_color; }
    void setTextFont(const QFont &font);
    // The lines drawn at the present width.
    QStringList shownLines() const;

    bool hasHeightForWidth() const override { return m_mode == Mode::wrap; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateToolTip();

    Mode m_mode;
    QString m_text;
    QColor m_color;
    QFont m_font;
};

// An indeterminate progress ring: an arc turning while the ring is shown.
class ProgressRing : public QWidget {
    Q_OBJECT
public:
    ProgressRing(int diameter, qreal strokeWidth, QWidget *parent = nullptr);
    bool isSpinning() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    qreal m_stroke;
    qreal m_angle = 0;
    QVariantAnimation *m_spin = nullptr;
};

// Reads a command file on a later turn of the event loop, when `view` may be gone already. `loaded(view, result)`
// runs only while the view exists. A failure's text goes to `failed(view, text)` while the view exists, and to
// the console after `consolePrefix` in any case.
template <typename View, typename Loader, typename Loaded, typename Failed>
void loadCommandFileLater(View *view, Loader loader, const QString &consolePrefix, Loaded loaded, Failed failed)
{
    const QPointer<View> self(view);
    QTimer::singleShot(0, QCoreApplication::instance(), [self, loader, consolePrefix, loaded, failed] {
        decltype(loader()) result;
        QString error;
        bool ok = false;
        try {
            result = loader();
            ok = true;
        } catch (const CommandParseError &e) {
            error = e.message();
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        if (!ok) {
            if (self)
                failed(self.data(), error);
            printConsoleLine(consolePrefix + error);
            return;
        }
        if (self)
            loaded(self.data(), std::move(result));
    });
}

} // namespace CommandViews
