// The probe's pass: list the packages with `pm`, read each package file, write the icons and the inventory.
#pragma once

#include "json.h"
#include "result.h"

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace morvane {

inline constexpr const char *kInventoryFile = "app_info.json";
inline constexpr const char *kIconFolder = "appicon";

Result<std::vector<std::string>> getPackages();
Result<std::string> getApkPath(const std::string &packageName);
Result<AppInfo> getAppInfo(const std::string &apkPath, const std::string &packageName);

// Writes `data` to `path` through a temporary file in the same folder, renamed over `path` once complete,
// so that a failure leaves an earlier file untouched. `mode` is the creation mode before the umask; errors
// name `path`.
Status replaceFile(const std::string &path, std::span<const std::uint8_t> data, unsigned mode, bool sync);

// The whole run, printing to `out`. Always returns 0.
int runProbe(std::FILE *out);

} // namespace morvane
