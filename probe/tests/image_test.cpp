// Icons as PNG bytes: which pictures pass through as they are, and that whatever comes out decodes to the
// pixels the decoder read from the source.
#include "image.h"
#include "support.h"

#include <gtest/gtest.h>

#include <zlib.h>

using namespace morvane;

namespace {

using Bytes = std::vector<std::uint8_t>;

void put32(std::string &s, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        s += static_cast<char>((v >> shift) & 0xFF);
}

std::string chunk(const std::string &type, const std::string &data, bool badCrc = false)
{
    std::string s;
    put32(s, static_cast<std::uint32_t>(data.size()));
    const std::string body = type + data;
    s += body;
    put32(s, static_cast<std::uint32_t>(crc32(0L, reinterpret_cast<const Bytef *>(body.data()), body.size()))
                 ^ (badCrc ? 1u : 0u));
    return s;
}

std::string zlibOf(const std::string &raw)
{
    uLongf n = compressBound(raw.size());
    std::string out(n, '\0');
    compress2(reinterpret_cast<Bytef *>(out.data()), &n, reinterpret_cast<const Bytef *>(raw.data()), raw.size(), 9);
    out.resize(n);
    return out;
}

std::string ihdr(std::uint32_t w, std::uint32_t h, int depth, int colour, bool interlaced = false)
{
    std::string s;
    put32(s, w);
    put32(s, h);
    s += std::string{static_cast<char>(depth), static_cast<char>(colour), 0, 0, static_cast<char>(interlaced)};
    return chunk("IHDR", s);
}

const std::string kSignature = "\x89PNG\r\n\x1a\n";
const std::string kEnd = chunk("IEND", "");

// `raw`: the filtered rows, each with its filter byte.
std::string png(const std::string &header, const std::string &raw, const std::string &before = "",
                const std::string &after = "")
{
    return kSignature + header + before + chunk("IDAT", zlibOf(raw)) + after + kEnd;
}

Bytes bytesOf(const std::string &s)
{
    return Bytes(s.begin(), s.end());
}

std::string pixelsOf(const Image &img)
{
    return std::to_string(img.width) + "x" + std::to_string(img.height) + "x" + std::to_string(img.channels) + ":"
           + std::string(reinterpret_cast<const char *>(img.pixels.get()),
                         std::size_t(img.width) * img.height * img.channels);
}

// Leaves `value` in the stack below the caller, where the next call's locals will lie: a decoder that reads
// memory it never wrote then sees different bytes from one call to the next.
void scribbleStack(std::uint8_t value)
{
    volatile std::uint8_t junk[1 << 16];
    for (auto &b : junk)
        b = value;
}

} // namespace

TEST(IconPng, PlainPngsPassThroughAndOthersAreEncodedToTheSamePixels)
{
    // 3x2 RGBA rows with filter bytes 0, 1 (sub) and 2 (up).
    const std::string rgba = std::string("\0", 1) + "\x10\x20\x30\xff\x11\x21\x31\xff\x12\x22\x32\x80"
                             + std::string("\x01", 1) + std::string(12, '\x01');
    const std::string rgbaPng = png(ihdr(3, 2, 8, 6), rgba);
    std::string badAdler = zlibOf(rgba);
    badAdler.back() ^= 1;
    // Interlaced 3x2: passes 1, 4, 6 hold one pixel each and pass 7 a row of three.
    const std::string laced = std::string("\0\x01\x02\x03\xff", 5) + std::string("\0\x04\x05\x06\xff", 5)
                              + std::string("\0\x07\x08\x09\xff", 5) + std::string(1, '\0') + std::string(12, '\x40');
    const std::string palette4("\xff\0\0\0\xff\0\0\0\xff\x80\x80\x80", 12);
    const std::string indices2 = std::string("\0\x1b", 2) + std::string("\0\x90", 2); // 2-bit: 0,1,2,3 / 2,1,0,0
    // 8x2 pixels of 2-bit indices, filtered so that only undoing the filters shows them: row 0 holds
    // 0,1,2,0,0,2,1,0 under the sub filter, row 1 holds 2,1,0,0,2,0,0,`last` under the up filter. Read without
    // undoing the filters, the bytes name index 3.
    auto paletteRows = [](int last) {
        const std::uint8_t row0[2] = {0x18, 0x24}, row1[2] = {0x90, static_cast<std::uint8_t>(0x80 + last)};
        return std::string{'\x01', static_cast<char>(row0[0]),           static_cast<char>(row0[1] - row0[0]),
                           '\x02', static_cast<char>(row1[0] - row0[0]), static_cast<char>(row1[1] - row0[1])};
    };
    const std::string grey16 = std::string("\0\x12\x34\xff\xff", 5) + std::string("\0\0\0\x80\x00", 5);
    const std::string jpeg = probetest::entryOf(probetest::fixture("tomjerry"), "res/drawable/photo.jpg");
    const struct {
        const char *what;
        std::string source;
        bool passes;
    } cases[] = {
        {"RGBA", rgbaPng, true},
        {"interlaced", png(ihdr(3, 2, 8, 6, true), laced), true},
        {"grey, 1 bit", png(ihdr(9, 1, 1, 0), std::string("\0\xa5\x80", 3)), true},
        {"palette covering every index", png(ihdr(4, 2, 2, 3), indices2, chunk("PLTE", palette4)), true},
        {"ancillary chunks around the data",
         png(ihdr(3, 2, 8, 6), rgba, chunk("gAMA", std::string("\0\0\xb1\x8f", 4)),
             chunk("tEXt", std::string("a\0b", 3))),
         true},
        // Decodable, but not a PNG every decoder reads alike: encoded afresh.
        {"palette lacking an index no pixel uses",
         png(ihdr(8, 2, 2, 3), paletteRows(0), chunk("PLTE", palette4.substr(0, 9))), true},
        // Decodable, but not a PNG every decoder reads alike: encoded afresh.
        {"bad checksum on an ancillary chunk", png(ihdr(3, 2, 8, 6), rgba, chunk("tEXt", std::string("a\0b", 3), true)),
         false},
        {"bad zlib checksum", kSignature + ihdr(3, 2, 8, 6) + chunk("IDAT", badAdler) + kEnd, false},
        {"16 bits per sample", png(ihdr(2, 2, 16, 0), grey16), false},
        {"JPEG", jpeg, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto source = decodeImage(bytesOf(c.source));
        ASSERT_TRUE(source) << source.error().text;
        auto out = pngOf(bytesOf(c.source));
        ASSERT_TRUE(out) << out.error().text;
        EXPECT_EQ(*out == bytesOf(c.source), c.passes);
        auto back = decodeImage(*out);
        ASSERT_TRUE(back) << back.error().text;
        EXPECT_EQ(pixelsOf(*back), pixelsOf(*source));
        EXPECT_EQ(plainPngLength(*out), out->size());
    }

    // A pixel naming an index the palette lacks: decoders differ on it (this one reads whatever its palette
    // buffer held), so the picture is not passed on as it is.
    EXPECT_FALSE(plainPngLength(bytesOf(png(ihdr(8, 2, 2, 3), paletteRows(3), chunk("PLTE", palette4.substr(0, 9))))));

    // Bytes after the end chunk are not part of the picture.
    auto trimmed = pngOf(bytesOf(rgbaPng + "trailing"));
    ASSERT_TRUE(trimmed);
    EXPECT_EQ(*trimmed, bytesOf(rgbaPng));

    // Pictures that do not decode give the decoder's error whichever way they would have gone.
    const struct {
        const char *what;
        std::string source;
    } broken[] = {
        {"a row missing", png(ihdr(3, 2, 8, 6), rgba.substr(0, 13))},
        {"unknown row filter", png(ihdr(3, 2, 8, 6), std::string(1, '\x05') + rgba.substr(1))},
        {"no end chunk", rgbaPng.substr(0, rgbaPng.size() - kEnd.size())},
    };
    for (const auto &b : broken) {
        SCOPED_TRACE(b.what);
        EXPECT_FALSE(plainPngLength(bytesOf(b.source)));
        auto out = pngOf(bytesOf(b.source));
        auto decoded = decodeImage(bytesOf(b.source));
        EXPECT_EQ(out.ok(), decoded.ok());
        if (!out && !decoded) {
            EXPECT_EQ(out.error().text, decoded.error().text);
        }
    }
}

TEST(IconPng, PaletteIndicesPastThePaletteDecodeToOpaqueBlack)
{
    const std::string twoColours("\x10\x20\x30\xc0\xd0\xe0", 6);
    const std::string indices0123("\0\x1b", 2); // one row of 2-bit indices 0, 1, 2, 3
    const std::string black(3, '\0');
    const struct {
        const char *what;
        std::string source;
        std::string pixels;
    } cases[] = {
        {"2 bits, two colours", png(ihdr(4, 1, 2, 3), indices0123, chunk("PLTE", twoColours)),
         "4x1x3:" + twoColours + black + black},
        {"transparency for the first colour only",
         png(ihdr(4, 1, 2, 3), indices0123, chunk("PLTE", twoColours) + chunk("tRNS", "\x40")),
         "4x1x4:" + std::string("\x10\x20\x30\x40\xc0\xd0\xe0\xff", 8) + black + "\xff" + black + "\xff"},
        {"8 bits, one colour", png(ihdr(3, 1, 8, 3), std::string("\0\0\xc8\xff", 4), chunk("PLTE", "\x10\x20\x30")),
         "3x1x3:\x10\x20\x30" + black + black},
        {"interlaced, 1 bit, one colour",
         png(ihdr(2, 2, 1, 3, true), std::string("\0\x80", 2) + std::string("\0\x00", 2) + std::string("\0\x40", 2),
             chunk("PLTE", "\x10\x20\x30")),
         "2x2x3:" + black + "\x10\x20\x30\x10\x20\x30" + black},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(plainPngLength(bytesOf(c.source)));
        Bytes firstOut;
        for (std::uint8_t junk : {0x5a, 0xa5}) {
            SCOPED_TRACE(int(junk));
            scribbleStack(junk);
            auto source = decodeImage(bytesOf(c.source));
            ASSERT_TRUE(source) << source.error().text;
            EXPECT_EQ(pixelsOf(*source), c.pixels);
            scribbleStack(junk);
            auto out = pngOf(bytesOf(c.source));
            ASSERT_TRUE(out) << out.error().text;
            auto back = decodeImage(*out);
            ASSERT_TRUE(back) << back.error().text;
            EXPECT_EQ(pixelsOf(*back), c.pixels);
            if (firstOut.empty())
                firstOut = *out;
            EXPECT_EQ(*out, firstOut);
        }
    }

    // More transparency entries than palette entries stays an error.
    auto tooMany = decodeImage(
        bytesOf(png(ihdr(4, 1, 2, 3), indices0123, chunk("PLTE", twoColours) + chunk("tRNS", "\x40\x40\x40"))));
    ASSERT_FALSE(tooMany);
    EXPECT_EQ(tooMany.error().text, "image: bad tRNS len");
}

TEST(IconPng, EncoderRoundTripsEveryChannelCount)
{
    for (int channels = 1; channels <= 4; ++channels) {
        SCOPED_TRACE(channels);
        // Noise and ramps, so that each row filter wins somewhere.
        Image img;
        img.width = 37;
        img.height = 23;
        img.channels = channels;
        const std::size_t n = std::size_t(img.width) * img.height * channels;
        auto *px = static_cast<std::uint8_t *>(std::malloc(n));
        img.pixels = {px, std::free};
        std::uint32_t seed = 7;
        for (std::size_t i = 0; i < n; ++i) {
            seed = seed * 1103515245u + 12345u;
            px[i] = static_cast<std::uint8_t>(i % 3 == 0 ? (seed >> 16) : i / (img.width * channels) * 11 + i % 7);
        }
        auto out = encodePng(img);
        ASSERT_TRUE(out);
        auto back = decodeImage(*out);
        ASSERT_TRUE(back) << back.error().text;
        EXPECT_EQ(pixelsOf(*back), pixelsOf(img));
    }
}
