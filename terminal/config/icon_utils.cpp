/*
 * Maps short icon names to code points of one icon font and turns them into drawable glyphs. The
 * rows of kIconRows are the single source: icons() builds the prefixed lookup table from them
 * once, getIconData reads that table, and materialName scans the rows directly. iconFont registers
 * the font from a file at most once per process when the system does not already provide the
 * family. pixmap draws the glyph text of an IconData with that font onto a transparent square.
 */
#include "config/icon_utils.h"

#include <QFile>
#include <QFontDatabase>
#include <QPainter>

#include <mutex>

// Every key built by icons() is this string followed by a row's shortName, so lookups must include
// it.
const QString IconUtils::iconNamePrefix = QStringLiteral("MaterialIcons.");
// Copied into every IconData and used as the family of the font built by iconFont.
const QString IconUtils::fontFamily = QStringLiteral("Material Icons");

namespace {

// One icon: the name callers use, the font's name for the glyph, and the code point drawn.
struct IconRow {
    // The key part after iconNamePrefix, and the argument materialName matches against.
    const char *shortName;
    const char *materialName; // the glyph's name in the font's codepoint list
    // Turned into a one-character string by IconData::text and drawn in the icon font.
    char32_t codePoint;
};

// Names without a glyph of their own in the font take the nearest look-alike.
constexpr IconRow kIconRows[] = {
    {"accept", "check", 0xE5CA},
    {"add", "add", 0xE145},
    {"airplane", "flight", 0xE539},
    {"app_icon_default", "apps", 0xE5C3},
    {"attach", "attach_file", 0xE226},
    {"back", "arrow_back", 0xE5C4},
    {"back_to_window", "fullscreen_exit", 0xE5D1},
    {"blocked", "block", 0xE14B},
    {"bluetooth", "bluetooth", 0xE1A7},
    {"bold", "format_bold", 0xE238},
    {"branch_fork", "call_split", 0xE0B6},
    {"branch_merge", "merge_type", 0xE252},
    {"bug", "bug_report", 0xE868},
    {"bulleted_list", "format_list_bulleted", 0xE241},
    {"cafe", "local_cafe", 0xE541},
    {"calculator", "calculate", 0xEA5F},
    {"calendar", "calendar_today", 0xE935},
    {"camera", "photo_camera", 0xE412},
    {"cancel", "close", 0xE5CD},
    {"car", "directions_car", 0xE531},
    {"chart", "bar_chart", 0xE26B},
    {"chevron_down", "expand_more", 0xE5CF},
    {"chevron_left", "chevron_left", 0xE5CB},
    {"chevron_right", "chevron_right", 0xE5CC},
    {"chevron_up", "expand_less", 0xE5CE},
    {"clear_formatting", "format_clear", 0xE239},
    {"clock", "schedule", 0xE8B5},
    {"cloud", "cloud", 0xE2BD},
    {"cloudy", "filter_drama", 0xE3DD},
    {"code", "code", 0xE86F},
    {"command_prompt", "terminal", 0xEB8E},
    {"completed", "task_alt", 0xE2E6},
    {"contact", "contact_page", 0xF22E},
    {"copy", "content_copy", 0xE14D},
    {"cut", "content_cut", 0xE14E},
    {"delete", "delete", 0xE872},
    {"developer_tools", "build", 0xE869},
    {"device_laptop", "laptop", 0xE31E},
    {"document", "description", 0xE873},
    {"down", "arrow_downward", 0xE5DB},
    {"download", "download", 0xF090},
    {"edit", "edit", 0xE3C9},
    {"education", "school", 0xE80C},
    {"emoji", "emoji_emotions", 0xEA22},
    {"error", "error", 0xE000},
    {"favorite_star", "star", 0xE838},
    {"file_code", "integration_instructions", 0xEF54},
    {"filter", "filter_list", 0xE152},
    {"fit_page", "fit_screen", 0xEA10},
    {"flag", "flag", 0xE153},
    {"folder", "folder", 0xE2C7},
    {"folder_open", "folder_open", 0xE2C8},
    {"forward", "arrow_forward", 0xE5C8},
    {"full_screen", "fullscreen", 0xE5D0},
    {"game", "sports_esports", 0xEA28},
    {"globe", "public", 0xE80B},
    {"hard_drive", "storage", 0xE1DB},
    {"health", "monitor_heart", 0xEAA2},
    {"heart", "favorite", 0xE87D},
    {"help", "help", 0xE887},
    {"hide", "visibility_off", 0xE8F5},
    {"history", "history", 0xE889},
    {"home", "home", 0xE88A},
    {"important", "priority_high", 0xE645},
    {"info", "info", 0xE88E},
    {"italic", "format_italic", 0xE23F},
    {"library", "local_library", 0xE54B},
    {"lightning_bolt", "bolt", 0xEA0B},
    {"link", "link", 0xE157},
    {"list", "list", 0xE896},
    {"location", "my_location", 0xE55C},
    {"lock", "lock", 0xE897},
    {"mail", "mail", 0xE158},
    {"map_pin", "place", 0xE55F},
    {"money", "payments", 0xEF63},
    {"more", "more_horiz", 0xE5D3},
    {"music_note", "music_note", 0xE405},
    {"new_folder", "create_new_folder", 0xE2CC},
    {"next", "skip_next", 0xE044},
    {"numbered_list", "format_list_numbered", 0xE242},
    {"open_file", "file_open", 0xEAF3},
    {"open_in_new_window", "open_in_new", 0xE89E},
    {"paste", "content_paste", 0xE14F},
    {"pause", "pause", 0xE034},
    {"pc1", "computer", 0xE30A},
    {"people", "people", 0xE7FB},
    {"permissions", "admin_panel_settings", 0xEF3D},
    {"phone", "phone", 0xE0CD},
    {"photo2", "image", 0xE3F4},
    {"pin", "push_pin", 0xF10D},
    {"play", "play_arrow", 0xE037},
    {"popup", "web_asset", 0xE069},
    {"power_button", "power_settings_new", 0xE8AC},
    {"previous", "skip_previous", 0xE045},
    {"print", "print", 0xE8AD},
    {"processing", "hourglass_empty", 0xE88B},
    {"rain", "umbrella", 0xF1AD},
    {"refresh", "refresh", 0xE5D5},
    {"remove", "remove", 0xE15B},
    {"repair", "handyman", 0xF10B},
    {"robot", "smart_toy", 0xF06C},
    {"running", "directions_run", 0xE566},
    {"save", "save", 0xE161},
    {"search", "search", 0xE8B6},
    {"settings", "settings", 0xE8B8},
    {"share", "share", 0xE80D},
    {"shield", "shield", 0xE9E0},
    {"shop", "storefront", 0xEA12},
    {"soccer", "sports_soccer", 0xEA2F},
    {"sort", "sort", 0xE164},
    {"source_control", "account_tree", 0xE97A},
    {"status_circle_checkmark", "check_circle", 0xE86C},
    {"status_circle_error_x", "cancel", 0xE5C9},
    {"stop", "stop", 0xE047},
    {"sunny", "wb_sunny", 0xE430},
    {"sync", "sync", 0xE627},
    {"tablet", "tablet", 0xE32F},
    {"terminal", "desktop_windows", 0xE30C},
    {"test_case", "fact_check", 0xF0C5},
    {"timer", "timer", 0xE425},
    {"toolbox", "home_repair_service", 0xF100},
    {"touch", "touch_app", 0xE913},
    {"train", "train", 0xE570},
    {"underline", "format_underlined", 0xE249},
    {"unfavorite", "star_border", 0xE83A},
    {"unlock", "lock_open", 0xE898},
    {"up", "arrow_upward", 0xE5D8},
    {"upload", "upload", 0xF09B},
    {"usb", "usb", 0xE1E0},
    {"view_list", "view_list", 0xE8EF},
    {"warning", "warning", 0xE002},
    {"wifi", "wifi", 0xE63E},
};

} // namespace

QString IconData::text() const
{
    // fromUcs4 with length 1 converts exactly this one code point, producing a surrogate pair for
    // values above U+FFFF.
    return QString::fromUcs4(&codePoint, 1);
}

const QMap<QString, IconData> &IconUtils::icons()
{
    // A function-local static, so the lambda runs once on the first call, and C++ makes that
    // initialisation thread-safe; later calls return the same map.
    static const QMap<QString, IconData> table = [] {
        QMap<QString, IconData> map;
        // For the row {"cancel", "close", ...} the key is "MaterialIcons.cancel". QMap::insert
        // replaces an existing key, so a short name listed twice would keep its later row.
        for (const IconRow &row : kIconRows)
            map.insert(iconNamePrefix + QLatin1String(row.shortName), IconData{row.codePoint, fontFamily});
        return map;
    }();
    return table;
}

std::optional<IconData> IconUtils::getIconData(const QString &name)
{
    const auto &table = icons();
    // Exact key match: "cancel" without the prefix, or "materialicons.cancel", finds nothing and
    // gives nullopt.
    const auto it = table.constFind(name);
    if (it == table.constEnd())
        return std::nullopt;
    return *it;
}

QString IconUtils::materialName(const QString &shortName)
{
    // A linear scan of the rows rather than the map, taking the short name without prefix.
    // "cancel" gives "close"; a name in no row gives an empty string.
    for (const IconRow &row : kIconRows)
        if (shortName == QLatin1String(row.shortName))
            return QLatin1String(row.materialName);
    return {};
}

QStringList IconUtils::fontFileCandidates()
{
    // Tried in this order by iconFont; the first file that exists and loads ends the search.
    return {QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"),
            QStringLiteral("/usr/share/fonts/opentype/material-design-icons-iconfont/MaterialIcons-Regular.otf")};
}

QFont IconUtils::iconFont(int pixelSize)
{
    static std::once_flag loaded;
    // call_once runs the lambda at most once per process, even with concurrent callers; if every
    // candidate fails, later calls do not try again and still build a QFont with the family name.
    std::call_once(loaded, [] {
        // A family the font database already knows, such as a system-installed one, needs no file.
        if (QFontDatabase::families().contains(fontFamily))
            return;
        for (const QString &file : fontFileCandidates()) {
            // addApplicationFont returns -1 when the file cannot be loaded, in which case the next
            // candidate is tried.
            if (QFile::exists(file) && QFontDatabase::addApplicationFont(file) >= 0)
                return;
        }
    });
    QFont font(fontFamily);
    // The same number as the square in pixmap, so a glyph drawn there fills its logical size.
    font.setPixelSize(pixelSize);
    // Stops Qt from taking a glyph for a missing code point from another font, so only this font's
    // glyphs are drawn.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

QPixmap IconUtils::pixmap(const IconData &icon, const QColor &color, int size, qreal devicePixelRatio)
{
    // The buffer is in device pixels: size 24 at ratio 2 gives a 48x48 pixmap, while
    // setDevicePixelRatio lets the painter below work in 24x24 logical coordinates.
    QPixmap pm(QSize(size, size) * devicePixelRatio);
    pm.setDevicePixelRatio(devicePixelRatio);
    // A new QPixmap's content is undefined, so it is cleared before drawing to keep everything but
    // the glyph transparent.
    pm.fill(Qt::transparent);
    QPainter painter(&pm);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(iconFont(size));
    painter.setPen(color);
    // The glyph is centred in the logical square, in the pen colour.
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, icon.text());
    return pm;
}
