/*
 * Keeps a terminal's selection as two optional points and drops it when the text under it changes.
 * Setting the selection notes the followed surface's contents version, and each contentsChanged()
 * compares the versions of the selected lines against it. follow() moves the signal connection to
 * a new surface. FocusHandle keeps a widget pointer that the widget's destroyed signal clears, and
 * refuses it once released.
 */
#include "terminal_controller.h"

#include "terminal_surface.h"

#include <QWidget>

#include <algorithm>

void TerminalController::follow(TerminalSurface *surface)
{
    if (m_surface == surface)
        return;
    if (m_surface)
        disconnect(m_surface, nullptr, this, nullptr);
    m_surface = surface;
    noteSelected();
    if (surface)
        connect(surface, &TerminalSurface::contentsChanged, this, &TerminalController::contentsChanged);
}

void TerminalController::contentsChanged()
{
    if (!m_surface)
        return;
    const qint64 first = m_surface->firstLineNumber();
    const qint64 screenTop = first + m_surface->scrollbackCount();
    // Lines that were in the scrollback already at the last look never change; the others may have, also those
    // that have scrolled into the scrollback since. A change gives its line a version above any read before it.
    const qint64 from = m_stableBelow;
    // The boundary advances even with no selection, so the next check starts from the current
    // screen top.
    m_stableBelow = screenTop;
    if (!hasSelection())
        return;
    const TerminalPoint s = selectionStart();
    const TerminalPoint e = selectionEnd();
    // A start above the first kept line means selected text has left the scrollback.
    bool changed = s.line < first;
    const qint64 end = std::min(e.line + 1, first + m_surface->lineCount());
    for (qint64 line = std::max(s.line, from); !changed && line < end; ++line)
        changed = m_surface->lineVersion(int(line - first)) > m_selectedVersion;
    if (changed)
        clearSelection();
}

void TerminalController::noteSelected()
{
    if (!m_surface)
        return;
    m_selectedVersion = m_surface->contentsVersion();
    m_stableBelow = m_surface->firstLineNumber() + m_surface->scrollbackCount();
}

void TerminalController::setSelection(TerminalPoint anchor, TerminalPoint extent)
{
    m_anchor = anchor;
    m_extent = extent;
    noteSelected();
    emit selectionChanged();
}

void TerminalController::setExtent(TerminalPoint extent)
{
    // With no anchor yet, the selection starts and ends at extent, so it stays empty until the
    // extent moves.
    if (!m_anchor)
        m_anchor = extent;
    m_extent = extent;
    noteSelected();
    emit selectionChanged();
}

void TerminalController::clearSelection()
{
    // Nothing to clear means no signal.
    if (!m_anchor && !m_extent)
        return;
    m_anchor.reset();
    m_extent.reset();
    emit selectionChanged();
}

TerminalPoint TerminalController::selectionStart() const
{
    if (!m_anchor || !m_extent)
        return {};
    return std::min(*m_anchor, *m_extent);
}

TerminalPoint TerminalController::selectionEnd() const
{
    if (!m_anchor || !m_extent)
        return {};
    return std::max(*m_anchor, *m_extent);
}

QString TerminalController::selectedText(const TerminalSurface &surface) const
{
    if (!hasSelection())
        return {};
    const TerminalPoint s = selectionStart();
    const TerminalPoint e = selectionEnd();
    return surface.text(s.line, s.column, e.line, e.column);
}

void FocusHandle::attach(QWidget *w)
{
    if (m_widget)
        disconnect(m_widget, nullptr, this, nullptr);
    m_widget = w;
    if (w)
        connect(w, &QObject::destroyed, this, [this] { m_widget = nullptr; });
}

QWidget *FocusHandle::widget() const
{
    return m_released ? nullptr : static_cast<QWidget *>(m_widget);
}

void FocusHandle::requestFocus()
{
    if (QWidget *w = widget())
        w->setFocus(Qt::OtherFocusReason);
}

bool FocusHandle::hasFocus() const
{
    const QWidget *w = widget();
    return w && w->hasFocus();
}

void FocusHandle::release()
{
    attach(nullptr);
    m_released = true;
}
