// Runs an outside program directly (fork and exec with an argument vector, no shell) and captures its
// standard output. Its standard input and standard error are /dev/null.
#pragma once

#include "result.h"

#include <optional>
#include <string>
#include <vector>

namespace morvane {

// The search path used when PATH is unset: where boxes keep their commands.
inline constexpr const char *kDefaultSearchPath = "/system/bin:/bin:/usr/bin";

// The file a program name stands for: a name holding "/" as it is, otherwise the first executable regular
// file of that name in the directories of `searchPath` (nullopt: PATH is unset, so the default path applies).
// Empty and relative entries are skipped, so the working directory is never searched.
std::optional<std::string> findProgram(const std::string &name, const std::optional<std::string> &searchPath);

// Runs argv[0] found through PATH. Fails when it cannot start or ends with a status other than 0.
Result<std::string> runCaptured(const std::vector<std::string> &argv);

} // namespace morvane
