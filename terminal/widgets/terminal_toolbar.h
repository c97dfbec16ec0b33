// The command toolbar, the 44 px bar under the terminal tab view: reads the toolbar file once and shows one
// button per command; with more than nine commands the first eight are on the bar and a drop-down holds the
// rest. Pressing a command hands its text to the host. It never runs anything itself.
#pragma once

#include "core/command_entry.h"

#include <QAbstractButton>
#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>

class QFrame;
class QHBoxLayout;
class QLabel;
class QListView;
class QPropertyAnimation;
class QScrollArea;
class QScrollBar;
class QStackedWidget;

namespace CommandViews {
class FadeIn;
class PlainTextLabel;
class ProgressRing;
} // namespace CommandViews

// One command on the bar: its icon (when it has one) and its label.
class ToolbarButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int buttonHeight = 32;
    static constexpr int paddingX = 10;
    static constexpr int iconSize = 16;
    static constexpr int iconGap = 4;
    static constexpr int labelPixelSize = 12;

    explicit ToolbarButton(_ToolbarCommand command, QWidget *parent = nullptr);
    // The icon and label colour for the present hover and press state.
    QColor foreground() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    _ToolbarCommand m_command;
};

// The overflow commands as list rows: the label, and the icon when the command has one. Icons are drawn when a
// row first shows them.
class ToolbarCommandModel : public QAbstractListModel {
    Q_OBJECT
public:
    ToolbarCommandModel(const QList<_ToolbarCommand> &commands, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // Drops the drawn icons, so that they are drawn again in the present theme.
    void refreshIcons();

private:
    const QList<_ToolbarCommand> &m_commands;
    const bool m_anyIcon;
    mutable QHash<char32_t, QPixmap> m_icons;
    mutable QPixmap m_blank;
};

// The overflow drop-down: "更多 (<count>)" with a list of the commands that do not fit on the bar. A press opens
// the list below the button, centred on it; a press while it is open closes it. The list is made when it first
// opens, and it lays out only the rows in view, so that a file of any length costs nothing until then and little
// after.
class ToolbarOverflowButton : public QToolButton {
    Q_OBJECT
public:
    static constexpr int visibleRows = 12;

    ToolbarOverflowButton(QList<_ToolbarCommand> commands, std::function<void(const QString &)> onCommand,
                          QWidget *parent = nullptr);
    QString title() const;
    // Draws the items' icons again in the present theme's text colour.
    void refreshIcons();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The open list, or null while it is closed (or not made yet).
    QListView *shownList() const;
    void openList();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void choose(const QModelIndex &index);

    QList<_ToolbarCommand> m_commands;
    std::function<void(const QString &)> m_onCommand;
    QPointer<QFrame> m_popup;
    QListView *m_list = nullptr;
    ToolbarCommandModel *m_model = nullptr;
};

// A 32 x 32 button with a chevron that scrolls the button row.
class ToolbarScrollButton : public QAbstractButton {
    Q_OBJECT
public:
    ToolbarScrollButton(bool left, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_left;
};

class TerminalToolbar : public QWidget {
    Q_OBJECT
public:
    using Loader = std::function<QList<_ToolbarCommand>()>;

    static constexpr int barHeight = 44;
    static constexpr int maxCommandsWithoutOverflow = 9;
    static constexpr int barCommandsWithOverflow = 8;
    static constexpr int buttonSpacing = 8;
    static constexpr int scrollStep = 120;
    static constexpr int scrollDurationMs = 150;

    // `loader` reads and parses the file (the shipped asset when empty); it throws on any failure.
    explicit TerminalToolbar(std::function<void(const QString &command)> onCommand, QWidget *parent = nullptr,
                             Loader loader = {});
    ~TerminalToolbar() override;

    // The state. Only the operations below change it.
    QList<_ToolbarCommand> commands;
    bool isLoading = true;
    std::optional<QString> errorMessage;
    bool canScrollLeft = false;
    bool canScrollRight = false;

    void _loadCommands();
    void _updateScrollIndicators();
    void _scrollLeft();
    void _scrollRight();
    void build();

    // How many of n commands sit on the bar; the rest go to the drop-down.
    static int barCommandCount(int n);

    // The horizontal offset of the button row (null until a loaded bar is built).
    QScrollBar *toolbarScrollController() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildLoadedBar();
    void scrollBy(int delta);
    void send(const QString &command);

    std::function<void(const QString &)> m_onCommand;
    Loader m_loader;

    QStackedWidget *m_views = nullptr;
    QWidget *m_stateView = nullptr;
    CommandViews::ProgressRing *m_ring = nullptr;
    QLabel *m_stateGlyph = nullptr;
    CommandViews::PlainTextLabel *m_stateText = nullptr;
    QWidget *m_loadedBar = nullptr;
    CommandViews::FadeIn *m_fade = nullptr;
    QScrollArea *m_row = nullptr;
    ToolbarScrollButton *m_left = nullptr;
    ToolbarScrollButton *m_right = nullptr;
    ToolbarOverflowButton *m_overflow = nullptr;
    QPropertyAnimation *m_scrollAnimation = nullptr;
};
