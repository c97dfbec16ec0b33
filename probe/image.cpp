#include "image.h"

#include <cstdlib>
#include <string>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 4096
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

static_assert(STBI_MAX_DIMENSIONS == morvane::kMaxImageSide);

namespace morvane {

Result<Image> decodeImage(ByteView data)
{
    if (data.size() > 0x7FFFFFFF)
        return Error{"image: picture data too large"};
    const auto *bytes = data.data();
    const int len = static_cast<int>(data.size());
    int w = 0, h = 0, comp = 0;
    if (!stbi_info_from_memory(bytes, len, &w, &h, &comp))
        return Error{std::string("image: ") + stbi_failure_reason()};
    if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide
        || std::uint64_t(w) * std::uint64_t(h) > kMaxImagePixels)
        return Error{"image: picture of " + std::to_string(w) + "x" + std::to_string(h) + " pixels is too large"};
    Image img;
    std::uint8_t *pixels = stbi_load_from_memory(bytes, len, &img.width, &img.height, &img.channels, 0);
    if (!pixels)
        return Error{std::string("image: ") + stbi_failure_reason()};
    img.pixels = {pixels, stbi_image_free};
    return img;
}

Result<std::vector<std::uint8_t>> encodePng(const Image &image)
{
    int len = 0;
    unsigned char *png = stbi_write_png_to_mem(image.pixels.get(), image.width * image.channels, image.width,
                                               image.height, image.channels, &len);
    if (!png || len <= 0) {
        std::free(png);
        return Error{"image: PNG encoding failed"};
    }
    std::vector<std::uint8_t> out(png, png + len);
    STBIW_FREE(png);
    return out;
}

} // namespace morvane
