/*
 * Builds the quick-commands panel, whose stacked view switches between a state card (loading ring,
 * error or empty message) and a list card holding a header, a search box and a lazily filled
 * scroll list. _loadCommands hands the loader to loadCommandFileLater. Its callbacks store the
 * entries, reset filteredCommands and the expansion flags, and call build(), which picks the view
 * and rebuilds the rows. Rows are QuickCommandItem buttons or QuickCategoryExpander widgets,
 * created in filteredCommands order by buildVisibleRows only as far down as the scroll position
 * needs, and the tab order is chained again after each batch. The expandedCategories map is
 * shared: expanders read it for their highlight and write it when toggled.
 */
#include "widgets/quick_commands_panel.h"

#include "config/app_theme.h"
#include "engine/console_print.h"
#include "widgets/command_view_support.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace CommandViews;

namespace {

// build() shows the first three texts in the state card. consoleFailurePrefix goes to
// loadCommandFileLater, while loadFailurePrefix prefixes the error text the user sees.
const QString loadingText = QStringLiteral("加载命令中...");
const QString emptyText = QStringLiteral("没有可用的快捷命令");
const QString noMatchText = QStringLiteral("未找到匹配的命令");
const QString loadFailurePrefix = QStringLiteral("无法加载快捷命令: ");
const QString consoleFailurePrefix = QStringLiteral("Error loading quick commands: ");

// These three type strings share the terminal icon and the accent colour in _getCommandTypeIcon
// and _getCommandTypeColor.
bool isTerminalType(const QString &type)
{
    return type == QLatin1String("terminal") || type == QLatin1String("terminalWindow")
           || type == QLatin1String("terminalShell");
}

// A rounded card: a translucent surface and a thin border line.
class Card : public QWidget {
public:
    // The two values are opacities applied to the theme's surface and border colours at paint
    // time, so the card follows theme changes without being rebuilt; the state card uses 0.80/0.30
    // and the list card 0.95/0.20.
    Card(qreal surfaceAlpha, qreal borderAlpha, QWidget *parent)
        : QWidget(parent)
        , m_surface(surfaceAlpha)
        , m_border(borderAlpha)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(withAlpha(terminalColor("border"), m_border), 1));
        p.setBrush(withAlpha(terminalColor("surface"), m_surface));
        // A pen stroke is centred on the path, so insetting by half a pixel keeps the whole 1 px
        // border inside rect().
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

private:
    qreal m_surface;
    qreal m_border;
};

// The list card's header: the lightning-bolt glyph and the title on a faint accent gradient.
class PanelHeader : public QWidget {
public:
    explicit PanelHeader(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(44);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The area is inset 1 px on the left, top and right so the gradient stays inside the
        // card's border line.
        const QRectF area = QRectF(rect()).adjusted(1, 1, -1, 0);
        QLinearGradient gradient(area.topLeft(), area.bottomRight());
        gradient.setColorAt(0, withAlpha(themeAccent(), 0.08));
        gradient.setColorAt(1, withAlpha(themeAccent(), 0.04));
        QPainterPath path;
        const qreal r = 7;
        // Only the two top corners are rounded; radius 7 sits inside the card's 8 px corner after
        // the 1 px inset, and the bottom edge stays square.
        path.moveTo(area.left(), area.bottom());
        path.lineTo(area.left(), area.top() + r);
        path.arcTo(QRectF(area.left(), area.top(), 2 * r, 2 * r), 180, -90);
        path.lineTo(area.right() - r, area.top());
        path.arcTo(QRectF(area.right() - 2 * r, area.top(), 2 * r, 2 * r), 90, -90);
        path.lineTo(area.right(), area.bottom());
        path.closeSubpath();
        p.fillPath(path, gradient);
        // The glyph gets a 20 px column starting at x = 14 and the title starts at x = 40; width -
        // 48 leaves an 8 px right margin.
        drawGlyph(p, glyph("lightning_bolt"), QRectF(14, 0, 20, height()), 18, themeAccent());
        p.setFont(themeFont(14, QFont::DemiBold));
        p.setPen(terminalColor("text"));
        p.drawText(QRectF(40, 0, width() - 48, height()), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("快捷命令"));
    }
};

// Each label shows a single icon-font glyph at 32 px; PlainText keeps that character from ever
// being read as markup.
QLabel *glyphLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    label->setFont(IconUtils::iconFont(32));
    return label;
}

// QLabel draws its text in the palette's WindowText role; build and restyle call this again
// whenever the state or theme changes.
void setLabelColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// QColor::name drops alpha, so the scroll bar style sheet gets an rgba() string instead, with
// alpha as a 0–255 integer.
QString cssColor(const QColor &c)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// The pixmap is rendered for the given device pixel ratio, so the icon stays sharp on high-density
// screens.
QIcon glyphIcon(const char *name, const QColor &color, int size, qreal dpr)
{
    return QIcon(IconUtils::pixmap(glyph(name), color, size, dpr));
}

// Enter and Return press a focused button, as Space does.
bool pressedByEnter(QAbstractButton &button, QKeyEvent *event)
{
    // Auto-repeat is ignored, so holding Enter gives one press; returning false hands every other
    // key, Space included, to QAbstractButton's own handling.
    if ((event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) || event->isAutoRepeat())
        return false;
    // animateClick shows the pressed look briefly and then emits clicked, the same signal a mouse
    // click gives.
    button.animateClick();
    return true;
}

} // namespace

// --- QuickSearchClearButton -----------------------------------------------------------------------------------

QuickSearchClearButton::QuickSearchClearButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("quickCommandsClear"));
    // WA_Hover makes Qt repaint on mouse enter and leave, which the underMouse() colour switch in
    // paintEvent relies on.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // TabFocus means the button is reached by keyboard only, so a mouse click on it leaves focus
    // in the search box.
    setFocusPolicy(Qt::TabFocus);
    setToolTip(QStringLiteral("清除"));
    setAccessibleName(QStringLiteral("清除"));
    setFixedSize(side, side);
}

void QuickSearchClearButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintButtonBackground(p, *this, 0.15, 0.08);
    // The glyph turns to the accent colour under the mouse or with keyboard focus, and otherwise
    // uses the secondary text colour.
    drawGlyph(p, CommandViews::glyph("cancel"), QRectF(rect()), 16,
              underMouse() || hasFocus() ? themeAccent() : terminalColor("textSecondary"));
}

void QuickSearchClearButton::keyPressEvent(QKeyEvent *event)
{
    if (!pressedByEnter(*this, event))
        QAbstractButton::keyPressEvent(event);
}

// --- QuickCommandItem -----------------------------------------------------------------------------------------

QuickCommandItem::QuickCommandItem(CommandEntryPtr entry, QWidget *parent)
    : QAbstractButton(parent)
    , m_entry(std::move(entry))
{
    setObjectName(QStringLiteral("quickCommandItem"));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // The button draws its name itself and has no text of its own, so assistive tools get the
    // entry's name here.
    setAccessibleName(m_entry->name());
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Height-for-width lets the layout give a row more height when its name wraps onto more lines.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void QuickCommandItem::keyPressEvent(QKeyEvent *event)
{
    if (!pressedByEnter(*this, event))
        QAbstractButton::keyPressEvent(event);
}

IconData QuickCommandItem::glyph() const
{
    // The entry's own icon wins; without one, the icon follows the command type.
    return m_entry->icon() ? *m_entry->icon() : QuickCommandsPanel::_getCommandTypeIcon(*m_entry);
}

QColor QuickCommandItem::glyphColor() const
{
    return QuickCommandsPanel::_getCommandTypeColor(*m_entry);
}

QStringList QuickCommandItem::nameLines(int width) const
{
    // The text column is the row width less both side paddings, the icon square and the gap, and
    // names wrap to at most maxNameLines lines.
    const int textWidth = width - 2 * paddingX - iconSquare - gap;
    return wrapLines(m_entry->name(), themeFont(namePixelSize), textWidth, maxNameLines);
}

int QuickCommandItem::heightFor(int width) const
{
    const int lines = int(nameLines(width).size());
    // The row is as tall as the larger of the icon square and the text block, plus vertical
    // padding on both sides, so a one-line name shorter than the square still gets the square's
    // height.
    const int text = lines * QFontMetrics(themeFont(namePixelSize)).lineSpacing();
    return qMax(iconSquare, text) + 2 * paddingY;
}

QSize QuickCommandItem::sizeHint() const
{
    // Before the item is laid out, width() is 0, so the hint measures at the panel width less the
    // list padding on both sides.
    const int width = QuickCommandsPanel::panelWidth - 2 * QuickCommandsPanel::listPadding;
    return {width, heightFor(this->width() > 0 ? this->width() : width)};
}

void QuickCommandItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    paintButtonBackground(p, *this, 0.15, 0.08);
    const QColor tint = glyphColor();
    const QRectF square(paddingX, (height() - iconSquare) / 2.0, iconSquare, iconSquare);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(tint, 0.10));
    p.drawRoundedRect(square, 4, 4);
    drawGlyph(p, glyph(), square, glyphSize, tint);

    const QFont font = themeFont(namePixelSize);
    const QStringList lines = nameLines(width());
    const int lineHeight = QFontMetrics(font).lineSpacing();
    const int left = paddingX + iconSquare + gap;
    // The block of lines is centred vertically; integer division puts any odd leftover pixel below
    // it.
    int y = (height() - int(lines.size()) * lineHeight) / 2;
    p.setFont(font);
    p.setPen(terminalColor("text"));
    for (const QString &line : lines) {
        p.drawText(QRect(left, y, width() - left - paddingX, lineHeight), Qt::AlignVCenter | Qt::AlignLeft, line);
        y += lineHeight;
    }
}

// --- QuickCategoryHeader --------------------------------------------------------------------------------------

QuickCategoryHeader::QuickCategoryHeader(std::shared_ptr<const CommandCategory> category, QWidget *parent)
    : QAbstractButton(parent)
    , m_category(std::move(category))
{
    setObjectName(QStringLiteral("quickCategoryHeader"));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(m_category->name());
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

IconData QuickCategoryHeader::glyph() const
{
    // A category without its own icon shows the folder glyph.
    return m_category->icon() ? *m_category->icon() : CommandViews::glyph("folder");
}

void QuickCategoryHeader::setOpen(bool open)
{
    m_open = open;
    // Only the chevron depends on the flag, so a repaint is enough.
    update();
}

QRect QuickCategoryHeader::nameRect(int width) const
{
    const int left = padding + QuickCommandItem::iconSquare + QuickCommandItem::gap;
    // The chevron's 16 px plus padding and another 4 px are kept free on the right; qMax keeps the
    // width positive on a very narrow widget.
    const int chevron = 16 + padding;
    // The height is left 0 because callers use only the left edge and the width.
    return QRect(left, 0, qMax(1, width - left - chevron - 4), 0);
}

QStringList QuickCategoryHeader::nameLines(int width) const
{
    // Unlike command names, no line limit is passed here.
    return wrapLines(m_category->name(), themeFont(namePixelSize, QFont::DemiBold), nameRect(width).width());
}

int QuickCategoryHeader::heightFor(int width) const
{
    const int lines = int(nameLines(width).size());
    const int text = lines * QFontMetrics(themeFont(namePixelSize, QFont::DemiBold)).lineSpacing();
    // The header's height is the larger of the icon square and the text block, plus padding above
    // and below.
    return qMax(QuickCommandItem::iconSquare, text) + 2 * padding;
}

QSize QuickCategoryHeader::sizeHint() const
{
    const int width = QuickCommandsPanel::panelWidth - 2 * QuickCommandsPanel::listPadding;
    return {width, heightFor(this->width() > 0 ? this->width() : width)};
}

void QuickCategoryHeader::keyPressEvent(QKeyEvent *event)
{
    if (!pressedByEnter(*this, event))
        QAbstractButton::keyPressEvent(event);
}

void QuickCategoryHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (underMouse() || isDown()) {
        p.setPen(Qt::NoPen);
        // A pressed header gets twice the hover tint: 0.10 against 0.05.
        p.setBrush(withAlpha(themeAccent(), isDown() ? 0.10 : 0.05));
        p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    // The focus frame is drawn after the tint so that the tint does not cover it.
    paintFocusFrame(p, *this, 6);
    const int square = QuickCommandItem::iconSquare;
    // The icon is pinned at the top padding rather than centred, so it stays level with the first
    // line when the name wraps.
    const QRectF iconRect(padding, padding, square, square);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(themeAccent(), 0.10));
    p.drawRoundedRect(iconRect, 4, 4);
    drawGlyph(p, glyph(), iconRect, QuickCommandItem::glyphSize, themeAccent());

    const QFont font = themeFont(namePixelSize, QFont::DemiBold);
    const QStringList lines = nameLines(width());
    const int lineHeight = QFontMetrics(font).lineSpacing();
    const QRect nameArea = nameRect(width());
    int y = (height() - int(lines.size()) * lineHeight) / 2;
    p.setFont(font);
    p.setPen(terminalColor("text"));
    for (const QString &line : lines) {
        p.drawText(QRect(nameArea.left(), y, nameArea.width(), lineHeight), Qt::AlignVCenter | Qt::AlignLeft, line);
        y += lineHeight;
    }
    // The chevron points up while the category is open.
    drawGlyph(p, CommandViews::glyph(m_open ? "chevron_up" : "chevron_down"),
              QRectF(width() - padding - 16, (height() - 16) / 2.0, 16, 16), 16, terminalColor("textSecondary"));
}

// --- QuickCategoryExpander ------------------------------------------------------------------------------------

QuickCategoryExpander::QuickCategoryExpander(std::shared_ptr<const CommandCategory> category, bool initiallyOpen,
                                             std::function<bool(const QString &)> highlighted,
                                             std::function<void(const CommandEntryPtr &)> onItemPressed,
                                             QWidget *parent)
    : QWidget(parent)
    , m_category(std::move(category))
    , m_highlighted(std::move(highlighted))
    , m_open(initiallyOpen)
{
    setObjectName(QStringLiteral("quickCategoryExpander"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The header shares the same category pointer; the expander mirrors m_open into it here and on
    // every toggle.
    m_header = new QuickCategoryHeader(m_category, this);
    m_header->setOpen(m_open);
    column->addWidget(m_header);
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("quickCategoryBody"));
    auto *items = new QVBoxLayout(m_body);
    // Items are indented by bodyIndent on the left and 4 px on the right; heightFor subtracts the
    // same two amounts, so the two must change together.
    items->setContentsMargins(bodyIndent, 0, 4, bodyBottom);
    items->setSpacing(itemSpacing);
    for (const CommandEntryPtr &child : m_category->commands()) {
        auto *item = new QuickCommandItem(child, m_body);
        // The lambda copies the callback and the child pointer, so each item reports its own
        // entry; a null callback makes the click do nothing.
        connect(item, &QAbstractButton::clicked, this, [onItemPressed, child] {
            if (onItemPressed)
                onItemPressed(child);
        });
        items->addWidget(item);
        m_items.append(item);
    }
    column->addWidget(m_body);
    // A closed body is only hidden; its items stay created, and heightFor skips them while closed.
    m_body->setVisible(m_open);
    connect(m_header, &QAbstractButton::clicked, this, &QuickCategoryExpander::toggle);
}

void QuickCategoryExpander::toggle()
{
    m_open = !m_open;
    m_header->setOpen(m_open);
    m_body->setVisible(m_open);
    // updateGeometry makes the parent layout ask heightFor again, since the height changes with
    // the open state.
    updateGeometry();
    // onExpansionChanged lets the panel record the new state, which for the panel also switches
    // the highlight.
    if (onExpansionChanged)
        onExpansionChanged(m_open);
    update();
}

bool QuickCategoryExpander::isHighlighted() const
{
    // Without a predicate the expander is never highlighted; the panel's predicate looks the name
    // up in expandedCategories.
    return m_highlighted && m_highlighted(m_category->name());
}

int QuickCategoryExpander::heightFor(int width) const
{
    int height = m_header->heightFor(width);
    if (m_open) {
        const int itemWidth = width - bodyIndent - 4;
        for (int i = 0; i < m_items.size(); ++i)
            height += m_items[i]->heightFor(itemWidth) + (i > 0 ? itemSpacing : 0);
        height += bodyBottom;
    }
    return height;
}

QSize QuickCategoryExpander::sizeHint() const
{
    const int width = QuickCommandsPanel::panelWidth - 2 * QuickCommandsPanel::listPadding;
    // Before layout, width() is 0, so the hint measures at the panel width less the list padding
    // on both sides.
    return {width, heightFor(this->width() > 0 ? this->width() : width)};
}

void QuickCategoryExpander::paintEvent(QPaintEvent *)
{
    // Nothing is painted when not highlighted; the header and items paint themselves.
    if (!isHighlighted())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(withAlpha(themeAccent(), 0.15), 1));
    p.setBrush(withAlpha(themeAccent(), 0.05));
    // The half-pixel inset keeps the 1 px outline wholly inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

// --- QuickCommandsPanel ---------------------------------------------------------------------------------------

QuickCommandsPanel::QuickCommandsPanel(std::function<void(const CommandEntryPtr &)> onCommandSelected, QWidget *parent,
                                       Loader loader)
    : QWidget(parent)
    , m_onCommandSelected(std::move(onCommandSelected))
    , m_loader(loader ? std::move(loader) : Loader(&CommandFiles::loadQuickCommands))
{
    setObjectName(QStringLiteral("quickCommandsPanel"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_views = new QStackedWidget(this);
    root->addWidget(m_views);

    // The loading, error and empty views share one card; build() fills it.
    m_stateCard = new Card(0.80, 0.30, m_views);
    m_stateCard->setObjectName(QStringLiteral("quickCommandsStateCard"));
    auto *stateColumn = new QVBoxLayout(m_stateCard);
    stateColumn->setContentsMargins(16, 16, 16, 16);
    stateColumn->setSpacing(12);
    stateColumn->addStretch(1);
    m_ring = new ProgressRing(28, 3, m_stateCard);
    m_ring->setObjectName(QStringLiteral("quickCommandsRing"));
    stateColumn->addWidget(m_ring, 0, Qt::AlignHCenter);
    m_stateGlyph = glyphLabel(m_stateCard);
    stateColumn->addWidget(m_stateGlyph);
    m_stateText = new PlainTextLabel(PlainTextLabel::Mode::wrap, m_stateCard);
    m_stateText->setObjectName(QStringLiteral("quickCommandsStateText"));
    m_stateText->setTextFont(themeFont(13));
    stateColumn->addWidget(m_stateText);
    stateColumn->addStretch(1);
    m_views->addWidget(m_stateCard);

    m_listCard = new Card(0.95, 0.20, m_views);
    m_listCard->setObjectName(QStringLiteral("quickCommandsListCard"));
    auto *listColumn = new QVBoxLayout(m_listCard);
    // The 1 px bottom margin keeps the list from covering the card's bottom border line.
    listColumn->setContentsMargins(0, 0, 0, 1);
    listColumn->setSpacing(0);
    listColumn->addWidget(_buildHeader());
    listColumn->addWidget(_buildSearchBar());
    // Stretch 1 gives the list all of the card's remaining height.
    listColumn->addWidget(_buildCommandsList(), 1);
    m_views->addWidget(m_listCard);

    // initState: the fade is made now and runs once the list is loaded.
    m_fade = new FadeIn(m_listCard);

    // restyle reads the search box, scroll bar and state widgets, so it has to run after they are
    // built.
    restyle();
    build();
    _loadCommands();
}

QuickCommandsPanel::~QuickCommandsPanel()
{
    // dispose: the search box goes with the widget tree; the fade is stopped and released here.
    delete m_fade;
    m_fade = nullptr;
}

void QuickCommandsPanel::_loadCommands()
{
    // Setting loading and clearing any old error before build() puts the loading ring on screen at
    // once.
    isLoading = true;
    errorMessage.reset();
    build();
    // The callbacks take the panel as self rather than capturing this.
    CommandViews::loadCommandFileLater(
        this, m_loader, consoleFailurePrefix,
        [](QuickCommandsPanel *self, CommandEntryList loaded) {
            self->commands = std::move(loaded);
            // The full list replaces any earlier filtered view.
            self->filteredCommands = self->commands;
            self->isLoading = false;
            // Flags are rebuilt from the new entries, so earlier toggles are dropped.
            self->expandedCategories = initialExpandedFlags(self->commands);
            self->build();
            // The fade starts only after build() has made the list card current.
            self->m_fade->start();
        },
        [](QuickCommandsPanel *self, const QString &error) {
            // isLoading is cleared as well, so build() takes the error branch.
            self->errorMessage = loadFailurePrefix + error;
            self->isLoading = false;
            self->build();
        });
}

// A category with an explicit expanded value keeps it, and every other entry is open only if it is
// first. For example, A (no flag), B (expanded false), C gives A true, B false, C false. Flags are
// keyed by name, so a later entry with the same name overwrites an earlier one.
QMap<QString, bool> QuickCommandsPanel::initialExpandedFlags(const CommandEntryList &entries)
{
    QMap<QString, bool> flags;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const auto *category = dynamic_cast<const CommandCategory *>(entries[i].get());
        if (category && category->expanded())
            flags[entries[i]->name()] = *category->expanded();
        else
            flags[entries[i]->name()] = i == 0;
    }
    return flags;
}

bool QuickCommandsPanel::isExpander(const BaseCommandEntry &entry)
{
    const auto *category = dynamic_cast<const CommandCategory *>(&entry);
    // An empty category is not an expander; it becomes a plain item row with the "more" glyph.
    return category && !category->commands().isEmpty();
}

IconData QuickCommandsPanel::_getCommandTypeIcon(const BaseCommandEntry &entry)
{
    // Anything that is not a CommandEntry, such as a category shown as a plain row, gets the
    // "more" glyph.
    if (!dynamic_cast<const CommandEntry *>(&entry))
        return glyph("more");
    const QString &type = entry.type();
    if (isTerminalType(type))
        return glyph("command_prompt");
    if (type == QLatin1String("popup"))
        return glyph("open_in_new_window");
    if (type == QLatin1String("open_program"))
        return glyph("app_icon_default");
    if (type == QLatin1String("plugin"))
        return glyph("code");
    return glyph("more");
}

QColor QuickCommandsPanel::_getCommandTypeColor(const BaseCommandEntry &entry)
{
    // The same rule picks the colour as the icon: non-commands and unknown types get the secondary
    // text colour.
    if (!dynamic_cast<const CommandEntry *>(&entry))
        return terminalColor("textSecondary");
    const QString &type = entry.type();
    if (isTerminalType(type))
        return themeAccent();
    if (type == QLatin1String("popup"))
        return AppTheme::statusColor(QStringLiteral("warning"));
    if (type == QLatin1String("open_program"))
        return AppTheme::statusColor(QStringLiteral("success"));
    if (type == QLatin1String("plugin"))
        return AppTheme::accentPaletteColor(QStringLiteral("purple"));
    return terminalColor("textSecondary");
}

// Matching ignores case and looks for the query anywhere in a name. A category is kept whole if
// its own name or any direct child's name matches, so typing "git" keeps a "Tools" category
// holding "git status" along with all its other children. Order follows commands.
void QuickCommandsPanel::_filterCommands(const QString &query)
{
    searchQuery = query;
    if (query.isEmpty()) {
        filteredCommands = commands;
    } else {
        const QString needle = query.toLower();
        filteredCommands.clear();
        for (const CommandEntryPtr &entry : commands) {
            bool match = entry->name().toLower().contains(needle);
            if (!match) {
                if (const auto *category = dynamic_cast<const CommandCategory *>(entry.get())) {
                    for (const CommandEntryPtr &child : category->commands()) {
                        if (child->name().toLower().contains(needle)) {
                            match = true;
                            break;
                        }
                    }
                }
            }
            if (match)
                filteredCommands.append(entry);
        }
    }
    build();
}

void QuickCommandsPanel::build()
{
    // The state card is shown while loading, on error, or when nothing was loaded. When commands
    // exist but none match, the list card stays and rebuildRows switches to the no-match view.
    if (isLoading || errorMessage || commands.isEmpty()) {
        m_ring->setVisible(isLoading);
        m_stateGlyph->setVisible(!isLoading);
        if (isLoading) {
            m_stateText->setText(loadingText);
            m_stateText->setColor(terminalColor("textSecondary"));
        } else if (errorMessage) {
            // The label shows the error glyph's character in the icon font set by glyphLabel.
            m_stateGlyph->setText(glyph("error").text());
            setLabelColor(m_stateGlyph, terminalColor("error"));
            m_stateText->setText(*errorMessage);
            m_stateText->setColor(terminalColor("error"));
        } else {
            m_stateGlyph->setText(glyph("command_prompt").text());
            setLabelColor(m_stateGlyph, terminalColor("textSecondary"));
            m_stateText->setText(emptyText);
            m_stateText->setColor(terminalColor("textSecondary"));
        }
        m_views->setCurrentWidget(m_stateCard);
        return;
    }
    m_views->setCurrentWidget(m_listCard);
    m_clear->setVisible(!searchQuery.isEmpty());
    // The clear button is placed again here because the box may have been resized while the state
    // card was showing.
    placeClearButton();
    rebuildRows();
}

void QuickCommandsPanel::placeClearButton()
{
    const int side = QuickSearchClearButton::side;
    // The button sits 4 px from the box's right edge and is centred vertically, inside the side
    // pixels reserved by setTextMargins.
    m_clear->move(m_search->width() - side - 4, (m_search->height() - side) / 2);
}

void QuickCommandsPanel::setFocusSuccessor(QWidget *successor)
{
    // An unchanged successor needs no new chain.
    if (m_focusSuccessor == successor)
        return;
    m_focusSuccessor = successor;
    chainFocus();
}

QList<QWidget *> QuickCommandsPanel::focusOrder() const
{
    // An expander adds its header and then every item, including the items of a closed expander.
    QList<QWidget *> order{m_search, m_clear};
    for (QWidget *row : m_rows) {
        if (auto *expander = qobject_cast<QuickCategoryExpander *>(row)) {
            order << expander->header();
            for (QuickCommandItem *item : expander->items())
                order << item;
        } else {
            order << row;
        }
    }
    return order;
}

void QuickCommandsPanel::chainFocus()
{
    // Rows are made lazily and after the terminal: without this the keyboard would walk from the search box
    // into the terminal, which keeps every later Tab.
    QList<QWidget *> order = focusOrder();
    // The successor is appended only if it is in the same top-level window, because setTabOrder
    // links widgets within one window.
    if (m_focusSuccessor && m_focusSuccessor->window() == window())
        order << m_focusSuccessor.data();
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

QWidget *QuickCommandsPanel::_buildHeader()
{
    auto *header = new PanelHeader(m_listCard);
    header->setObjectName(QStringLiteral("quickCommandsHeader"));
    return header;
}

QWidget *QuickCommandsPanel::_buildSearchBar()
{
    auto *bar = new QWidget(m_listCard);
    auto *layout = new QVBoxLayout(bar);
    layout->setContentsMargins(listPadding, listPadding, listPadding, listPadding);
    m_search = new QLineEdit(bar);
    m_search->setObjectName(QStringLiteral("quickCommandsSearch"));
    m_search->setPlaceholderText(QStringLiteral("搜索命令..."));
    m_search->setFont(themeFont(13));
    // The leading action holds the search icon; restyle sets it and redraws it in the theme's
    // colour.
    m_searchGlyph = m_search->addAction(QIcon(), QLineEdit::LeadingPosition);
    // The clear button sits inside the box at its end; the text stops short of it.
    m_clear = new QuickSearchClearButton(m_search);
    m_clear->setVisible(false);
    m_search->setTextMargins(0, 0, QuickSearchClearButton::side, 0);
    // The filter moves the clear button whenever the box is resized.
    m_search->installEventFilter(this);
    // Only edits by the user filter; the program's own changes go through _filterCommands directly.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString &text) { _filterCommands(text); });
    connect(m_clear, &QAbstractButton::clicked, this, [this] {
        // Focus is read before clearing, because _filterCommands → build() hides the button and
        // focus would otherwise be lost.
        const bool hadFocus = m_clear->hasFocus();
        // clear() is a change made by the program, so it does not emit textEdited; the filter is
        // therefore called explicitly.
        m_search->clear();
        _filterCommands(QString());
        // The button goes with the query; typing goes on in the box.
        if (hadFocus)
            m_search->setFocus(Qt::OtherFocusReason);
    });
    layout->addWidget(m_search);
    return bar;
}

QWidget *QuickCommandsPanel::_buildCommandsList()
{
    m_rowsStack = new QStackedWidget(m_listCard);
    m_scroll = new QScrollArea(m_rowsStack);
    m_scroll->setObjectName(QStringLiteral("quickCommandsRows"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // widgetResizable makes the container follow the viewport width, and with the horizontal bar
    // off, long names wrap instead of scrolling sideways.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_rowsContainer = new QWidget;
    m_rowsContainer->setAutoFillBackground(false);
    m_rowsLayout = new QVBoxLayout(m_rowsContainer);
    m_rowsLayout->setContentsMargins(listPadding, 0, listPadding, listPadding);
    m_rowsLayout->setSpacing(rowSpacing);
    // The trailing stretch keeps rows at the top; rows are inserted at index m_rows.size(), which
    // is always just before it.
    m_rowsLayout->addStretch(1);
    m_scroll->setWidget(m_rowsContainer);
    // The rows sit on the card itself.
    m_rowsContainer->setAutoFillBackground(false);
    // A viewport resize can leave room for more rows, which eventFilter handles.
    m_scroll->viewport()->installEventFilter(this);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { buildVisibleRows(); });
    // Scrolling, or a change in range after rows grow or shrink, may expose room for more rows.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { buildVisibleRows(); });
    m_rowsStack->addWidget(m_scroll);

    m_noMatch = new QWidget(m_rowsStack);
    m_noMatch->setObjectName(QStringLiteral("quickCommandsNoMatch"));
    auto *column = new QVBoxLayout(m_noMatch);
    column->setSpacing(8);
    column->addStretch(1);
    auto *searchGlyph = glyphLabel(m_noMatch);
    searchGlyph->setText(glyph("search").text());
    column->addWidget(searchGlyph);
    auto *text = new QLabel(noMatchText, m_noMatch);
    text->setObjectName(QStringLiteral("quickCommandsNoMatchText"));
    text->setAlignment(Qt::AlignCenter);
    text->setFont(themeFont(13));
    column->addWidget(text);
    // The 1 : 2 stretches place the no-match message above the middle.
    column->addStretch(2);
    m_rowsStack->addWidget(m_noMatch);
    return m_rowsStack;
}

QWidget *QuickCommandsPanel::_buildCategoryExpander(const std::shared_ptr<const CommandCategory> &category)
{
    const QString name = category->name();
    auto *expander = new QuickCategoryExpander(
        category, expandedCategories.value(name, false),
        [this](const QString &n) { return expandedCategories.value(n, false); },
        [this](const CommandEntryPtr &entry) { pressed(entry); }, m_rowsContainer);
    // The name is copied into the lambda, so the flag is written under the name the expander was
    // built with.
    expander->onExpansionChanged = [this, name](bool open) {
        expandedCategories[name] = open;
        // The highlight follows the flag, so every row of that name shows it.
        for (QWidget *row : std::as_const(m_rows))
            row->update();
    };
    return expander;
}

QWidget *QuickCommandsPanel::_buildCommandItem(const CommandEntryPtr &entry)
{
    auto *item = new QuickCommandItem(entry, m_rowsContainer);
    connect(item, &QAbstractButton::clicked, this, [this, entry] { pressed(entry); });
    return item;
}

void QuickCommandsPanel::pressed(const CommandEntryPtr &entry)
{
    // A null callback makes a press do nothing.
    if (m_onCommandSelected)
        m_onCommandSelected(entry);
}

void QuickCommandsPanel::rebuildRows()
{
    for (QWidget *row : std::as_const(m_rows)) {
        m_rowsLayout->removeWidget(row);
        row->hide();
        // Each old row is hidden at once and deleted when control returns to the event loop.
        row->deleteLater();
    }
    m_rows.clear();
    // The cast gives both branches the type QWidget*.
    m_rowsStack->setCurrentWidget(filteredCommands.isEmpty() ? m_noMatch : static_cast<QWidget *>(m_scroll));
    // Scrolling back to the top means the fresh rows are built from the first entry down.
    m_scroll->verticalScrollBar()->setValue(0);
    buildVisibleRows();
}

int QuickCommandsPanel::rowHeight(QWidget *row, int width) const
{
    if (auto *expander = qobject_cast<QuickCategoryExpander *>(row))
        return expander->heightFor(width);
    if (auto *item = qobject_cast<QuickCommandItem *>(row))
        return item->heightFor(width);
    // Other rows fall back to their size hint.
    return row->sizeHint().height();
}

void QuickCommandsPanel::buildVisibleRows()
{
    // The guard stops re-entry: inserting and showing rows changes the scroll range, and
    // rangeChanged calls back here. Once every filtered entry has a row, there is nothing left to
    // do.
    if (m_buildingRows || m_rows.size() >= filteredCommands.size())
        return;
    m_buildingRows = true;
    // Rows are made down to one viewport's height below the visible part.
    const int width = qMax(1, m_scroll->viewport()->width() - 2 * listPadding);
    const int viewportHeight = qMax(m_scroll->viewport()->height(), 200);
    // With a 300 px viewport at scroll position 0, needed is 600, so rows are made until their
    // heights plus spacing reach 600. A viewport under 200 px, or one not yet laid out, counts as
    // 200.
    const int needed = m_scroll->verticalScrollBar()->value() + 2 * viewportHeight;
    int height = 0;
    // The existing rows are measured again at the current width, since a resize may have changed
    // their heights.
    for (QWidget *row : std::as_const(m_rows))
        height += rowHeight(row, width) + rowSpacing;
    while (m_rows.size() < filteredCommands.size() && height < needed) {
        // Rows always mirror a prefix of filteredCommands, so the next entry is at index
        // m_rows.size().
        const CommandEntryPtr &entry = filteredCommands[m_rows.size()];
        // isExpander has confirmed that the entry is a CommandCategory before the static cast.
        QWidget *row = isExpander(*entry)
                           ? _buildCategoryExpander(std::static_pointer_cast<const CommandCategory>(entry))
                           : _buildCommandItem(entry);
        m_rowsLayout->insertWidget(int(m_rows.size()), row);
        // Shown now rather than on a later turn, so that the keyboard can reach it at once. (A row made while
        // the list is hidden shows with it.)
        if (m_scroll->isVisible())
            row->show();
        m_rows.append(row);
        height += rowHeight(row, width) + rowSpacing;
    }
    m_buildingRows = false;
    // The new rows are linked into the tab order after each batch.
    chainFocus();
}

bool QuickCommandsPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_search && event->type() == QEvent::Resize)
        placeClearButton();
    if (m_scroll && watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        QTimer::singleShot(0, this, [this] { buildVisibleRows(); });
    return QWidget::eventFilter(watched, event);
}

void QuickCommandsPanel::restyle()
{
    const int brightness = int(AppTheme::activeBrightness());
    // Colours depend only on the theme brightness, so repeated palette and style events with the
    // same brightness do nothing.
    if (brightness == m_styledBrightness)
        return;
    m_styledBrightness = brightness;
    const qreal dpr = devicePixelRatioF();
    m_searchGlyph->setIcon(glyphIcon("search", terminalColor("textSecondary"), 16, dpr));
    // These colours are opaque, so name() hex values are enough here, unlike the scroll bar's
    // rgba() strings.
    m_search->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 6px; padding: 4px 2px;"
                                           " background: %2; color: %3; }"
                                           "QLineEdit:focus { border: 1px solid %4; }")
                                .arg(terminalColor("border").name(), terminalColor("background").name(),
                                     terminalColor("text").name(), themeAccent().name()));
    // A slim scroll bar that leaves the rows their width.
    m_scroll->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 2px 2px 0; }"
                       "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 24px; }"
                       "QScrollBar::handle:vertical:hover { background: %2; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
            .arg(cssColor(withAlpha(terminalColor("textSecondary"), 0.35)),
                 cssColor(withAlpha(terminalColor("textSecondary"), 0.6))));
    // The no-match glyph and text both take the secondary text colour.
    for (QLabel *label : m_noMatch->findChildren<QLabel *>())
        setLabelColor(label, terminalColor("textSecondary"));
    // The state text and glyph keep the error colour while an error is shown.
    m_stateText->setColor(terminalColor(errorMessage ? "error" : "textSecondary"));
    setLabelColor(m_stateGlyph, terminalColor(errorMessage ? "error" : "textSecondary"));
    update();
    // Every child is repainted because the cards, header and rows read theme colours at paint
    // time.
    for (QWidget *child : findChildren<QWidget *>())
        child->update();
}

void QuickCommandsPanel::changeEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::ApplicationPaletteChange:
    case QEvent::StyleChange:
        // restyle needs the search box, so events that arrive before it exists are skipped.
        if (m_search)
            restyle();
        break;
    default: break;
    }
    QWidget::changeEvent(event);
}
