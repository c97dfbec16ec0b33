// The quick-commands panel, the left column of the terminal page: reads the quick-commands file once, shows
// its top-level entries as a searchable list in which every category with children is an expander, and
// hands the entry the user presses to its host. It never runs anything itself.
#pragma once

#include "core/command_entry.h"

#include <QAbstractButton>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace CommandViews {
class FadeIn;
class PlainTextLabel;
class ProgressRing;
} // namespace CommandViews

// The search box's clear button: the clear glyph at the box's end, shown while there is a query. It takes
// the keyboard focus in the panel's order like every row.
class QuickSearchClearButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int side = 24;
    explicit QuickSearchClearButton(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

// One entry drawn as a flat full-width button: an icon square and the name (at most two lines).
class QuickCommandItem : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int iconSquare = 28;
    static constexpr int glyphSize = 16;
    static constexpr int paddingX = 8;
    static constexpr int paddingY = 6;
    static constexpr int gap = 10;
    static constexpr int namePixelSize = 13;
    static constexpr int maxNameLines = 2;

    QuickCommandItem(CommandEntryPtr entry, QWidget *parent = nullptr);

    // The glyph drawn in the icon square and its tint.
    IconData glyph() const;
    QColor glyphColor() const;
    // The name as drawn at a given width of the item.
    QStringList nameLines(int width) const;
    int heightFor(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return heightFor(width); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    CommandEntryPtr m_entry;
};

// The header of a category expander: icon square, the name (semi-bold, wrapped, no line limit), a chevron.
class QuickCategoryHeader : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int padding = 8;
    static constexpr int namePixelSize = 13;

    explicit QuickCategoryHeader(std::shared_ptr<const CommandCategory> category, QWidget *parent = nullptr);

    IconData glyph() const;
    void setOpen(bool open);
    QStringList nameLines(int width) const;
    int heightFor(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return heightFor(width); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QRect nameRect(int width) const;

    std::shared_ptr<const CommandCategory> m_category;
    bool m_open = false;
};

// A category with children: the header and, while open, its children as command items, indented 16 px.
// A child that is itself a category is drawn as an item too, never as a nested expander.
class QuickCategoryExpander : public QWidget {
    Q_OBJECT
public:
    static constexpr int bodyIndent = 16;
    static constexpr int itemSpacing = 4;
    static constexpr int bodyBottom = 6;

    QuickCategoryExpander(std::shared_ptr<const CommandCategory> category, bool initiallyOpen,
                          std::function<bool(const QString &name)> highlighted,
                          std::function<void(const CommandEntryPtr &)> onItemPressed, QWidget *parent = nullptr);

    // Opens or closes it as the user does (the header's press).
    void toggle();
    bool isHighlighted() const;
    QuickCategoryHeader *header() const { return m_header; }
    const QList<QuickCommandItem *> &items() const { return m_items; }
    int heightFor(int width) const;

    // Called with the new state each time the user opens or closes it.
    std::function<void(bool open)> onExpansionChanged;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return heightFor(width); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::shared_ptr<const CommandCategory> m_category;
    std::function<bool(const QString &)> m_highlighted;
    QuickCategoryHeader *m_header = nullptr;
    QWidget *m_body = nullptr;
    QList<QuickCommandItem *> m_items;
    bool m_open = false;
};

class QuickCommandsPanel : public QWidget {
    Q_OBJECT
public:
    using Loader = std::function<CommandEntryList()>;

    static constexpr int panelWidth = 280;
    static constexpr int rowSpacing = 8;
    static constexpr int listPadding = 8;

    // `loader` reads and parses the file (the shipped asset when empty); it throws on any failure.
    explicit QuickCommandsPanel(std::function<void(const CommandEntryPtr &)> onCommandSelected,
                                QWidget *parent = nullptr, Loader loader = {});
    ~QuickCommandsPanel() override;

    // The state. Only the operations below change it.
    CommandEntryList commands;
    CommandEntryList filteredCommands;
    bool isLoading = true;
    std::optional<QString> errorMessage;
    QString searchQuery;
    QMap<QString, bool> expandedCategories;

    void _loadCommands();
    void _filterCommands(const QString &query);
    void build();

    // The open flags of a freshly loaded list of top-level entries, by name.
    static QMap<QString, bool> initialExpandedFlags(const CommandEntryList &entries);
    // Whether an entry is a category shown as an expander (one with at least one child).
    static bool isExpander(const BaseCommandEntry &entry);
    static IconData _getCommandTypeIcon(const BaseCommandEntry &entry);
    static QColor _getCommandTypeColor(const BaseCommandEntry &entry);

    // The control the keyboard focus goes to after the last row (the active terminal); the panel's own
    // order, search box, clear button, then the rows and their items top to bottom, leads there.
    void setFocusSuccessor(QWidget *successor);
    // The panel's focusable controls in keyboard order (hidden ones included).
    QList<QWidget *> focusOrder() const;

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *_buildHeader();
    QWidget *_buildSearchBar();
    QWidget *_buildCommandsList();
    QWidget *_buildCategoryExpander(const std::shared_ptr<const CommandCategory> &category);
    QWidget *_buildCommandItem(const CommandEntryPtr &entry);
    void rebuildRows();
    void buildVisibleRows();
    int rowHeight(QWidget *row, int width) const;
    void restyle();
    void pressed(const CommandEntryPtr &entry);
    void chainFocus();
    void placeClearButton();

    std::function<void(const CommandEntryPtr &)> m_onCommandSelected;
    Loader m_loader;

    QStackedWidget *m_views = nullptr;
    QWidget *m_stateCard = nullptr;
    CommandViews::ProgressRing *m_ring = nullptr;
    QLabel *m_stateGlyph = nullptr;
    CommandViews::PlainTextLabel *m_stateText = nullptr;
    QWidget *m_listCard = nullptr;
    CommandViews::FadeIn *m_fade = nullptr;
    QLineEdit *m_search = nullptr;
    QAction *m_searchGlyph = nullptr;
    QuickSearchClearButton *m_clear = nullptr;
    QPointer<QWidget> m_focusSuccessor;
    QStackedWidget *m_rowsStack = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_rowsContainer = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QWidget *m_noMatch = nullptr;
    QList<QWidget *> m_rows;
    bool m_buildingRows = false;
    int m_styledBrightness = -1;
};
