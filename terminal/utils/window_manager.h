// The frameless main window's manager: applies the window options once the window exists, shows it,
// answers the maximised query, maximises, restores, minimises, closes and destroys it, and reports its
// maximise, restore and close events. A frameless window has no borders of its own on Linux, so the
// manager also lets the user resize it by its edges and move it from a drag area (the desktop's own move
// and resize where it offers them, else by following the mouse).
#pragma once

#include <QColor>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QMouseEvent;
class QWindow;

struct WindowOptions {
    QSize size;
    bool center = true;
    QSize minimumSize;
    bool alwaysOnTop = false;
    bool fullScreen = false;
    QColor backgroundColor = Qt::white;
    bool skipTaskbar = false;
    QString title;
    bool titleBarHidden = true;
};

class WindowManager : public QObject {
    Q_OBJECT
public:
    explicit WindowManager(QObject *parent = nullptr);
    ~WindowManager() override;

    // Options to apply when the window is attached; `ready` runs (on the event loop) once they are applied.
    void waitUntilReadyToShow(const WindowOptions &options, std::function<void()> ready);
    // The top-level widget that is the window. Applies pending options.
    void attach(QWidget *window);
    QWidget *window() const { return m_window; }
    const std::optional<WindowOptions> &options() const { return m_options; }

    void show();
    void focus();
    bool isMaximized() const;
    void maximize();
    void unmaximize();
    // Maximises a window that is not maximised and restores one that is; its real state decides.
    void toggleMaximized();
    void minimize();
    // A close request: it reaches the listeners of closeRequested like a close from the desktop.
    void close();
    // Hides and deletes the window and ends the event loop.
    void destroy();
    // Starts moving the window with the mouse (its primary button is held down at globalPos).
    void startDragging(QPoint globalPos);

    // Width of the band along the edges that resizes the window.
    static constexpr int resizeBorder = 6;
    // The edges a point of a window of the given size lies on (none when it lies inside the band).
    static Qt::Edges edgesAt(QPoint pos, QSize size, int border = resizeBorder);
    // The geometry after dragging the given edges by delta, kept at least minimumSize.
    static QRect resizedGeometry(QRect start, Qt::Edges edges, QPoint delta, QSize minimumSize);

signals:
    void maximized();
    void unmaximized();
    void closeRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyOptions();
    void installWindowFilter();
    bool handleWindowMouse(QEvent *event);
    void setEdgeCursor(Qt::Edges edges);
    bool resizable() const;

    QPointer<QWidget> m_window;
    QPointer<QWindow> m_handle;
    std::optional<WindowOptions> m_options;
    std::function<void()> m_ready;
    bool m_wasMaximized = false;
    bool m_destroying = false;

    // Following the mouse where the desktop does not move or resize the window itself.
    enum class Manual { none, move, resize };
    Manual m_manual = Manual::none;
    Qt::Edges m_manualEdges;
    QPoint m_pressGlobal;
    QRect m_pressGeometry;
    bool m_cursorOverridden = false;
    Qt::Edges m_cursorEdges;
};
