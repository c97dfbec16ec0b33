// The inventory's JSON form: our own writer, because the escaping and layout are fixed by the readers of
// "app_info.json" and differ from what general JSON libraries write.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace morvane {

struct AppInfo {
    std::string PackageName;
    std::string ApkPath;
    std::string AppName;
    std::string MainActivity;
    std::string IconBase64;
    std::string IconPath;
};

// A JSON string literal, quotes included.
std::string jsonString(std::string_view s);

// The whole inventory: an indented array of six-key objects, or "null" when it is empty.
std::string inventoryToJson(const std::vector<AppInfo> &apps);

} // namespace morvane
