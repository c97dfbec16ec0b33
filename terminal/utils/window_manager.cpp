/*
 * Manages one top-level widget: applies window options once both options and the window are known,
 * turns maximize and close events into signals, and lets the window be moved and resized from an
 * edge band. Mouse events are filtered on the native QWindow so the band works above child
 * widgets; a press in the band asks the platform for a system move or resize and, failing that,
 * follows the mouse itself from the press position and starting geometry until release. An
 * override cursor is pushed while the pointer is over the band and popped when it leaves, when
 * resizing stops being possible and on destruction.
 */
#include "utils/window_manager.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QWindowStateChangeEvent>

WindowManager::WindowManager(QObject *parent)
    : QObject(parent)
{
}

WindowManager::~WindowManager()
{
    // An override cursor still pushed would outlive the manager and keep the resize shape for the
    // whole application.
    setEdgeCursor({});
}

// Works in either order with attach(): options given first are applied when a window arrives, and
// options given later are applied at once.
void WindowManager::waitUntilReadyToShow(const WindowOptions &options, std::function<void()> ready)
{
    m_options = options;
    m_ready = std::move(ready);
    if (m_window)
        applyOptions();
}

void WindowManager::attach(QWidget *window)
{
    // Re-attaching moves the filter, so the old window no longer feeds this manager.
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (!m_window)
        return;
    m_window->installEventFilter(this);
    // Recorded so that maximized() and unmaximized() are only emitted on a real change of state.
    m_wasMaximized = m_window->isMaximized();
    if (m_options)
        applyOptions();
    installWindowFilter();
}

void WindowManager::applyOptions()
{
    const WindowOptions &o = *m_options;
    QWidget *w = m_window;
    w->setWindowFlag(Qt::FramelessWindowHint, o.titleBarHidden);
    w->setWindowFlag(Qt::WindowStaysOnTopHint, o.alwaysOnTop);
    if (!o.title.isEmpty())
        w->setWindowTitle(o.title);
    if (o.minimumSize.isValid())
        w->setMinimumSize(o.minimumSize);
    if (o.size.isValid())
        w->resize(o.size.expandedTo(w->minimumSize()));
    if (o.center) {
        QScreen *screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            QRect frame(QPoint(0, 0), w->size());
            // Centres on the screen's available area, which leaves out areas the desktop reserves.
            frame.moveCenter(screen->availableGeometry().center());
            w->move(frame.topLeft());
        }
    }
    if (o.fullScreen)
        w->setWindowState(w->windowState() | Qt::WindowFullScreen);
    // Changing window flags can give the widget a new native window, so the filter is moved to
    // whatever handle exists now.
    installWindowFilter();
    if (m_ready) {
        // Moved out and cleared so the callback runs once even when applyOptions runs again; it is
        // queued on this object so it runs after these settings are processed and is dropped if
        // the manager is deleted first.
        auto ready = std::move(m_ready);
        m_ready = nullptr;
        QTimer::singleShot(0, this, [ready] { ready(); });
    }
}

void WindowManager::installWindowFilter()
{
    if (!m_window)
        return;
    // Mouse events reach the native window before any child widget: the edge band works over every child.
    m_window->winId();
    QWindow *handle = m_window->windowHandle();
    // The same handle already carries the filter; installing it again is skipped.
    if (handle == m_handle)
        return;
    if (m_handle)
        m_handle->removeEventFilter(this);
    m_handle = handle;
    if (m_handle)
        m_handle->installEventFilter(this);
}

void WindowManager::show()
{
    if (m_window)
        m_window->show();
    installWindowFilter();
}

void WindowManager::focus()
{
    if (!m_window)
        return;
    m_window->raise();
    m_window->activateWindow();
}

bool WindowManager::isMaximized() const
{
    return m_window && m_window->isMaximized();
}

void WindowManager::maximize()
{
    if (m_window)
        m_window->showMaximized();
}

void WindowManager::unmaximize()
{
    if (m_window)
        m_window->showNormal();
}

void WindowManager::toggleMaximized()
{
    if (isMaximized())
        unmaximize();
    else
        maximize();
}

void WindowManager::minimize()
{
    if (m_window)
        m_window->showMinimized();
}

void WindowManager::close()
{
    if (m_window)
        m_window->close();
}

void WindowManager::destroy()
{
    m_destroying = true;
    setEdgeCursor({});
    if (m_window) {
        m_window->hide();
        m_window->deleteLater();
    }
    QCoreApplication::quit();
}

void WindowManager::startDragging(QPoint globalPos)
{
    // A full-screen window is not moved.
    if (!m_window || m_window->isFullScreen())
        return;
    installWindowFilter();
    // startSystemMove returns false when the platform offers no move; then the manual move below
    // takes over.
    if (m_handle && m_handle->startSystemMove())
        return;
    // No move offered by the desktop: follow the mouse until the button is released.
    m_manual = Manual::move;
    m_pressGlobal = globalPos;
    m_pressGeometry = m_window->geometry();
}

// Outside the window nothing is returned. Left is checked before right and top before bottom, so a
// window narrower than two borders only gets the left edge. In a 400 × 300 window with an 8 px
// border, (3, 295) gives Left | Bottom.
Qt::Edges WindowManager::edgesAt(QPoint pos, QSize size, int border)
{
    Qt::Edges edges;
    if (pos.x() < 0 || pos.y() < 0 || pos.x() >= size.width() || pos.y() >= size.height())
        return edges;
    if (pos.x() < border)
        edges |= Qt::LeftEdge;
    else if (pos.x() >= size.width() - border)
        edges |= Qt::RightEdge;
    if (pos.y() < border)
        edges |= Qt::TopEdge;
    else if (pos.y() >= size.height() - border)
        edges |= Qt::BottomEdge;
    return edges;
}

// Each moved edge stops where the size would fall under the minimum, which is at least 1. With
// left 100, right 499, minimum width 200 and delta.x +350 on the left edge: min(450, 300) keeps
// the left at 300, a width of 200.
QRect WindowManager::resizedGeometry(QRect start, Qt::Edges edges, QPoint delta, QSize minimumSize)
{
    const int minW = qMax(1, minimumSize.width());
    const int minH = qMax(1, minimumSize.height());
    QRect r = start;
    if (edges & Qt::LeftEdge)
        r.setLeft(qMin(start.left() + delta.x(), start.right() - minW + 1));
    if (edges & Qt::RightEdge)
        r.setRight(qMax(start.right() + delta.x(), start.left() + minW - 1));
    if (edges & Qt::TopEdge)
        r.setTop(qMin(start.top() + delta.y(), start.bottom() - minH + 1));
    if (edges & Qt::BottomEdge)
        r.setBottom(qMax(start.bottom() + delta.y(), start.top() + minH - 1));
    return r;
}

bool WindowManager::resizable() const
{
    // Resizing is offered only for a normal window: not maximized, full screen or minimized.
    return m_window && !m_window->isMaximized() && !m_window->isFullScreen() && !m_window->isMinimized();
}

void WindowManager::setEdgeCursor(Qt::Edges edges)
{
    // Repeated moves over the same edges change nothing, so the override cursor stack gets at most
    // one entry from this manager.
    if (edges == m_cursorEdges)
        return;
    m_cursorEdges = edges;
    if (!edges) {
        if (m_cursorOverridden) {
            QGuiApplication::restoreOverrideCursor();
            m_cursorOverridden = false;
        }
        return;
    }
    Qt::CursorShape shape = Qt::SizeHorCursor;
    const bool left = edges & Qt::LeftEdge, right = edges & Qt::RightEdge;
    const bool top = edges & Qt::TopEdge, bottom = edges & Qt::BottomEdge;
    // Opposite corners share a diagonal shape; a single left or right edge keeps the horizontal
    // shape set above.
    if ((left && top) || (right && bottom))
        shape = Qt::SizeFDiagCursor;
    else if ((right && top) || (left && bottom))
        shape = Qt::SizeBDiagCursor;
    else if (top || bottom)
        shape = Qt::SizeVerCursor;
    // changeOverrideCursor replaces the entry already pushed instead of stacking another one.
    if (m_cursorOverridden) {
        QGuiApplication::changeOverrideCursor(QCursor(shape));
    } else {
        QGuiApplication::setOverrideCursor(QCursor(shape));
        m_cursorOverridden = true;
    }
}

bool WindowManager::handleWindowMouse(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        const QPoint global = e->globalPosition().toPoint();
        if (m_manual == Manual::move) {
            // The window follows the mouse by the pointer's displacement since the press, from the
            // geometry recorded then; the event is consumed.
            m_window->move(m_pressGeometry.topLeft() + (global - m_pressGlobal));
            return true;
        }
        if (m_manual == Manual::resize) {
            m_window->setGeometry(
                resizedGeometry(m_pressGeometry, m_manualEdges, global - m_pressGlobal, m_window->minimumSize()));
            return true;
        }
        // The hover cursor is only updated with no button held, so a drag that started over a
        // child does not change it.
        if (e->buttons() == Qt::NoButton)
            setEdgeCursor(resizable() ? edgesAt(e->position().toPoint(), m_window->size()) : Qt::Edges());
        return false;
    }
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() != Qt::LeftButton || !resizable())
            return false;
        const Qt::Edges edges = edgesAt(e->position().toPoint(), m_window->size());
        if (!edges)
            return false;
        // When the platform takes the resize the manager keeps no state; otherwise it resizes by
        // hand from the recorded press.
        if (!(m_handle && m_handle->startSystemResize(edges))) {
            m_manual = Manual::resize;
            m_manualEdges = edges;
            m_pressGlobal = e->globalPosition().toPoint();
            m_pressGeometry = m_window->geometry();
        }
        // A press in the band is consumed either way, so child widgets under the band never see
        // it.
        return true;
    }
    case QEvent::MouseButtonRelease:
        // The release ends a manual move or resize and is consumed; releases after a system move
        // or resize pass through.
        if (m_manual != Manual::none) {
            m_manual = Manual::none;
            return true;
        }
        return false;
    case QEvent::Leave:
        // During a manual drag the pointer may leave the window, so the cursor is kept until
        // release.
        if (m_manual == Manual::none)
            setEdgeCursor({});
        return false;
    default: return false;
    }
}

bool WindowManager::eventFilter(QObject *watched, QEvent *event)
{
    // Events on the native handle go through the mouse handling, whose true result stops them from
    // reaching the widgets.
    if (watched == m_handle && m_window)
        return handleWindowMouse(event);
    if (watched == m_window) {
        if (event->type() == QEvent::WindowStateChange) {
            const bool now = m_window->isMaximized();
            if (now != m_wasMaximized) {
                m_wasMaximized = now;
                if (now)
                    emit maximized();
                else
                    emit unmaximized();
            }
            // A window just maximized or made full screen cannot be resized, so any edge cursor is
            // dropped.
            if (!resizable())
                setEdgeCursor({});
        } else if (event->type() == QEvent::Close && !m_destroying) {
            emit closeRequested();
        }
    }
    // Widget events are never consumed here; they continue to their normal handlers.
    return QObject::eventFilter(watched, event);
}
