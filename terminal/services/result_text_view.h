// The read-only text area of a command's result: plain text in the fixed-width font, unwrapped, scrolled by
// lines. It keeps the text once and an index of where each line starts, and lays out only the lines in view,
// so that showing megabytes of short lines costs a pass over the text and a few bytes a line, not a layout
// per line. Text can be selected with the mouse (and all of it with Ctrl+A) and copied; there is no caret.
#pragma once

#include <QAbstractScrollArea>
#include <QString>

#include <QtGlobal>

#include <vector>

class ResultTextView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ResultTextView(QWidget *parent = nullptr);

    void setText(QString text);
    const QString &text() const { return m_text; }
    int lineCount() const { return int(m_lineStarts.size()); }
    // The line's text without its line feed.
    QString lineText(int line) const;

    QString selectedText() const;
    bool hasSelection() const { return m_anchor != m_cursor; }
    void selectAll();
    void copy() const;

    // The text offset under a point of the viewport, as a click there would take it, and the middle of the left
    // edge of the character at an offset (of the line's end at a line feed), in viewport coordinates.
    qsizetype offsetAt(const QPoint &viewportPoint) const;
    QPoint pointOf(qsizetype offset) const;
    // Display columns of a line's first `length` characters: tabs stop every 8 columns, wide characters take two.
    int columnsOf(int line, qsizetype length) const;

    int lineHeight() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    qsizetype lineStart(int line) const { return qsizetype(m_lineStarts[size_t(line)]); }
    qsizetype lineEnd(int line) const; // offset of the line feed, or of the text's end
    int lineAt(qsizetype offset) const;
    int columnWidth() const;
    void updateScrollBars();
    void setSelection(qsizetype anchor, qsizetype cursor);

    QString m_text;
    std::vector<quint32> m_lineStarts; // 4 bytes a line: results are far below 4 Gi characters
    int m_widestColumns = 0;
    qsizetype m_anchor = 0;
    qsizetype m_cursor = 0;
    bool m_selecting = false;
};
