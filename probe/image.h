// Picture decoding (PNG and JPEG only) and PNG encoding, with caps that keep a hostile picture from
// exhausting a small box's memory.
#pragma once

#include "bytes.h"
#include "result.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace morvane {

inline constexpr int kMaxImageSide = 4096;
inline constexpr std::uint64_t kMaxImagePixels = 2048ull * 2048ull;

struct Image {
    int width = 0;
    int height = 0;
    int channels = 0; // 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA
    std::unique_ptr<std::uint8_t, void (*)(void *)> pixels{nullptr, nullptr};
};

Result<Image> decodeImage(ByteView data);
Result<std::vector<std::uint8_t>> encodePng(const Image &image);

// The length of `data` up to the end of its PNG end chunk when it is a PNG that every conforming decoder
// reads as the same 8-bit pixels the decoder above gives (checksums, chunk order, the compressed stream and
// its row filters all checked); nothing otherwise.
std::optional<std::size_t> plainPngLength(ByteView data);

// A PNG of the picture in `data` (PNG or JPEG): the picture's own bytes when they are such a plain PNG,
// else a fresh encoding of the decoded pixels.
Result<std::vector<std::uint8_t>> pngOf(std::vector<std::uint8_t> data);

} // namespace morvane
