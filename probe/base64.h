// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace morvane {

std::string base64Encode(std::span<const std::uint8_t> data);

} // namespace morvane
