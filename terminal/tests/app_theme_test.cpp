/*
 * Checks the light and dark ThemeData that AppTheme returns against fixed expected values:
 * colours, accent shades, text styles, terminal colour maps, numeric palettes, shadows and the
 * QPalette built from a theme. Every colour goes through argb, so a single string comparison
 * checks alpha and all three channels together. Most tests loop over both themes and use
 * SCOPED_TRACE, so a failure reports the case name. The last test paints a real QLineEdit and
 * counts pixels in the grabbed image, so the run needs a QApplication that can show widgets.
 */
#include "config/app_theme.h"

#include <QApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <functional>

namespace {

// HexArgb puts alpha first and gives lower-case hex, so upper-casing lets the tables compare
// exactly. For example, an opaque QColor(0, 102, 255) becomes "#FF0066FF".
std::string argb(const QColor &c)
{
    return c.name(QColor::HexArgb).toUpper().toStdString();
}

// One table row. The std::function accessor lets a lambda read either a plain field or a computed
// value such as accentColor.normal(), and the label feeds SCOPED_TRACE.
struct ThemeColourCase {
    const char *what;
    std::function<QColor(const ThemeData &)> get;
    const char *light; // #AARRGGBB
    const char *dark;
};

TEST(AppThemeTest, ThemeColoursOfBothBrightnesses)
{
    // Rows whose light and dark strings are equal assert that the colour does not change with
    // brightness.
    const ThemeColourCase cases[] = {
        {"active", [](const ThemeData &t) { return t.activeColor; }, "#FF0066FF", "#FF0066FF"},
        {"accent normal", [](const ThemeData &t) { return t.accentColor.normal(); }, "#FF0066FF", "#FF0066FF"},
        {"inactive", [](const ThemeData &t) { return t.inactiveColor; }, "#FF9AA0A6", "#FF9AA0A6"},
        {"inactive background", [](const ThemeData &t) { return t.inactiveBackgroundColor; }, "#FFF1F3F4", "#FF2D2D2D"},
        {"page background", [](const ThemeData &t) { return t.scaffoldBackgroundColor; }, "#FFF8F9FA", "#FF121212"},
        {"card", [](const ThemeData &t) { return t.cardColor; }, "#FFFFFFFF", "#FF1F1F1F"},
        {"menu", [](const ThemeData &t) { return t.menuColor; }, "#FFFFFFFF", "#FF1F1F1F"},
        // 0.8 * 255 = 204 (CC), 0.9 * 255 = 229.5 (E6), 0.3 -> 4D, 0.4 -> 66, 0.1 -> 1A
        {"acrylic background", [](const ThemeData &t) { return t.acrylicBackgroundColor; }, "#CCFCFCFC", "#E61A1A1A"},
        {"mica background", [](const ThemeData &t) { return t.micaBackgroundColor; }, "#FFF5F6F7", "#FF181818"},
        {"selection", [](const ThemeData &t) { return t.selectionColor; }, "#4D0066FF", "#660066FF"},
        {"shadow", [](const ThemeData &t) { return t.shadowColor; }, "#1A000000", "#4D000000"},
    };
    // Both EXPECT lines look alike in a failure report, so the trace of c.what is the only thing
    // that tells which row failed.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(argb(c.get(AppTheme::lightTheme())), c.light);
        EXPECT_EQ(argb(c.get(AppTheme::darkTheme())), c.dark);
    }
    EXPECT_EQ(AppTheme::lightTheme().brightness, Brightness::light);
    EXPECT_EQ(AppTheme::darkTheme().brightness, Brightness::dark);
}

// Every shade has the same RGB and differs only in alpha, and only "normal" is fully opaque.
// "darker" and "light" share the same alpha.
TEST(AppThemeTest, AccentShadesKeepTheBlueAndReplaceOnlyTheAlpha)
{
    const std::pair<const char *, const char *> shades[] = {
        {"darkest", "#E60066FF"}, {"darker", "#CC0066FF"},  {"dark", "#B30066FF"},     {"normal", "#FF0066FF"},
        {"light", "#CC0066FF"},   {"lighter", "#990066FF"}, {"lightest", "#660066FF"},
    };
    // Taking addresses requires lightTheme() and darkTheme() to return lvalues, so the loop checks
    // the stored objects rather than copies.
    for (const ThemeData *theme : {&AppTheme::lightTheme(), &AppTheme::darkTheme()}) {
        // Seven names are listed below, so this count check makes sure no shade goes untested.
        EXPECT_EQ(theme->accentColor.shades.size(), 7);
        for (const auto &[name, expected] : shades) {
            SCOPED_TRACE(name);
            EXPECT_EQ(argb(theme->accentColor.shade(QString::fromLatin1(name))), expected);
        }
    }
}

TEST(AppThemeTest, EveryTextStyleUsesTheProgramFontFamilyFirst)
{
    for (const ThemeData *theme : {&AppTheme::lightTheme(), &AppTheme::darkTheme()}) {
        for (const TextStyle *style : theme->typography.styles()) {
            // ASSERT stops the loop before first() is called on an empty list, which QList does
            // not allow.
            ASSERT_FALSE(style->fontFamilies.isEmpty());
            EXPECT_EQ(style->fontFamilies.first(), QStringLiteral("Microsoft YaHei"));
            // Checks that font() keeps the family order when it builds the QFont, and not just the
            // stored list.
            EXPECT_EQ(style->font().families().first(), QStringLiteral("Microsoft YaHei"));
        }
    }
    // Text must stay readable on each theme's pages.
    EXPECT_LT(AppTheme::lightTheme().typography.body.color.lightness(), 80);
    // lightness() runs from 0 to 255, so body text must sit below 80 on the light theme and above
    // 200 on the dark theme.
    EXPECT_GT(AppTheme::darkTheme().typography.body.color.lightness(), 200);
}

TEST(AppThemeTest, TerminalColourTables)
{
    struct Row {
        const char *name;
        const char *light;
        const char *dark;
    };
    const Row rows[] = {
        {"background", "#FFFFFFFF", "#FF121212"},    {"surface", "#FFF8F9FA", "#FF1F1F1F"},
        {"border", "#FFE1E5E9", "#FF3C4043"},        {"text", "#FF202124", "#FFE8EAED"},
        {"textSecondary", "#FF5F6368", "#FF9AA0A6"}, {"accent", "#FF1A73E8", "#FF8AB4F8"},
        {"error", "#FFEA4335", "#FFF28B82"},
    };
    // Bound by reference so that the identity checks at the end can compare addresses.
    const auto &light = AppTheme::getTerminalColors(Brightness::light);
    const auto &dark = AppTheme::getTerminalColors(Brightness::dark);
    // Matching the row count means neither map has keys beyond the seven listed.
    EXPECT_EQ(light.size(), std::size(rows));
    EXPECT_EQ(dark.size(), std::size(rows));
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString name = QString::fromLatin1(row.name);
        // A missing key would make value() return an invalid default QColor, so ASSERT stops the
        // row before that misleading comparison.
        ASSERT_TRUE(light.contains(name));
        ASSERT_TRUE(dark.contains(name));
        EXPECT_EQ(argb(light.value(name)), row.light);
        EXPECT_EQ(argb(dark.value(name)), row.dark);
    }
    // Equal addresses show that getTerminalColors hands back the very entries stored in
    // terminalColors() under "light" and "dark", not copies.
    EXPECT_EQ(&light, &AppTheme::terminalColors().find(QStringLiteral("light")).value());
    EXPECT_EQ(&dark, &AppTheme::terminalColors().find(QStringLiteral("dark")).value());
}

TEST(AppThemeTest, StatusAndAccentPalettesConvertArgbNumbers)
{
    // The palettes store raw unsigned ARGB numbers. statusColor and accentPaletteColor turn these
    // numbers into QColor.
    EXPECT_EQ(AppTheme::statusColors().value(QStringLiteral("success")), 0xFF10B981u);
    EXPECT_EQ(AppTheme::statusColors().value(QStringLiteral("warning")), 0xFFF59E0Bu);
    EXPECT_EQ(AppTheme::accentPalette().value(QStringLiteral("blue")), 0xFF0066FFu);
    EXPECT_EQ(AppTheme::accentPalette().value(QStringLiteral("purple")), 0xFF7C3AEDu);
    EXPECT_EQ(argb(AppTheme::statusColor(QStringLiteral("success"))), "#FF10B981");
    EXPECT_EQ(argb(AppTheme::statusColor(QStringLiteral("warning"))), "#FFF59E0B");
    EXPECT_EQ(argb(AppTheme::accentPaletteColor(QStringLiteral("purple"))), "#FF7C3AED");
    // Lookup is case-sensitive. An unknown key gives an invalid QColor, not a fallback colour.
    EXPECT_FALSE(AppTheme::statusColor(QStringLiteral("Success")).isValid());
}

TEST(AppThemeTest, CreateShadowHoldsOneShadowWithTheDefaultOrGivenOffset)
{
    // withAlpha takes a fraction from 0 to 1, not an 8-bit alpha.
    const QColor black5 = withAlpha(Qt::black, 0.05);
    const QList<BoxShadow> byDefault = AppTheme::createShadow(black5, 4);
    ASSERT_EQ(byDefault.size(), 1);
    // With no offset given, createShadow uses (0, 2) and a spread of 0. The blur passed in, 4, is
    // carried through unchanged.
    EXPECT_EQ(byDefault.first(), (BoxShadow{black5, 4, QPointF(0, 2), 0}));

    const QList<BoxShadow> upwards = AppTheme::createShadow(black5, 4, QPointF(0, -1));
    ASSERT_EQ(upwards.size(), 1);
    // A given offset replaces the default, but the spread stays 0.
    EXPECT_EQ(upwards.first().offset, QPointF(0, -1));
    EXPECT_EQ(upwards.first().spreadRadius, 0);
}

TEST(AppThemeTest, PaletteCarriesThePageAccentAndTextColours)
{
    for (const ThemeData *theme : {&AppTheme::lightTheme(), &AppTheme::darkTheme()}) {
        // toPalette maps the page background to Window, cardColor to Base and selectionColor to
        // Highlight.
        const QPalette p = theme->toPalette();
        EXPECT_EQ(p.color(QPalette::Window), theme->scaffoldBackgroundColor);
        EXPECT_EQ(p.color(QPalette::Base), theme->cardColor);
        EXPECT_EQ(p.color(QPalette::Highlight), theme->selectionColor);
        // Selected text keeps the normal text colour because the selection colour is translucent
        // over it.
        EXPECT_EQ(p.color(QPalette::HighlightedText), p.color(QPalette::Text));
        EXPECT_EQ(p.color(QPalette::WindowText).alpha(), 255);
    }
    // On the dark theme the window must be darker than its text, the reverse of the light theme.
    EXPECT_LT(AppTheme::darkTheme().toPalette().color(QPalette::Window).lightness(),
              AppTheme::darkTheme().toPalette().color(QPalette::WindowText).lightness());
}

TEST(AppThemeTest, SelectedTextIsCoveredByTheTranslucentSelectionColour)
{
    for (const ThemeData *theme : {&AppTheme::lightTheme(), &AppTheme::darkTheme()}) {
        QLineEdit edit;
        // The palette goes on the widget itself, so the field's background is cardColor through
        // QPalette::Base.
        edit.setPalette(theme->toPalette());
        edit.setFrame(false);
        edit.resize(200, 30);
        edit.setText(QStringLiteral("MMMMMMMMMMMM"));
        edit.selectAll();
        edit.show();
        edit.activateWindow();
        edit.setFocus();
        // Lets the show, activation and focus events be handled before grab() paints the field.
        QApplication::processEvents();
        const QImage image = edit.grab().toImage();
        // The selection colour at its alpha over the field's own background.
        const QColor sel = theme->selectionColor;
        const QColor base = theme->cardColor;
        // Standard "over" blending with the selection alpha. On the light theme the alpha is
        // 0x4D/255, about 0.3, so each channel is about 0.3 times the selection colour plus 0.7
        // times the card colour.
        const double a = sel.alphaF();
        const QColor expected = QColor::fromRgbF(float(sel.redF() * a + base.redF() * (1 - a)),
                                                 float(sel.greenF() * a + base.greenF() * (1 - a)),
                                                 float(sel.blueF() * a + base.blueF() * (1 - a)));
        int covered = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // A tolerance of 3 per channel absorbs rounding differences between this float
                // blend and the painter's integer blend.
                covered += std::abs(c.red() - expected.red()) <= 3 && std::abs(c.green() - expected.green()) <= 3
                           && std::abs(c.blue() - expected.blue()) <= 3;
            }
        // Requiring more than 50 matching pixels shows that the selection was painted as a blended
        // area, not a few stray pixels. The colour is printed on failure.
        EXPECT_GT(covered, 50) << expected.name().toStdString();
    }
}

} // namespace
