// The look every view of the terminal companion shares: the light and the dark theme, the named colour
// tables the views read, and a helper that describes a box shadow.
#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QMap>
#include <QPalette>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <cstdint>

class QGraphicsDropShadowEffect;
class QObject;

enum class Brightness { light, dark };

// The accent colour with its seven named shades. Every shade keeps the red, green and blue of the base
// colour; only its opacity differs.
struct AccentColor {
    QColor base;
    QMap<QString, QColor> shades; // "darkest", "darker", "dark", "normal", "light", "lighter", "lightest"

    static AccentColor fromBase(const QColor &base);
    QColor normal() const { return shades.value(QStringLiteral("normal")); }
    QColor shade(const QString &name) const { return shades.value(name); }
};

// One text style of the theme's typography.
struct TextStyle {
    int pixelSize = 14;
    QFont::Weight weight = QFont::Normal;
    QColor color;
    QStringList fontFamilies;

    QFont font() const;
};

// The toolkit's standard type ramp for one brightness, with the program's font family on every style.
struct Typography {
    TextStyle display;
    TextStyle titleLarge;
    TextStyle title;
    TextStyle subtitle;
    TextStyle bodyLarge;
    TextStyle bodyStrong;
    TextStyle body;
    TextStyle caption;

    QList<const TextStyle *> styles() const;
};

struct ThemeData {
    Brightness brightness = Brightness::light;
    AccentColor accentColor;
    QColor activeColor;
    QColor inactiveColor;
    QColor inactiveBackgroundColor;
    QColor scaffoldBackgroundColor; // page background
    QColor cardColor;
    QColor menuColor;
    QColor acrylicBackgroundColor;
    QColor micaBackgroundColor;
    QColor selectionColor;
    QColor shadowColor;
    // Toolkit defaults for this brightness (not part of the named tables).
    QColor dividerColor;
    QColor secondaryTextColor;
    Typography typography;

    // The palette that makes stock Qt widgets follow this theme.
    QPalette toPalette() const;
    // The application font: the program's family list at the body size.
    QFont defaultFont() const;
};

// One box shadow: colour, blur radius and offset in logical pixels; the spread is always 0.
struct BoxShadow {
    QColor color;
    qreal blurRadius = 0;
    QPointF offset;
    qreal spreadRadius = 0;

    // A Qt drop-shadow effect drawing this shadow; the caller installs it on a widget, which takes ownership.
    QGraphicsDropShadowEffect *toEffect(QObject *parent = nullptr) const;
    bool operator==(const BoxShadow &) const = default;
};

class AppTheme {
public:
    AppTheme() = delete;

    // Built once, on first use, and kept for the life of the process.
    static const ThemeData &lightTheme();
    static const ThemeData &darkTheme();
    static const ThemeData &theme(Brightness brightness);

    // The theme the app shell installed last (the light one until then).
    static const ThemeData &active();
    static Brightness activeBrightness();
    static void setActiveBrightness(Brightness brightness);

    // "light" and "dark", each mapping a colour name to an opaque colour.
    static const QMap<QString, QMap<QString, QColor>> &terminalColors();
    // The "light" table for the light brightness, the "dark" one otherwise.
    static const QMap<QString, QColor> &getTerminalColors(Brightness brightness);

    // Colour names to 32-bit ARGB numbers; the lookups below convert at each call.
    static const QMap<QString, std::uint32_t> &statusColors();
    static const QMap<QString, std::uint32_t> &accentPalette();
    static QColor statusColor(const QString &name);
    static QColor accentPaletteColor(const QString &name);

    static QList<BoxShadow> createShadow(const QColor &color, qreal blurRadius, QPointF offset = QPointF(0, 2));

    // "Microsoft YaHei" first, then the CJK families a Linux desktop has, then the generic family.
    static QStringList fontFamilies();
};

// The colour with its opacity replaced by alpha (0..1); red, green and blue stay.
QColor withAlpha(const QColor &color, qreal alpha);

// The views' lookups into the theme in use: the accent colour, an entry of the terminal colour table ("text",
// "surface", "border", ...) and the program's font at a pixel size and weight, with letter spacing in pixels.
QColor themeAccent();
QColor terminalColor(const char *name);
QFont themeFont(int pixelSize, int weight = QFont::Normal, qreal letterSpacing = 0);
