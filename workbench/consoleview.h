// The console view: a read-only, word-wrapping text view built for large, fast-growing output. The text is kept
// in one string with an index of line starts, and only the visible lines are laid out, so appending megabytes
// costs a scan of the new text, not a re-layout of the document. Selection with mouse and keys, copy, and the
// selection stays shown when the view loses the focus.
#pragma once

#include <QAbstractScrollArea>
#include <QString>

#include <vector>

class QTextLayout;

class ConsoleView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ConsoleView(QWidget *parent = nullptr);

    // Appends at the end; the caret moves to the end and the view scrolls there (any selection is dropped).
    void appendText(const QString &text);
    void clear();
    QString toPlainText() const { return text_; }
    qsizetype textLength() const { return text_.size(); }
    bool isReadOnly() const { return true; }

    QString selectedText() const;
    void setSelection(qsizetype start, qsizetype length);
    void selectAll();
    void copy() const;
    qsizetype selectionStart() const { return std::min(anchor_, caret_); }
    qsizetype selectionLength() const { return std::abs(caret_ - anchor_); }
    qsizetype caretPosition() const { return caret_; }

    // Scrolls so that the caret's line is visible.
    void scrollToCaret();
    // Display lines (a line longer than an internal limit counts as several) and the first one shown.
    int lineCount() const { return int(starts_.size()); }
    int firstVisibleLine() const;
    // True when the last line is in view.
    bool isScrolledToEnd() const;

signals:
    void resized();

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseDoubleClickEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void focusInEvent(QFocusEvent *) override;
    void focusOutEvent(QFocusEvent *) override;

private:
    qsizetype lineEnd(int line) const;
    int lineOf(qsizetype pos) const;
    int lineHeight(int line) const;
    void layoutLine(int line, QTextLayout &layout) const;
    // The top line that shows `line` as the last line fully in view.
    int topLineEndingAt(int line) const;
    void updateScrollRange();
    qsizetype hitTest(const QPoint &p) const;
    int textWidth() const;

    QString text_;
    std::vector<qsizetype> starts_{0};
    qsizetype runLength_ = 0; // characters since the last line start
    qsizetype anchor_ = 0, caret_ = 0;
    bool selecting_ = false;
};
