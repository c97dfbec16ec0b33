// The console view: a read-only, word-wrapping text view built for large, fast-growing output. The text is kept
// in chunks of about 64 K characters with an index of line starts, so an append costs a scan and a copy of the
// new text only, never of what is already held; only the visible lines are laid out. The history is bounded:
// past the line or character limit the oldest lines go first, so output that never stops cannot exhaust memory.
// Selection with mouse and keys, copy, and the selection stays shown when the view loses the focus.
#pragma once

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QString>
#include <QStringView>

#include <deque>
#include <functional>

class QMutex;
class QTextLayout;

class ConsoleView : public QAbstractScrollArea {
    Q_OBJECT
public:
    // The history the view keeps by default: the last 100 000 lines, at most 64 MiB of text (32 Mi characters).
    static constexpr qsizetype kDefaultMaxLines = 100000;
    static constexpr qsizetype kDefaultMaxChars = 32 * 1024 * 1024;

    explicit ConsoleView(QWidget *parent = nullptr);

    // Appends at the end; the caret moves to the end and the view scrolls there (any selection is dropped). Past
    // the history limits the oldest lines are dropped.
    void appendText(const QString &text);
    void clear();
    // The limits of the history (display lines as lineCount() counts them, characters); applied at once.
    void setHistoryLimits(qsizetype maxLines, qsizetype maxChars);
    qsizetype maxLines() const { return maxLines_; }
    qsizetype maxChars() const { return maxChars_; }

    // The text held (positions below count in it).
    QString toPlainText() const { return textRange(0, textLength()); }
    qsizetype textLength() const { return qsizetype(end_ - starts_.front()); }
    // Characters dropped from the front since the view was created or cleared.
    qint64 droppedLength() const { return starts_.front(); }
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
    // Display lines (a line longer than an internal limit counts as several), the first one shown and its first
    // row shown (a line wider than the view wraps into rows; the view scrolls by rows).
    int lineCount() const { return int(starts_.size()); }
    int firstVisibleLine() const;
    int firstVisibleRow() const;
    // Scrolls by rows (negative: up), as the wheel and the arrow keys do.
    void scrollRows(int rows);
    // The text position shown at a point of the viewport (the row's end right of its text).
    qsizetype positionAt(const QPoint &point) const;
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
    void wheelEvent(QWheelEvent *) override;
    void focusInEvent(QFocusEvent *) override;
    void focusOutEvent(QFocusEvent *) override;

private:
    // Text positions are counted from the first character appended since the last clear ("absolute"); the
    // public positions are relative to the first character still held, starts_.front().
    // A piece of the text, kept one byte a character while it holds Latin-1 only (most console output), so
    // that the history costs about as much memory as the output it holds.
    struct Chunk {
        qint64 start; // absolute position of its first character
        QByteArray latin;
        QString wide; // used instead of latin once a character beyond Latin-1 has come
        bool isWide = false;

        explicit Chunk(qint64 at);
        qsizetype size() const { return isWide ? wide.size() : latin.size(); }
        QChar at(qsizetype i) const { return isWide ? wide.at(i) : QChar(uchar(latin.at(i))); }
        QString mid(qsizetype pos, qsizetype length) const;
        void append(const QChar *text, qsizetype length);
    };

    // Absolute start and end (before its line feed, if any) of a display line.
    qint64 lineStart(int line) const { return starts_[size_t(line)]; }
    qsizetype relStart(int line) const { return qsizetype(lineStart(line) - starts_.front()); }
    qint64 lineEndAbs(int line) const;
    qsizetype lineEnd(int line) const { return qsizetype(lineEndAbs(line) - starts_.front()); }
    // The text of a display line without its line feed; a line never spans two chunks.
    QString lineText(int line) const;
    // The chunk holding the absolute position `abs` (the last chunk for the end of the text).
    std::deque<Chunk>::const_iterator chunkAt(qint64 abs) const;
    QChar charAt(qsizetype pos) const;
    QString textRange(qsizetype from, qsizetype to) const;
    void dropOldest();

    int lineOf(qsizetype pos) const;
    int lineHeight(int line) const;
    int rowsOf(int line) const;
    int visibleRows() const;
    void layoutLine(int line, QTextLayout &layout) const;
    // Scroll positions (the scroll bar's value): a line and a row of it.
    static int position(int line, int row);
    // The top position that shows the last row of `line` as the last row fully in view.
    int topEndingAt(int line) const;
    // The position `rows` rows below (negative: above) `from`, within the scroll range.
    int positionAfterRows(int from, int rows) const;
    void updateScrollRange();
    int textWidth() const;

    std::deque<Chunk> chunks_;
    std::deque<qint64> starts_{0}; // absolute start of every display line held
    qint64 end_ = 0;               // absolute end of the text
    qsizetype runLength_ = 0;      // characters since the last line start
    qsizetype maxLines_ = kDefaultMaxLines, maxChars_ = kDefaultMaxChars;
    qsizetype anchor_ = 0, caret_ = 0;
    bool selecting_ = false;
    int wheelDelta_ = 0; // wheel turn not yet a whole notch
};

// One round of the console pump: moves everything in `buffer` (guarded by `lock`) to the console through `show`.
// When `show` fails, the text is dropped rather than kept for the next round (which would fail the same way),
// and `report` gets the failure's message while the lock is still held. The buffer is empty afterwards.
void PumpConsoleBuffer(QString &buffer, QMutex &lock, const std::function<void(const QString &)> &show,
                       const std::function<void(const QString &)> &report);
