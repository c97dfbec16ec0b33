// An Android package file: the archive, its resource table and its manifest, and the label, main activity
// and icon read from them. Each operation reports its own failure.
#pragma once

#include "archive.h"
#include "image.h"
#include "manifest.h"
#include "resources.h"

#include <memory>
#include <string>

namespace morvane {

// Largest archive entries read, so that a hostile file cannot make the probe allocate without bound.
inline constexpr std::uint64_t kMaxTableSize = 64ull << 20;
inline constexpr std::uint64_t kMaxManifestSize = 8ull << 20;
inline constexpr std::uint64_t kMaxIconFileSize = 8ull << 20;

class ApkFile {
public:
    static Result<std::unique_ptr<ApkFile>> open(const std::string &path);
    // `data` must outlive the package (used by the fuzzing target).
    static Result<std::unique_ptr<ApkFile>> openMemory(ByteView data);

    // The application's label; empty when it has none.
    Result<std::string> label() const;
    // The first launcher activity's name as written, else the first launcher alias's target activity.
    Result<std::string> mainActivity() const;
    // The decoded launcher icon.
    Result<Image> icon() const;
    // The launcher icon as PNG bytes (see `pngOf`).
    Result<std::vector<std::uint8_t>> iconPng() const;

    const Manifest &manifest() const { return manifest_; }
    const ResourceTable &table() const { return *table_; }

private:
    static Result<std::unique_ptr<ApkFile>> load(std::unique_ptr<Archive> archive);
    Result<std::string> resolve(const AttrValue &value) const;
    // The icon entry's bytes, not yet decoded.
    Result<std::vector<std::uint8_t>> iconFile() const;

    std::unique_ptr<Archive> archive_;
    std::unique_ptr<ResourceTable> table_;
    Manifest manifest_;
};

} // namespace morvane
