/*
 * Builds the about page: a fixed header, then a scroll area holding a hero panel, feature cards,
 * technology chips, a collapsible open-source list and a footer, all taken from AboutPage's fixed
 * texts and lists. The small local widgets paint themselves with QPainter and ask the active theme
 * for their colours through stored functions on every paint, while ThemedLabel writes its colour
 * into a style sheet once. A theme change therefore takes two steps in restyle(): the labels'
 * style sheets are rebuilt, then every child is repainted. restyle() runs from changeEvent on
 * palette or style changes, and only when the theme's brightness differs from the one last styled.
 * Each visit button hands its project's address to _launchUrl, which opens only http or https
 * addresses that have a host.
 */
#include "widgets/about_page.h"

#include "config/app_theme.h"
#include "config/icon_utils.h"
#include "widgets/flow_layout.h"

#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>
#include <functional>

namespace {

// Material Icons glyphs of the page.
constexpr char32_t glyphPrompt = 0xEB8E;     // terminal
constexpr char32_t glyphInfo = 0xE88E;       // info
constexpr char32_t glyphTabs = 0xE8D8;       // tab
constexpr char32_t glyphBolt = 0xEA0B;       // bolt
constexpr char32_t glyphPalette = 0xE40A;    // palette
constexpr char32_t glyphSettings = 0xE8B8;   // settings
constexpr char32_t glyphCode = 0xE86F;       // code
constexpr char32_t glyphPackage = 0xE1A1;    // inventory_2
constexpr char32_t glyphLink = 0xE157;       // link
constexpr char32_t glyphHeart = 0xE87D;      // favorite
constexpr char32_t glyphExpandMore = 0xE5CF; // expand_more
constexpr char32_t glyphExpandLess = 0xE5CE; // expand_less

// Fixed tint of the open-source header tile; it does not follow the theme.
const QColor green(0x10, 0x7C, 0x10);

QString glyphText(char32_t codePoint)
{
    // Builds a one-character string from one UCS-4 code point, so glyphs above the 16-bit range
    // would also come out as a surrogate pair.
    return QString::fromUcs4(&codePoint, 1);
}

QColor textColor()
{
    // Falls back to black when the theme gives no valid body colour, so text never takes an
    // invalid colour.
    const QColor c = AppTheme::active().typography.body.color;
    return c.isValid() ? c : QColor(Qt::black);
}

QColor faintBorder()
{
    return withAlpha(AppTheme::active().dividerColor, 0.2);
}

QString cssColor(const QColor &c)
{
    // alphaF is a fraction, so a colour at alpha 0.8 becomes "rgba(r,g,b,0.8)", the form the style
    // sheet expects.
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

// A label whose colour follows the theme: the colour is asked for again whenever the theme changes.
class ThemedLabel : public QLabel {
public:
    // The colour function is kept rather than its result, so restyle() can ask the current theme
    // again later.
    ThemedLabel(const QString &text, int pixelSize, int weight, std::function<QColor()> color,
                QWidget *parent = nullptr)
        : QLabel(text, parent)
        , m_color(std::move(color))
    {
        setTextFormat(Qt::PlainText);
        setFont(themeFont(pixelSize, weight));
        setAttribute(Qt::WA_TranslucentBackground);
        // The first style sheet is applied here; after that it changes only when restyle() is
        // called again.
        restyle();
    }
    // Setting a style sheet replaces the previous one, so repeated calls leave exactly one colour
    // rule.
    void restyle() { setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(cssColor(m_color()))); }

private:
    std::function<QColor()> m_color;
};

ThemedLabel *textLabel(const QString &text, int pixelSize, int weight = 400, qreal alpha = 1.0)
{
    // alpha is captured by value, so a label made at alpha 0.8 keeps that fraction of whatever
    // body colour the theme has when it is restyled.
    return new ThemedLabel(text, pixelSize, weight, [alpha] { return withAlpha(textColor(), alpha); });
}

// A glyph on a rounded tile.
class GlyphTile : public QWidget {
public:
    // fill receives the tile's rectangle so that a gradient can span it, while glyphColor is asked
    // again on every paint.
    GlyphTile(char32_t glyph, int size, int glyphSize, std::function<QBrush(const QRectF &)> fill,
              std::function<QColor()> glyphColor, qreal radius, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_glyph(glyph)
        , m_glyphSize(glyphSize)
        , m_fill(std::move(fill))
        , m_glyphColor(std::move(glyphColor))
        , m_radius(radius)
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QRectF r = rect();
        p.setPen(Qt::NoPen);
        // The brush comes from m_fill on each paint, so a theme-based fill follows a theme change
        // as soon as the tile is repainted.
        p.setBrush(m_fill(r));
        p.drawRoundedRect(r, m_radius, m_radius);
        p.setPen(m_glyphColor());
        p.setFont(IconUtils::iconFont(m_glyphSize));
        // The glyph is centred in the whole tile, whatever the tile and glyph sizes.
        p.drawText(rect(), Qt::AlignCenter, glyphText(m_glyph));
    }

private:
    char32_t m_glyph;
    int m_glyphSize;
    std::function<QBrush(const QRectF &)> m_fill;
    std::function<QColor()> m_glyphColor;
    qreal m_radius;
};

GlyphTile *plainTile(char32_t glyph, int size, int glyphSize, std::function<QColor()> tint, qreal tileAlpha,
                     qreal radius = 8)
{
    // The tile is the tint at tileAlpha and the glyph is the full tint: the header's info tile,
    // for example, is the accent at 0.12 behind an accent glyph.
    return new GlyphTile(
        glyph, size, glyphSize, [tint, tileAlpha](const QRectF &) { return QBrush(withAlpha(tint(), tileAlpha)); },
        tint, radius);
}

// A rounded panel with a fill and a 1 px border; the radius -1 makes it a pill.
class Panel : public QWidget {
public:
    // Either function may be empty: no fill function gives no brush and no border function gives
    // no pen.
    Panel(std::function<QBrush(const QRectF &)> fill, std::function<QColor()> border, qreal radius,
          QWidget *parent = nullptr)
        : QWidget(parent)
        , m_fill(std::move(fill))
        , m_border(std::move(border))
        , m_radius(radius)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The rectangle is inset by half a pixel so the 1 px pen falls on pixel centres and is not
        // cut at the widget's edges.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // Any negative radius means half the height: a panel 26 px high gets a radius of 13 and
        // round ends.
        const qreal radius = m_radius < 0 ? r.height() / 2 : m_radius;
        p.setBrush(m_fill ? m_fill(r) : QBrush(Qt::NoBrush));
        p.setPen(m_border ? QPen(m_border(), 1) : QPen(Qt::NoPen));
        p.drawRoundedRect(r, radius, radius);
    }

private:
    std::function<QBrush(const QRectF &)> m_fill;
    std::function<QColor()> m_border;
    qreal m_radius;
};

// A full-width section panel with a faint border.
Panel *sectionPanel()
{
    // No fill is passed, so the panel shows only its border and the page's gradient shows through.
    return new Panel(nullptr, faintBorder, 12);
}

// The clickable header of the expander: its content, then a chevron that shows whether it is open.
class ExpanderHeader : public QAbstractButton {
public:
    // The button is checkable, and its checked state is the expander's open state that the chevron
    // reflects.
    explicit ExpanderHeader(QWidget *content, QWidget *parent = nullptr)
        : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("aboutExpanderHeader"));
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 10, 16, 10);
        // The header content is re-parented into the button and placed in its row.
        content->setParent(this);
        // Clicks pass through the content to the button, so a press anywhere on the header toggles
        // it.
        content->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(content, 1);
        // The 24 px spacing keeps room for the chevron: with the 16 px right margin, paintEvent
        // draws it at width()-40, 24 px wide, which is exactly that gap.
        row->addSpacing(24);
    }
    // Both size hints come from the row layout, so the button is as large as its content plus
    // margins and the chevron gap.
    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        // The hover fill and the focus ring use the same 12 px radius as the section panel around
        // them.
        if (underMouse()) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(themeAccent(), 0.05));
            p.drawRoundedRect(QRectF(rect()), 12, 12);
        }
        if (hasFocus()) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(themeAccent(), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
        }
        p.setPen(withAlpha(textColor(), 0.7));
        p.setFont(IconUtils::iconFont(20));
        // The chevron points up when the section is open and down when it is closed.
        p.drawText(QRect(width() - 40, 0, 24, height()), Qt::AlignCenter,
                   glyphText(isChecked() ? glyphExpandLess : glyphExpandMore));
    }
    // The hover tint depends on underMouse(), so entering and leaving must repaint the header.
    void enterEvent(QEnterEvent *event) override
    {
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        update();
        QAbstractButton::leaveEvent(event);
    }
};

void restyleLabels(QWidget *root)
{
    // findChildren searches all descendants; the dynamic_cast skips every QLabel that is not a
    // ThemedLabel.
    for (QLabel *label : root->findChildren<QLabel *>())
        if (auto *themed = dynamic_cast<ThemedLabel *>(label))
            themed->restyle();
}

} // namespace

// --- Fixed content --------------------------------------------------------------------------------------------

const QList<AboutFeature> &AboutPage::features()
{
    // A function-local static is built on the first call, and every caller then shares the same
    // list.
    static const QList<AboutFeature> list = {
        {glyphTabs, QStringLiteral("多标签页支持"), QStringLiteral("同时管理多个终端会话"), QColor(0x00, 0x78, 0xD4)},
        {glyphBolt, QStringLiteral("快速命令面板"), QStringLiteral("预设常用命令，提高效率"), QColor(0xF7, 0x63, 0x0C)},
        {glyphPalette, QStringLiteral("现代化界面"), QStringLiteral("Fluent Design 美观界面"),
         QColor(0x74, 0x4D, 0xA9)},
        {glyphSettings, QStringLiteral("高度可定制"), QStringLiteral("支持主题和个性化配置"), QColor(0x10, 0x7C, 0x10)},
    };
    return list;
}

const QList<AboutTechnology> &AboutPage::techStack()
{
    // The icon field holds an emoji, so it is shown as label text rather than drawn from the icon
    // font.
    static const QList<AboutTechnology> list = {
        {QStringLiteral("Qt 6"), QStringLiteral("🧩")},
        {QStringLiteral("Qt Widgets"), QStringLiteral("🎨")},
        {QStringLiteral("跨平台"), QStringLiteral("🌍")},
        {QStringLiteral("高性能"), QStringLiteral("⚡")},
    };
    return list;
}

// Each entry fills either linkedLibrary or fontFamily and leaves the other empty.
const QList<AboutOpenSourceProject> &AboutPage::openSourceProjects()
{
    // Only what the program links or draws with.
    static const QList<AboutOpenSourceProject> list = {
        {QStringLiteral("Qt"),
         QStringLiteral("开源跨平台用户界面工具包"),
         QStringLiteral("https://www.qt.io/"),
         QStringLiteral("libQt6"),
         {}},
        {QStringLiteral("libvterm"),
         QStringLiteral("终端模拟器引擎"),
         QStringLiteral("https://www.leonerd.org.uk/code/libvterm/"),
         QStringLiteral("libvterm"),
         {}},
        {QStringLiteral("Material Icons"),
         QStringLiteral("Material 设计风格的图标字体"),
         QStringLiteral("https://github.com/google/material-design-icons"),
         {},
         IconUtils::fontFamily},
        {QStringLiteral("GNU C Library"),
         QStringLiteral("伪终端接口"),
         QStringLiteral("https://www.gnu.org/software/libc/"),
         QStringLiteral("libc.so"),
         {}},
    };
    return list;
}

// --- VisitButton ----------------------------------------------------------------------------------------------

VisitButton::VisitButton(QWidget *parent)
    : QAbstractButton(parent)
{
    // The text is set before the font and size, because sizeHint measures it.
    setText(QStringLiteral("访问"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFont(themeFont(11, QFont::DemiBold));
    // The hint is fixed once here, so a later text change would not resize the button.
    setFixedSize(sizeHint());
}

QSize VisitButton::sizeHint() const
{
    // Widths are 12 left padding, 12 for the link glyph, a 4 px gap, the text and 12 right
    // padding; a text 22 px wide gives 62 by 26.
    return {12 + 12 + 4 + fontMetrics().horizontalAdvance(text()) + 12, 26};
}

void VisitButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF r = rect();
    QLinearGradient fill(r.topLeft(), r.bottomRight());
    // Pressing raises the gradient's start from 0.8 to 0.9 alpha, so the pill looks slightly more
    // solid while it is held.
    fill.setColorAt(0, withAlpha(themeAccent(), isDown() ? 0.9 : 0.8));
    fill.setColorAt(1, themeAccent());
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    // The white overlay is painted with the same pill shape on top of the gradient, lightening it
    // on hover.
    if (underMouse()) {
        p.setBrush(QColor(255, 255, 255, 30));
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }
    if (hasFocus()) {
        // On the accent pill an accent frame would not show: a white ring inside it does.
        p.setPen(QPen(Qt::white, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(2, 2, -2, -2), r.height() / 2 - 2, r.height() / 2 - 2);
    }
    p.setPen(Qt::white);
    p.setFont(IconUtils::iconFont(12));
    // The glyph rectangle matches the 12 px padding and 12 px slot counted in sizeHint.
    p.drawText(QRect(12, 0, 12, height()), Qt::AlignCenter, glyphText(glyphLink));
    p.setFont(font());
    // The text starts at 28, after the glyph and its 4 px gap, and stops 12 px before the right
    // edge.
    p.drawText(QRect(28, 0, width() - 28 - 12, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

// --- AboutExpander --------------------------------------------------------------------------------------------

AboutExpander::AboutExpander(QWidget *header, QWidget *content, QWidget *parent)
    : QWidget(parent)
    , m_headerButton(new ExpanderHeader(header, this))
    , m_content(content)
{
    // The header and content are stacked with no margins or spacing, so opening adds only the
    // content's own height.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_headerButton);
    content->setParent(this);
    column->addWidget(content);
    content->setVisible(false);
    // setExpanded is both the slot for toggled and the public way to open the section.
    connect(m_headerButton, &QAbstractButton::toggled, this, &AboutExpander::setExpanded);
}

void AboutExpander::setExpanded(bool expanded)
{
    // setChecked emits toggled, which calls setExpanded again; that second call finds the state
    // already equal, so the recursion stops after one round.
    if (m_headerButton->isChecked() != expanded)
        m_headerButton->setChecked(expanded);
    // Hiding the content takes it out of the column layout, so the section shrinks to its header.
    m_content->setVisible(expanded);
    m_headerButton->update();
}

// --- AboutPage ------------------------------------------------------------------------------------------------

AboutPage::AboutPage(QWidget *parent)
    : QWidget(parent)
{
    // The object names give style sheets and lookups fixed handles on each part of the page.
    setObjectName(QStringLiteral("aboutPage"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // The header is added outside the scroll area, so it stays in place while the sections scroll.
    root->addWidget(_buildModernHeader());

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("aboutScrollArea"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // No scroll bars are shown; the translucent viewport lets the page's own painted panel show
    // through.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("aboutColumn"));
    column->setAutoFillBackground(false);
    auto *sections = new QVBoxLayout(column);
    sections->setContentsMargins(24, 24, 24, 24);
    sections->setSpacing(32);
    sections->addWidget(_buildHeroSection());
    sections->addWidget(_buildFeaturesGrid());
    sections->addWidget(_buildTechStack());
    sections->addWidget(_buildOpenSourceSection());
    sections->addWidget(_buildFooterSection());
    // The stretch keeps the sections packed at the top when the page is taller than they are.
    sections->addStretch(1);
    scroll->setWidget(column);
    root->addWidget(scroll, 1);
    // Records the brightness the labels were just styled for, so the first restyle() under the
    // same theme does nothing.
    m_styledBrightness = int(AppTheme::activeBrightness());
}

void AboutPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeData &theme = AppTheme::active();
    // The pane's own page background under the panel: the window below is white in both themes.
    p.fillRect(rect(), theme.scaffoldBackgroundColor);
    // The panel is inset by half a pixel so its 1 px border falls on whole pixels.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The diagonal gradient goes from 0.1 to 0.3 alpha of the theme's background colour, from the
    // top-left to the bottom-right.
    QLinearGradient fill(r.topLeft(), r.bottomRight());
    fill.setColorAt(0, withAlpha(theme.micaBackgroundColor, 0.1));
    fill.setColorAt(1, withAlpha(theme.micaBackgroundColor, 0.3));
    p.setBrush(fill);
    p.setPen(QPen(withAlpha(theme.dividerColor, 0.3), 1));
    p.drawRoundedRect(r, 12, 12);
}

QWidget *AboutPage::_buildModernHeader()
{
    // The header's top corners follow the page's rounded panel.
    class Header : public QWidget {
    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            // The 1 px inset on three sides keeps the header inside the page's 1 px border; the
            // bottom edge is left in place.
            const QRectF r = QRectF(rect()).adjusted(1, 1, -1, 0);
            QPainterPath path;
            path.setFillRule(Qt::WindingFill);
            // The radius 11 is the page's 12 less the 1 px inset, so the two curves run side by
            // side.
            path.addRoundedRect(r, 11, 11);
            // The rectangle covers the lower half; with winding fill the union has square bottom
            // corners and rounded top ones.
            path.addRect(r.adjusted(0, r.height() / 2, 0, 0));
            p.fillPath(path.simplified(), withAlpha(themeAccent(), 0.08));
            // A faint 1 px line along the bottom separates the header from the scrolling content.
            p.fillRect(QRectF(r.left(), r.bottom() - 1, r.width(), 1),
                       withAlpha(AppTheme::active().dividerColor, 0.15));
        }
    };
    auto *header = new Header;
    header->setObjectName(QStringLiteral("aboutHeader"));
    header->setFixedHeight(44);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(10);
    // Header tile: 24 px, glyph 14 px, accent at 0.12 alpha and a 6 px radius.
    row->addWidget(plainTile(glyphInfo, 24, 14, themeAccent, 0.12, 6));
    row->addWidget(textLabel(title, 14, 600));
    row->addStretch(1);
    return header;
}

QWidget *AboutPage::_buildHeroSection()
{
    Panel *hero = sectionPanel();
    hero->setObjectName(QStringLiteral("aboutHero"));
    auto *row = new QHBoxLayout(hero);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(16);
    // The logo's gradient runs from the full accent to the accent at 0.7, both read on every
    // paint, with a white glyph.
    auto *logo = new GlyphTile(
        glyphPrompt, 48, 24,
        [](const QRectF &r) {
            QLinearGradient g(r.topLeft(), r.bottomRight());
            g.setColorAt(0, themeAccent());
            g.setColorAt(1, withAlpha(themeAccent(), 0.7));
            return QBrush(g);
        },
        [] { return QColor(Qt::white); }, 12);
    row->addWidget(logo, 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setSpacing(6);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(10);
    nameRow->addWidget(textLabel(QStringLiteral("Cindral"), 18, 700));
    // The radius -1 makes a pill that takes its round ends from its own height.
    auto *pill = new Panel([](const QRectF &) { return QBrush(withAlpha(themeAccent(), 0.1)); },
                           [] { return withAlpha(themeAccent(), 0.3); }, -1);
    pill->setObjectName(QStringLiteral("aboutVersionPill"));
    auto *pillRow = new QHBoxLayout(pill);
    pillRow->setContentsMargins(8, 2, 8, 2);
    // The version text is coloured by themeAccent itself rather than through textLabel's body
    // colour.
    pillRow->addWidget(new ThemedLabel(version, 12, 600, themeAccent));
    nameRow->addWidget(pill, 0, Qt::AlignVCenter);
    nameRow->addStretch(1);
    column->addLayout(nameRow);
    // Word wrap lets the tagline break across lines when the panel is narrower than the text.
    ThemedLabel *taglineLabel = textLabel(tagline, 16);
    taglineLabel->setWordWrap(true);
    column->addWidget(taglineLabel);
    column->addWidget(textLabel(authorCredit, 13, 400, 0.8));
    row->addLayout(column, 1);
    return hero;
}

QWidget *AboutPage::_buildFeaturesGrid()
{
    auto *section = new QWidget;
    section->setObjectName(QStringLiteral("aboutFeatures"));
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(textLabel(QStringLiteral("✨ 核心功能"), 20, 700));
    auto *cards = new QWidget;
    // FlowLayout gets the horizontal and vertical gaps and wraps the cards when the row is too
    // narrow.
    auto *flow = new FlowLayout(16, 16, cards);
    for (const AboutFeature &feature : features())
        flow->addWidget(_buildFeatureCard(feature));
    column->addWidget(cards);
    return section;
}

QWidget *AboutPage::_buildFeatureCard(const AboutFeature &feature)
{
    Panel *card =
        new Panel([](const QRectF &) { return QBrush(withAlpha(AppTheme::active().acrylicBackgroundColor, 0.3)); },
                  faintBorder, 12);
    card->setObjectName(QStringLiteral("aboutFeatureCard"));
    // A fixed width gives the flow layout cards of one width, which line up in columns.
    card->setFixedWidth(280);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    const QColor color = feature.color;
    // Each card's tile takes the feature's own fixed colour, not a theme colour.
    column->addWidget(plainTile(
        feature.icon, 48, 24, [color] { return color; }, 0.1, 10));
    column->addSpacing(4);
    column->addWidget(textLabel(feature.title, 16, 600));
    ThemedLabel *description = textLabel(feature.description, 13, 400, 0.8);
    description->setWordWrap(true);
    column->addWidget(description);
    // The height is fixed to the layout's hint once the card is filled, so each card keeps the
    // height it had when built.
    card->setFixedHeight(card->sizeHint().height());
    return card;
}

QWidget *AboutPage::_buildTechStack()
{
    Panel *panel = sectionPanel();
    panel->setObjectName(QStringLiteral("aboutTechStack"));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    column->addWidget(textLabel(QStringLiteral("🛠️ 技术架构"), 20, 700));
    auto *chips = new QWidget;
    // Chips sit 12 px apart in a row and 8 px apart between wrapped rows.
    auto *flow = new FlowLayout(12, 8, chips);
    for (const AboutTechnology &technology : techStack())
        flow->addWidget(_buildTechChip(technology));
    column->addWidget(chips);
    return panel;
}

QWidget *AboutPage::_buildTechChip(const AboutTechnology &technology)
{
    auto *chip = new Panel([](const QRectF &) { return QBrush(withAlpha(themeAccent(), 0.1)); },
                           [] { return withAlpha(themeAccent(), 0.2); }, -1);
    chip->setObjectName(QStringLiteral("aboutTechChip"));
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(14, 6, 14, 6);
    row->setSpacing(6);
    row->addWidget(new ThemedLabel(technology.icon, 16, 400, textColor));
    row->addWidget(new ThemedLabel(technology.name, 13, 500, themeAccent));
    // Fixing the chip to its hint stops the flow layout from stretching it.
    chip->setFixedSize(chip->sizeHint());
    return chip;
}

QWidget *AboutPage::_buildOpenSourceSection()
{
    Panel *panel = sectionPanel();
    panel->setObjectName(QStringLiteral("aboutOpenSource"));
    auto *outer = new QVBoxLayout(panel);
    // The small margin keeps the expander's hover and focus shapes inside the panel's border.
    outer->setContentsMargins(4, 4, 4, 4);

    auto *header = new QWidget;
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(10);
    headerRow->addWidget(plainTile(
        glyphCode, 28, 16, [] { return green; }, 0.1, 6));
    headerRow->addWidget(textLabel(QStringLiteral("📦 感谢"), 18, 600));
    headerRow->addStretch(1);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("aboutOpenSourceList"));
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(16, 4, 16, 16);
    list->setSpacing(8);
    // The introduction is the first line inside the collapsible content, so it is hidden while the
    // section is closed.
    list->addWidget(textLabel(openSourceIntro, 14, 400, 0.8));
    for (const AboutOpenSourceProject &project : openSourceProjects())
        list->addWidget(_buildOpenSourceItem(project));

    // The expander takes both widgets and starts closed, so the project list is hidden until the
    // header is clicked.
    auto *expander = new AboutExpander(header, content);
    expander->setObjectName(QStringLiteral("aboutOpenSourceExpander"));
    outer->addWidget(expander);
    return panel;
}

QWidget *AboutPage::_buildOpenSourceItem(const AboutOpenSourceProject &project)
{
    Panel *item = new Panel(
        [](const QRectF &) { return QBrush(withAlpha(AppTheme::active().micaBackgroundColor, 0.3)); }, faintBorder, 8);
    item->setObjectName(QStringLiteral("aboutOpenSourceItem"));
    // The project's name is kept as a dynamic property of the item widget.
    item->setProperty("projectName", project.name);
    auto *row = new QHBoxLayout(item);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    row->addWidget(plainTile(glyphPackage, 40, 18, themeAccent, 0.1, 8));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(textLabel(project.name, 15, 600));
    texts->addWidget(textLabel(project.description, 12, 400, 0.7));
    row->addLayout(texts, 1);
    auto *visit = new VisitButton;
    visit->setToolTip(project.address);
    visit->setAccessibleDescription(project.address);
    // The lambda holds its own copy of the address instead of reaching back into the project
    // entry.
    const QString address = project.address;
    // _launchUrl is static; this only ties the connection's lifetime to the page.
    connect(visit, &QAbstractButton::clicked, this, [address] { _launchUrl(address); });
    visit->setObjectName(QStringLiteral("aboutVisitButton"));
    row->addWidget(visit, 0, Qt::AlignVCenter);
    return item;
}

QWidget *AboutPage::_buildFooterSection()
{
    Panel *footer = sectionPanel();
    footer->setObjectName(QStringLiteral("aboutFooter"));
    auto *column = new QVBoxLayout(footer);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(8);
    // A transparent fill with radius 0 leaves only the red heart glyph visible.
    auto *heart = new GlyphTile(
        glyphHeart, 28, 24, [](const QRectF &) { return QBrush(Qt::transparent); },
        [] { return QColor(0xE8, 0x11, 0x23); }, 0);
    column->addWidget(heart, 0, Qt::AlignHCenter);
    ThemedLabel *rights = textLabel(rightsNotice, 13, 400, 0.8);
    rights->setAlignment(Qt::AlignCenter);
    column->addWidget(rights);
    ThemedLabel *credit = textLabel(footerCredit, 12, 400, 0.6);
    credit->setAlignment(Qt::AlignCenter);
    column->addWidget(credit);
    return footer;
}

void AboutPage::_launchUrl(const QString &address)
{
    try {
        // StrictMode rejects malformed input, so invalid text gives an invalid URL instead of
        // being repaired.
        const QUrl url(address, QUrl::StrictMode);
        // Only a well-formed web address is handed to the system.
        const bool canOpen = url.isValid() && !url.host().isEmpty()
                             && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
        if (canOpen)
            QDesktopServices::openUrl(url);
    } catch (...) {
        // Nothing is shown: the page stays as it is.
    }
}

void AboutPage::restyle()
{
    // Brightness is compared as an int, so a change within one brightness leaves the page as it
    // is.
    const int brightness = int(AppTheme::activeBrightness());
    if (brightness == m_styledBrightness)
        return;
    m_styledBrightness = brightness;
    // Labels keep their colour in a style sheet, so they must be re-styled explicitly; a repaint
    // alone would not change them.
    restyleLabels(this);
    update();
    // The painted widgets read the theme on every paint, so a repaint of each child is enough for
    // them.
    for (QWidget *child : findChildren<QWidget *>())
        child->update();
}

void AboutPage::changeEvent(QEvent *event)
{
    // Palette and style changes are the moments the theme can have switched; restyle() itself
    // filters out the ones that did not change brightness.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange
        || event->type() == QEvent::StyleChange)
        restyle();
    // The base class still handles every event, including the ones that triggered restyle().
    QWidget::changeEvent(event);
}
