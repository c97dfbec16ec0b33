/*
 * Draws read-only plain text in a fixed-width font inside a scroll area, with mouse and keyboard
 * selection and copying. setText builds an index of line starts and the widest line in columns,
 * which updateScrollBars turns into ranges: vertical in whole lines, horizontal in pixels. unitAt
 * is the one rule for how many UTF-16 units and columns a character takes. Painting, hit-testing
 * and positioning all walk lines with it, so they agree on columns. The selection is a pair of
 * text offsets, anchor and cursor, in either order.
 */
#include "services/result_text_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace {

constexpr int tabColumns = 8;
constexpr int leftMargin = 4;

// Code points counted as two columns; any other printable one counts as one.
bool isWide(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) || (c >= 0xAC00 && c <= 0xD7A3)
           || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60)
           || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) || (c >= 0x1F900 && c <= 0x1F9FF)
           || (c >= 0x20000 && c <= 0x3FFFD);
}

// One character as shown: where it starts, how many UTF-16 units it takes and how many columns.
struct Unit {
    qsizetype length;
    int columns;
    bool simple; // drawn in a run with its neighbours: one column in the fixed-width font
};

// column is where the character starts, which tabs need: at column 3 a tab takes 8 - 3 % 8 = 5
// columns, reaching column 8. end bounds the look for a low surrogate, so a lone surrogate is one
// unit of one column.
Unit unitAt(const QString &text, qsizetype i, qsizetype end, int column)
{
    const char16_t c = text.at(i).unicode();
    if (c == u'\t')
        return {1, tabColumns - column % tabColumns, false};
    if (c >= 0x20 && c < 0x7F)
        return {1, 1, true};
    if (c < 0x20 || c == 0x7F)
        return {1, 0, false}; // other control characters (a carriage return before the line feed) show nothing
    char32_t code = c;
    qsizetype length = 1;
    if (QChar::isHighSurrogate(c) && i + 1 < end && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
        code = QChar::surrogateToUcs4(c, text.at(i + 1).unicode());
        length = 2;
    }
    const QChar::Category category = QChar::category(code);
    if (category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing || category == QChar::Other_Format)
        return {length, 0, false};
    // Only characters below U+0300 may join a run with their neighbours; the others are drawn one
    // at a time at their own column.
    return {length, isWide(code) ? 2 : 1, c < 0x300};
}

} // namespace

ResultTextView::ResultTextView(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    // The empty text still has a first line starting at 0.
    m_lineStarts.push_back(0);
}

void ResultTextView::setText(QString text)
{
    m_text = std::move(text);
    // Sized once: growing the index by doubling would need half as much again while it grows.
    m_lineStarts = {};
    // One entry per line feed plus the first line, e.g. "a\nb\n" gives the starts 0, 2 and 4.
    m_lineStarts.reserve(size_t(m_text.count(QLatin1Char('\n'))) + 1);
    m_lineStarts.push_back(0);
    m_widestColumns = 0;
    const qsizetype size = m_text.size();
    const QChar *data = m_text.constData();
    int column = 0;
    for (qsizetype i = 0; i < size;) {
        const char16_t c = data[i].unicode();
        if (c == u'\n') {
            m_widestColumns = std::max(m_widestColumns, column);
            column = 0;
            m_lineStarts.push_back(quint32(++i));
            continue;
        }
        // Printable ASCII is counted here without calling unitAt, which would give the same one
        // unit and one column.
        if (c >= 0x20 && c < 0x7F) {
            ++column;
            ++i;
            continue;
        }
        const Unit unit = unitAt(m_text, i, size, column);
        column += unit.columns;
        i += unit.length;
    }
    m_widestColumns = std::max(m_widestColumns, column);
    m_anchor = m_cursor = 0;
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    updateScrollBars();
    viewport()->update();
}

qsizetype ResultTextView::lineEnd(int line) const
{
    // The end excludes the line feed: one before the next line's start, or the text's end for the
    // last line.
    return line + 1 < lineCount() ? lineStart(line + 1) - 1 : m_text.size();
}

QString ResultTextView::lineText(int line) const
{
    if (line < 0 || line >= lineCount())
        return {};
    return m_text.mid(lineStart(line), lineEnd(line) - lineStart(line));
}

int ResultTextView::lineAt(qsizetype offset) const
{
    const auto after = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), quint32(offset));
    return int(after - m_lineStarts.begin()) - 1;
}

// A length past the line's end is cut to it, so it gives the line's full width.
int ResultTextView::columnsOf(int line, qsizetype length) const
{
    const qsizetype start = lineStart(line);
    const qsizetype end = std::min(lineEnd(line), start + length);
    int column = 0;
    for (qsizetype i = start; i < end;) {
        const Unit unit = unitAt(m_text, i, end, column);
        column += unit.columns;
        i += unit.length;
    }
    return column;
}

int ResultTextView::lineHeight() const
{
    return fontMetrics().lineSpacing();
}

int ResultTextView::columnWidth() const
{
    // At least 1, so the divisions by it in painting and hit-testing never divide by zero.
    return std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('M')));
}

void ResultTextView::updateScrollBars()
{
    // Vertical values are line numbers, and the last one shows the final page: 100 lines with 20
    // in view give the range 0 to 80.
    const int shown = std::max(1, viewport()->height() / lineHeight());
    verticalScrollBar()->setRange(0, std::max(0, lineCount() - shown));
    verticalScrollBar()->setPageStep(shown);
    verticalScrollBar()->setSingleStep(1);
    // Horizontal values are pixels, computed in 64 bits and clamped into int so that a very wide
    // line cannot overflow the range.
    const qint64 contentWidth = qint64(m_widestColumns) * columnWidth() + 2 * leftMargin;
    horizontalScrollBar()->setRange(0, int(std::clamp<qint64>(contentWidth - viewport()->width(), 0, INT_MAX)));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(columnWidth());
}

void ResultTextView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void ResultTextView::changeEvent(QEvent *event)
{
    // A new font changes line height and column width, and with them both ranges.
    if (event->type() == QEvent::FontChange)
        updateScrollBars();
    QAbstractScrollArea::changeEvent(event);
}

void ResultTextView::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    const int height = lineHeight();
    const int width = columnWidth();
    const int ascent = fontMetrics().ascent();
    const int scrolledX = horizontalScrollBar()->value();
    // The columns in view, widened by two on each side so that characters across an edge are still
    // drawn.
    const int firstColumn = std::max(0, (scrolledX - leftMargin) / width - 2);
    const int lastColumn = (scrolledX + viewport()->width()) / width + 2;
    const qsizetype selStart = std::min(m_anchor, m_cursor);
    const qsizetype selEnd = std::max(m_anchor, m_cursor);
    const QColor textColor = palette().color(QPalette::Text);
    const QColor selectedColor = palette().color(QPalette::HighlightedText);
    const int first = verticalScrollBar()->value();
    // The + 1 includes a partly shown line at the bottom, capped at the last line.
    const int last = std::min(lineCount() - 1, first + viewport()->height() / height + 1);
    auto xOf = [&](int column) { return leftMargin - scrolledX + column * width; };

    for (int line = first; line <= last; ++line) {
        const int top = (line - first) * height;
        const qsizetype start = lineStart(line);
        const qsizetype end = lineEnd(line);
        QRect selected;
        if (selStart < selEnd && selStart <= end && selEnd > start) {
            const int from = columnsOf(line, std::max(selStart, start) - start);
            // A selection that goes on past the line takes its line feed, shown as one column.
            const int to = selEnd > end ? columnsOf(line, end - start) + 1 : columnsOf(line, selEnd - start);
            selected = QRect(xOf(from), top, (to - from) * width, height);
            p.fillRect(selected, palette().brush(QPalette::Highlight));
        }
        // Only the characters in view are drawn: runs of plain characters together, the others one by one,
        // each at its own column.
        int column = 0;
        qsizetype i = start;
        QString run;
        int runColumn = 0;
        // Draws the run in the text colour, then again in the highlighted colour clipped to the
        // selection, so a run half in the selection changes colour exactly at its edge.
        auto flush = [&] {
            if (run.isEmpty())
                return;
            p.setPen(textColor);
            p.drawText(xOf(runColumn), top + ascent, run);
            if (!selected.isEmpty()) {
                p.save();
                p.setClipRect(selected);
                p.setPen(selectedColor);
                p.drawText(xOf(runColumn), top + ascent, run);
                p.restore();
            }
            run.clear();
        };
        // Units left of firstColumn are only counted, so the columns of later units stay right.
        while (i < end && column <= lastColumn) {
            const Unit unit = unitAt(m_text, i, end, column);
            // Zero-width units and tabs are never drawn; they only advance the column.
            if (column + unit.columns >= firstColumn && unit.columns > 0 && m_text.at(i) != QLatin1Char('\t')) {
                // A new run starts for a non-simple character, or where the run would not end at
                // this column, as after a skipped tab.
                if (!unit.simple || run.isEmpty() || runColumn + run.size() != column) {
                    flush();
                    runColumn = column;
                }
                run += QStringView(m_text).mid(i, unit.length);
                // A combining mark that follows is drawn with its character.
                qsizetype next = i + unit.length;
                // A mark below U+0300 is a control and never joins. A mark in a simple run makes
                // run.size() exceed its columns, so the next character starts a new run.
                while (next < end && unitAt(m_text, next, end, column).columns == 0 && m_text.at(next) >= QChar(0x300))
                    run += m_text.at(next++);
                if (!unit.simple)
                    flush();
                column += unit.columns;
                i = next;
                continue;
            }
            column += unit.columns;
            i += unit.length;
        }
        flush();
    }
}

qsizetype ResultTextView::offsetAt(const QPoint &point) const
{
    // Integer division rounds toward zero, so a point above the viewport needs the - 1: y = -5
    // with height 20 gives the line before the first shown.
    const int line = verticalScrollBar()->value() + point.y() / lineHeight() - (point.y() < 0 ? 1 : 0);
    if (line < 0)
        return 0;
    if (line >= lineCount())
        return m_text.size();
    const int width = columnWidth();
    const int x = point.x() + horizontalScrollBar()->value() - leftMargin;
    const qsizetype end = lineEnd(line);
    int column = 0;
    for (qsizetype i = lineStart(line); i < end;) {
        const Unit unit = unitAt(m_text, i, end, column);
        // A press on the right half of a character goes after it.
        if (x < (column * width) + (unit.columns * width) / 2)
            return i;
        column += unit.columns;
        i += unit.length;
    }
    return end;
}

QPoint ResultTextView::pointOf(qsizetype offset) const
{
    offset = std::clamp<qsizetype>(offset, 0, m_text.size());
    const int line = lineAt(offset);
    // x is the left edge of the character at offset and y the middle of its line, both in viewport
    // coordinates.
    const int x =
        leftMargin - horizontalScrollBar()->value() + columnsOf(line, offset - lineStart(line)) * columnWidth();
    return {x, (line - verticalScrollBar()->value()) * lineHeight() + lineHeight() / 2};
}

void ResultTextView::setSelection(qsizetype anchor, qsizetype cursor)
{
    m_anchor = std::clamp<qsizetype>(anchor, 0, m_text.size());
    m_cursor = std::clamp<qsizetype>(cursor, 0, m_text.size());
    viewport()->update();
}

QString ResultTextView::selectedText() const
{
    const qsizetype from = std::min(m_anchor, m_cursor);
    return m_text.mid(from, std::max(m_anchor, m_cursor) - from);
}

void ResultTextView::selectAll()
{
    setSelection(0, m_text.size());
}

void ResultTextView::copy() const
{
    if (hasSelection())
        QApplication::clipboard()->setText(selectedText());
}

void ResultTextView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const qsizetype at = offsetAt(event->position().toPoint());
    // Shift extends from the existing anchor; a plain press collapses the selection at the pressed
    // point.
    if (event->modifiers() & Qt::ShiftModifier)
        setSelection(m_anchor, at);
    else
        setSelection(at, at);
    m_selecting = true;
}

void ResultTextView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_selecting)
        return;
    const QPoint at = event->position().toPoint();
    // Dragging past an edge scrolls the text along.
    if (at.y() < 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() - 1);
    else if (at.y() >= viewport()->height())
        verticalScrollBar()->setValue(verticalScrollBar()->value() + 1);
    if (at.x() < 0)
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - columnWidth());
    else if (at.x() >= viewport()->width())
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + columnWidth());
    // The anchor stays put while the cursor follows, so dragging back past the anchor selects the
    // other way.
    setSelection(m_anchor, offsetAt(at));
}

void ResultTextView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_selecting) {
        m_selecting = false;
        // Only where the platform has a primary selection does a finished drag also fill it.
        if (hasSelection() && QApplication::clipboard()->supportsSelection())
            QApplication::clipboard()->setText(selectedText(), QClipboard::Selection);
    }
}

void ResultTextView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The word under the pointer (letters, digits, "_"), or the one character there.
    const qsizetype at = offsetAt(event->position().toPoint());
    auto inWord = [this](qsizetype i) {
        if (i < 0 || i >= m_text.size())
            return false;
        const QChar c = m_text.at(i);
        return c.isLetterOrNumber() || c == QLatin1Char('_');
    };
    qsizetype from = at, to = at;
    // In "foo_bar baz", a double click on "o" selects "foo_bar". On the space it selects just the
    // space, and on a line feed or past the end nothing.
    if (inWord(at)) {
        while (inWord(from - 1))
            --from;
        while (inWord(to))
            ++to;
    } else if (at < m_text.size() && m_text.at(at) != QLatin1Char('\n')) {
        to = at + 1;
    }
    setSelection(from, to);
    m_selecting = false;
}

void ResultTextView::keyPressEvent(QKeyEvent *event)
{
    if (event == QKeySequence::SelectAll) {
        selectAll();
        return;
    }
    if (event == QKeySequence::Copy) {
        copy();
        return;
    }
    QScrollBar *lines = verticalScrollBar();
    switch (event->key()) {
    case Qt::Key_Home:
        // Home goes to the first column, and with Control also to the first line; End moves only
        // with Control, to the last line.
        if (event->modifiers() & Qt::ControlModifier)
            lines->setValue(0);
        horizontalScrollBar()->setValue(0);
        return;
    case Qt::Key_End:
        if (event->modifiers() & Qt::ControlModifier)
            lines->setValue(lines->maximum());
        return;
    default: break;
    }
    // Arrows and page keys scroll; everything else (Escape, Enter) goes on to the dialog.
    QAbstractScrollArea::keyPressEvent(event);
}

void ResultTextView::contextMenuEvent(QContextMenuEvent *event)
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Copy is enabled only when something is selected; the menu deletes itself once closed.
    QAction *copyAction = menu->addAction(QStringLiteral("复制"), this, &ResultTextView::copy);
    copyAction->setEnabled(hasSelection());
    menu->addAction(QStringLiteral("全选"), this, &ResultTextView::selectAll);
    menu->popup(event->globalPos());
}
