// The binary XML of "AndroidManifest.xml": a parser to an element tree, and the facts the probe reads from
// it (application label and icon, activities and activity aliases with their launcher filters).
#pragma once

#include "bytes.h"
#include "result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace morvane {

// An attribute value as the manifest holds it: a literal text or a reference to a resource.
struct AttrValue {
    bool isReference = false;
    std::uint32_t reference = 0;
    std::string text; // the literal; for a reference "@0x" and the id in hexadecimal
};

struct XmlAttribute {
    std::string ns; // namespace URI, empty when none
    std::string name;
    std::uint32_t resourceId = 0; // from the resource map, 0 when none
    std::uint8_t dataType = 0;    // the typed value's type
    AttrValue value;
};

struct XmlElement {
    std::string name;
    std::vector<XmlAttribute> attributes;
    std::vector<std::size_t> children; // indexes into XmlDocument::elements
};

struct XmlDocument {
    std::vector<XmlElement> elements; // in document order; elements[0] is the root
};

// Parses Android binary XML. Structural faults and references to missing strings are errors.
Result<XmlDocument> parseBinaryXml(ByteView data);

struct Component {
    std::optional<AttrValue> name;
    std::optional<AttrValue> targetActivity;
    bool launcher = false; // a filter holds both the main action and the launcher category
};

struct Manifest {
    std::optional<AttrValue> label;
    std::optional<AttrValue> icon;
    std::vector<Component> activities;
    std::vector<Component> aliases;
};

// Reads the probe's facts from a parsed manifest; the root must be a <manifest> element.
Result<Manifest> decodeManifest(const XmlDocument &doc);

inline constexpr const char *kAndroidNs = "http://schemas.android.com/apk/res/android";
inline constexpr const char *kActionMain = "android.intent.action.MAIN";
inline constexpr const char *kCategoryLauncher = "android.intent.category.LAUNCHER";

} // namespace morvane
