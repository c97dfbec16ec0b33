/*
 * The terminal's bar of quick commands. It asks loadCommandFileLater for the toolbar commands, and
 * its success and failure callbacks fill commands or errorMessage and clear isLoading. build() is
 * the one place that turns that state into a view: a centred state row for loading, error or no
 * commands, or else the loaded bar, which is created once. The loaded bar holds a horizontally
 * scrolling strip of buttons between two chevrons and, past a threshold, an overflow button whose
 * popup list holds the remaining commands. A press on a bar button or a list row hands the command
 * text to the callback given at construction. The strip's scroll bar feeds
 * _updateScrollIndicators, which calls build() again only when a chevron flag changes.
 */
#include "widgets/terminal_toolbar.h"

#include "config/app_theme.h"
#include "engine/console_print.h"
#include "widgets/command_view_support.h"
#include "widgets/painted_shadow.h"

#include <QAction>
#include <QApplication>
#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using namespace CommandViews;

namespace {

const QString loadingText = QStringLiteral("加载工具栏...");
const QString emptyText = QStringLiteral("没有可用的工具栏命令");
const QString loadFailurePrefix = QStringLiteral("无法加载工具栏命令: ");
const QString consoleFailurePrefix = QStringLiteral("加载工具栏命令时出错: ");

// Writes WindowText into the label's own palette, so the colour is fixed at call time; changeEvent
// calls it again after a palette or style change.
void setLabelColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// The outline uses the accent at 20% and the fill at 10%. Insetting by half a pixel keeps the 1 px
// pen on whole pixels inside the widget instead of half outside it.
void paintTintedBox(QPainter &p, const QRectF &box)
{
    p.setPen(QPen(withAlpha(themeAccent(), 0.20), 1));
    p.setBrush(withAlpha(themeAccent(), 0.10));
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

} // namespace

// --- ToolbarButton --------------------------------------------------------------------------------------------

ToolbarButton::ToolbarButton(_ToolbarCommand command, QWidget *parent)
    : QAbstractButton(parent)
    , m_command(std::move(command))
{
    setObjectName(QStringLiteral("toolbarButton"));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the button but a click does not take focus, so pressing it leaves the keyboard
    // focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(m_command.label);
    // A tooltip is set only when the command has one and it is not empty.
    if (m_command.tooltip && !m_command.tooltip->isEmpty())
        setToolTip(plainToolTip(*m_command.tooltip));
    // The size is fixed from the label measured once here; a later font change does not resize the
    // button.
    setFixedSize(sizeHint());
}

QColor ToolbarButton::foreground() const
{
    // The accent colour while the button is hovered or held down, otherwise the theme text colour;
    // paintEvent uses it for both the glyph and the label.
    return underMouse() || isDown() ? themeAccent() : terminalColor("text");
}

QSize ToolbarButton::sizeHint() const
{
    const QFontMetrics metrics(themeFont(labelPixelSize, QFont::Medium));
    // The width is the padding on both sides plus the label's advance, plus the icon and its gap
    // only when there is an icon; the height is always buttonHeight.
    int width = 2 * paddingX + metrics.horizontalAdvance(m_command.label);
    if (m_command.icon)
        width += iconSize + iconGap;
    return {width, buttonHeight};
}

void ToolbarButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    paintButtonBackground(p, *this, 0.20, 0.10);
    const QColor color = foreground();
    int x = paddingX;
    if (m_command.icon) {
        // The icon is centred vertically, (height − iconSize) / 2 from the top, and the label
        // starts after the icon and its gap.
        drawGlyph(p, *m_command.icon, QRectF(x, (height() - iconSize) / 2.0, iconSize, iconSize), iconSize, color);
        x += iconSize + iconGap;
    }
    p.setFont(themeFont(labelPixelSize, QFont::Medium));
    p.setPen(color);
    p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, m_command.label);
}

// --- ToolbarCommandModel --------------------------------------------------------------------------------------

ToolbarCommandModel::ToolbarCommandModel(const QList<_ToolbarCommand> &commands, QObject *parent)
    : QAbstractListModel(parent)
    , m_commands(commands)
    , m_anyIcon(
          std::any_of(commands.begin(), commands.end(), [](const _ToolbarCommand &c) { return c.icon.has_value(); }))
{
}

int ToolbarCommandModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent has no rows under it.
    return parent.isValid() ? 0 : int(m_commands.size());
}

QVariant ToolbarCommandModel::data(const QModelIndex &index, int role) const
{
    // Rows past the end or an invalid index return an empty variant for every role.
    if (!index.isValid() || index.row() >= m_commands.size())
        return {};
    const _ToolbarCommand &command = m_commands[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        // Shown as written: one line, whatever it holds.
        return QString(command.label)
            .replace(QLatin1Char('\n'), QLatin1Char(' '))
            .replace(QLatin1Char('\t'), QLatin1Char(' '));
    case Qt::DecorationRole: {
        // A row without an icon keeps the icon's place, so that the labels line up as in a menu.
        if (!command.icon) {
            // When no command has an icon, no row gets a decoration, so the list reserves no icon
            // column at all.
            if (!m_anyIcon)
                return {};
            // One transparent pixmap is made on first use and shared by every row without an icon.
            if (m_blank.isNull()) {
                m_blank = QPixmap(ToolbarButton::iconSize, ToolbarButton::iconSize);
                m_blank.fill(Qt::transparent);
            }
            return m_blank;
        }
        // Pixmaps are cached by code point, so commands that share a glyph share one pixmap. It is
        // rendered in the text colour at the application's device pixel ratio.
        auto found = m_icons.constFind(command.icon->codePoint);
        if (found == m_icons.constEnd()) {
            const qreal dpr = qApp->devicePixelRatio();
            found = m_icons.insert(command.icon->codePoint, IconUtils::pixmap(*command.icon, terminalColor("text"),
                                                                              ToolbarButton::iconSize, dpr));
        }
        return *found;
    }
    default: return {};
    }
}

void ToolbarCommandModel::refreshIcons()
{
    // Emptying the cache makes the next data() call render each icon again in the current text
    // colour. Only DecorationRole is reported, and with no rows there is no range to report.
    m_icons.clear();
    if (!m_commands.isEmpty())
        emit dataChanged(index(0), index(int(m_commands.size()) - 1), {Qt::DecorationRole});
}

namespace {

// Rows of a menu's height, inset from the list's edges.
class OverflowRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int rowHeight = 28;
    static constexpr int inset = 4;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QSize base = QStyledItemDelegate::sizeHint(option, index);
        // The base width grows by four insets and the height is at least rowHeight. For example, a
        // base of 20 px gives a 28 px row, while a base of 32 px stays 32.
        return {base.width() + 4 * inset, qMax(base.height(), rowHeight)};
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem inner = option;
        // The painted rect shrinks by the inset on each side and by 1 px at the top and bottom, so
        // the hover and selection fill never touches the list's edges or the neighbouring row.
        inner.rect.adjust(inset, 1, -inset, -1);
        QStyledItemDelegate::paint(painter, inner, index);
    }
};

} // namespace

// --- ToolbarOverflowButton ------------------------------------------------------------------------------------

ToolbarOverflowButton::ToolbarOverflowButton(QList<_ToolbarCommand> commands,
                                             std::function<void(const QString &)> onCommand, QWidget *parent)
    : QToolButton(parent)
    , m_commands(std::move(commands))
    , m_onCommand(std::move(onCommand))
{
    setObjectName(QStringLiteral("toolbarOverflowButton"));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // The accessible name is the title, so it includes the number of hidden commands.
    setAccessibleName(title());
    setAutoRaise(true);
    // Opens on the press, as a menu does; a press while it is open closes it (the list's popup sees that press).
    connect(this, &QAbstractButton::pressed, this, &ToolbarOverflowButton::openList);
    // The size is fixed from the title measured once, so the count shown cannot change the
    // button's width later.
    setFixedSize(sizeHint());
}

QListView *ToolbarOverflowButton::shownList() const
{
    // Null when the popup has never been built or is hidden, so a non-null result means the list
    // is on screen.
    return m_popup && m_popup->isVisible() ? m_list : nullptr;
}

void ToolbarOverflowButton::openList()
{
    // A second press signal while the list is showing leaves its position and current row
    // untouched.
    if (shownList())
        return;
    // The popup, list and model are built on the first open and reused afterwards; the model takes
    // the command list as it is at that point.
    if (!m_popup) {
        m_popup = new QFrame(this, Qt::Popup);
        m_popup->setObjectName(QStringLiteral("toolbarOverflowMenu"));
        m_popup->setFrameShape(QFrame::StyledPanel);
        // This button filters the popup's events to handle Escape, a press on the button itself,
        // and hiding.
        m_popup->installEventFilter(this);
        auto *layout = new QVBoxLayout(m_popup);
        // The 1 px margin leaves room for the styled frame, matching the +2 added to the height
        // below.
        layout->setContentsMargins(1, 1, 1, 1);
        m_list = new QListView(m_popup);
        m_list->setObjectName(QStringLiteral("toolbarOverflowList"));
        // Every row has the height of the first: nothing is measured row by row.
        m_list->setUniformItemSizes(true);
        m_list->setSelectionMode(QAbstractItemView::SingleSelection);
        m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_list->setTextElideMode(Qt::ElideRight);
        m_list->setMouseTracking(true);
        m_list->setFrameShape(QFrame::NoFrame);
        m_list->setIconSize(QSize(ToolbarButton::iconSize, ToolbarButton::iconSize));
        m_list->setFont(themeFont(ToolbarButton::labelPixelSize));
        m_model = new ToolbarCommandModel(m_commands, m_list);
        m_list->setItemDelegate(new OverflowRowDelegate(m_list));
        m_list->setModel(m_model);
        layout->addWidget(m_list);
        // Both a click and an activation (the keyboard's Enter) lead to choose.
        connect(m_list, &QAbstractItemView::clicked, this, &ToolbarOverflowButton::choose);
        connect(m_list, &QAbstractItemView::activated, this, &ToolbarOverflowButton::choose);
        // The row under the pointer is the current one, as in a menu.
        connect(m_list, &QAbstractItemView::entered, m_list, &QAbstractItemView::setCurrentIndex);
    }

    // As wide as the widest of the first and the last labels (a long list is not measured whole), as high as a
    // dozen rows.
    const QFontMetrics metrics(m_list->font());
    int widest = 0;
    // Only the first 200 and the last 200 labels are measured. With 50 commands, the second loop
    // starts at max(200, −150) = 200 and does not run. With 300 commands it covers 200..299, and
    // with 500 it covers 300..499, so no row is measured twice.
    const qsizetype measured = 200;
    auto measure = [&](qsizetype i) {
        widest =
            qMax(widest, metrics.horizontalAdvance(m_model->data(m_model->index(int(i)), Qt::DisplayRole).toString()));
    };
    for (qsizetype i = 0; i < qMin(measured, m_commands.size()); ++i)
        measure(i);
    for (qsizetype i = qMax(measured, m_commands.size() - measured); i < m_commands.size(); ++i)
        measure(i);
    const int rowHeight = m_list->sizeHintForRow(0);
    // At most visibleRows rows are shown; the width of a scroll bar is added only when there are
    // more commands than that.
    const int rows = int(qMin<qsizetype>(m_commands.size(), visibleRows));
    const bool scrolls = m_commands.size() > visibleRows;
    const int scrollBar = scrolls ? m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
    // The width is clamped between the button's own width and 420; the height is the rows plus 2
    // px for the layout margins.
    const QSize size(
        qBound(width(), widest + ToolbarButton::iconSize + 8 * OverflowRowDelegate::inset + scrollBar, 420),
        rows * rowHeight + 2);

    // Below the button and centred on it, kept on the screen; above it when there is no room below.
    QPoint topLeft = mapToGlobal(QPoint(width() / 2 - size.width() / 2, height()));
    if (const QScreen *screen = this->screen()) {
        const QRect available = screen->availableGeometry();
        // x is clamped to the available area. The qMax pins a popup wider than the screen to its
        // left edge. For example, an area of 0..1919 and a width of 300 move x = 1700 to 1620.
        topLeft.setX(
            qBound(available.left(), topLeft.x(), qMax(available.left(), available.right() + 1 - size.width())));
        // When the bottom would pass the screen, the popup's bottom is placed at the button's top,
        // but never above the screen's top.
        if (topLeft.y() + size.height() > available.bottom() + 1)
            topLeft.setY(qMax(available.top(), mapToGlobal(QPoint(0, 0)).y() - size.height()));
    }
    m_popup->setGeometry(QRect(topLeft, size));
    // The keys start from the first command, as in a menu opened from the keyboard.
    m_list->setCurrentIndex(m_model->index(0));
    m_list->scrollToTop();
    m_popup->show();
    // The list takes focus at once, so the arrow keys and Enter work without a click.
    m_list->setFocus(Qt::PopupFocusReason);
    // Repaints the button in its pressed look while the list is open.
    update();
}

void ToolbarOverflowButton::choose(const QModelIndex &index)
{
    if (!index.isValid() || index.row() >= m_commands.size())
        return;
    // The text is copied before the popup closes. The button is released by hand because the list
    // opened on the press, not on a release.
    const QString text = m_commands[index.row()].command;
    m_popup->close();
    setDown(false);
    if (m_onCommand)
        m_onCommand(text);
}

void ToolbarOverflowButton::refreshIcons()
{
    if (m_model)
        m_model->refreshIcons();
}

QString ToolbarOverflowButton::title() const
{
    // sizeHint and paintEvent both measure this title, so they lay out the same text.
    return QStringLiteral("更多 (%1)").arg(m_commands.size());
}

bool ToolbarOverflowButton::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_popup) {
        if (event->type() == QEvent::MouseButtonPress) {
            // A press on the button closes the list without opening it again at once.
            const auto *press = static_cast<QMouseEvent *>(event);
            // The press position is mapped from global coordinates into the button's own, to test
            // whether the press landed on the button.
            if (rect().contains(mapFromGlobal(press->globalPosition().toPoint())))
                m_popup->setAttribute(Qt::WA_NoMouseReplay);
        } else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            // Escape is consumed here, so it does not go on to the list.
            m_popup->close();
            return true;
        } else if (event->type() == QEvent::Hide) {
            // Every way of closing, whether a choice, Escape or a press outside, ends here and
            // releases the button.
            setDown(false);
            update();
        }
    }
    return QToolButton::eventFilter(watched, event);
}

QSize ToolbarOverflowButton::sizeHint() const
{
    const QFontMetrics metrics(themeFont(ToolbarButton::labelPixelSize, QFont::Medium));
    // The fixed parts follow paintEvent's layout: 8 px left, a 16 px glyph, a 4 px gap, the title,
    // a 4 px gap, a 12 px chevron, and 8 px right.
    return {8 + 16 + 4 + metrics.horizontalAdvance(title()) + 4 + 12 + 8, ToolbarButton::buttonHeight};
}

void ToolbarOverflowButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    paintTintedBox(p, QRectF(rect()));
    // A 5% accent overlay while hovered, 10% while pressed, drawn inside the 1 px outline.
    if (underMouse() || isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(themeAccent(), isDown() ? 0.10 : 0.05));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
    }
    // The focus frame uses the same 6 px radius as the tinted box.
    paintFocusFrame(p, *this, 6);
    const QColor color = themeAccent();
    int x = 8;
    drawGlyph(p, glyph("more"), QRectF(x, (height() - 16) / 2.0, 16, 16), 16, color);
    x += 16 + 4;
    const QFont font = themeFont(ToolbarButton::labelPixelSize, QFont::Medium);
    p.setFont(font);
    p.setPen(color);
    const int titleWidth = QFontMetrics(font).horizontalAdvance(title());
    p.drawText(QRect(x, 0, titleWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, title());
    x += titleWidth + 4;
    drawGlyph(p, glyph("chevron_down"), QRectF(x, (height() - 12) / 2.0, 12, 12), 12, color);
}

// --- ToolbarScrollButton --------------------------------------------------------------------------------------

ToolbarScrollButton::ToolbarScrollButton(bool left, QWidget *parent)
    : QAbstractButton(parent)
    , m_left(left)
{
    setObjectName(left ? QStringLiteral("toolbarScrollLeft") : QStringLiteral("toolbarScrollRight"));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // The chevrons take no focus at all; only the pointer uses them.
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(left ? QStringLiteral("向左滚动") : QStringLiteral("向右滚动"));
    setFixedSize(32, 32);
    // The slot keeps its place while the button is hidden: showing or hiding it never moves the row, so a
    // press where a chevron was cannot land on a command that slid under the pointer.
    QSizePolicy policy = sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    setSizePolicy(policy);
}

void ToolbarScrollButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintTintedBox(p, QRectF(rect()));
    if (underMouse() || isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(themeAccent(), isDown() ? 0.10 : 0.05));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
    }
    drawGlyph(p, glyph(m_left ? "chevron_left" : "chevron_right"), QRectF(rect()), 16, themeAccent());
}

// --- TerminalToolbar ------------------------------------------------------------------------------------------

TerminalToolbar::TerminalToolbar(std::function<void(const QString &)> onCommand, QWidget *parent, Loader loader)
    : QWidget(parent)
    , m_onCommand(std::move(onCommand))
    , m_loader(loader ? std::move(loader) : Loader(&CommandFiles::loadToolbarCommands))
{
    setObjectName(QStringLiteral("terminalToolbar"));
    setFixedHeight(barHeight);
    auto *root = new QHBoxLayout(this);
    // The 1 px top margin leaves room for the border line that paintEvent draws along the top.
    root->setContentsMargins(0, 1, 0, 0);
    m_views = new QStackedWidget(this);
    root->addWidget(m_views);

    // The loading, error and empty views share one centred row; build() fills it.
    m_stateView = new QWidget(m_views);
    m_stateView->setObjectName(QStringLiteral("toolbarStateView"));
    auto *row = new QHBoxLayout(m_stateView);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(8);
    row->addStretch(1);
    m_ring = new ProgressRing(16, 2, m_stateView);
    m_ring->setObjectName(QStringLiteral("toolbarRing"));
    row->addWidget(m_ring);
    m_stateGlyph = new QLabel(m_stateView);
    m_stateGlyph->setTextFormat(Qt::PlainText);
    m_stateGlyph->setFont(IconUtils::iconFont(16));
    // The error glyph is set once; build() decides whether it is visible.
    m_stateGlyph->setText(glyph("error").text());
    row->addWidget(m_stateGlyph);
    m_stateText = new PlainTextLabel(PlainTextLabel::Mode::elide, m_stateView);
    m_stateText->setObjectName(QStringLiteral("toolbarStateText"));
    m_stateText->setTextFont(themeFont(12));
    // The stretches on both sides centre whatever is visible in the row.
    row->addWidget(m_stateText, 0);
    row->addStretch(1);
    m_views->addWidget(m_stateView);

    // The animation drives a scroll bar's "value" property. Its target is set only in
    // buildLoadedBar, so until then it has nothing to move.
    m_scrollAnimation = new QPropertyAnimation(this);
    m_scrollAnimation->setObjectName(QStringLiteral("toolbarScrollAnimation"));
    m_scrollAnimation->setPropertyName("value");
    m_scrollAnimation->setDuration(scrollDurationMs);
    m_scrollAnimation->setEasingCurve(easeInOutCurve());

    // build() runs before the load request, so the loading view is already current when the
    // request starts.
    build();
    _loadCommands();
}

TerminalToolbar::~TerminalToolbar()
{
    // dispose: the fade, then the scroll position holder (the row goes with the widget tree).
    m_scrollAnimation->stop();
    delete m_fade;
    m_fade = nullptr;
}

int TerminalToolbar::barCommandCount(int n)
{
    // Up to the threshold, every command goes on the bar, and a negative count gives 0. Above it,
    // barCommandsWithOverflow go on the bar and the rest go to the overflow list through
    // mid(barCommandsWithOverflow).
    return n > maxCommandsWithoutOverflow ? barCommandsWithOverflow : qMax(0, n);
}

void TerminalToolbar::_loadCommands()
{
    CommandViews::loadCommandFileLater(
        this, m_loader, consoleFailurePrefix,
        [](TerminalToolbar *self, QList<_ToolbarCommand> loaded) {
            // A successful load replaces the list, clears the loading flag, builds the loaded bar
            // on the first run, and starts its fade.
            self->commands = std::move(loaded);
            self->isLoading = false;
            self->build();
            if (self->m_fade)
                self->m_fade->start();
            // Once the row is laid out, the flags reflect it.
            const QPointer<TerminalToolbar> bar(self);
            // The zero-delay timer runs after layout has set the scroll range; the QPointer skips
            // the call if the toolbar is already gone.
            QTimer::singleShot(0, self, [bar] {
                if (bar)
                    bar->_updateScrollIndicators();
            });
        },
        [](TerminalToolbar *self, const QString &error) {
            // A failure keeps the current commands and shows the prefix followed by the error
            // text.
            self->errorMessage = loadFailurePrefix + error;
            self->isLoading = false;
            self->build();
        });
}

void TerminalToolbar::build()
{
    // The state row wins whenever the toolbar is loading, has an error, or has no commands. In
    // that order, loading comes before the error for both the text and the ring.
    if (isLoading || errorMessage || commands.isEmpty()) {
        m_ring->setVisible(isLoading);
        m_stateGlyph->setVisible(!isLoading && errorMessage.has_value());
        const char *color = errorMessage ? "error" : "textSecondary";
        m_stateText->setColor(terminalColor(color));
        // The glyph is always tinted with the error colour; it is shown only when there is an
        // error and the toolbar is not loading.
        setLabelColor(m_stateGlyph, terminalColor("error"));
        m_stateText->setText(isLoading ? loadingText : errorMessage ? *errorMessage : emptyText);
        m_views->setCurrentWidget(m_stateView);
        return;
    }
    // The loaded bar, its fade and the shadow effect are created once. Later calls only switch to
    // the bar and set the chevrons.
    if (!m_loadedBar) {
        m_loadedBar = buildLoadedBar();
        m_views->addWidget(m_loadedBar);
        m_fade = new FadeIn(m_loadedBar);
        // Only the loaded bar casts its faint shadow upwards.
        const BoxShadow shadow = AppTheme::createShadow(withAlpha(Qt::black, 0.05), 4, QPointF(0, -1)).first();
        setGraphicsEffect(shadow.toEffect(this));
    }
    m_views->setCurrentWidget(m_loadedBar);
    // The chevrons follow the flags that _updateScrollIndicators keeps.
    m_left->setVisible(canScrollLeft);
    m_right->setVisible(canScrollRight);
}

QWidget *TerminalToolbar::buildLoadedBar()
{
    auto *bar = new QWidget(m_views);
    bar->setObjectName(QStringLiteral("toolbarLoadedBar"));
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(4);

    m_left = new ToolbarScrollButton(true, bar);
    m_left->setVisible(false);
    connect(m_left, &QAbstractButton::clicked, this, &TerminalToolbar::_scrollLeft);
    layout->addWidget(m_left);

    m_row = new QScrollArea(bar);
    m_row->setObjectName(QStringLiteral("toolbarRow"));
    m_row->setFrameShape(QFrame::NoFrame);
    // A press on the bar leaves the keyboard focus where it is (in the terminal).
    m_row->setFocusPolicy(Qt::NoFocus);
    m_row->setWidgetResizable(true);
    m_row->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_row->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_row->viewport()->setAutoFillBackground(false);
    m_row->setFixedHeight(barHeight - 1);
    auto *buttons = new QWidget;
    buttons->setAutoFillBackground(false);
    auto *strip = new QHBoxLayout(buttons);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(buttonSpacing);
    // At most barCommandCount commands become buttons; the rest go to the overflow button below.
    const int onBar = barCommandCount(int(commands.size()));
    for (int i = 0; i < onBar; ++i) {
        auto *button = new ToolbarButton(commands[i], buttons);
        const QString text = commands[i].command;
        // The command text is captured by value, so the slot never reads commands after they
        // change.
        connect(button, &QAbstractButton::clicked, this, [this, text] { send(text); });
        strip->addWidget(button, 0, Qt::AlignVCenter);
    }
    // The trailing stretch keeps the buttons packed to the left when they all fit.
    strip->addStretch(1);
    m_row->setWidget(buttons);
    buttons->setAutoFillBackground(false);
    layout->addWidget(m_row, 1);
    m_scrollAnimation->setTargetObject(m_row->horizontalScrollBar());
    // Every scroll step, whether animated or not, re-checks the chevron flags.
    connect(m_row->horizontalScrollBar(), &QScrollBar::valueChanged, this, &TerminalToolbar::_updateScrollIndicators);
    // A change of the row's width changes how far it scrolls; the buttons follow that too, so that commands
    // pushed out of sight by a narrower window can still be reached.
    connect(m_row->horizontalScrollBar(), &QScrollBar::rangeChanged, this, &TerminalToolbar::_updateScrollIndicators);
    // The viewport's resize events reach eventFilter.
    m_row->viewport()->installEventFilter(this);

    m_right = new ToolbarScrollButton(false, bar);
    m_right->setVisible(false);
    connect(m_right, &QAbstractButton::clicked, this, &TerminalToolbar::_scrollRight);
    layout->addWidget(m_right);

    // The overflow button exists only above the threshold and gets every command from
    // barCommandsWithOverflow onward.
    if (commands.size() > maxCommandsWithoutOverflow) {
        layout->addSpacing(4);
        m_overflow = new ToolbarOverflowButton(
            commands.mid(barCommandsWithOverflow), [this](const QString &text) { send(text); }, bar);
        layout->addWidget(m_overflow);
    }
    return bar;
}

void TerminalToolbar::send(const QString &command)
{
    if (m_onCommand)
        m_onCommand(command);
}

QScrollBar *TerminalToolbar::toolbarScrollController() const
{
    // Null before the loaded bar exists, and every scroll helper returns early in that case.
    return m_row ? m_row->horizontalScrollBar() : nullptr;
}

void TerminalToolbar::_updateScrollIndicators()
{
    QScrollBar *offset = toolbarScrollController();
    if (!offset)
        return;
    // For example, a value of 0 with a maximum of 120 gives left false and right true, while a
    // maximum of 0 gives neither.
    const bool left = offset->value() > 0;
    const bool right = offset->value() < offset->maximum();
    // build() runs only when a flag actually changes, so the frequent valueChanged signals cost
    // just this comparison.
    if (left == canScrollLeft && right == canScrollRight)
        return;
    canScrollLeft = left;
    canScrollRight = right;
    build();
}

void TerminalToolbar::scrollBy(int delta)
{
    QScrollBar *offset = toolbarScrollController();
    if (!offset)
        return;
    // A press during a scroll goes on from where that scroll is heading; the row stops at its ends, taken
    // from the range as it is now.
    const int from = m_scrollAnimation->state() == QAbstractAnimation::Running ? m_scrollAnimation->endValue().toInt()
                                                                               : offset->value();
    // If a scroll heading to 200 is running and the user presses right again, the new target is
    // 200 + scrollStep, capped at the current maximum.
    const int target = qBound(0, from + delta, offset->maximum());
    m_scrollAnimation->stop();
    // The new animation starts from the current position, so the row never jumps back.
    m_scrollAnimation->setStartValue(offset->value());
    m_scrollAnimation->setEndValue(target);
    m_scrollAnimation->start();
}

void TerminalToolbar::_scrollLeft()
{
    scrollBy(-scrollStep);
}

void TerminalToolbar::_scrollRight()
{
    scrollBy(scrollStep);
}

bool TerminalToolbar::eventFilter(QObject *watched, QEvent *event)
{
    // A new width of the row may leave the range as it was but must still be seen by the flags.
    if (m_row && watched == m_row->viewport() && event->type() == QEvent::Resize)
        _updateScrollIndicators();
    return QWidget::eventFilter(watched, event);
}

void TerminalToolbar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The surface colour at 90% fills the bar, and a 1 px border line at 30% runs across the top.
    p.fillRect(rect(), withAlpha(terminalColor("surface"), 0.90));
    p.fillRect(QRect(0, 0, width(), 1), withAlpha(terminalColor("border"), 0.30));
}

void TerminalToolbar::changeEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::ApplicationPaletteChange:
    case QEvent::StyleChange:
        if (m_stateText) {
            // The colours set earlier are fixed values, so they are taken again from the new
            // theme.
            m_stateText->setColor(terminalColor(errorMessage ? "error" : "textSecondary"));
            setLabelColor(m_stateGlyph, terminalColor("error"));
        }
        // The overflow list drops its cached icons so they are redrawn in the new text colour.
        if (m_overflow)
            m_overflow->refreshIcons();
        // Every child repaints, because the buttons read the theme colours when they paint.
        for (QWidget *child : findChildren<QWidget *>())
            child->update();
        break;
    default: break;
    }
    QWidget::changeEvent(event);
}
