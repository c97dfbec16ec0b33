// The fixed look of every terminal view: its colours, the 16-colour palette, the font and the cursor's
// colouring. Values only; the application theme does not change them, and nothing here draws.
#pragma once

#include <QColor>
#include <QFont>
#include <QFontInfo>
#include <QStringList>

#include <array>
#include <cmath>

// Colours and text of every terminal view; fixed, whatever the application theme.
namespace TerminalPalette {

inline const QColor background{0x1E, 0x1E, 0x1E};
inline const QColor foreground{0xCC, 0xCC, 0xCC};
inline const QColor cursor{0xAE, 0xAF, 0xAD, 0xAA};
inline const QColor selection{0xAE, 0xAF, 0xAD, 0xAA};
inline const QColor searchHitBackground{0xFF, 0xFF, 0x2B};
inline const QColor searchHitBackgroundCurrent{0x31, 0xFF, 0x26};
inline const QColor searchHitForeground{0x00, 0x00, 0x00};
constexpr double backgroundOpacity = 0.95;

// black, red, green, yellow, blue, magenta, cyan, white, then the bright eight.
inline const std::array<QRgb, 16> ansi = {
    0xFF000000, 0xFFCD3131, 0xFF0DBC79, 0xFFE5E510, 0xFF2472C8, 0xFFBC3FBC, 0xFF11A8CD, 0xFFE5E5E5,
    0xFF666666, 0xFFF14C4C, 0xFF23D18B, 0xFFF5F543, 0xFF3B8EEA, 0xFFD670D6, 0xFF29B8DB, 0xFFFFFFFF,
};

constexpr int fontPixelSize = 13;
constexpr double lineHeight = 1.2;

inline QStringList fontFamilies()
{
    return {QStringLiteral("monospace"),
            QStringLiteral("Menlo"),
            QStringLiteral("Monaco"),
            QStringLiteral("Consolas"),
            QStringLiteral("Liberation Mono"),
            QStringLiteral("Courier New"),
            QStringLiteral("Noto Sans Mono CJK SC"),
            QStringLiteral("Noto Sans Mono CJK TC"),
            QStringLiteral("Noto Sans Mono CJK KR"),
            QStringLiteral("Noto Sans Mono CJK JP"),
            QStringLiteral("Noto Sans Mono CJK HK"),
            QStringLiteral("Noto Color Emoji"),
            QStringLiteral("Noto Sans Symbols"),
            QStringLiteral("monospace"),
            QStringLiteral("sans-serif")};
}

// How the block cursor is drawn over a cell of these colours: in the fixed cursor colour where that stands out
// from the cell's background; where it does not (a light background, as on the reverse-video screen), as the
// reverse of the cell: a box in the cell's foreground with the character in the cell's background.
struct CursorLook {
    QColor box;
    bool reversed = false;
};

inline double relativeLuminance(double red, double green, double blue)
{
    auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(red) + 0.7152 * linear(green) + 0.0722 * linear(blue);
}

inline CursorLook cursorLook(QRgb cellForeground, QRgb cellBackground)
{
    // The cursor as it shows over the background (it is translucent), against the background itself.
    const double a = cursor.alphaF();
    auto over = [a](int c, int b) { return (a * c + (1 - a) * b) / 255.0; };
    const double box =
        relativeLuminance(over(cursor.red(), qRed(cellBackground)), over(cursor.green(), qGreen(cellBackground)),
                          over(cursor.blue(), qBlue(cellBackground)));
    const double background =
        relativeLuminance(qRed(cellBackground) / 255.0, qGreen(cellBackground) / 255.0, qBlue(cellBackground) / 255.0);
    const double contrast = (std::max(box, background) + 0.05) / (std::min(box, background) + 0.05);
    constexpr double leastContrast = 2.0;
    if (contrast >= leastContrast)
        return {cursor, false};
    return {QColor::fromRgb(cellForeground), true};
}

// The generic "monospace" is an alias of the system's font configuration, not a family Qt can match in a
// list, so it is replaced by the family it stands for here.
inline QFont font()
{
    QFont probe(QStringLiteral("monospace"));
    probe.setStyleHint(QFont::TypeWriter);
    const QString resolved = QFontInfo(probe).family();
    QStringList families;
    for (const QString &family : fontFamilies()) {
        const QString name = family == QLatin1String("monospace") ? resolved : family;
        if (!families.contains(name))
            families << name;
    }
    QFont f;
    f.setFamilies(families);
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    f.setPixelSize(fontPixelSize);
    f.setKerning(false);
    return f;
}

} // namespace TerminalPalette
