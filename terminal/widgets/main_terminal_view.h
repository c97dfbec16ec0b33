// The main view of the home page: the navigation pane (terminal page and about page), the quick-commands
// area, the tab view with one terminal view per tab, and the command toolbar area. The whole view fades in
// over 250 ms when it is made.
#pragma once

#include "core/command_entry.h"

#include <QList>
#include <QPointer>
#include <QTabBar>
#include <QWidget>

#include <functional>

class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QStackedWidget;
class QToolButton;
class TerminalTabData;
class TerminalView;
class NavigationPane;
class TabHeaderRow;
class QuickCommandsPanel;

// The tab headers: equal widths between minimumTabWidth and maximumTabWidth, each painting the
// command-prompt glyph and the tab's title (the active one in the accent colour, semi-bold), with a close
// button that is always shown.
class TerminalTabBar : public QTabBar {
    Q_OBJECT
public:
    static constexpr int minimumTabWidth = 80;
    static constexpr int maximumTabWidth = 240;
    static constexpr int tabHeight = 36;
    static constexpr int iconPixelSize = 16;
    static constexpr int titlePixelSize = 12;

    explicit TerminalTabBar(QWidget *parent = nullptr);
    void setTabWidth(int width);
    // The width every tab takes when `count` tabs share `available` pixels.
    static int equalTabWidth(int available, int count);

protected:
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override;
    void paintEvent(QPaintEvent *event) override;

private:
    int m_tabWidth = maximumTabWidth;
};

class MainTerminalView : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(int position)> onTabChanged;
        std::function<void()> onNewTab;
        std::function<void(int position)> onCloseTab;
        std::function<void(const CommandEntryPtr &entry)> onSendCommand;
        std::function<void(TerminalTabData *tab)> onTerminalSecondaryTap;
        std::function<void(const QString &command)> onToolbarCommand;
    };

    static constexpr int fadeDurationMs = 250;
    static constexpr int focusDelayMs = 50;
    static constexpr int quickCommandsWidth = 280;
    static constexpr int toolbarHeight = 44;
    static constexpr int bodyInset = 8;

    // `tabs` is the home page's own list; the view reads it at every rebuild and never changes it.
    MainTerminalView(int currentIndex, const QList<TerminalTabData *> &tabs, Callbacks callbacks,
                     QWidget *parent = nullptr);
    ~MainTerminalView() override;

    // The home page's rebuild: takes the new active position and brings the tab view in line with `tabs`.
    void rebuild(int currentIndex);

    int currentIndex() const { return m_currentIndex; }
    void selectPane(int index);

    // The close button of the tab at a position of the tab view (null when there is none).
    QToolButton *closeButton(int position) const;

protected:
    void changeEvent(QEvent *event) override;

private:
    struct TabEntry {
        TerminalTabData *tab = nullptr;
        QWidget *body = nullptr;
        TerminalView *view = nullptr;
    };

    void didUpdateWidget(int oldIndex);
    void _ensureCurrentTabFocus();
    void _buildTabView();
    void _buildTab(TerminalTabData *tab, int position);
    void onTabPicked(int position);
    void restyle();

    int m_currentIndex = 0;
    const QList<TerminalTabData *> &m_tabs;
    Callbacks m_callbacks;

    QGraphicsOpacityEffect *m_fadeEffect = nullptr;
    QPropertyAnimation *m_fadeAnimation = nullptr;

    NavigationPane *m_pane = nullptr;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_terminalPage = nullptr;
    QuickCommandsPanel *m_quickCommandsPanel = nullptr;
    TabHeaderRow *m_headerRow = nullptr;
    TerminalTabBar *m_tabBar = nullptr;
    QToolButton *m_addButton = nullptr;
    QStackedWidget *m_bodies = nullptr;
    QList<TabEntry> m_entries;
    bool m_syncing = false;
    int m_styledBrightness = -1;
};

// The compact navigation pane: the item "终端" at the top and the footer item "关于" at the bottom.
class NavigationPane : public QWidget {
    Q_OBJECT
public:
    static constexpr int paneWidth = 56;

    explicit NavigationPane(QWidget *parent = nullptr);
    void setSelectedIndex(int index);

signals:
    void itemChosen(int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QWidget *> m_items;
    int m_selected = 0;
};
