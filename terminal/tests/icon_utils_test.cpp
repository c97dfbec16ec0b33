/*
 * Checks the prefixed icon lookup against the installed Material Icons font package. Every name in
 * a fixed list, with the lookup's prefix, must resolve to the font family and to the codepoint
 * that the package's SCSS variable list gives for the glyph name the lookup maps it to. The loaded
 * font file must also contain that glyph. A second test feeds near-miss names that must all fail,
 * so matching is exact, case-sensitive and untrimmed. A third draws one glyph and counts opaque
 * pixels to confirm that the icon font did the drawing.
 */
#include "config/icon_utils.h"

#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QRawFont>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The list is split on single spaces. The first test requires exactly 132 names and as many
// entries in the lookup table, so adding an icon to the table means adding its name here too.
const QStringList kNames =
    QStringLiteral(
        "accept add airplane app_icon_default attach back back_to_window blocked bluetooth bold branch_fork "
        "branch_merge bug bulleted_list cafe calculator calendar camera cancel car chart chevron_down chevron_left "
        "chevron_right chevron_up clear_formatting clock cloud cloudy code command_prompt completed contact copy cut "
        "delete developer_tools device_laptop document down download edit education emoji error favorite_star "
        "file_code filter fit_page flag folder folder_open forward full_screen game globe hard_drive health heart "
        "help hide history home important info italic library lightning_bolt link list location lock mail map_pin "
        "money more music_note new_folder next numbered_list open_file open_in_new_window paste pause pc1 people "
        "permissions phone photo2 pin play popup power_button previous print processing rain refresh remove repair "
        "robot running save search settings share shield shop soccer sort source_control status_circle_checkmark "
        "status_circle_error_x stop sunny sync tablet terminal test_case timer toolbox touch train underline "
        "unfavorite unlock up upload usb view_list warning wifi")
        .split(QLatin1Char(' '));

// The font package's own name-to-codepoint list.
QMap<QString, char32_t> fontCodepoints()
{
    QMap<QString, char32_t> map;
    // The list is read from the font package's install path, so the test depends on that package
    // being present on the machine.
    QFile file(QStringLiteral("/usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss"));
    // An absent or unreadable file gives an empty map, which the first test turns into an
    // assertion failure with a message instead of 132 separate misses.
    if (!file.open(QIODevice::ReadOnly))
        return map;
    // Matches rows of the form "name": hexdigits, at the start of a line (MultilineOption lets ^
    // match after each newline); capture 1 is the name and capture 2 the hexadecimal codepoint, so
    // a row "abc": 1f, would map abc to 31.
    static const QRegularExpression row(QStringLiteral("^\\s*\"([a-z0-9_]+)\":\\s*([0-9a-f]+),"),
                                        QRegularExpression::MultilineOption);
    const QString text = QString::fromUtf8(file.readAll());
    for (auto it = row.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        // QMap::insert replaces an existing key, so if a name appeared in two rows the later row
        // would win.
        map.insert(m.captured(1), static_cast<char32_t>(m.captured(2).toUInt(nullptr, 16)));
    }
    return map;
}

TEST(IconUtilsTest, EveryNameWithThePrefixGivesItsGlyphFromTheFont)
{
    EXPECT_EQ(kNames.size(), 132);
    EXPECT_EQ(IconUtils::icons().size(), kNames.size());
    const QMap<QString, char32_t> codepoints = fontCodepoints();
    ASSERT_FALSE(codepoints.isEmpty()) << "the icon font's codepoint list is missing";
    QRawFont font;
    // Takes the first candidate path that exists; if none exists the QRawFont stays invalid and
    // the following assertion stops the test.
    for (const QString &file : IconUtils::fontFileCandidates())
        if (QFile::exists(file)) {
            font.loadFromFile(file, 24, QFont::PreferDefaultHinting);
            break;
        }
    ASSERT_TRUE(font.isValid()) << "the icon font file is missing";

    for (const QString &name : kNames) {
        SCOPED_TRACE(name.toStdString());
        const std::optional<IconData> icon = IconUtils::getIconData(IconUtils::iconNamePrefix + name);
        ASSERT_TRUE(icon.has_value());
        EXPECT_EQ(icon->fontFamily, QStringLiteral("Material Icons"));
        // The table name and the font's own glyph name can differ, so the expected codepoint is
        // looked up under the mapped name, not under the table name.
        const QString glyphName = IconUtils::materialName(name);
        ASSERT_TRUE(codepoints.contains(glyphName)) << glyphName.toStdString();
        EXPECT_EQ(icon->codePoint, codepoints.value(glyphName)) << glyphName.toStdString();
        // Besides the numbers agreeing, the font file itself must have a glyph at that codepoint.
        EXPECT_TRUE(font.supportsCharacter(icon->codePoint));
    }
}

TEST(IconUtilsTest, OnlyTheExactPrefixedNameMatches)
{
    const QString p = IconUtils::iconNamePrefix;
    const QString misses[] = {
        QStringLiteral("add"), // no prefix
        QStringLiteral("terminal"),
        p.toLower() + "add", // prefix in other case
        p.toUpper() + "add",
        p + "Add", // name in other case
        p + "ADD",
        p, // prefix alone
        QString(),
        p + "add ", // no trimming
        " " + p + "add",
        p + "add" + p,
        p + "clear",        // a glyph of the font that is not in the table
        p + "content_copy", // the font's own name of a table entry
    };
    for (const QString &name : misses) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(IconUtils::getIconData(name).has_value());
    }
}

TEST(IconUtilsTest, GlyphsAreDrawnWithTheIconFont)
{
    const QFont font = IconUtils::iconFont(24);
    // QFontInfo reports the family Qt actually resolved, so this fails if another family was
    // substituted for the requested one.
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Material Icons"));

    // The result is dereferenced without a check because the first test shows that the prefixed
    // "add" resolves.
    const QImage image =
        IconUtils::pixmap(*IconUtils::getIconData(IconUtils::iconNamePrefix + "add"), Qt::red, 24).toImage();
    int inked = 0;
    // A pixel counts as ink when its alpha exceeds 128, about half opacity; the red channel plays
    // no part in the count.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128)
                ++inked;
    // A plus sign covers a clear part of the square, far from empty and far from a filled box.
    EXPECT_GT(inked, 24);
    // The square has 24 x 24 = 576 pixels, so the upper bound is 288 inked pixels, while the lower
    // bound of 24 rules out a blank or nearly blank image.
    EXPECT_LT(inked, 24 * 24 / 2);
}

} // namespace
