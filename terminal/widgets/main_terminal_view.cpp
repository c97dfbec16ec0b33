/*
 * Builds the home page's main view and keeps its tab view in step with a tab list owned elsewhere.
 * MainTerminalView puts a NavigationPane beside a page stack holding the terminal page and the
 * about page. The terminal page holds the quick-commands panel, a TabHeaderRow with the
 * TerminalTabBar and add button, a stack of TabBody widgets each wrapping a TerminalView, and the
 * toolbar. The owner passes its list by reference and calls rebuild after changing it;
 * _buildTabView then removes, inserts and renames headers and bodies by position. User actions
 * leave through the Callbacks, and focus reaches the active terminal after short timers.
 */
#include "widgets/main_terminal_view.h"

#include "config/app_theme.h"
#include "config/icon_utils.h"
#include "engine/console_print.h"
#include "engine/terminal_tab_data.h"
#include "widgets/about_page.h"
#include "widgets/quick_commands_panel.h"
#include "widgets/terminal_toolbar.h"
#include "widgets/terminal_view.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QProxyStyle>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Looks the glyph up by its short name with the shared prefix added; an unknown name yields a
// default-constructed IconData rather than failing.
IconData icon(const char *shortName)
{
    return IconUtils::getIconData(IconUtils::iconNamePrefix + QLatin1String(shortName)).value_or(IconData{});
}

// Renders the glyph into a pixmap of `size` logical pixels at ratio `dpr`, tinted with `color`, so
// the icon stays sharp on high-density screens; restyle calls this again after a theme change.
QIcon glyphIcon(const char *shortName, const QColor &color, int size, qreal dpr)
{
    return QIcon(IconUtils::pixmap(icon(shortName), color, size, dpr));
}

// An area kept for a view built elsewhere: a background and, optionally, a border line on one side.
class PlaceholderArea : public QWidget {
public:
    // `background` is a theme colour name or null for no fill; `alpha` applies to that fill only,
    // while the border always uses the opaque border colour.
    PlaceholderArea(const char *background, qreal alpha, Qt::Edge borderEdge, QWidget *parent)
        : QWidget(parent)
        , m_background(background)
        , m_alpha(alpha)
        , m_edge(borderEdge)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        if (m_background)
            p.fillRect(rect(), withAlpha(terminalColor(m_background), m_alpha));
        const QColor border = terminalColor("border");
        // Only the right, top and bottom edges draw a 1 px line; Qt::LeftEdge falls to the default
        // case and draws nothing.
        switch (m_edge) {
        case Qt::RightEdge: p.fillRect(QRect(width() - 1, 0, 1, height()), border); break;
        case Qt::TopEdge: p.fillRect(QRect(0, 0, width(), 1), border); break;
        case Qt::BottomEdge: p.fillRect(QRect(0, height() - 1, width(), 1), border); break;
        default: break;
        }
    }

private:
    // Kept as a pointer, not copied; the only caller here passes a string literal.
    const char *m_background;
    qreal m_alpha;
    Qt::Edge m_edge;
};

// The body of one tab: the terminal view inset by 8 px inside a rounded border. A press on the body moves
// the keyboard focus to the tab's terminal.
class TabBody : public QWidget {
public:
    TabBody(TerminalTabData *tab, QWidget *parent)
        : QWidget(parent)
        , m_tab(tab)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int inset = MainTerminalView::bodyInset;
        // With an inset of 8 the frame's edge lies at 6.5 px, so the 1 px pen covers pixels 6 to 7
        // and leaves a 1 px gap before the terminal view, which the body's layout places at 8 px.
        const QRectF frame = QRectF(rect()).adjusted(inset - 1.5, inset - 1.5, -inset + 1.5, -inset + 1.5);
        p.setPen(QPen(terminalColor("border"), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(frame, 8, 8);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // m_tab is a QPointer, so a press after the tab object is destroyed skips the focus
        // request; the event still goes on to the base class.
        if (m_tab)
            m_tab->focusNode->requestFocus();
        QWidget::mousePressEvent(event);
    }

private:
    QPointer<TerminalTabData> m_tab;
};

// One item of the navigation pane: a glyph above a short title.
class NavigationItem : public QWidget {
public:
    NavigationItem(IconData glyph, QString title, QWidget *parent)
        : QWidget(parent)
        , m_glyph(std::move(glyph))
        , m_title(std::move(title))
    {
        // The width matches the pane so items fill it edge to edge; 56 px holds the 24 px glyph
        // row at y 8 and the 18 px title row at y 32.
        setFixedSize(NavigationPane::paneWidth, 56);
        setCursor(Qt::PointingHandCursor);
        setToolTip(m_title);
        setAccessibleName(m_title);
        // WA_Hover makes Qt repaint on enter and leave, which the underMouse test in paintEvent
        // needs for the hover fill.
        setAttribute(Qt::WA_Hover);
    }
    void setSelected(bool selected)
    {
        m_selected = selected;
        update();
    }
    bool isSelected() const { return m_selected; }
    // Set by NavigationPane; left empty, a click does nothing.
    std::function<void()> onClicked;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = themeAccent();
        // Selection wins over hover: a selected item uses the accent at 12 % alpha, a merely
        // hovered one the secondary text colour at 8 %.
        if (underMouse() || m_selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(m_selected ? accent : terminalColor("textSecondary"), m_selected ? 0.12 : 0.08));
            p.drawRoundedRect(QRectF(rect()).adjusted(4, 4, -4, -4), 6, 6);
        }
        const QColor iconColor = m_selected ? accent : terminalColor("textSecondary");
        const QColor titleColor = m_selected ? accent : terminalColor("text");
        p.setPen(iconColor);
        p.setFont(IconUtils::iconFont(20));
        p.drawText(QRect(0, 8, width(), 24), Qt::AlignCenter, m_glyph.text());
        p.setPen(titleColor);
        p.setFont(themeFont(11, m_selected ? QFont::DemiBold : QFont::Normal));
        p.drawText(QRect(0, 32, width(), 18), Qt::AlignCenter, m_title);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Counts as a click only for a left-button release inside the item, so a press dragged out
        // and released elsewhere is cancelled.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClicked)
            onClicked();
    }

private:
    IconData m_glyph;
    QString m_title;
    bool m_selected = false;
};

} // namespace

// The row above the terminal bodies: the tab headers, then the add button right after the last tab.
class TabHeaderRow : public QWidget {
public:
    static constexpr int rowHeight = 42;
    static constexpr int addButtonSize = 30;
    static constexpr int gap = 4;

    // The bar and add button become children of the row and are placed by hand in relayout rather
    // than by a layout, so the button can follow the bar's actual width.
    TabHeaderRow(TerminalTabBar *bar, QToolButton *add, QWidget *parent)
        : QWidget(parent)
        , m_bar(bar)
        , m_add(add)
    {
        setFixedHeight(rowHeight);
        bar->setParent(this);
        add->setParent(this);
    }
    void relayout()
    {
        // Three gaps: left of the bar, between bar and button, and right of the button. For a
        // width of 800, available = 800 − 30 − 12 = 758; with 3 tabs 758 / 3 = 252 is clamped to
        // 240, the bar is 720 wide and the button sits at x = 728.
        const int available = qMax(0, width() - addButtonSize - 3 * gap);
        const int count = m_bar->count();
        const int tabWidth = TerminalTabBar::equalTabWidth(available, count);
        m_bar->setTabWidth(tabWidth);
        // With many tabs the sum exceeds the space (20 tabs × 80 = 1600 > 758), so the bar is
        // capped at `available` and its scroll buttons take over.
        const int barWidth = count > 0 ? qMin(count * tabWidth, available) : 0;
        // Tabs sit at the bottom of the 42 px row (top = 6), on the border line paintEvent draws;
        // the 30 px button is centred on them at y = 6 + 3 = 9.
        const int top = rowHeight - TerminalTabBar::tabHeight;
        m_bar->setGeometry(gap, top, barWidth, TerminalTabBar::tabHeight);
        m_add->setGeometry(gap + barWidth + gap, top + (TerminalTabBar::tabHeight - addButtonSize) / 2, addButtonSize,
                           addButtonSize);
    }

protected:
    // Runs on every resize, and _buildTabView calls relayout directly after the tab count changes.
    void resizeEvent(QResizeEvent *) override { relayout(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRect(0, height() - 1, width(), 1), terminalColor("border"));
    }

private:
    TerminalTabBar *m_bar;
    QToolButton *m_add;
};

// --- TerminalTabBar -------------------------------------------------------------------------------------------

namespace {

// Narrow side padding in the tabs, so that the close button sits near the right edge of a narrow tab.
class TabBarStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        // Horizontal padding inside each tab; every other metric comes from the base style.
        if (metric == PM_TabBarTabHSpace)
            return 12;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

} // namespace

TerminalTabBar::TerminalTabBar(QWidget *parent)
    : QTabBar(parent)
{
    // QWidget::setStyle does not take ownership of the style, so it is parented to the bar to be
    // deleted with it.
    auto *style = new TabBarStyle;
    style->setParent(this);
    setStyle(style);
    setDrawBase(false);
    setExpanding(false);
    // With width hints never below minimumTabWidth, overflow is handled by scrolling instead of
    // shrinking tabs.
    setUsesScrollButtons(true);
    setMovable(false);
    setDocumentMode(true);
    setElideMode(Qt::ElideRight);
    // The bar never takes keyboard focus, so it is skipped by Tab navigation and a click leaves
    // focus where it was.
    setFocusPolicy(Qt::NoFocus);
}

int TerminalTabBar::equalTabWidth(int available, int count)
{
    // With no tabs the maximum is returned, which also avoids a division by zero.
    if (count <= 0)
        return maximumTabWidth;
    // Integer division, then clamped: 758 px for 5 tabs gives 151; for 2 tabs 379 becomes 240; for
    // 12 tabs 63 becomes 80.
    return qBound(minimumTabWidth, available / count, maximumTabWidth);
}

void TerminalTabBar::setTabWidth(int width)
{
    width = qBound(minimumTabWidth, width, maximumTabWidth);
    // An unchanged clamped width returns early, so the relayout run on every resize costs nothing
    // when the width stays the same.
    if (width == m_tabWidth)
        return;
    m_tabWidth = width;
    // Any change of the bar's settings lays the tabs out again with the new hint.
    setIconSize(iconSize());
    updateGeometry();
    update();
}

QSize TerminalTabBar::tabSizeHint(int) const
{
    // Every tab gets the same size whatever its title; paintEvent elides the text to fit.
    return {m_tabWidth, tabHeight};
}

QSize TerminalTabBar::minimumTabSizeHint(int index) const
{
    // Equal to the normal hint, so QTabBar never squeezes tabs below it and scrolls instead.
    return tabSizeHint(index);
}

// Paints every part itself without the base class: for each tab in the dirty region a glyph and an
// elided title, and for the active tab only a rounded background, an accent strip and an opening
// into the body.
void TerminalTabBar::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QColor accent = themeAccent();
    const QColor border = terminalColor("border");
    const QFont glyphFont = IconUtils::iconFont(iconPixelSize);
    const QString glyph = icon("command_prompt").text();
    for (int i = 0; i < count(); ++i) {
        const QRect r = tabRect(i);
        if (!r.intersects(event->rect()))
            continue;
        const bool active = i == currentIndex();
        // The shape reaches 2 px past the tab's bottom, so the widget clips away its lower rounded
        // corners and only the top corners show rounded.
        const QRectF shape = QRectF(r).adjusted(1.5, 0.5, -1.5, 2);
        if (active) {
            QPainterPath path;
            path.addRoundedRect(shape, 6, 6);
            p.fillPath(path, terminalColor("background"));
            p.setPen(QPen(border, 1));
            p.drawPath(path);
            // The active header opens into the body below it.
            p.fillRect(QRectF(shape.left() + 0.5, r.bottom() - 1, shape.width() - 1, 3), terminalColor("background"));
            // A 2 px accent strip along the top, 8 px in from each side of the shape.
            p.fillRect(QRectF(shape.left() + 8, r.top() + 1, shape.width() - 16, 2), accent);
        }
        const QWidget *closeButton = tabButton(i, QTabBar::RightSide);
        // Space kept free on the right for the close button: from its left edge to the tab's right
        // edge plus 2 px, or 6 px when there is none. A tab ending at 239 with the button's left
        // at 213 gives 28.
        const int close = closeButton ? r.right() - closeButton->geometry().left() + 2 : 6;
        const QRect glyphRect(r.left() + 8, r.top(), iconPixelSize, r.height());
        p.setFont(glyphFont);
        p.setPen(active ? accent : terminalColor("textSecondary"));
        p.drawText(glyphRect, Qt::AlignCenter, glyph);
        const QFont font = themeFont(titlePixelSize, active ? QFont::DemiBold : QFont::Normal);
        p.setFont(font);
        p.setPen(active ? accent : terminalColor("text"));
        // For a tab from x 0 to 239 with close = 28, the glyph spans 8 to 23, the text starts at
        // 29 and is 239 − 28 − 23 − 6 = 182 px wide; qMax keeps the width from going negative in
        // narrow tabs.
        const QRect textRect(glyphRect.right() + 6, r.top(), qMax(0, r.right() - close - glyphRect.right() - 6),
                             r.height());
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(font).elidedText(tabText(i), Qt::ElideRight, textRect.width()));
    }
}

// --- NavigationPane -------------------------------------------------------------------------------------------

NavigationPane::NavigationPane(QWidget *parent)
    : QWidget(parent)
{
    // Items are indexed 0 (terminal) and 1 (about), matching the order of MainTerminalView's page
    // stack and the range selectPane accepts.
    setFixedWidth(paneWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(0);
    auto *terminal = new NavigationItem(icon("command_prompt"), QStringLiteral("终端"), this);
    auto *about = new NavigationItem(icon("info"), QStringLiteral("关于"), this);
    terminal->setObjectName(QStringLiteral("navigationTerminal"));
    about->setObjectName(QStringLiteral("navigationAbout"));
    m_items = {terminal, about};
    terminal->onClicked = [this] { emit itemChosen(0); };
    about->onClicked = [this] { emit itemChosen(1); };
    layout->addWidget(terminal);
    // The stretch pushes the about item to the bottom of the pane.
    layout->addStretch(1);
    layout->addWidget(about);
    // Starts on the terminal item without emitting itemChosen.
    setSelectedIndex(0);
}

void NavigationPane::setSelectedIndex(int index)
{
    // Any index outside 0..1 leaves every item unselected; the static_cast relies on m_items
    // holding only the NavigationItem widgets built in the constructor.
    m_selected = index;
    for (int i = 0; i < m_items.size(); ++i)
        static_cast<NavigationItem *>(m_items[i])->setSelected(i == index);
}

void NavigationPane::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), withAlpha(terminalColor("surface"), 0.6));
    p.fillRect(QRect(width() - 1, 0, 1, height()), terminalColor("border"));
}

// --- MainTerminalView -----------------------------------------------------------------------------------------

MainTerminalView::MainTerminalView(int currentIndex, const QList<TerminalTabData *> &tabs, Callbacks callbacks,
                                   QWidget *parent)
    : QWidget(parent)
    , m_currentIndex(currentIndex)
    , m_tabs(tabs)
    , m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("mainTerminalView"));

    // initState: the whole view fades in at once.
    m_fadeEffect = new QGraphicsOpacityEffect(this);
    // Starts fully transparent, so the first paint shows nothing until the animation below raises
    // the opacity to 1.
    m_fadeEffect->setOpacity(0.0);
    setGraphicsEffect(m_fadeEffect);
    m_fadeAnimation = new QPropertyAnimation(m_fadeEffect, "opacity", this);
    m_fadeAnimation->setObjectName(QStringLiteral("mainViewFade"));
    m_fadeAnimation->setDuration(fadeDurationMs);
    m_fadeAnimation->setStartValue(0.0);
    m_fadeAnimation->setEndValue(1.0);
    QEasingCurve easeInOut(QEasingCurve::BezierSpline);
    // Control points (0.42, 0) and (0.58, 1) give the usual ease-in-out curve, slow at both ends.
    easeInOut.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    m_fadeAnimation->setEasingCurve(easeInOut);
    connect(m_fadeAnimation, &QPropertyAnimation::finished, this, [this] {
        // Fully opaque: drawing through the effect only costs time from here on.
        setGraphicsEffect(nullptr);
        // setGraphicsEffect(nullptr) deletes the installed effect, so the pointer is cleared
        // rather than left dangling.
        m_fadeEffect = nullptr;
    });

    auto *root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    m_pane = new NavigationPane(this);
    root->addWidget(m_pane);
    m_pages = new QStackedWidget(this);
    // The page stack takes all spare width; page 0 is the terminal page and page 1 the about page,
    // both added near the end of the constructor.
    root->addWidget(m_pages, 1);
    connect(m_pane, &NavigationPane::itemChosen, this, &MainTerminalView::selectPane);

    // The terminal page: the quick-commands area on the left, the tab view above the toolbar on the right.
    m_terminalPage = new QWidget(m_pages);
    auto *row = new QHBoxLayout(m_terminalPage);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *quickCommandsArea = new PlaceholderArea("surface", 0.5, Qt::RightEdge, m_terminalPage);
    quickCommandsArea->setObjectName(QStringLiteral("quickCommandsArea"));
    quickCommandsArea->setFixedWidth(quickCommandsWidth);
    row->addWidget(quickCommandsArea);
    // The panel fills its area.
    {
        auto *areaLayout = new QVBoxLayout(quickCommandsArea);
        areaLayout->setContentsMargins(0, 0, 0, 0);
        m_quickCommandsPanel = new QuickCommandsPanel(
            [this](const CommandEntryPtr &entry) {
                // Each callback is checked before use, so the owner may leave any of them empty.
                if (m_callbacks.onSendCommand)
                    m_callbacks.onSendCommand(entry);
            },
            quickCommandsArea);
        areaLayout->addWidget(m_quickCommandsPanel);
    }

    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    row->addLayout(column, 1);

    // Created without a parent; TabHeaderRow's constructor reparents both the bar and the add
    // button.
    m_tabBar = new TerminalTabBar;
    m_tabBar->setObjectName(QStringLiteral("terminalTabBar"));
    m_addButton = new QToolButton;
    m_addButton->setObjectName(QStringLiteral("addTabButton"));
    m_addButton->setAutoRaise(true);
    m_addButton->setFocusPolicy(Qt::NoFocus);
    m_addButton->setToolTip(QStringLiteral("新建标签页"));
    m_headerRow = new TabHeaderRow(m_tabBar, m_addButton, m_terminalPage);
    column->addWidget(m_headerRow);
    connect(m_addButton, &QToolButton::clicked, this, [this] {
        if (m_callbacks.onNewTab)
            m_callbacks.onNewTab();
    });
    connect(m_tabBar, &QTabBar::currentChanged, this, [this](int position) {
        // insertTab, removeTab and setCurrentIndex inside _buildTabView also emit currentChanged;
        // m_syncing filters those out, so only user picks reach onTabPicked.
        if (!m_syncing)
            onTabPicked(position);
    });

    m_bodies = new QStackedWidget(m_terminalPage);
    column->addWidget(m_bodies, 1);

    // The toolbar is the area itself, so that its shadow can fall on the tab view above it.
    auto *toolbar = new TerminalToolbar(
        [this](const QString &command) {
            if (m_callbacks.onToolbarCommand)
                m_callbacks.onToolbarCommand(command);
        },
        m_terminalPage);
    toolbar->setObjectName(QStringLiteral("toolbarArea"));
    toolbar->setFixedHeight(toolbarHeight);
    column->addWidget(toolbar);

    m_pages->addWidget(m_terminalPage);
    m_pages->addWidget(new AboutPage(m_pages));

    // restyle needs m_addButton and runs before any tab exists; _buildTabView then makes the first
    // tabs with their own close icons, and the fade starts last.
    restyle();
    _buildTabView();
    m_fadeAnimation->start();
}

MainTerminalView::~MainTerminalView()
{
    // dispose: the fade controller goes with the view.
    m_fadeAnimation->stop();
}

void MainTerminalView::rebuild(int currentIndex)
{
    const int oldIndex = m_currentIndex;
    // Stored before syncing: _buildTabView selects the header and body from m_currentIndex, and
    // _buildTab uses it to choose which new view may take focus.
    m_currentIndex = currentIndex;
    _buildTabView();
    // Focus moves only when the active position changed; a rebuild at the same position leaves
    // focus alone.
    if (oldIndex != currentIndex)
        didUpdateWidget(oldIndex);
}

void MainTerminalView::didUpdateWidget(int)
{
    // The old index is not used; any change of position just hands focus to the current tab.
    _ensureCurrentTabFocus();
}

void MainTerminalView::_ensureCurrentTabFocus()
{
    // m_tabs is the owner's list and may change between scheduling and firing, so the bounds are
    // checked here and again inside the timer.
    if (m_tabs.isEmpty() || m_currentIndex < 0 || m_currentIndex >= m_tabs.size())
        return;
    // After the next frame (this context drops the step when the view is gone).
    QTimer::singleShot(0, this, [this] {
        if (m_currentIndex < 0 || m_currentIndex >= m_tabs.size())
            return;
        // The tab is fixed at this point and held by a QPointer: if it is destroyed or leaves the
        // list within the next 50 ms, the focus request is dropped.
        QPointer<TerminalTabData> tab = m_tabs[m_currentIndex];
        QTimer::singleShot(focusDelayMs, this, [this, tab] {
            if (!tab || !m_tabs.contains(tab.data()))
                return;
            tab->focusNode->requestFocus();
            printConsoleLine(QStringLiteral("已请求终端焦点 - 标签页 ") + QString::number(tab->id));
        });
    });
}

void MainTerminalView::onTabPicked(int position)
{
    // The owner hears of the pick first; m_currentIndex and the body stack are not switched here,
    // only by a later rebuild.
    if (m_callbacks.onTabChanged)
        m_callbacks.onTabChanged(position);
    QTimer::singleShot(0, this, [this, position] {
        if (position < 0 || position >= m_tabs.size())
            return;
        // Here the tab is looked up by position when the inner timer fires, so it is whichever tab
        // then sits at that position.
        QTimer::singleShot(focusDelayMs, this, [this, position] {
            if (position < 0 || position >= m_tabs.size())
                return;
            TerminalTabData *tab = m_tabs[position];
            tab->focusNode->requestFocus();
            printConsoleLine(QStringLiteral("标签页切换 - 已请求焦点：标签页 ") + QString::number(tab->id));
        });
    });
}

void MainTerminalView::_buildTabView()
{
    // Keeps m_entries, the tab bar and m_bodies holding the same tabs at the same positions, with
    // the bar and body stack selecting m_currentIndex when it is in range.
    m_syncing = true;
    // Tabs that left the list go with their headers and bodies.
    for (int i = int(m_entries.size()) - 1; i >= 0; --i) {
        const TabEntry entry = m_entries[i];
        if (m_tabs.contains(entry.tab))
            continue;
        // The close button is detached before removeTab and, like the body, deleted with
        // deleteLater, so a widget whose signal is still being handled when the rebuild runs is
        // not deleted under it.
        if (QWidget *close = m_tabBar->tabButton(i, QTabBar::RightSide)) {
            m_tabBar->setTabButton(i, QTabBar::RightSide, nullptr);
            close->hide();
            close->deleteLater();
        }
        m_tabBar->removeTab(i);
        m_bodies->removeWidget(entry.body);
        entry.body->hide();
        entry.body->deleteLater();
        m_entries.removeAt(i);
    }
    // New tabs, at their positions.
    for (int i = 0; i < m_tabs.size(); ++i) {
        // Surviving tabs are expected in the same order. For entries [A, C] and tabs [A, B, C]: A
        // matches at 0, C ≠ B at 1 so B is built there, giving [A, B, C], and C then matches at 2.
        if (i < m_entries.size() && m_entries[i].tab == m_tabs[i])
            continue;
        _buildTab(m_tabs[i], i);
    }
    for (int i = 0; i < m_entries.size(); ++i) {
        // Titles may change while the list does not, so every header is compared with its tab's
        // current title.
        if (m_tabBar->tabText(i) != m_entries[i].tab->title)
            m_tabBar->setTabText(i, m_entries[i].tab->title);
    }
    // An out-of-range index, such as 0 with no tabs, leaves the current selection as it is.
    if (m_currentIndex >= 0 && m_currentIndex < m_entries.size()) {
        m_tabBar->setCurrentIndex(m_currentIndex);
        m_bodies->setCurrentIndex(m_currentIndex);
    }
    m_syncing = false;
    // Runs after the count is final, so the equal tab width and the add button's place follow the
    // new set of tabs.
    m_headerRow->relayout();
    m_tabBar->update();
    // The keyboard walks from the panel's last row into the active terminal.
    if (m_currentIndex >= 0 && m_currentIndex < m_entries.size())
        m_quickCommandsPanel->setFocusSuccessor(m_entries[m_currentIndex].view);
}

void MainTerminalView::_buildTab(TerminalTabData *tab, int position)
{
    // Header, body and entry are all inserted at `position`, keeping the three aligned; the tab's
    // id is stored as the tab data.
    m_tabBar->insertTab(position, tab->title);
    m_tabBar->setTabData(position, tab->id);
    m_tabBar->setTabToolTip(position, tab->title);

    // Parented to the bar; _buildTabView detaches and deletes it when the tab leaves the list.
    auto *close = new QToolButton(m_tabBar);
    close->setObjectName(QStringLiteral("closeTabButton"));
    close->setAutoRaise(true);
    close->setFocusPolicy(Qt::NoFocus);
    close->setFixedSize(20, 20);
    close->setIconSize(QSize(12, 12));
    close->setIcon(glyphIcon("cancel", terminalColor("textSecondary"), 12, devicePixelRatioF()));
    close->setToolTip(QStringLiteral("关闭标签页"));
    // The tab's position is looked up when the button is pressed: -1 once the tab has left the list.
    connect(close, &QToolButton::clicked, this, [this, tab] {
        if (m_callbacks.onCloseTab)
            m_callbacks.onCloseTab(int(m_tabs.indexOf(tab)));
    });
    m_tabBar->setTabButton(position, QTabBar::RightSide, close);

    auto *body = new TabBody(tab, m_bodies);
    body->setObjectName(QStringLiteral("terminalBody%1").arg(tab->id));
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(bodyInset, bodyInset, bodyInset, bodyInset);
    // The view gets the tab's own terminal, controller and focus node, the same node TabBody's
    // press handler and the focus timers ask for focus.
    auto *view = new TerminalView(tab->terminal, tab->controller, tab->focusNode, body);
    layout->addWidget(view);
    connect(view, &TerminalView::secondaryTapped, this, [this, tab] {
        if (m_callbacks.onTerminalSecondaryTap)
            m_callbacks.onTerminalSecondaryTap(tab);
    });
    m_bodies->insertWidget(position, body);
    m_entries.insert(position, TabEntry{tab, body, view});
    // The active tab's terminal takes the focus by itself when nothing in the window holds it.
    if (position == m_currentIndex) {
        // The zero-delay timer lets the new body be shown first; with the view as context, the
        // step is dropped if the view is destroyed before it runs.
        QTimer::singleShot(0, view, [view] {
            if (view->isVisible() && !view->window()->focusWidget())
                view->setFocus(Qt::OtherFocusReason);
        });
    }
}

QToolButton *MainTerminalView::closeButton(int position) const
{
    // Checked against the bar's count; a tab button that is not a QToolButton also yields null.
    if (position < 0 || position >= m_tabBar->count())
        return nullptr;
    return qobject_cast<QToolButton *>(m_tabBar->tabButton(position, QTabBar::RightSide));
}

void MainTerminalView::selectPane(int index)
{
    // Only the two pages exist, so any other index is ignored.
    if (index < 0 || index > 1)
        return;
    m_pane->setSelectedIndex(index);
    m_pages->setCurrentIndex(index);
}

void MainTerminalView::restyle()
{
    const int brightness = int(AppTheme::activeBrightness());
    // Icons are rendered again only when the theme's brightness changes; palette or style changes
    // at the same brightness stop here.
    if (brightness == m_styledBrightness)
        return;
    m_styledBrightness = brightness;
    const qreal dpr = devicePixelRatioF();
    m_addButton->setIconSize(QSize(16, 16));
    m_addButton->setIcon(glyphIcon("add", terminalColor("textSecondary"), 16, dpr));
    // Close icons are recoloured in place on the existing buttons rather than rebuilt.
    for (int i = 0; i < m_tabBar->count(); ++i)
        if (auto *close = closeButton(i))
            close->setIcon(glyphIcon("cancel", terminalColor("textSecondary"), 12, dpr));
    update();
    // Child widgets read theme colours while painting, so repainting every descendant applies the
    // new theme to them.
    for (QWidget *child : findChildren<QWidget *>())
        child->update();
}

void MainTerminalView::changeEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::ApplicationPaletteChange:
    // Theme switches arrive as palette or style changes; the base handler runs for every event
    // type.
    case QEvent::StyleChange: restyle(); break;
    default: break;
    }
    QWidget::changeEvent(event);
}
