/*
 * Keeps appended console text in a deque of Chunks plus starts_, a sorted deque of absolute
 * display-line starts, and draws it in a QAbstractScrollArea that scrolls by wrapped rows.
 * appendText splits new text into display lines and opens a new chunk only at a line start.
 * dropOldest then trims lines from the front, and the scroll bar is pinned to its maximum. Scroll
 * bar values encode a display line and a row within it, so updateScrollRange, positionAfterRows
 * and topEndingAt all count rows through rowsOf, which lays out a line only when it may wrap.
 * Painting and hit testing lay out just the lines from firstVisibleLine down, with the same
 * whole-pixel row spacing. The selection is anchor_ and caret_ as positions relative to
 * starts_.front(), shifted down whenever lines are dropped.
 */
#include "ui/consoleview.h"

#include "platform/failure.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMutex>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QWheelEvent>

#include <algorithm>
#include <limits>

namespace {
constexpr qsizetype kMaxLine = 4096; // longer lines are shown as several, so one layout stays cheap
constexpr int kMargin = 3;
// A chunk takes new lines until it holds this many characters; it is allocated once at its final size.
constexpr qsizetype kChunkChars = 64 * 1024;
// A scroll position is a display line and a row of it: line * kRowsPerLine + row. A display line holds at most
// kMaxLine characters, so it never wraps into more rows than that.
constexpr int kRowsPerLine = int(kMaxLine);

} // namespace

ConsoleView::Chunk::Chunk(qint64 at)
    : start(at)
{
    // A chunk is closed at the first line start at or past kChunkChars, and a line holds at most
    // kMaxLine characters, so its content stays below kChunkChars + kMaxLine and this reserve is
    // never outgrown.
    latin.reserve(kChunkChars + kMaxLine); // allocated once at its final size
}

QString ConsoleView::Chunk::mid(qsizetype pos, qsizetype length) const
{
    // A Latin-1 chunk widens its bytes on each call; pos and length are chunk-relative and must
    // stay within size().
    return isWide ? wide.mid(pos, length) : QString::fromLatin1(latin.constData() + pos, length);
}

// Copies byte by byte while every character is below U+0100; at the first one that is not, the
// bytes this call wrote are discarded, the whole chunk is converted once to UTF-16, and the full
// text is then appended as QChars.
void ConsoleView::Chunk::append(const QChar *text, qsizetype length)
{
    if (!isWide) {
        const qsizetype old = latin.size();
        // Grows to the full length first and writes in place; the loop stops at the first wider
        // character, leaving i at its index.
        latin.resize(old + length);
        char *out = latin.data() + old;
        qsizetype i = 0;
        for (; i < length && text[i].unicode() < 0x100; ++i)
            out[i] = char(text[i].unicode());
        if (i == length)
            return;
        // a character beyond Latin-1: from now on the chunk holds UTF-16
        latin.truncate(old);
        wide.reserve(kChunkChars + kMaxLine);
        wide.append(QLatin1StringView(latin));
        // Releases the byte buffer; from here on size(), at() and mid() read wide.
        latin = QByteArray();
        isWide = true;
    }
    wide.append(text, length);
}

ConsoleView::ConsoleView(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAutoFillBackground(true);
    // By default one single step would be a whole line in scroll units; the actionTriggered
    // handler below turns it into one row.
    verticalScrollBar()->setSingleStep(kRowsPerLine);
    verticalScrollBar()->setRange(0, 0);
    // Every value change, whether from the bar, keys, wheel or code, repaints.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
    // The bar's arrows, its trough and the keys step by rows, also through a line taller than the view.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int action) {
        QScrollBar *bar = verticalScrollBar();
        int rows = 0;
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd: rows = 1; break;
        case QAbstractSlider::SliderSingleStepSub: rows = -1; break;
        case QAbstractSlider::SliderPageStepAdd: rows = visibleRows(); break;
        case QAbstractSlider::SliderPageStepSub: rows = -visibleRows(); break;
        // Drags and jumps to the ends are left to the bar's own handling.
        default: return;
        }
        // actionTriggered is emitted before the bar takes its slider position as the new value, so
        // the row-based position set here replaces the bar's own step.
        bar->setSliderPosition(positionAfterRows(bar->value(), rows));
    });
}

void ConsoleView::appendText(const QString &text)
{
    if (text.isEmpty())
        return;
    const QChar *d = text.constData();
    const qsizetype n = text.size();
    // After clear() there is no chunk; the first one starts at end_.
    if (chunks_.empty())
        chunks_.emplace_back(end_);
    // A new chunk begins only at a line start, so that no line spans two chunks.
    qsizetype copied = 0;
    for (qsizetype i = 0; i < n; ++i) {
        // A line feed ends a display line, and so does the kMaxLine-th character in a run without
        // one; the || skips counting the line feed itself. Example: 5000 characters with no line
        // feed add a start after the first 4096 and leave runLength_ at 904 for the next call.
        if (d[i] == u'\n' || ++runLength_ >= kMaxLine) {
            runLength_ = 0;
            // next is the absolute start of the line after character i. It is always pushed, so
            // text ending in a line feed leaves an empty last line.
            const qint64 next = end_ + i + 1;
            starts_.push_back(next);
            // Closes the chunk at this line start. Everything up to and including character i goes
            // into it, and the rest of the text goes into a fresh chunk starting at next.
            if (next - chunks_.back().start >= kChunkChars) {
                chunks_.back().append(d + copied, i + 1 - copied);
                copied = i + 1;
                chunks_.emplace_back(next);
            }
        }
    }
    // The tail, which may be a line still open, goes into the last chunk; runLength_ carries its
    // length into the next call.
    chunks_.back().append(d + copied, n - copied);
    end_ += n;
    dropOldest();
    // Positions are relative to starts_.front(), so textLength() is the position of the end.
    anchor_ = caret_ = textLength();
    updateScrollRange();
    // The range is set first; taking its maximum afterwards keeps the newest output in view.
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    viewport()->update();
}

void ConsoleView::dropOldest()
{
    const size_t count = starts_.size();
    // an empty last line (the text ends with a line end) is no line of the history yet
    const size_t lines = count > 1 && starts_.back() == end_ ? count - 1 : count;
    // Example: maxLines_ 3 and starts_ {0,5,10,15,20} with end_ 20 give 4 lines, because the start
    // at end_ is not counted, so one line is dropped.
    size_t drop = lines > size_t(maxLines_) ? lines - size_t(maxLines_) : 0;
    // the first line that starts late enough for the rest to fit the character limit
    const auto fits = std::lower_bound(starts_.begin(), starts_.end(), end_ - maxChars_);
    // Whichever limit asks for more lines wins. At most count - 1 starts go, so starts_.front()
    // always stays valid.
    drop = std::min(std::max(drop, size_t(fits - starts_.begin())), count - 1);
    if (drop == 0)
        return;
    const qint64 before = starts_.front();
    starts_.erase(starts_.begin(), starts_.begin() + qsizetype(drop));
    // gone counts the characters dropped; in the example above it is 5.
    const qsizetype gone = qsizetype(starts_.front() - before);
    // A chunk goes only once the next chunk starts at or before the new first line, so the chunk
    // holding that line stays. Chunk starts are line starts, so no kept line loses text.
    while (chunks_.size() > 1 && chunks_[1].start <= starts_.front())
        chunks_.pop_front();
    // Selection positions are relative, so they move down with the front; a position that was
    // inside dropped text stops at 0.
    anchor_ = std::max<qsizetype>(0, anchor_ - gone);
    caret_ = std::max<qsizetype>(0, caret_ - gone);
}

void ConsoleView::setHistoryLimits(qsizetype maxLines, qsizetype maxChars)
{
    // Limits below 1 become 1.
    maxLines_ = std::max<qsizetype>(1, maxLines);
    maxChars_ = std::max<qsizetype>(1, maxChars);
    dropOldest();
    // The range is recomputed because fewer lines may remain.
    updateScrollRange();
    viewport()->update();
}

void ConsoleView::clear()
{
    chunks_.clear();
    // starts_ keeps one entry, since textLength(), lineOf() and every relative position read
    // starts_.front(); chunks_ stays empty until the next append.
    starts_.assign(1, 0);
    end_ = 0;
    runLength_ = 0;
    anchor_ = caret_ = 0;
    updateScrollRange();
    viewport()->update();
}

std::deque<ConsoleView::Chunk>::const_iterator ConsoleView::chunkAt(qint64 abs) const
{
    // upper_bound finds the first chunk starting after abs, and the one before it starts at or
    // before abs. Example: chunk starts {0, 65600} and abs 70000 give the second chunk. abs must
    // not lie before the first chunk's start.
    auto it =
        std::upper_bound(chunks_.begin(), chunks_.end(), abs, [](qint64 pos, const Chunk &c) { return pos < c.start; });
    return std::prev(it);
}

QChar ConsoleView::charAt(qsizetype pos) const
{
    // pos is relative; adding starts_.front() makes it absolute before the chunk lookup.
    const qint64 abs = starts_.front() + pos;
    const Chunk &c = *chunkAt(abs);
    return c.at(qsizetype(abs - c.start));
}

QString ConsoleView::textRange(qsizetype from, qsizetype to) const
{
    QString out;
    const qint64 a = starts_.front() + from, b = starts_.front() + to;
    if (b <= a)
        return out;
    out.reserve(qsizetype(b - a));
    // A range may span chunks. The loop starts at the chunk holding a and takes each chunk's
    // overlap with [a, b) until a chunk starts at or after b.
    for (auto it = chunkAt(a); it != chunks_.end() && it->start < b; ++it) {
        const qint64 s = std::max(a, it->start), e = std::min(b, it->start + it->size());
        out.append(it->mid(qsizetype(s - it->start), qsizetype(e - s)));
    }
    return out;
}

QString ConsoleView::selectedText() const
{
    return textRange(selectionStart(), selectionStart() + selectionLength());
}

void ConsoleView::setSelection(qsizetype start, qsizetype length)
{
    // Start and end are clamped separately, and anchor_ takes the start, so a negative length
    // selects backwards from start.
    anchor_ = std::clamp<qsizetype>(start, 0, textLength());
    caret_ = std::clamp<qsizetype>(start + length, 0, textLength());
    viewport()->update();
}

void ConsoleView::selectAll()
{
    setSelection(0, textLength());
}

void ConsoleView::copy() const
{
    // Copying with nothing selected leaves the clipboard as it was.
    if (selectionLength() > 0)
        QGuiApplication::clipboard()->setText(selectedText());
}

qint64 ConsoleView::lineEndAbs(int line) const
{
    // The last line ends at end_. Any other line ends one before the next start when the character
    // there is a line feed, and otherwise at the next start, because a break at kMaxLine consumes
    // no character.
    if (line + 1 >= int(starts_.size()))
        return end_;
    const qint64 next = starts_[size_t(line) + 1];
    const Chunk &c = *chunkAt(next - 1);
    return c.at(qsizetype(next - 1 - c.start)) == u'\n' ? next - 1 : next;
}

QString ConsoleView::lineText(int line) const
{
    const qint64 start = lineStart(line), end = lineEndAbs(line);
    if (end <= start)
        return {};
    // One mid() on the chunk holding the start is enough, since a line never spans two chunks.
    const Chunk &c = *chunkAt(start);
    return c.mid(qsizetype(start - c.start), qsizetype(end - start));
}

int ConsoleView::lineOf(qsizetype pos) const
{
    auto it = std::upper_bound(starts_.begin(), starts_.end(), starts_.front() + pos);
    return int(it - starts_.begin()) - 1;
}

int ConsoleView::textWidth() const
{
    // At least 10 pixels, so even a tiny viewport wraps at some width.
    return std::max(10, viewport()->width() - 2 * kMargin);
}

void ConsoleView::layoutLine(int line, QTextLayout &layout) const
{
    QString shown = lineText(line);
    shown.replace(u'\r', u' '); // a carriage return inside a line (progress output) shows as a blank
    layout.setText(shown);
    layout.setFont(font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    qreal y = 0;
    const int width = textWidth();
    // whole pixels, as the rows are counted everywhere else: a fraction would add up down a long line
    const int spacing = QFontMetrics(font()).lineSpacing();
    // Rows are created until the text runs out, each as wide as the text area and placed one whole
    // spacing below the last.
    for (;;) {
        QTextLine l = layout.createLine();
        if (!l.isValid())
            break;
        l.setLineWidth(width);
        l.setPosition(QPointF(0, y));
        y += spacing;
    }
    layout.endLayout();
}

int ConsoleView::lineHeight(int line) const
{
    // Example: 80 characters with a widest glyph of 12 pixels need at most 960 pixels; with a text
    // width of 1000 the line is one row without a layout.
    const qint64 len = lineEndAbs(line) - lineStart(line);
    const int spacing = QFontMetrics(font()).lineSpacing();
    // A short line fits one row; only long ones need a layout to know their height.
    if (len * QFontMetrics(font()).maxWidth() <= textWidth())
        return spacing;
    QTextLayout layout;
    layoutLine(line, layout);
    // An empty line still takes one row.
    return std::max(1, layout.lineCount()) * spacing;
}

int ConsoleView::rowsOf(int line) const
{
    // The cap keeps the row count within the position encoding. Integer division matches the
    // whole-pixel spacing layoutLine uses.
    return std::clamp(lineHeight(line) / std::max(1, QFontMetrics(font()).lineSpacing()), 1, kRowsPerLine);
}

int ConsoleView::visibleRows() const
{
    // Only whole rows count. Example: a 403-pixel viewport with 20-pixel rows gives (403 - 3) / 20
    // = 20.
    return std::max(1, (viewport()->height() - kMargin) / std::max(1, QFontMetrics(font()).lineSpacing()));
}

int ConsoleView::position(int line, int row)
{
    const qint64 p = qint64(line) * kRowsPerLine + row;
    return int(std::min<qint64>(p, std::numeric_limits<int>::max()));
}

int ConsoleView::topEndingAt(int line) const
{
    const int available = visibleRows();
    int used = 0;
    for (int i = line; i >= 0; --i) {
        const int rows = rowsOf(i);
        // Walks upward, adding each line's rows until they fill the view; the surplus becomes the
        // top row of that line. Example: 10 visible rows, with line L of 3 rows, L-1 of 4 and L-2
        // of 5: 7 + 5 >= 10 gives position(L-2, 2).
        if (used + rows >= available)
            return position(i, used + rows - available);
        used += rows;
    }
    // The lines up to `line` fill fewer rows than the view, so the top stays at 0.
    return 0;
}

int ConsoleView::positionAfterRows(int from, int rows) const
{
    const int count = int(starts_.size());
    // The decoded line and row are clamped, because a stored value can name a line no longer held
    // or a row past a line's current count after a resize.
    int line = std::min(from / kRowsPerLine, count - 1);
    int row = std::min(from % kRowsPerLine, rowsOf(line) - 1);
    // Steps one row at a time, crossing into the next or previous line at a line's edge and
    // stopping at the first or last line.
    for (; rows > 0; --rows) {
        if (row + 1 < rowsOf(line))
            ++row;
        else if (line + 1 < count) {
            ++line;
            row = 0;
        } else
            break;
    }
    for (; rows < 0; ++rows) {
        if (row > 0)
            --row;
        else if (line > 0) {
            --line;
            row = rowsOf(line) - 1;
        } else
            break;
    }
    // The result never passes the range maximum, so stepping down stops with the last line at the
    // bottom of the view.
    return std::min(position(line, row), verticalScrollBar()->maximum());
}

void ConsoleView::updateScrollRange()
{
    const int last = int(starts_.size()) - 1;
    QScrollBar *bar = verticalScrollBar();
    // The maximum is the top position that puts the last line's last row at the bottom of the
    // view.
    bar->setRange(0, topEndingAt(last));
    // the thumb's share of the trough as if every line held one row
    bar->setPageStep(position(visibleRows(), 0));
}

int ConsoleView::firstVisibleLine() const
{
    // Clamped because the value may decode to a line that has since been dropped.
    return std::min(verticalScrollBar()->value() / kRowsPerLine, int(starts_.size()) - 1);
}

int ConsoleView::firstVisibleRow() const
{
    // Clamped because a rewrap can leave the first line with fewer rows than the value names.
    return std::min(verticalScrollBar()->value() % kRowsPerLine, rowsOf(firstVisibleLine()) - 1);
}

void ConsoleView::scrollRows(int rows)
{
    QScrollBar *bar = verticalScrollBar();
    bar->setValue(positionAfterRows(bar->value(), rows));
}

bool ConsoleView::isScrolledToEnd() const
{
    return verticalScrollBar()->value() >= verticalScrollBar()->maximum();
}

void ConsoleView::scrollToCaret()
{
    const int line = lineOf(caret_);
    const int top = verticalScrollBar()->value();
    // A caret line above the view is brought to the top at its first row. A caret line below the
    // view is scrolled to just far enough for its last row to end the view. Otherwise the view
    // stays where it is.
    if (position(line, 0) < top)
        verticalScrollBar()->setValue(position(line, 0));
    else if (topEndingAt(line) > top)
        verticalScrollBar()->setValue(topEndingAt(line));
}

void ConsoleView::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    p.setFont(font());
    p.setPen(palette().color(QPalette::Text));
    const qsizetype selStart = selectionStart(), selEnd = selStart + selectionLength();
    // The selection keeps its active colours when the view has no focus.
    const QColor hlBack = palette().color(QPalette::Active, QPalette::Highlight);
    const QColor hlText = palette().color(QPalette::Active, QPalette::HighlightedText);
    const int spacing = QFontMetrics(font()).lineSpacing();
    // Starts above the margin by the rows of the first line already scrolled past, so the first
    // visible row lands at the top margin.
    int y = kMargin - firstVisibleRow() * spacing;
    const int bottom = viewport()->height();
    for (int line = firstVisibleLine(); line < int(starts_.size()) && y < bottom; ++line) {
        QTextLayout layout;
        layoutLine(line, layout);
        const qsizetype start = relStart(line), end = lineEnd(line);
        QList<QTextLayout::FormatRange> selections;
        // The selection [selStart, selEnd) is clipped to this line and made line-relative.
        // Example: a selection 8..20 over a line spanning 5..15 gives start 3 and length 7.
        if (selEnd > start && selStart <= end && selEnd > selStart) {
            QTextLayout::FormatRange r;
            r.start = int(std::max(selStart, start) - start);
            r.length = int(std::min(selEnd, end) - start) - r.start;
            r.format.setBackground(hlBack);
            r.format.setForeground(hlText);
            if (r.length > 0)
                selections.append(r);
        }
        layout.draw(&p, QPointF(kMargin, y), selections);
        // a selected line break shows as a small highlighted cell, as in other text views
        if (selStart <= end && selEnd > end && end < textLength()) {
            const QTextLine last = layout.lineAt(std::max(0, layout.lineCount() - 1));
            p.fillRect(QRectF(kMargin + last.naturalTextWidth(), y + last.y(), QFontMetrics(font()).averageCharWidth(),
                              last.height()),
                       hlBack);
        }
        // Advances by the rows actually laid out, at least one, matching how rowsOf counts them.
        y += std::max(1, layout.lineCount()) * spacing;
    }
}

void ConsoleView::resizeEvent(QResizeEvent *e)
{
    // Read before the range changes: a width change rewraps lines and moves the maximum, and a
    // view that was at the end stays there.
    const bool atEnd = isScrolledToEnd();
    QAbstractScrollArea::resizeEvent(e);
    updateScrollRange();
    if (atEnd)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    emit resized();
}

qsizetype ConsoleView::positionAt(const QPoint &point) const
{
    const int spacing = QFontMetrics(font()).lineSpacing();
    // Uses the same starting y and row spacing as paintEvent, so a point maps to the text drawn
    // under it.
    int y = kMargin - firstVisibleRow() * spacing;
    // above the text: the first row in view
    const QPoint pt(point.x(), std::max(point.y(), kMargin));
    int line = firstVisibleLine();
    for (; line < int(starts_.size()); ++line) {
        QTextLayout layout;
        layoutLine(line, layout);
        const int h = std::max(1, layout.lineCount()) * spacing;
        if (pt.y() < y + h) {
            // The row within the line, clamped to the rows laid out.
            const int row = std::clamp((pt.y() - y) / spacing, 0, std::max(0, layout.lineCount() - 1));
            const QTextLine tl = layout.lineAt(row);
            // xToCursor gives an offset in the whole line's text, so relStart(line) plus it is a
            // text position. Right of a row's text it gives the row's end.
            const int cursor = tl.isValid() ? tl.xToCursor(pt.x() - kMargin) : 0;
            return relStart(line) + cursor;
        }
        y += h;
        // Stops once the lines pass below the viewport.
        if (y > viewport()->height() + h)
            break;
    }
    // Below the checked lines, the position is the end of the last line checked, or of the last
    // line held.
    return lineEnd(std::min(line, int(starts_.size()) - 1));
}

void ConsoleView::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const qsizetype pos = positionAt(e->position().toPoint());
    // Shift extends the selection from the existing anchor; a plain click collapses it at pos.
    if (!(e->modifiers() & Qt::ShiftModifier))
        anchor_ = pos;
    caret_ = pos;
    selecting_ = true;
    viewport()->update();
}

void ConsoleView::mouseMoveEvent(QMouseEvent *e)
{
    if (!selecting_ || !(e->buttons() & Qt::LeftButton))
        return;
    // Dragging above or below the viewport scrolls one row per move event. The caret then follows
    // the point, which positionAt maps to the first row in view when above and to a line end when
    // below.
    if (e->position().y() < 0)
        scrollRows(-1);
    else if (e->position().y() > viewport()->height())
        scrollRows(1);
    caret_ = positionAt(e->position().toPoint());
    viewport()->update();
}

void ConsoleView::mouseDoubleClickEvent(QMouseEvent *e)
{
    // select the word under the pointer
    const qsizetype pos = positionAt(e->position().toPoint());
    // Each check reads one character through charAt. Example: double-clicking the 'a' of "foo_bar"
    // selects "bar" only, since the underscore is neither a letter nor a number.
    auto isWord = [this](qsizetype i) { return i >= 0 && i < textLength() && charAt(i).isLetterOrNumber(); };
    qsizetype a = pos, b = pos;
    while (isWord(a - 1))
        --a;
    while (isWord(b))
        ++b;
    anchor_ = a;
    caret_ = b;
    viewport()->update();
}

void ConsoleView::keyPressEvent(QKeyEvent *e)
{
    QScrollBar *bar = verticalScrollBar();
    if (e->matches(QKeySequence::Copy)) {
        copy();
    } else if (e->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (e->key() == Qt::Key_PageUp) {
        // Paging and the arrow keys go through triggerAction, so the actionTriggered handler turns
        // them into rows.
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    } else if (e->key() == Qt::Key_PageDown) {
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    } else if (e->key() == Qt::Key_Up) {
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    } else if (e->key() == Qt::Key_Down) {
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    } else if (e->key() == Qt::Key_Home && (e->modifiers() & Qt::ControlModifier)) {
        bar->setValue(0);
    } else if (e->key() == Qt::Key_End && (e->modifiers() & Qt::ControlModifier)) {
        bar->setValue(bar->maximum());
    } else {
        QAbstractScrollArea::keyPressEvent(e);
    }
}

void ConsoleView::wheelEvent(QWheelEvent *e)
{
    // Rows as a text box scrolls them: the desktop's lines per notch, whatever the lines' lengths.
    wheelDelta_ += e->angleDelta().y();
    // Example: two turns of 60 units make no notch and then one, leaving 0; with
    // wheelScrollLines() at 3 that scrolls 3 rows up.
    const int notches = wheelDelta_ / QWheelEvent::DefaultDeltasPerStep;
    wheelDelta_ -= notches * QWheelEvent::DefaultDeltasPerStep;
    if (notches != 0)
        scrollRows(-notches * QApplication::wheelScrollLines());
    // Accepted even below a whole notch, so the remainder is kept here and the event does not
    // reach the parent.
    e->accept();
}

void ConsoleView::focusInEvent(QFocusEvent *e)
{
    QAbstractScrollArea::focusInEvent(e);
    viewport()->update();
}

void ConsoleView::focusOutEvent(QFocusEvent *e)
{
    QAbstractScrollArea::focusOutEvent(e);
    viewport()->update();
}

void PumpConsoleBuffer(QString &buffer, QMutex &lock, const std::function<void(const QString &)> &show,
                       const std::function<void(const QString &)> &report)
{
    // The lock is held for the whole round, through show and report, so writers to buffer wait
    // until the text is shown.
    QMutexLocker locker(&lock);
    if (buffer.isEmpty())
        return;
    QString text;
    // swap takes the text and leaves buffer empty before show runs, so text from a failing round
    // is never offered again.
    text.swap(buffer);
    try {
        show(text);
    } catch (...) {
        // Every exception type is caught; platform::FailureText turns the exception pointer into
        // the message given to report.
        report(platform::FailureText(std::current_exception()));
    }
}
