// Helpers for the probe's tests: temporary working folders, files, ZIP archives and fixtures.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace probetest {

std::string fixture(const std::string &name); // path of a fixture package file
std::string frameworkRes();

std::string readFile(const std::string &path);
void writeFile(const std::string &path, const std::string &data);
bool exists(const std::string &path);
unsigned modeOf(const std::string &path); // permission bits

// An entry of a fixture package file, uncompressed.
std::string entryOf(const std::string &apk, const std::string &entry);

// Writes a ZIP archive of the given (name, content) entries, deflated unless `stored`, with an archive
// comment when one is given.
void makeZip(const std::string &path, const std::vector<std::pair<std::string, std::string>> &entries,
             const std::string &comment = "", bool stored = false);

// Standard output of a shell command line (test-side tools only: aapt, file).
std::string shellOutput(const std::string &command);

// A fresh folder, made the working directory for the object's lifetime.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }

private:
    std::string path_;
    std::string previous_;
};

} // namespace probetest
