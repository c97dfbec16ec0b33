/*
 * Builds the terminal companion's light and dark themes and exposes them, with the named colour
 * tables, through AppTheme's static functions. buildTheme fills a ThemeData for one brightness,
 * taking the accent from the accent palette and the type ramp from standardTypography; lightTheme
 * and darkTheme each build theirs once in a function-local static. An atomic brightness flag,
 * changed by setActiveBrightness, selects which theme active() and the free helpers themeAccent,
 * terminalColor and themeFont read. toPalette turns a theme into a QPalette for stock Qt widgets,
 * flattening translucent text colours onto the page background.
 */
#include "config/app_theme.h"

#include <QGraphicsDropShadowEffect>

#include <atomic>

QColor withAlpha(const QColor &color, qreal alpha)
{
    QColor c = color;
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

AccentColor AccentColor::fromBase(const QColor &base)
{
    AccentColor accent;
    accent.base = base;
    // The shades differ only in opacity: "normal" is opaque, "darkest" 0.9, "darker" and "light"
    // both 0.8, "dark" 0.7, "lighter" 0.6 and "lightest" 0.4.
    accent.shades = {
        {QStringLiteral("darkest"), withAlpha(base, 0.9)},  {QStringLiteral("darker"), withAlpha(base, 0.8)},
        {QStringLiteral("dark"), withAlpha(base, 0.7)},     {QStringLiteral("normal"), withAlpha(base, 1.0)},
        {QStringLiteral("light"), withAlpha(base, 0.8)},    {QStringLiteral("lighter"), withAlpha(base, 0.6)},
        {QStringLiteral("lightest"), withAlpha(base, 0.4)},
    };
    return accent;
}

QFont TextStyle::font() const
{
    QFont f;
    // Qt falls back along the family list for characters the first family lacks.
    f.setFamilies(fontFamilies);
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

QList<const TextStyle *> Typography::styles() const
{
    // Pointers into this object, largest style first; they stay usable only while this Typography
    // exists.
    return {&display, &titleLarge, &title, &subtitle, &bodyLarge, &bodyStrong, &body, &caption};
}

QStringList AppTheme::fontFamilies()
{
    // The order is the fallback order; the generic "sans-serif" last lets some installed font
    // always match.
    return {QStringLiteral("Microsoft YaHei"), QStringLiteral("Noto Sans CJK SC"),
            QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("sans-serif")};
}

namespace {

Typography standardTypography(const QColor &textColor)
{
    const QStringList families = AppTheme::fontFamilies();
    // Every style shares one text colour and family list; only pixel size and weight vary, from 68
    // down to 12, with the two 14-pixel styles differing only in weight.
    auto style = [&](int size, QFont::Weight weight) { return TextStyle{size, weight, textColor, families}; };
    Typography t;
    t.display = style(68, QFont::DemiBold);
    t.titleLarge = style(40, QFont::DemiBold);
    t.title = style(28, QFont::DemiBold);
    t.subtitle = style(20, QFont::DemiBold);
    t.bodyLarge = style(18, QFont::Normal);
    t.bodyStrong = style(14, QFont::DemiBold);
    t.body = style(14, QFont::Normal);
    t.caption = style(12, QFont::Normal);
    return t;
}

ThemeData buildTheme(Brightness brightness)
{
    const bool light = brightness == Brightness::light;
    // The accent, active and inactive colours are the same for both brightnesses; only the
    // surfaces, selection, shadow and text colours switch on light.
    const QColor blue = AppTheme::accentPaletteColor(QStringLiteral("blue"));
    ThemeData t;
    t.brightness = brightness;
    t.accentColor = AccentColor::fromBase(blue);
    t.activeColor = blue;
    t.inactiveColor = QColor(0x9A, 0xA0, 0xA6);
    t.inactiveBackgroundColor = light ? QColor(0xF1, 0xF3, 0xF4) : QColor(0x2D, 0x2D, 0x2D);
    t.scaffoldBackgroundColor = light ? QColor(0xF8, 0xF9, 0xFA) : QColor(0x12, 0x12, 0x12);
    t.cardColor = light ? QColor(0xFF, 0xFF, 0xFF) : QColor(0x1F, 0x1F, 0x1F);
    // Menus reuse the card colour.
    t.menuColor = t.cardColor;
    t.acrylicBackgroundColor =
        light ? withAlpha(QColor(0xFC, 0xFC, 0xFC), 0.8) : withAlpha(QColor(0x1A, 0x1A, 0x1A), 0.9);
    t.micaBackgroundColor = light ? QColor(0xF5, 0xF6, 0xF7) : QColor(0x18, 0x18, 0x18);
    t.selectionColor = withAlpha(blue, light ? 0.3 : 0.4);
    t.shadowColor = withAlpha(Qt::black, light ? 0.1 : 0.3);
    // The toolkit's own defaults for the brightness.
    const QColor text = light ? withAlpha(Qt::black, 0.894) : QColor(Qt::white);
    t.dividerColor = light ? QColor(0xE0, 0xE0, 0xE0) : QColor(0x3A, 0x3A, 0x3A);
    t.secondaryTextColor = light ? withAlpha(Qt::black, 0.62) : withAlpha(Qt::white, 0.79);
    t.typography = standardTypography(text);
    return t;
}

// Kept in an atomic so reads and writes of the flag need no lock; a reference returned by active()
// stays valid after the flag changes because both themes are static.
std::atomic<Brightness> g_activeBrightness{Brightness::light};

} // namespace

QPalette ThemeData::toPalette() const
{
    const QColor text = typography.body.color;
    // Stock widgets draw text opaque; blend the toolkit's translucent text colour onto the page.
    auto onPage = [this](const QColor &c) {
        const qreal a = c.alphaF();
        const QColor &bg = scaffoldBackgroundColor;
        return QColor::fromRgbF(static_cast<float>(c.redF() * a + bg.redF() * (1 - a)),
                                static_cast<float>(c.greenF() * a + bg.greenF() * (1 - a)),
                                static_cast<float>(c.blueF() * a + bg.blueF() * (1 - a)));
    };
    const QColor solidText = onPage(text);
    const QColor secondary = onPage(secondaryTextColor);

    QPalette p;
    p.setColor(QPalette::Window, scaffoldBackgroundColor);
    p.setColor(QPalette::WindowText, solidText);
    p.setColor(QPalette::Base, cardColor);
    p.setColor(QPalette::AlternateBase, inactiveBackgroundColor);
    p.setColor(QPalette::Text, solidText);
    p.setColor(QPalette::Button, cardColor);
    p.setColor(QPalette::ButtonText, solidText);
    // BrightText contrasts with the page: white on the light theme, black on the dark one.
    p.setColor(QPalette::BrightText, brightness == Brightness::light ? QColor(Qt::white) : QColor(Qt::black));
    // Selected text keeps its colour under the translucent selection colour.
    p.setColor(QPalette::Highlight, selectionColor);
    p.setColor(QPalette::HighlightedText, solidText);
    p.setColor(QPalette::Link, accentColor.normal());
    p.setColor(QPalette::LinkVisited, accentColor.shade(QStringLiteral("darker")));
    p.setColor(QPalette::ToolTipBase, menuColor);
    p.setColor(QPalette::ToolTipText, solidText);
    p.setColor(QPalette::PlaceholderText, secondary);
    // In the dark theme there is no white edge, so the inactive background brightened by 30%
    // stands in.
    p.setColor(QPalette::Light,
               brightness == Brightness::light ? QColor(Qt::white) : inactiveBackgroundColor.lighter(130));
    p.setColor(QPalette::Midlight, inactiveBackgroundColor);
    p.setColor(QPalette::Mid, dividerColor);
    p.setColor(QPalette::Dark, dividerColor.darker(130));
    p.setColor(QPalette::Shadow, withAlpha(Qt::black, 1.0));
    // setColor without a group set every group above; these calls then override only the Disabled
    // group.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, secondary);
    p.setColor(QPalette::Disabled, QPalette::Highlight, inactiveColor);
    return p;
}

QFont ThemeData::defaultFont() const
{
    return typography.body.font();
}

QGraphicsDropShadowEffect *BoxShadow::toEffect(QObject *parent) const
{
    // The effect takes no spread value, so spreadRadius is not applied; with a null parent the
    // caller owns the object until a widget takes it.
    auto *effect = new QGraphicsDropShadowEffect(parent);
    effect->setColor(color);
    effect->setBlurRadius(blurRadius);
    effect->setOffset(offset);
    return effect;
}

const ThemeData &AppTheme::lightTheme()
{
    // Initialized once on first call, with initialization safe across threads by the language's
    // rule, and the reference stays valid for the life of the process.
    static const ThemeData theme = buildTheme(Brightness::light);
    return theme;
}

const ThemeData &AppTheme::darkTheme()
{
    static const ThemeData theme = buildTheme(Brightness::dark);
    return theme;
}

const ThemeData &AppTheme::theme(Brightness brightness)
{
    // Any value other than light selects the dark theme.
    return brightness == Brightness::light ? lightTheme() : darkTheme();
}

const ThemeData &AppTheme::active()
{
    return theme(g_activeBrightness.load());
}

Brightness AppTheme::activeBrightness()
{
    return g_activeBrightness.load();
}

void AppTheme::setActiveBrightness(Brightness brightness)
{
    g_activeBrightness.store(brightness);
}

const QMap<QString, QMap<QString, QColor>> &AppTheme::terminalColors()
{
    // Both tables carry the same seven keys.
    static const QMap<QString, QMap<QString, QColor>> table = {
        {QStringLiteral("light"),
         {
             {QStringLiteral("background"), QColor(0xFF, 0xFF, 0xFF)},
             {QStringLiteral("surface"), QColor(0xF8, 0xF9, 0xFA)},
             {QStringLiteral("border"), QColor(0xE1, 0xE5, 0xE9)},
             {QStringLiteral("text"), QColor(0x20, 0x21, 0x24)},
             {QStringLiteral("textSecondary"), QColor(0x5F, 0x63, 0x68)},
             {QStringLiteral("accent"), QColor(0x1A, 0x73, 0xE8)},
             {QStringLiteral("error"), QColor(0xEA, 0x43, 0x35)},
         }},
        {QStringLiteral("dark"),
         {
             {QStringLiteral("background"), QColor(0x12, 0x12, 0x12)},
             {QStringLiteral("surface"), QColor(0x1F, 0x1F, 0x1F)},
             {QStringLiteral("border"), QColor(0x3C, 0x40, 0x43)},
             {QStringLiteral("text"), QColor(0xE8, 0xEA, 0xED)},
             {QStringLiteral("textSecondary"), QColor(0x9A, 0xA0, 0xA6)},
             {QStringLiteral("accent"), QColor(0x8A, 0xB4, 0xF8)},
             {QStringLiteral("error"), QColor(0xF2, 0x8B, 0x82)},
         }},
    };
    return table;
}

const QMap<QString, QColor> &AppTheme::getTerminalColors(Brightness brightness)
{
    const auto &table = terminalColors();
    // The dereferences need both "light" and "dark" to be present, which the static table above
    // provides.
    return brightness == Brightness::light ? *table.find(QStringLiteral("light")) : *table.find(QStringLiteral("dark"));
}

const QMap<QString, std::uint32_t> &AppTheme::statusColors()
{
    static const QMap<QString, std::uint32_t> table = {
        {QStringLiteral("success"), 0xFF10B981u},
        {QStringLiteral("warning"), 0xFFF59E0Bu},
    };
    return table;
}

const QMap<QString, std::uint32_t> &AppTheme::accentPalette()
{
    static const QMap<QString, std::uint32_t> table = {
        {QStringLiteral("blue"), 0xFF0066FFu},
        {QStringLiteral("purple"), 0xFF7C3AEDu},
    };
    return table;
}

QColor AppTheme::statusColor(const QString &name)
{
    const auto it = statusColors().find(name);
    // Both calls return the same static map, so comparing against its end() is valid; an unknown
    // name gives a default, invalid QColor, and fromRgba reads the number as alpha, red, green,
    // blue.
    return it == statusColors().end() ? QColor() : QColor::fromRgba(*it);
}

QColor AppTheme::accentPaletteColor(const QString &name)
{
    const auto it = accentPalette().find(name);
    return it == accentPalette().end() ? QColor() : QColor::fromRgba(*it);
}

QList<BoxShadow> AppTheme::createShadow(const QColor &color, qreal blurRadius, QPointF offset)
{
    // A single shadow with zero spread; the header defaults the offset to (0, 2).
    return {BoxShadow{color, blurRadius, offset, 0}};
}

QColor themeAccent()
{
    return AppTheme::active().accentColor.base;
}

QColor terminalColor(const char *name)
{
    // The table follows the brightness active at call time; an unknown name gives QMap::value's
    // default, an invalid QColor.
    return AppTheme::getTerminalColors(AppTheme::activeBrightness()).value(QLatin1String(name));
}

QFont themeFont(int pixelSize, int weight, qreal letterSpacing)
{
    // Starting from the body font keeps the family list; size and weight are then replaced, the
    // int cast straight to QFont::Weight, so callers pass QFont::Weight values. Zero letter
    // spacing leaves the default spacing untouched.
    QFont font = AppTheme::active().defaultFont();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    if (letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}
