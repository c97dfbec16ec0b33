// Text helpers shared by the probe's readers and its output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace morvane {

// Decodes one UTF-8 sequence at s[i]. Returns the code point and sets `length`; an invalid or truncated
// sequence (overlong forms, surrogates and values above U+10FFFF included) gives -1 with length 1.
std::int32_t decodeUtf8(std::string_view s, std::size_t i, std::size_t &length);

void appendUtf8(std::string &out, std::uint32_t codePoint);

// Removes Unicode white space at both ends.
std::string_view trimSpace(std::string_view s);

// The text in double quotes with quotes, backslashes, control characters, line and paragraph separators and
// invalid bytes escaped, so that it always stays on one line.
std::string quote(std::string_view s);

// Lower-case hexadecimal with "0x" and at least `digits` digits.
std::string hex(std::uint32_t value, int digits = 8);

// A package name as Android accepts it: dot-separated non-empty segments of ASCII letters, digits and "_",
// each beginning with a letter. Such a name is safe as a file name.
bool isPackageName(std::string_view name);

} // namespace morvane
