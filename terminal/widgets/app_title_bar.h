// The program's own title bar across the top of the home page: it moves the window when dragged, toggles
// maximise on a double click, and shows the app icon, the program's name, the maker's web address, the
// product version of the running program in a badge that fades in once the version is read, and the window
// buttons.
#pragma once

#include "utils/executable_version.h"

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

class QPropertyAnimation;
class ModernWindowButtons;
class WindowButton;
class WindowManager;

class AppTitleBar : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal badgeOpacity READ badgeOpacity WRITE setBadgeOpacity)
public:
    static constexpr int barHeight = 48;
    static constexpr int fadeDurationMs = 250;
    static inline const QString appName = QStringLiteral("Cindral工具箱");
    static inline const QString webAddress = QStringLiteral("www.cindral.example");
    static inline const QString loadingText = QStringLiteral("Loading...");

    struct Options {
        WindowManager *windowManager = nullptr;
        bool isWindowMaximized = false;
        // Where the version comes from (the program's own stamped version when empty).
        ExecutableVersion::Reader versionReader;
    };

    explicit AppTitleBar(Options options, QWidget *parent = nullptr);
    explicit AppTitleBar(WindowManager *windowManager, QWidget *parent = nullptr);
    ~AppTitleBar() override;

    // The home page's rebuild with its maximised flag.
    void setWindowMaximized(bool maximized);

    QString versionText() const { return m_versionText; }
    qreal badgeOpacity() const { return m_badgeOpacity; }
    void setBadgeOpacity(qreal opacity);
    // Where the badge is laid out in the bar.
    QRect badgeRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void placeShadow();
    void _loadVersion(const ExecutableVersion::Reader &reader);
    void toggleMaximize();
    QFont nameFont() const;
    QFont addressFont() const;
    QFont badgeFont() const;

    WindowManager *m_windowManager;
    QString m_versionText = loadingText;
    qreal m_badgeOpacity = 0.0;
    QPropertyAnimation *m_fadeAnimation = nullptr;
    ModernWindowButtons *m_buttons = nullptr;
    // The bar's shadow falls on what lies below it: a strip of the parent, above the bar's siblings.
    QPointer<QWidget> m_shadow;
    bool m_pressed = false;
    QPoint m_pressGlobal;
};
