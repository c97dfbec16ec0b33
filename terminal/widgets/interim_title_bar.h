// A plain stand-in for the program's own title bar until that bar is built: a 48 px strip that moves the
// window when dragged and toggles maximise on a double click, with minimise, maximise or restore, and close
// buttons at its right end.
#pragma once

#include <QWidget>

class QToolButton;
class WindowManager;

class InterimTitleBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 48;

    explicit InterimTitleBar(WindowManager *windowManager, QWidget *parent = nullptr);

    void setWindowMaximized(bool maximized);
    bool isWindowMaximized() const { return m_maximized; }
    QToolButton *minimizeButton() const { return m_minimize; }
    QToolButton *maximizeButton() const { return m_maximize; }
    QToolButton *closeButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void toggleMaximize();
    void updateIcons();

    WindowManager *m_windowManager;
    bool m_maximized = false;
    bool m_pressed = false;
    QPoint m_pressGlobal;
    QToolButton *m_minimize;
    QToolButton *m_maximize;
    QToolButton *m_close;
};
