/*
 * Provides the UTF-8 primitives and small text utilities the probe uses to read and print
 * arbitrary strings. decodeUtf8 is the single validator: trimSpace walks forward and backward with
 * it, and quote uses it to decide, character by character, whether to copy, escape or print a byte
 * as \x hex. appendUtf8 encodes a code point back to bytes, and isPackageName is a separate
 * ASCII-only check.
 */
#include "text.h"

#include <cstdio>

namespace morvane {

// s[i] must exist; length starts at 1 so every failure path reports exactly one byte consumed.
std::int32_t decodeUtf8(std::string_view s, std::size_t i, std::size_t &length)
{
    length = 1;
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80)
        return b0;
    int need;
    std::uint32_t cp;
    std::uint32_t min;
    // Lead bytes 0xC0 and 0xC1 are excluded because they only start overlong forms, and 0xF5 and
    // up would pass U+10FFFF; min is the smallest code point each length may carry, used below to
    // reject overlong forms such as E0 80 80.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return -1;
    }
    // There must be need bytes after s[i]: for "\xe2\x82" two continuation bytes are needed but
    // size - i is 2, so -1.
    if (s.size() - i <= static_cast<std::size_t>(need))
        return -1;
    for (int k = 1; k <= need; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return -1;
        // Each continuation byte adds six bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
        cp = (cp << 6) | (b & 0x3F);
    }
    // F4 90 80 80 decodes to 0x110000 and fails the upper bound; D800 to DFFF are UTF-16
    // surrogates and never valid in UTF-8.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return -1;
    length = static_cast<std::size_t>(need) + 1;
    return static_cast<std::int32_t>(cp);
}

// Picks the sequence length from the thresholds 0x80, 0x800 and 0x10000, the inverse of
// decodeUtf8: 0xE9 becomes C3 A9.
void appendUtf8(std::string &out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

namespace {

bool isSpace(std::int32_t cp)
{
    // The Unicode White_Space set; U+2000 to U+200A fall to the range check, and decodeUtf8's -1
    // for an invalid byte is never space.
    switch (cp) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return cp >= 0x2000 && cp <= 0x200A;
    }
}

// Length of the white-space character that ends at s[end - 1], or 0.
std::size_t spaceBefore(std::string_view s, std::size_t end)
{
    // White-space characters are one to three bytes long, so only those lengths are tried; the
    // first start position that decodes validly and ends exactly at end decides, and four-byte
    // characters count as non-space.
    for (std::size_t len = 1; len <= 3 && len <= end; ++len) {
        std::size_t got = 0;
        const std::int32_t cp = decodeUtf8(s, end - len, got);
        if (cp >= 0 && got == len)
            return isSpace(cp) ? len : 0;
    }
    return 0;
}

} // namespace

std::string_view trimSpace(std::string_view s)
{
    std::size_t begin = 0;
    while (begin < s.size()) {
        std::size_t len = 0;
        const std::int32_t cp = decodeUtf8(s, begin, len);
        if (!isSpace(cp))
            break;
        begin += len;
    }
    std::size_t end = s.size();
    while (end > begin) {
        // The backward scan works on the part after begin so it cannot step into bytes the forward
        // scan already removed.
        const std::size_t len = spaceBefore(s.substr(begin), end - begin);
        if (len == 0)
            break;
        end -= len;
    }
    return s.substr(begin, end - begin);
}

std::string quote(std::string_view s)
{
    std::string out = "\"";
    char buf[16];
    for (std::size_t i = 0; i < s.size();) {
        std::size_t len = 0;
        const std::int32_t cp = decodeUtf8(s, i, len);
        if (cp < 0) {
            // An invalid byte prints as two hex digits and i advances by one, so each bad byte
            // gets its own escape.
            std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(s[i]));
            out += buf;
        } else if (cp == '"' || cp == '\\') {
            out += '\\';
            out += static_cast<char>(cp);
        } else if (cp == '\n') {
            out += "\\n";
        } else if (cp == '\r') {
            out += "\\r";
        } else if (cp == '\t') {
            out += "\\t";
        } else if (cp < 0x20 || cp == 0x7F) {
            std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(cp));
            out += buf;
        } else if ((cp >= 0x80 && cp < 0xA0) || cp == 0x2028 || cp == 0x2029) {
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
            out += buf;
        } else {
            // Valid printable characters are copied as their original bytes.
            out.append(s.substr(i, len));
        }
        i += len;
    }
    out += '"';
    return out;
}

std::string hex(std::uint32_t value, int digits)
{
    char buf[16];
    // %0*x takes its width from digits: hex(255, 4) gives "0x00ff", and a value needing more
    // digits is not cut.
    std::snprintf(buf, sizeof buf, "0x%0*x", digits, value);
    return buf;
}

bool isPackageName(std::string_view name)
{
    if (name.empty() || name.size() > 255)
        return false;
    // segmentStart is true at the start and after each dot; a dot while it is true means a leading
    // or doubled dot, as in "a..b", and ending true means a trailing dot. Bytes above 0x7F match
    // no letter, digit or "_" test, so they fail.
    bool segmentStart = true;
    for (const char c : name) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (c == '.') {
            if (segmentStart)
                return false;
            segmentStart = true;
        } else if (segmentStart) {
            if (!letter)
                return false;
            segmentStart = false;
        } else if (!letter && !digit && c != '_') {
            return false;
        }
    }
    return !segmentStart;
}

} // namespace morvane
