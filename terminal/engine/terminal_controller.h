// A tab's view state that outlives its view: the selection (which follows the text it covers) and the keyboard
// focus handle. No widget code beyond the handle's pointer; painting and mouse mapping are the view's.
#pragma once

#include <QObject>
#include <QPointer>

#include <optional>

class TerminalSurface;

// A point in a terminal's text: an absolute line number (see TerminalSurface) and a column.
struct TerminalPoint {
    qint64 line = 0;
    int column = 0;
    friend bool operator==(const TerminalPoint &, const TerminalPoint &) = default;
    friend auto operator<=>(const TerminalPoint &, const TerminalPoint &) = default;
};

// The view state of one terminal that outlives its view: the selection. No widget code.
class TerminalController : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Follows the terminal whose text is selected: as in xterm, the selection goes when the program changes a
    // line under it (scrolling keeps it on its text), or when its text leaves the scrollback.
    void follow(TerminalSurface *surface);

    bool hasSelection() const { return m_anchor && m_extent && *m_anchor != *m_extent; }
    // Selection from `anchor` to `extent` (either order); the end column is exclusive.
    void setSelection(TerminalPoint anchor, TerminalPoint extent);
    void setExtent(TerminalPoint extent);
    void clearSelection();
    // Ordered bounds; meaningful only when hasSelection().
    TerminalPoint selectionStart() const;
    TerminalPoint selectionEnd() const;
    QString selectedText(const TerminalSurface &surface) const;

signals:
    void selectionChanged();

private:
    void contentsChanged();
    void noteSelected();

    QPointer<TerminalSurface> m_surface;
    quint64 m_selectedVersion = 0; // the terminal's contents version when the selection was last set
    qint64 m_stableBelow = 0;      // lines above this one were in the scrollback at the last look
    std::optional<TerminalPoint> m_anchor;
    std::optional<TerminalPoint> m_extent;
};

// The keyboard-focus handle of a tab's terminal view: the view attaches itself; the tab asks for focus through it.
class QWidget;
class FocusHandle : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    void attach(QWidget *widget);
    void requestFocus();
    bool hasFocus() const;
    // After release the handle refers to no widget and focus requests do nothing.
    void release();
    bool isReleased() const { return m_released; }

private:
    QWidget *widget() const;
    QObject *m_widget = nullptr; // guarded by the destroyed signal
    bool m_released = false;
};
