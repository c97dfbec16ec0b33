/*
 * Opens an Android package from a path or from memory, then loads the resource table and the
 * binary manifest in that order, stopping at the first step that fails. The label, main activity
 * and icon are answered from those two parts and the archive. Resource references in manifest
 * attributes are looked up in the table, and the icon path found that way is read back from the
 * archive.
 */
#include "apk.h"

namespace morvane {

Result<std::unique_ptr<ApkFile>> ApkFile::open(const std::string &path)
{
    auto archive = Archive::openFile(path);
    if (!archive)
        return archive.error();
    return load(std::move(*archive));
}

Result<std::unique_ptr<ApkFile>> ApkFile::openMemory(ByteView data)
{
    auto archive = Archive::openMemory(data);
    if (!archive)
        return archive.error();
    return load(std::move(*archive));
}

Result<std::unique_ptr<ApkFile>> ApkFile::load(std::unique_ptr<Archive> archive)
{
    std::unique_ptr<ApkFile> apk(new ApkFile);
    apk->archive_ = std::move(archive);

    // The table is taken as a source rather than a copy, so a stored entry is read in place and a
    // compressed one is inflated whole.
    auto tableData = apk->archive_->source("resources.arsc", kMaxTableSize);
    if (!tableData)
        return tableData.error();
    auto table = ResourceTable::parse(std::move(*tableData));
    if (!table)
        return table.error();
    apk->table_ = std::move(*table);

    // Table errors pass through as they come, while each manifest failure gets this prefix and a
    // note of which step failed.
    const std::string prefix = "parse-manifest: ";
    auto manifestBytes = apk->archive_->read("AndroidManifest.xml", kMaxManifestSize);
    if (!manifestBytes)
        return wrap(prefix + "failed to read AndroidManifest.xml: ", manifestBytes.error());
    auto doc = parseBinaryXml(*manifestBytes);
    if (!doc)
        return wrap(prefix + "failed to parse AndroidManifest.xml: ", doc.error());
    auto manifest = decodeManifest(*doc);
    if (!manifest)
        return wrap(prefix, manifest.error());
    apk->manifest_ = std::move(*manifest);
    return apk;
}

Result<std::string> ApkFile::resolve(const AttrValue &value) const
{
    // A literal attribute value is returned as written; only references go to the table.
    if (!value.isReference)
        return value.text;
    return table_->resolveString(value.reference);
}

Result<std::string> ApkFile::label() const
{
    if (!manifest_.label)
        return std::string();
    auto text = resolve(*manifest_.label);
    // A text still starting with "@0x" counts as unresolved and is an error, while a failed lookup
    // passes its own error through.
    if (text && text->starts_with("@0x"))
        return Error{"label " + *text + " is not resolved"};
    return text;
}

Result<std::string> ApkFile::mainActivity() const
{
    // Activities are searched before aliases, each in manifest order; a launcher entry without a
    // name or target gives an empty string, not an error.
    for (const Component &a : manifest_.activities) {
        if (a.launcher)
            return a.name ? a.name->text : std::string();
    }
    for (const Component &a : manifest_.aliases) {
        if (a.launcher)
            return a.targetActivity ? a.targetActivity->text : std::string();
    }
    return Error{"no launcher activity"};
}

Result<std::vector<std::uint8_t>> ApkFile::iconFile() const
{
    if (!manifest_.icon)
        return Error{"no icon"};
    auto path = resolve(*manifest_.icon);
    if (!path)
        return path.error();
    if (path->starts_with("@0x"))
        return Error{"icon " + *path + " is not resolved"};
    return archive_->read(*path, kMaxIconFileSize);
}

Result<Image> ApkFile::icon() const
{
    auto bytes = iconFile();
    if (!bytes)
        return bytes.error();
    return decodeImage(*bytes);
}

Result<std::vector<std::uint8_t>> ApkFile::iconPng() const
{
    auto bytes = iconFile();
    if (!bytes)
        return bytes.error();
    return pngOf(std::move(*bytes));
}

} // namespace morvane
