#pragma once

#include "engine/terminal_controller.h"
#include "engine/terminal_surface.h"

#include <QAbstractScrollArea>
#include <QFont>
#include <QHash>
#include <QPointer>
#include <QRawFont>

class QKeyEvent;

// Paints a TerminalSurface and maps keyboard, input method, mouse and size onto it. Holds no terminal state
// of its own beyond the scroll position and the input method's preedit text.
class TerminalView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    TerminalView(TerminalSurface *surface, TerminalController *controller, FocusHandle *focusHandle = nullptr,
                 QWidget *parent = nullptr);

    TerminalSurface *surface() const { return m_surface; }
    TerminalController *controller() const { return m_controller; }
    QSizeF cellSize() const { return {m_cellWidth, m_cellHeight}; }
    // Index (see TerminalSurface) of the line shown at the top.
    int topLine() const;
    bool isAtBottom() const;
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
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void contentsChanged();
    void updateScrollBar();
    void reportSize();
    TerminalPoint pointAt(const QPointF &pos) const;
    void autoScrollSelection();

    QPointer<TerminalSurface> m_surface;
    QPointer<TerminalController> m_controller;
    // Glyph of `ch` in the main font of a style, 0 when that font lacks it.
    quint32 glyphFor(int style, char32_t ch);

    QFont m_fonts[4]; // regular, bold, italic, bold italic
    QRawFont m_rawFonts[4];
    QHash<char32_t, quint32> m_glyphs[4];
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
};
