/*
 * Places its items left to right at their size hints and starts a new row when the next item would
 * pass the right edge. doLayout both measures and places: heightForWidth and rowCount run it
 * without applying any geometry, and setGeometry runs it with geometry applied. The layout owns
 * its items and deletes them when it is destroyed.
 */
#include "widgets/flow_layout.h"

#include <QWidget>

FlowLayout::FlowLayout(int horizontalSpacing, int verticalSpacing, QWidget *parent)
    : QLayout(parent)
    , m_hSpacing(horizontalSpacing)
    , m_vSpacing(verticalSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

int FlowLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    // The layout asks for no extra space in either direction; its height comes from
    // heightForWidth.
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    return doLayout(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    // The minimum is the largest single item plus the margins, because any item can sit on a row
    // of its own.
    for (const QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const
{
    // No wider hint is given, because the real height depends on the width.
    return minimumSize();
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, true);
}

int FlowLayout::rowCount(int width) const
{
    int rows = 0;
    doLayout(QRect(0, 0, width, 0), false, &rows);
    return rows;
}

int FlowLayout::doLayout(const QRect &rect, bool apply, int *rows) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    int rowsUsed = 0;
    for (QLayoutItem *item : m_items) {
        // Hidden widgets take no space and do not start a row.
        if (item->widget() && item->widget()->isHidden())
            continue;
        const QSize hint = item->sizeHint();
        // Counted at the first visible item, so an empty or all-hidden layout reports 0 rows.
        if (rowsUsed == 0)
            rowsUsed = 1;
        // An item wraps only when its row already holds something, so an item wider than the area
        // still gets a row to itself. With a width of 100, spacing of 8 and items 40 wide, the
        // first two sit at x = 0 and x = 48; the third would end at 96 + 40 = 136, so it wraps.
        if (x > area.x() && x + hint.width() > area.right() + 1) {
            x = area.x();
            y += rowHeight + m_vSpacing;
            rowHeight = 0;
            ++rowsUsed;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + m_hSpacing;
        rowHeight = qMax(rowHeight, hint.height());
    }
    if (rows)
        *rows = rowsUsed;
    const QMargins m = contentsMargins();
    // For example, two rows 30 tall with a spacing of 8 give 38 + 30 = 68, plus the bottom margin.
    return y + rowHeight - rect.y() + m.bottom();
}
