#include "terminal_controller.h"

#include "terminal_surface.h"

#include <QWidget>

void TerminalController::setSelection(TerminalPoint anchor, TerminalPoint extent)
{
    m_anchor = anchor;
    m_extent = extent;
    emit selectionChanged();
}

void TerminalController::setExtent(TerminalPoint extent)
{
    if (!m_anchor)
        m_anchor = extent;
    m_extent = extent;
    emit selectionChanged();
}

void TerminalController::clearSelection()
{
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
