// The terminal view widget: paints a TerminalSurface and maps keyboard, input method, mouse, wheel, paste and
// size onto it. The terminal's state lives in the surface and the controller; the view keeps only its scroll
// position, the input method's preedit text and the pacing of its frames.
#pragma once

#include "engine/terminal_controller.h"
#include "engine/terminal_surface.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QRawFont>

#include <optional>
#include <vector>

class QKeyEvent;
class QPainter;

// Paints a TerminalSurface and maps keyboard, input method, mouse and size onto it. Holds no terminal state
// of its own beyond the scroll position and the input method's preedit text.
class TerminalView : public QAbstractScrollArea {
    Q_OBJECT

public:
    TerminalView(TerminalSurface *surface, TerminalController *controller, FocusHandle *focusHandle = nullptr,
                 QWidget *parent = nullptr);

    TerminalSurface *surface() const { return m_surface; }
    TerminalController *controller() const { return m_controller; }
    QSizeF cellSize() const { return {m_cellWidth, m_cellHeight}; }
    // Index (see TerminalSurface) of the line shown at the top.
    int topLine() const;
    void scrollToBottom();

    // Sends one key press to the terminal as the engine maps it. Returns false for keys it does not handle.
    bool sendKeyEvent(const QKeyEvent *event);

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

signals:
    // A right-button press on the terminal.
    void secondaryTapped();

protected:
    bool event(QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void contentsChanged();
    void requestFrame();
    void updateChangedRows(bool now);
    void settleSentRows(const QRect &rect);
    // What a row of the viewport shows: drawn again only when this changes.
    struct RowKey {
        qint64 line = -1; // absolute line number; -1: nothing drawn yet
        quint64 version = 0;
        int columns = 0;
        int cursor = -1; // column * 2 + focus, or -1 when the cursor is not on the row
        int selectionFrom = -1;
        int selectionTo = -1;
        friend bool operator==(const RowKey &, const RowKey &) = default;
    };
    RowKey rowKey(int index) const;
    void paintRow(QPainter &painter, int row, int index);
    // A glyph from the font that text layout falls back to for a character the main font lacks (or a wide one).
    struct FallbackGlyph {
        int font; // index into s_fallbackFonts
        quint32 glyph;
        qreal advance;
    };
    const FallbackGlyph *fallbackFor(int style, char32_t ch);
    void updateScrollBar();
    void reportSize();
    TerminalPoint pointAt(const QPointF &pos) const;
    // Mouse reports to the program: whether this event goes there, the screen cell under a point (false when
    // it is on the history above the screen), and a button's press or release.
    bool reportsMouse(const QMouseEvent *event) const;
    bool mouseCellAt(const QPointF &pos, int &row, int &column) const;
    bool reportMouseButton(const QMouseEvent *event, bool pressed);
    // The character under a reversed block cursor, drawn again over the box.
    void drawCursorCharacter(QPainter &painter, const TerminalCell &cell, const TerminalLine &line, int column,
                             const QRectF &box, qreal baseline, const QColor &color);
    void autoScrollSelection();

    QPointer<TerminalSurface> m_surface;
    QPointer<TerminalController> m_controller;
    // Glyph of `ch` in the main font of a style, 0 when that font lacks it.
    quint32 glyphFor(int style, char32_t ch);

    QFont m_fonts[4]; // regular, bold, italic, bold italic
    QRawFont m_rawFonts[4];
    QHash<char32_t, quint32> m_glyphs[4];
    // Shared by every view (they all use the terminal's fonts): finding a fallback font is slow the first time.
    static inline QHash<quint64, std::optional<FallbackGlyph>> s_fallbackGlyphs;
    static inline std::vector<QRawFont> s_fallbackFonts;
    qint64 m_paintedTop = -1;      // the absolute line of the top row as last painted
    std::vector<RowKey> m_rowKeys; // what each row of the viewport shows as last painted
    TerminalLine m_line;
    static constexpr qint64 frameMs = 16;
    static constexpr qint64 floodFrameMs = 40;
    bool m_flooding = false; // the last change came less than a frame after the one before it
    QTimer *m_frameTimer = nullptr;
    QElapsedTimer m_sinceFrame;  // since the last paint
    QElapsedTimer m_sinceChange; // since the last change of the contents
    QList<quint32> m_runGlyphs;
    QList<QPointF> m_runPositions;
    qreal m_cellWidth = 8;
    qreal m_cellHeight = 16;
    qreal m_ascent = 12;
    bool m_followBottom = true;
    qint64 m_topAbsolute = 0;
    bool m_adjustingScroll = false;
    bool m_selecting = false;
    QPointF m_lastDragPos;
    QTimer *m_autoScroll = nullptr;
    QString m_preedit;
    bool m_reportingPress = false;
    QPoint m_mouseCell{-1, -1};
    int m_wheelRest = 0;
};
