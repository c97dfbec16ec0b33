/*
 * Reads the binary XML form of an Android manifest in two steps. parseBinaryXml walks the
 * document's chunks into a flat XmlDocument, where elements are kept in document order and name
 * their children by index. decodeManifest then reads the label, icon, activities and activity
 * aliases from the first <application> under the root. Each start element is decoded as soon as it
 * is reached, using the string pool and resource map seen so far. Attribute names are matched by
 * resource id where the map covers them, and by namespace and name otherwise.
 */
#include "manifest.h"

#include "resources.h"
#include "text.h"

#include <cstdio>

namespace morvane {

namespace {

// Marks an absent string index in attribute records.
constexpr std::uint32_t kNone = 0xFFFFFFFF;

constexpr std::uint32_t kAttrLabel = 0x01010001;
constexpr std::uint32_t kAttrIcon = 0x01010002;
constexpr std::uint32_t kAttrName = 0x01010003;
constexpr std::uint32_t kAttrTargetActivity = 0x01010202;

// Formats a resource reference as eight uppercase hex digits, so 0x7F030002 gives "@0x7F030002".
std::string referenceText(std::uint32_t id)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "@0x%08X", id);
    return buf;
}

// Namespace indexes of kNone give an empty string instead of an error, so attributes without a
// namespace still parse.
Result<std::string> optionalString(const StringPool &pool, std::uint32_t index)
{
    if (index == kNone)
        return std::string();
    return pool.get(index);
}

} // namespace

Result<XmlDocument> parseBinaryXml(ByteView data)
{
    ChunkHeader h;
    // Inner chunks are bounded by the outer chunk's size, not by the buffer.
    if (!readChunkHeader(data, 0, data.size(), h) || h.type != kChunkXml)
        return Error{"not a binary XML document"};
    StringPool pool;
    bool havePool = false;
    std::vector<std::uint32_t> resourceMap;
    XmlDocument doc;
    std::vector<std::size_t> open; // the path of open elements
    bool rootClosed = false;

    std::size_t at = h.headerSize;
    while (at < h.size) {
        ChunkHeader c;
        if (!readChunkHeader(data, at, h.size, c))
            return Error{"damaged chunk at offset " + std::to_string(at)};
        const std::uint8_t *p = data.data() + at;
        switch (c.type) {
        case kChunkStringPool: {
            // Only the first string pool is used; any later pool is skipped.
            if (havePool)
                break;
            auto parsed = StringPool::parse(data.subspan(at, c.size));
            if (!parsed)
                return parsed.error();
            pool = *parsed;
            havePool = true;
            break;
        }
        case kChunkXmlResourceMap: {
            // The count comes from the body length over four, so a trailing partial word is
            // ignored; a body of 10 bytes gives two ids. A later map replaces an earlier one.
            const std::uint32_t count = (c.size - c.headerSize) / 4;
            resourceMap.clear();
            resourceMap.reserve(count);
            for (std::uint32_t i = 0; i < count; ++i)
                resourceMap.push_back(le32(p + c.headerSize + 4 * std::size_t(i)));
            break;
        }
        case kChunkXmlStartElement: {
            // Once the root has closed, a new start element is an error, which keeps the document
            // to a single root.
            if (rootClosed)
                return Error{"a second root element at offset " + std::to_string(at)};
            // The element's fields follow the node header: ns, name, attribute start, size and count.
            if (!fits(c.headerSize, 20, c.size))
                return Error{"element too short at offset " + std::to_string(at)};
            const std::uint8_t *ext = p + c.headerSize;
            // The element's namespace index at offset 0 is not read; only the name is kept.
            auto name = pool.get(le32(ext + 4));
            if (!name)
                return name.error();
            const std::uint16_t attrStart = le16(ext + 8);
            const std::uint16_t attrSize = le16(ext + 10);
            const std::uint16_t attrCount = le16(ext + 12);
            // Each record is read up to its twentieth byte, so when attributes exist a shorter
            // record size is rejected.
            if (attrCount > 0 && attrSize < 20)
                return Error{"attribute records too short at offset " + std::to_string(at)};
            // Sums and products are taken in 64 bits so they cannot wrap. For example, attrStart
            // 20, attrSize 20 and three attributes need 60 bytes beginning 20 bytes past the node
            // header, all inside the chunk.
            if (!fits(std::uint64_t(c.headerSize) + attrStart, std::uint64_t(attrSize) * attrCount, c.size))
                return Error{"attributes do not fit at offset " + std::to_string(at)};
            XmlElement element;
            element.name = std::move(*name);
            element.attributes.reserve(attrCount);
            for (std::uint16_t i = 0; i < attrCount; ++i) {
                // Record layout: namespace at 0, name at 4, raw string index at 8, typed value's
                // type at 15 and its data at 16.
                const std::uint8_t *a = ext + attrStart + std::size_t(attrSize) * i;
                XmlAttribute attr;
                auto ns = optionalString(pool, le32(a));
                if (!ns)
                    return ns.error();
                attr.ns = std::move(*ns);
                const std::uint32_t nameIndex = le32(a + 4);
                auto attrName = pool.get(nameIndex);
                if (!attrName)
                    return attrName.error();
                attr.name = std::move(*attrName);
                // Names beyond the map keep resourceId 0, which androidAttr treats as "no id" and
                // matches by name instead.
                if (nameIndex < resourceMap.size())
                    attr.resourceId = resourceMap[nameIndex];
                const std::uint32_t raw = le32(a + 8);
                const std::uint8_t type = a[15];
                attr.dataType = type;
                const std::uint32_t value = le32(a + 16);
                // Checks run in order: references first, then a raw string or string-typed data,
                // then booleans and hex. Any other type is shown as signed decimal, so data
                // 0xFFFFFFFE with no raw string prints "-2".
                if (type == kTypeReference || type == kTypeDynamicReference) {
                    attr.value.isReference = true;
                    attr.value.reference = value;
                    attr.value.text = referenceText(value);
                } else if (raw != kNone || type == kTypeString) {
                    auto text = pool.get(raw != kNone ? raw : value);
                    if (!text)
                        return text.error();
                    attr.value.text = std::move(*text);
                } else if (type == kTypeBoolean) {
                    attr.value.text = value ? "true" : "false";
                } else if (type == kTypeIntHex) {
                    attr.value.text = hex(value);
                } else {
                    attr.value.text = std::to_string(static_cast<std::int32_t>(value));
                }
                element.attributes.push_back(std::move(attr));
            }
            // The new element is linked to the innermost open element as its child, then becomes
            // the innermost itself.
            const std::size_t index = doc.elements.size();
            doc.elements.push_back(std::move(element));
            if (!open.empty())
                doc.elements[open.back()].children.push_back(index);
            open.push_back(index);
            break;
        }
        case kChunkXmlEndElement:
            // An end chunk with nothing open is an error. When the path empties, the root is
            // marked closed.
            if (open.empty())
                return Error{"end of an element that was not started, at offset " + std::to_string(at)};
            open.pop_back();
            rootClosed = open.empty();
            break;
        default:
            // Namespaces, text and unknown chunks carry nothing the probe reads.
            break;
        }
        at += c.size;
    }
    // A document whose chunks hold no start element is rejected, as is one that ends with elements
    // still open.
    if (doc.elements.empty())
        return Error{"no root element"};
    if (!open.empty())
        return Error{"unexpected end of document inside <" + doc.elements[open.back()].name + ">"};
    return doc;
}

namespace {

// An attribute that has a resource id is matched only by that id, even when its name matches.
// Attributes without an id fall back on the Android namespace and the name. The first match wins.
const AttrValue *androidAttr(const XmlElement &e, std::uint32_t id, const char *name)
{
    for (const XmlAttribute &a : e.attributes) {
        if (a.resourceId != 0) {
            if (a.resourceId == id)
                return &a.value;
        } else if (a.ns == kAndroidNs && a.name == name) {
            return &a.value;
        }
    }
    return nullptr;
}

std::optional<AttrValue> copyOf(const AttrValue *v)
{
    return v ? std::optional<AttrValue>(*v) : std::nullopt;
}

// A reference never counts as a literal, even if its text matched.
bool literalIs(const AttrValue *v, const char *text)
{
    return v && !v->isReference && v->text == text;
}

// Only direct children are read: intent-filters under the component, and action or category items
// under each filter.
Component readComponent(const XmlDocument &doc, const XmlElement &e)
{
    Component c;
    c.name = copyOf(androidAttr(e, kAttrName, "name"));
    c.targetActivity = copyOf(androidAttr(e, kAttrTargetActivity, "targetActivity"));
    for (const std::size_t f : e.children) {
        const XmlElement &filter = doc.elements[f];
        if (filter.name != "intent-filter")
            continue;
        bool main = false, launcher = false;
        for (const std::size_t k : filter.children) {
            const XmlElement &item = doc.elements[k];
            const AttrValue *name = androidAttr(item, kAttrName, "name");
            if (item.name == "action" && literalIs(name, kActionMain))
                main = true;
            else if (item.name == "category" && literalIs(name, kCategoryLauncher))
                launcher = true;
        }
        // A component is a launcher if any single filter holds both MAIN and LAUNCHER. MAIN in one
        // filter and LAUNCHER in another does not count.
        c.launcher = c.launcher || (main && launcher);
    }
    return c;
}

} // namespace

// Uses at(0), which throws std::out_of_range on an empty document; documents from parseBinaryXml
// always hold a root.
Result<Manifest> decodeManifest(const XmlDocument &doc)
{
    const XmlElement &root = doc.elements.at(0);
    if (root.name != "manifest")
        return Error{"expected element <manifest> but have <" + root.name + ">"};
    Manifest m;
    for (const std::size_t a : root.children) {
        const XmlElement &app = doc.elements[a];
        if (app.name != "application")
            continue;
        // Attributes that are absent stay nullopt. The break below means only the first
        // <application> is read.
        m.label = copyOf(androidAttr(app, kAttrLabel, "label"));
        m.icon = copyOf(androidAttr(app, kAttrIcon, "icon"));
        for (const std::size_t k : app.children) {
            const XmlElement &e = doc.elements[k];
            if (e.name == "activity")
                m.activities.push_back(readComponent(doc, e));
            else if (e.name == "activity-alias")
                m.aliases.push_back(readComponent(doc, e));
        }
        break;
    }
    return m;
}

} // namespace morvane
