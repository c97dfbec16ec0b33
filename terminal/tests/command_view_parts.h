// The parts of the quick-commands panel and the command toolbar as a test outside them finds them: by object
// name, and the state text by what the views show.
#pragma once

#include "widget_lookup.h"
#include "widgets/command_view_support.h"
#include "widgets/quick_commands_panel.h"
#include "widgets/terminal_toolbar.h"

#include <QGraphicsDropShadowEffect>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>

namespace CommandViewParts {

// The text of the loading, error or empty view while that view is the one shown; empty otherwise.
inline QString shownStateText(const QWidget *root, const QString &viewName, const QString &textName)
{
    auto *view = namedChild<QWidget>(root, viewName);
    auto *text = namedChild<CommandViews::PlainTextLabel>(root, textName);
    auto *views = view ? qobject_cast<QStackedWidget *>(view->parentWidget()) : nullptr;
    return views && text && views->currentWidget() == view ? text->text() : QString();
}

} // namespace CommandViewParts

// The fade-in of a card or bar: its animation, null when it has none.
inline QPropertyAnimation *fadeIn(const QWidget *target)
{
    return target ? target->findChild<QPropertyAnimation *>(QStringLiteral("fadeInAnimation")) : nullptr;
}
// Whether an animation has ever been started.
inline bool hasRun(const QAbstractAnimation &animation)
{
    return animation.state() != QAbstractAnimation::Stopped || animation.currentTime() > 0;
}

inline QLineEdit *searchBox(const QuickCommandsPanel &panel)
{
    return namedChild<QLineEdit>(&panel, QStringLiteral("quickCommandsSearch"));
}
inline QuickSearchClearButton *clearButton(const QuickCommandsPanel &panel)
{
    return namedChild<QuickSearchClearButton>(&panel, QStringLiteral("quickCommandsClear"));
}
inline QWidget *listCard(const QuickCommandsPanel &panel)
{
    return namedChild<QWidget>(&panel, QStringLiteral("quickCommandsListCard"));
}
// Shown in place of the rows while no entry matches the search.
inline QWidget *noMatchView(const QuickCommandsPanel &panel)
{
    return namedChild<QWidget>(&panel, QStringLiteral("quickCommandsNoMatch"));
}
inline QScrollArea *rowsArea(const QuickCommandsPanel &panel)
{
    return namedChild<QScrollArea>(&panel, QStringLiteral("quickCommandsRows"));
}
// The rows built so far, top to bottom; rows further down are built as they scroll into view.
inline QList<QWidget *> builtRows(const QuickCommandsPanel &panel)
{
    QList<QWidget *> rows;
    QScrollArea *area = rowsArea(panel);
    QLayout *layout = area && area->widget() ? area->widget()->layout() : nullptr;
    for (int i = 0; layout && i < layout->count(); ++i)
        if (QWidget *row = layout->itemAt(i)->widget())
            rows << row;
    return rows;
}
// The part of an expander that opens under its header.
inline QWidget *body(const QuickCategoryExpander &expander)
{
    return namedChild<QWidget>(&expander, QStringLiteral("quickCategoryBody"));
}
inline bool isOpen(const QuickCategoryExpander &expander)
{
    const QWidget *shown = body(expander);
    return shown && !shown->isHidden();
}

inline CommandViews::PlainTextLabel *stateLabel(const QuickCommandsPanel &panel)
{
    return namedChild<CommandViews::PlainTextLabel>(&panel, QStringLiteral("quickCommandsStateText"));
}
inline CommandViews::ProgressRing *progressRing(const QuickCommandsPanel &panel)
{
    return namedChild<CommandViews::ProgressRing>(&panel, QStringLiteral("quickCommandsRing"));
}
// The panel's card now shown: the loading, error or empty card, or the list card.
inline QWidget *shownCard(const QuickCommandsPanel &panel)
{
    QWidget *card = listCard(panel);
    auto *cards = card ? qobject_cast<QStackedWidget *>(card->parentWidget()) : nullptr;
    return cards ? cards->currentWidget() : nullptr;
}
inline QString stateText(const QuickCommandsPanel &panel)
{
    return CommandViewParts::shownStateText(&panel, QStringLiteral("quickCommandsStateCard"),
                                            QStringLiteral("quickCommandsStateText"));
}

// The command buttons on the bar, left to right.
inline QList<ToolbarButton *> barButtons(const TerminalToolbar &toolbar)
{
    return namedChildren<ToolbarButton>(&toolbar, QStringLiteral("toolbarButton"));
}
// Only the loaded bar casts its shadow.
inline bool castsShadow(const TerminalToolbar &toolbar)
{
    return qobject_cast<QGraphicsDropShadowEffect *>(toolbar.graphicsEffect()) != nullptr;
}
inline ToolbarOverflowButton *overflowButton(const TerminalToolbar &toolbar)
{
    return namedChild<ToolbarOverflowButton>(&toolbar, QStringLiteral("toolbarOverflowButton"));
}
// The overflow list, opened by a click on the drop-down as a person opens it.
inline QListView *openOverflowList(const TerminalToolbar &toolbar)
{
    ToolbarOverflowButton *button = overflowButton(toolbar);
    if (!button)
        return nullptr;
    if (!button->shownList())
        QTest::mouseClick(button, Qt::LeftButton);
    return button->shownList();
}
inline ToolbarScrollButton *leftScrollButton(const TerminalToolbar &toolbar)
{
    return namedChild<ToolbarScrollButton>(&toolbar, QStringLiteral("toolbarScrollLeft"));
}
inline ToolbarScrollButton *rightScrollButton(const TerminalToolbar &toolbar)
{
    return namedChild<ToolbarScrollButton>(&toolbar, QStringLiteral("toolbarScrollRight"));
}
inline QWidget *loadedBar(const TerminalToolbar &toolbar)
{
    return namedChild<QWidget>(&toolbar, QStringLiteral("toolbarLoadedBar"));
}
inline QPropertyAnimation *scrollAnimation(const TerminalToolbar &toolbar)
{
    return namedChild<QPropertyAnimation>(&toolbar, QStringLiteral("toolbarScrollAnimation"));
}
inline CommandViews::ProgressRing *progressRing(const TerminalToolbar &toolbar)
{
    return namedChild<CommandViews::ProgressRing>(&toolbar, QStringLiteral("toolbarRing"));
}
inline QString stateText(const TerminalToolbar &toolbar)
{
    return CommandViewParts::shownStateText(&toolbar, QStringLiteral("toolbarStateView"),
                                            QStringLiteral("toolbarStateText"));
}
