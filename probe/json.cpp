/*
 * Turns the inventory into JSON text. jsonString escapes one value, walking it one UTF-8 code
 * point at a time. inventoryToJson lays out each AppInfo as a six-key object, passing every field
 * through jsonString; the key names are written as they stand, without escaping.
 */
#include "json.h"

#include "text.h"

#include <cstdio>

namespace morvane {

std::string jsonString(std::string_view s)
{
    std::string out;
    out.reserve(s.size() + 2);
    out += '"';
    char buf[16];
    for (std::size_t i = 0; i < s.size();) {
        std::size_t len = 0;
        const std::int32_t cp = decodeUtf8(s, i, len);
        switch (cp) {
        case -1: out += "\\ufffd"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '<': out += "\\u003c"; break;
        case '>': out += "\\u003e"; break;
        case '&': out += "\\u0026"; break;
        case 0x2028: out += "\\u2028"; break;
        case 0x2029: out += "\\u2029"; break;
        default:
            if (cp < 0x20) {
                std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
                out += buf;
            } else {
                out.append(s.substr(i, len));
            }
        }
        i += len;
    }
    out += '"';
    return out;
}

std::string inventoryToJson(const std::vector<AppInfo> &apps)
{
    // An empty inventory gives the literal null rather than an empty array.
    if (apps.empty())
        return "null";
    std::string out = "[\n";
    for (std::size_t n = 0; n < apps.size(); ++n) {
        const AppInfo &a = apps[n];
        const std::pair<const char *, const std::string *> fields[] = {
            {"package_name", &a.PackageName},   {"apk_path", &a.ApkPath},       {"app_name", &a.AppName},
            {"main_activity", &a.MainActivity}, {"icon_base64", &a.IconBase64}, {"icon_path", &a.IconPath},
        };
        out += "  {\n";
        for (std::size_t k = 0; k < std::size(fields); ++k) {
            out += "    \"";
            out += fields[k].first;
            out += "\": ";
            out += jsonString(*fields[k].second);
            // Fields are separated by commas with none after the last, and objects at the close of
            // each loop pass follow the same rule.
            out += k + 1 < std::size(fields) ? ",\n" : "\n";
        }
        out += n + 1 < apps.size() ? "  },\n" : "  }\n";
    }
    out += "]";
    return out;
}

} // namespace morvane
