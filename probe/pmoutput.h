// What the probe takes from the package manager's output.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// Longest line of a package listing that is read; a longer line ends the listing.
inline constexpr std::size_t kMaxListLine = 64 * 1024;

// Package names of "pm list packages": lines split at line feeds (a carriage return before the line feed is
// dropped, a last line without one counts), trimmed, kept when they begin with "package:", the rest taken
// as it is. Reading stops silently at a line longer than kMaxListLine.
std::vector<std::string> parsePackageList(std::string_view output);

// The package file path of "pm path <name>": the trimmed output without one leading "package:".
std::string parseApkPath(std::string_view output);

} // namespace morvane
