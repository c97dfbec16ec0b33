#include "image.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <zlib.h>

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

#pragma GCC diagnostic pop

static_assert(STBI_MAX_DIMENSIONS == morvane::kMaxImageSide);

namespace morvane {

namespace {

bool withinCaps(int w, int h)
{
    return w > 0 && h > 0 && w <= kMaxImageSide && h <= kMaxImageSide
           && std::uint64_t(w) * std::uint64_t(h) <= kMaxImagePixels;
}

void put32(std::vector<std::uint8_t> &out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

std::uint32_t be32(const std::uint8_t *p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

void putChunk(std::vector<std::uint8_t> &out, const char *type, const std::uint8_t *data, std::size_t n)
{
    put32(out, static_cast<std::uint32_t>(n));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + n);
    put32(out, static_cast<std::uint32_t>(crc32(0L, out.data() + start, static_cast<uInt>(n + 4))));
}

// The decoder fills its palette table only as far as each PLTE chunk goes, so a pixel naming an index past the
// palette's end would take whatever the table held before. For a palette PNG whose first palette is shorter
// than its depth allows, this gives a copy with that palette padded to every index with opaque black (what
// decoders commonly show for such pixels; transparency entries a tRNS chunk lacks mean opaque), so that the
// whole table is written before any later palette overlays part of it. Nothing when no padding is needed or
// the decoder refuses the picture either way. Chunks are walked as the decoder walks them: checksums
// unchecked, up to the end chunk.
std::optional<std::vector<std::uint8_t>> withFullPalette(ByteView data)
{
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (data.size() < 8 + 25 || std::memcmp(data.data(), signature, 8) != 0 || be32(data.data() + 8) != 13
        || std::memcmp(data.data() + 12, "IHDR", 4) != 0)
        return std::nullopt;
    const unsigned depth = data[16 + 8], colour = data[16 + 9];
    if (colour != 3 || (depth != 1 && depth != 2 && depth != 4 && depth != 8))
        return std::nullopt;
    const std::uint32_t indices = 1u << depth;
    std::optional<std::size_t> first; // the offset of the first palette chunk with entries
    std::uint32_t entries = 0;        // of the latest palette
    for (std::size_t at = 8; fits(at, 12, data.size());) {
        const std::uint8_t *c = data.data() + at;
        const std::uint32_t len = be32(c);
        if (!fits(at + 8, std::uint64_t(len) + 4, data.size()))
            break;
        const std::string type(reinterpret_cast<const char *>(c + 4), 4);
        if (type == "IEND")
            break;
        if (type == "PLTE") {
            entries = len % 3 == 0 ? len / 3 : 0;
            if (!first && len > 0)
                first = at;
        } else if (type == "tRNS" && len > entries) {
            return std::nullopt; // refused for its length, which padding would hide
        }
        at += 12 + std::size_t(len);
    }
    if (!first)
        return std::nullopt;
    const std::size_t at = *first;
    const std::uint32_t len = be32(data.data() + at);
    if (len % 3 != 0 || len / 3 >= indices)
        return std::nullopt;
    const auto begin = data.begin();
    std::vector<std::uint8_t> out(begin, begin + static_cast<std::ptrdiff_t>(at));
    out.reserve(data.size() + 3 * indices - len);
    std::vector<std::uint8_t> palette(begin + static_cast<std::ptrdiff_t>(at + 8),
                                      begin + static_cast<std::ptrdiff_t>(at + 8 + len));
    palette.resize(3 * indices, 0);
    putChunk(out, "PLTE", palette.data(), palette.size());
    out.insert(out.end(), begin + static_cast<std::ptrdiff_t>(at + 12 + len), data.end());
    return out;
}

} // namespace

Result<Image> decodeImage(ByteView data)
{
    const auto padded = withFullPalette(data);
    if (padded)
        data = *padded;
    if (data.size() > 0x7FFFFFFF)
        return Error{"image: picture data too large"};
    const auto *bytes = data.data();
    const int len = static_cast<int>(data.size());
    int w = 0, h = 0, comp = 0;
    if (!stbi_info_from_memory(bytes, len, &w, &h, &comp))
        return Error{std::string("image: ") + stbi_failure_reason()};
    if (!withinCaps(w, h))
        return Error{"image: picture of " + std::to_string(w) + "x" + std::to_string(h) + " pixels is too large"};
    Image img;
    std::uint8_t *pixels = stbi_load_from_memory(bytes, len, &img.width, &img.height, &img.channels, 0);
    if (!pixels)
        return Error{std::string("image: ") + stbi_failure_reason()};
    img.pixels = {pixels, stbi_image_free};
    return img;
}

namespace {

// One filtered row: the filter of the four (sub, up, average, Paeth) whose output has the smallest sum of
// magnitudes, the usual cheap guess at what compresses best. `prev` is a row of zeros for the first row. Each
// filter is one plain loop, so that the compiler can vectorise it.
void filterRow(const std::uint8_t *row, const std::uint8_t *prev, std::size_t n, std::size_t bpp, std::uint8_t *out,
               std::vector<std::uint8_t> &scratch)
{
    scratch.resize(4 * n);
    std::uint8_t *sub = scratch.data(), *up = sub + n, *avg = up + n, *pth = avg + n;
    const std::size_t lead = std::min(bpp, n);
    for (std::size_t i = 0; i < lead; ++i) {
        sub[i] = row[i];
        up[i] = static_cast<std::uint8_t>(row[i] - prev[i]);
        avg[i] = static_cast<std::uint8_t>(row[i] - (prev[i] >> 1));
        pth[i] = up[i];
    }
    for (std::size_t i = lead; i < n; ++i)
        sub[i] = static_cast<std::uint8_t>(row[i] - row[i - bpp]);
    for (std::size_t i = lead; i < n; ++i)
        up[i] = static_cast<std::uint8_t>(row[i] - prev[i]);
    for (std::size_t i = lead; i < n; ++i)
        avg[i] = static_cast<std::uint8_t>(row[i] - ((row[i - bpp] + prev[i]) >> 1));
    for (std::size_t i = lead; i < n; ++i) {
        const std::int16_t a = row[i - bpp], b = prev[i], c = prev[i - bpp];
        const std::int16_t pa = static_cast<std::int16_t>(std::abs(b - c)),
                           pb = static_cast<std::int16_t>(std::abs(a - c)),
                           pc = static_cast<std::int16_t>(std::abs(a + b - 2 * c));
        const std::int16_t pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
        pth[i] = static_cast<std::uint8_t>(row[i] - pred);
    }
    std::size_t best = 0;
    unsigned bestSum = ~0u;
    for (std::size_t k = 0; k < 4; ++k) {
        const std::uint8_t *f = scratch.data() + k * n;
        unsigned sum = 0;
        for (std::size_t i = 0; i < n; ++i)
            sum += f[i] < 128 ? f[i] : 256u - f[i];
        if (sum < bestSum) {
            bestSum = sum;
            best = k;
        }
    }
    out[0] = static_cast<std::uint8_t>(best + 1);
    std::memcpy(out + 1, scratch.data() + best * n, n);
}

} // namespace

Result<std::vector<std::uint8_t>> encodePng(const Image &image)
{
    static const std::uint8_t colourTypes[] = {0, 0, 4, 2, 6};
    if (image.width <= 0 || image.height <= 0 || image.channels < 1 || image.channels > 4 || !image.pixels)
        return Error{"image: PNG encoding failed"};
    const std::size_t rowBytes = std::size_t(image.width) * std::size_t(image.channels);
    const std::uint8_t *pixels = image.pixels.get();

    z_stream z{};
    // The fastest level: its output is near the default level's on filtered rows, at a fraction of the time.
    if (deflateInit2(&z, 1, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return Error{"image: PNG encoding failed"};
    std::vector<std::uint8_t> compressed, filtered(rowBytes + 1), scratch, zeros(rowBytes, 0);
    std::uint8_t buf[65536];
    int rc = Z_OK;
    for (int y = 0; y < image.height && rc == Z_OK; ++y) {
        const std::uint8_t *row = pixels + rowBytes * y;
        filterRow(row, y ? row - rowBytes : zeros.data(), rowBytes, std::size_t(image.channels), filtered.data(),
                  scratch);
        z.next_in = filtered.data();
        z.avail_in = static_cast<uInt>(filtered.size());
        const int flush = y + 1 == image.height ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = buf;
            z.avail_out = sizeof buf;
            rc = deflate(&z, flush);
            compressed.insert(compressed.end(), buf, buf + (sizeof buf - z.avail_out));
        } while (rc == Z_OK && (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END)));
    }
    const std::size_t used = compressed.size();
    deflateEnd(&z);
    if (rc != Z_STREAM_END)
        return Error{"image: PNG encoding failed"};

    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    out.reserve(used + 64);
    std::vector<std::uint8_t> ihdr;
    put32(ihdr, static_cast<std::uint32_t>(image.width));
    put32(ihdr, static_cast<std::uint32_t>(image.height));
    ihdr.insert(ihdr.end(), {8, colourTypes[image.channels], 0, 0, 0});
    putChunk(out, "IHDR", ihdr.data(), ihdr.size());
    putChunk(out, "IDAT", compressed.data(), used);
    putChunk(out, "IEND", nullptr, 0);
    return out;
}

namespace {

// Walks the inflated image data and checks that it holds exactly the rows the header describes, each
// starting with a known filter; for a palette picture whose palette lacks some indices, it also undoes the
// filters and checks that every pixel names an entry the palette has.
class RowChecker {
public:
    RowChecker(std::uint32_t width, std::uint32_t height, unsigned bitsPerPixel, bool interlaced)
        : bits_(bitsPerPixel)
    {
        static const int start[7][2] = {{0, 0}, {4, 0}, {0, 4}, {2, 0}, {0, 2}, {1, 0}, {0, 1}};
        static const int step[7][2] = {{8, 8}, {8, 8}, {4, 8}, {4, 4}, {2, 4}, {2, 2}, {1, 2}};
        auto add = [&](std::uint64_t w, std::uint64_t h) {
            if (w && h)
                passes_.push_back({w, (w * bitsPerPixel + 7) / 8 + 1, h});
        };
        if (!interlaced) {
            add(width, height);
        } else {
            for (int p = 0; p < 7; ++p)
                add((width + step[p][0] - 1 - start[p][0]) / step[p][0],
                    (height + step[p][1] - 1 - start[p][1]) / step[p][1]);
        }
    }
    // Palette pictures only (one sample of at most 8 bits a pixel): indices from `entries` on are refused.
    void limitIndices(unsigned entries) { entries_ = entries; }
    // False as soon as the data cannot be the image's rows.
    bool feed(const std::uint8_t *p, std::size_t n)
    {
        while (n > 0) {
            if (pass_ >= passes_.size())
                return false;
            const Pass &ps = passes_[pass_];
            if (inRow_ == 0 && *p > 4)
                return false;
            const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, ps.rowBytes - inRow_));
            if (entries_) {
                row_.resize(static_cast<std::size_t>(ps.rowBytes));
                std::memcpy(row_.data() + inRow_, p, take);
            }
            p += take;
            n -= take;
            inRow_ += take;
            if (inRow_ == ps.rowBytes) {
                if (entries_ && !checkRow(ps))
                    return false;
                inRow_ = 0;
                if (++rowInPass_ == ps.rows) {
                    rowInPass_ = 0;
                    ++pass_;
                    prev_.clear();
                }
            }
        }
        return true;
    }
    bool complete() const { return pass_ == passes_.size(); }
    std::uint64_t total() const
    {
        std::uint64_t n = 0;
        for (const Pass &p : passes_)
            n += p.rowBytes * p.rows;
        return n;
    }

private:
    struct Pass {
        std::uint64_t width, rowBytes, rows;
    };

    // Undoes the row's filter (one byte a pixel at most, so the left neighbour is the byte before) and
    // checks its indices; the row then becomes the previous one.
    bool checkRow(const Pass &ps)
    {
        const std::size_t n = static_cast<std::size_t>(ps.rowBytes - 1);
        std::uint8_t *x = row_.data() + 1;
        prev_.resize(n, 0);
        const std::uint8_t *up = prev_.data();
        for (std::size_t i = 0; i < n; ++i) {
            const int a = i ? x[i - 1] : 0, b = up[i], c = i ? up[i - 1] : 0;
            int pred = 0;
            switch (row_[0]) {
            case 1: pred = a; break;
            case 2: pred = b; break;
            case 3: pred = (a + b) >> 1; break;
            case 4: {
                const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
                pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
                break;
            }
            default: break;
            }
            x[i] = static_cast<std::uint8_t>(x[i] + pred);
        }
        const unsigned mask = (1u << bits_) - 1;
        for (std::uint64_t px = 0; px < ps.width; ++px) {
            const std::uint64_t bit = px * bits_;
            const unsigned index = (x[bit / 8] >> (8 - bits_ - bit % 8)) & mask;
            if (index >= entries_)
                return false;
        }
        std::memcpy(prev_.data(), x, n);
        return true;
    }

    unsigned bits_;
    unsigned entries_ = 0; // 0: indices are not checked
    std::vector<Pass> passes_;
    std::size_t pass_ = 0;
    std::uint64_t rowInPass_ = 0, inRow_ = 0;
    std::vector<std::uint8_t> row_, prev_;
};

bool validDepth(unsigned colour, unsigned depth)
{
    switch (colour) {
    case 0:
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6: return depth == 8;
    default: return false;
    }
}

} // namespace

std::optional<std::size_t> plainPngLength(ByteView data)
{
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (data.size() < 8 || std::memcmp(data.data(), signature, 8) != 0)
        return std::nullopt;
    unsigned colour = 0, depth = 0, paletteEntries = 0;
    bool interlaced = false, seenIdat = false, idatDone = false, havePalette = false;
    std::uint32_t width = 0, height = 0;
    std::unique_ptr<RowChecker> rows;
    z_stream z{};
    bool inflating = false, streamEnded = false;
    // A large output buffer (as large as the rows, up to a point): zlib copies each output into its window,
    // all of it when the buffer is small.
    std::vector<std::uint8_t> out;
    std::optional<std::size_t> result;
    for (std::size_t at = 8;;) {
        if (!fits(at, 12, data.size()))
            break;
        const std::uint8_t *c = data.data() + at;
        const std::uint32_t len = be32(c);
        if (len > 0x7FFFFFFF || !fits(at + 8, std::uint64_t(len) + 4, data.size()))
            break;
        const std::uint8_t *body = c + 8;
        if (be32(body + len) != crc32(0L, c + 4, len + 4))
            break;
        const std::string type(reinterpret_cast<const char *>(c + 4), 4);
        if (!std::all_of(type.begin(), type.end(), [](char ch) { return (ch | 0x20) >= 'a' && (ch | 0x20) <= 'z'; }))
            break;
        const bool first = at == 8;
        at += 12 + std::size_t(len);
        if (first != (type == "IHDR"))
            break;
        if (type == "IHDR") {
            if (len != 13)
                break;
            width = be32(body);
            height = be32(body + 4);
            depth = body[8];
            colour = body[9];
            interlaced = body[12] == 1;
            if (!width || !height || width > 0x7FFFFFFF || height > 0x7FFFFFFF || !validDepth(colour, depth)
                || body[10] != 0 || body[11] != 0 || body[12] > 1)
                break;
            static const unsigned samples[7] = {1, 0, 3, 1, 2, 0, 4};
            rows = std::make_unique<RowChecker>(width, height, samples[colour] * depth, interlaced);
            out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(rows->total(), 256 * 1024)));
            continue;
        }
        if (seenIdat && type != "IDAT")
            idatDone = true;
        if (type == "PLTE") {
            // Indices the palette lacks decode differently from one decoder to the next: the rows are checked
            // for them when the palette does not cover every index the depth allows.
            if (havePalette || seenIdat || colour == 0 || colour == 4 || len == 0 || len % 3 != 0 || len / 3 > 256)
                break;
            paletteEntries = len / 3;
            havePalette = true;
            if (colour == 3 && paletteEntries > (1u << depth))
                break;
            if (colour == 3 && paletteEntries < (1u << depth))
                rows->limitIndices(paletteEntries);
        } else if (type == "tRNS") {
            if (seenIdat || colour == 4 || colour == 6 || (colour == 0 && len != 2) || (colour == 2 && len != 6)
                || (colour == 3 && (!havePalette || len > paletteEntries)))
                break;
        } else if (type == "IDAT") {
            if (idatDone || (colour == 3 && !havePalette))
                break;
            if (!seenIdat) {
                seenIdat = true;
                if (inflateInit(&z) != Z_OK)
                    break;
                inflating = true;
            }
            z.next_in = const_cast<std::uint8_t *>(body);
            z.avail_in = len;
            int rc = Z_OK;
            do {
                z.next_out = out.data();
                z.avail_out = static_cast<uInt>(out.size());
                rc = inflate(&z, Z_NO_FLUSH);
                if ((rc != Z_OK && rc != Z_STREAM_END) || !rows->feed(out.data(), out.size() - z.avail_out))
                    rc = Z_DATA_ERROR;
            } while (rc == Z_OK && (z.avail_in > 0 || z.avail_out == 0));
            // Nothing may follow the end of the compressed stream (whose checksum zlib has checked there).
            if (rc == Z_DATA_ERROR || (rc == Z_STREAM_END && z.avail_in > 0))
                break;
            if (rc == Z_STREAM_END)
                idatDone = true, streamEnded = true;
        } else if (type == "IEND") {
            if (len == 0 && streamEnded && rows->complete())
                result = at;
            break;
        } else if (!(type[0] & 0x20) || (type[2] & 0x20) || type == "CgBI") {
            // An unknown critical chunk, a reserved-bit one, or Apple's premultiplied variant.
            break;
        }
    }
    if (inflating)
        inflateEnd(&z);
    return result;
}

Result<std::vector<std::uint8_t>> pngOf(std::vector<std::uint8_t> data)
{
    // A plain PNG within the caps is its own answer: checking it inflates every row, so it does decode, and
    // the pixels need not be held or encoded again.
    int w = 0, h = 0, comp = 0;
    if (data.size() <= 0x7FFFFFFF && stbi_info_from_memory(data.data(), static_cast<int>(data.size()), &w, &h, &comp)
        && withinCaps(w, h)) {
        if (auto plain = plainPngLength(data)) {
            data.resize(*plain);
            return data;
        }
    }
    auto image = decodeImage(data);
    if (!image)
        return image.error();
    return encodePng(*image);
}

} // namespace morvane
