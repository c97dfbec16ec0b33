/*
 * Extracts package names and a package file path from the text pm prints. Both trim with trimSpace
 * and strip the "package:" prefix.
 */
#include "pmoutput.h"

#include "text.h"

namespace morvane {

namespace {
constexpr std::string_view kPrefix = "package:";
}

std::vector<std::string> parsePackageList(std::string_view output)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string_view::npos)
            end = output.size();
        std::string_view line = output.substr(start, end - start);
        if (line.size() > kMaxListLine)
            break;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        line = trimSpace(line);
        // "  package:com.example.app\r" gives "com.example.app". Lines without the prefix are
        // skipped.
        if (line.starts_with(kPrefix))
            names.emplace_back(line.substr(kPrefix.size()));
        // Steps past the line feed; after a last line without one, `end` equals the size and the
        // loop ends.
        start = end + 1;
    }
    return names;
}

std::string parseApkPath(std::string_view output)
{
    std::string_view path = trimSpace(output);
    if (path.starts_with(kPrefix))
        path.remove_prefix(kPrefix.size());
    return std::string(path);
}

} // namespace morvane
