// The icon table shared by the command files and the views: names made of iconNamePrefix and a short
// name, each naming one glyph of the Material Icons font.
#pragma once

#include <QColor>
#include <QFont>
#include <QMap>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <optional>

struct IconData {
    char32_t codePoint = 0;
    QString fontFamily;

    // The glyph as text, to be drawn in iconFont().
    QString text() const;
    bool operator==(const IconData &) const = default;
};

class IconUtils {
public:
    IconUtils() = delete;

    // Names the icon set: every key of the table starts with it.
    static const QString iconNamePrefix;
    // Family name of the icon font.
    static const QString fontFamily;

    // Exact, case-sensitive match of the whole name (prefix included); anything else gives no icon.
    static std::optional<IconData> getIconData(const QString &name);

    // The whole table, keyed by the full name.
    static const QMap<QString, IconData> &icons();
    // The Material Icons glyph name each short name is drawn with.
    static QString materialName(const QString &shortName);

    // The icon font at the given pixel size. Loads the font file on first use when the font database
    // does not know the family yet.
    static QFont iconFont(int pixelSize);
    // The glyph drawn in one colour on a transparent square of size logical pixels.
    static QPixmap pixmap(const IconData &icon, const QColor &color, int size, qreal devicePixelRatio = 1.0);
    // Where the font file is looked for.
    static QStringList fontFileCandidates();
};
