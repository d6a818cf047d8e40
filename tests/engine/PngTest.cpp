/*
 * Exercises EncodePng and DecodePng from both ends: a generated image must survive a round trip, a
 * grey file written directly through libpng must come back as RGBA, and bad images or bytes must
 * end in PngError. Pattern supplies repeatable pixels. The big-endian helpers and FixIhdrCrc edit
 * an encoded file in place, so a test can forge its header and still present a matching checksum.
 */
#include "engine/formats/Png.h"

#include <png.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace engine {
namespace {

// Fills the buffer from a linear congruential generator and keeps the top byte of each state,
// because the low bits of such a generator repeat quickly. Needs at least one pixel, as Pixels[3]
// is written unconditionally.
RgbaImage Pattern(int width, int height) {
    RgbaImage image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height * 4))};
    std::uint32_t state = 12345;
    for (std::uint8_t& b : image.Pixels) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(state >> 24);
    }
    image.Pixels[3] = 0;  // a transparent pixel keeps its colour
    return image;
}

std::uint32_t ReadBigEndian(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
           (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
}

void WriteBigEndian(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    }
}

// The IHDR chunk follows the 8-byte signature: length, type, 13 data bytes, CRC.
constexpr std::size_t kIhdrType = 12;
// Signature 8 + length 4 + type 4 = 16; the height follows at 20, and the CRC sits after the 13
// data bytes, at 16 + 13 = 29.
constexpr std::size_t kIhdrWidth = 16;
constexpr std::size_t kIhdrCrc = 29;

// The CRC covers the 4 type bytes and the 13 data bytes but not the length, hence 17. Call it
// after the last header edit.
void FixIhdrCrc(std::vector<std::uint8_t>& png) {
    WriteBigEndian(png, kIhdrCrc, static_cast<std::uint32_t>(crc32(0, png.data() + kIhdrType, 17)));
}

TEST(Png, RoundTripKeepsEveryPixelAndEncodesDeterministically) {
    const RgbaImage image = Pattern(37, 23);
    const std::vector<std::uint8_t> png = EncodePng(image);
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(std::memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8), 0);
    EXPECT_EQ(EncodePng(image), png);
    EXPECT_EQ(ReadBigEndian(png, kIhdrWidth), 37u);

    const RgbaImage decoded = DecodePng(png);
    EXPECT_EQ(decoded.Width, 37);
    EXPECT_EQ(decoded.Height, 23);
    EXPECT_EQ(decoded.Pixels, image.Pixels);
}

TEST(Png, DecodesOtherColourTypesToRgba) {
    // An 8-bit grey file, as another tool might write it.
    png_image grey;
    std::memset(&grey, 0, sizeof grey);
    grey.version = PNG_IMAGE_VERSION;
    grey.width = 3;
    grey.height = 1;
    grey.format = PNG_FORMAT_GRAY;
    const std::uint8_t levels[3] = {0, 128, 255};
    // In: the buffer's capacity; out: the bytes written, which the resize below trims to.
    png_alloc_size_t size = 1024;
    std::vector<std::uint8_t> file(size);
    ASSERT_TRUE(png_image_write_to_memory(&grey, file.data(), &size, 0, levels, 0, nullptr));
    file.resize(size);

    const RgbaImage decoded = DecodePng(file);
    EXPECT_EQ(decoded.Pixels, (std::vector<std::uint8_t>{0, 0, 0, 255, 128, 128, 128, 255, 255, 255, 255, 255}));
}

TEST(Png, EncodeRefusesInconsistentOrOversizedImages) {
    // Apart from the 15-byte case, which needs 2 * 2 * 4 = 16, the buffers match their dimensions,
    // so only the size checks can refuse them: -1 * -1 * 4 is 4, for instance.
    const RgbaImage cases[] = {
        {0, 1, {}},
        {2, 2, std::vector<std::uint8_t>(15)},
        {kMaxPngSide + 1, 1, std::vector<std::uint8_t>((kMaxPngSide + 1) * 4)},
        {-1, -1, std::vector<std::uint8_t>(4)},
    };
    for (const RgbaImage& image : cases) {
        EXPECT_THROW(EncodePng(image), PngError) << image.Width << "x" << image.Height;
    }
}

TEST(Png, DecodeRefusesTruncatedGarbageAndCorruptInput) {
    const std::vector<std::uint8_t> png = EncodePng(Pattern(16, 16));

    // Even the longest prefix, which lacks just one byte of the closing IEND chunk, must be
    // refused.
    for (std::size_t length = 0; length < png.size(); ++length) {
        EXPECT_THROW(DecodePng(std::span(png.data(), length)), PngError) << "first " << length << " bytes";
    }

    const std::string garbage = "GIF89a not a png at all, not even close";
    EXPECT_THROW(DecodePng(std::span(reinterpret_cast<const std::uint8_t*>(garbage.data()), garbage.size())),
                 PngError);

    std::vector<std::uint8_t> badIdatCrc = png;
    badIdatCrc[png.size() - 12 - 5] ^= 0x01;  // last byte of the IDAT data, ahead of its CRC and IEND
    EXPECT_THROW(DecodePng(badIdatCrc), PngError);

    std::vector<std::uint8_t> badIhdrCrc = png;
    badIhdrCrc[kIhdrCrc] ^= 0xFF;
    EXPECT_THROW(DecodePng(badIhdrCrc), PngError);

    // Any single flipped byte either still decodes or is refused; never a crash.
    for (std::size_t at = 0; at < png.size(); ++at) {
        std::vector<std::uint8_t> flipped = png;
        flipped[at] ^= 0x5A;
        // Only PngError is caught, so another exception type would fail the test.
        try {
            (void)DecodePng(flipped);
        } catch (const PngError&) {
        }
    }
}

TEST(Png, DecodeRefusesHugeDimensionsBeforeAllocating) {
    const std::vector<std::uint8_t> png = EncodePng(Pattern(4, 4));
    struct Case {
        std::uint32_t width;
        std::uint32_t height;
    };
    const Case cases[] = {{100000, 100000}, {kMaxPngSide + 1, 1}, {4097, 4097}, {0x7FFFFFFF, 0x7FFFFFFF}, {0, 4}};
    for (const Case& c : cases) {
        std::vector<std::uint8_t> patched = png;
        WriteBigEndian(patched, kIhdrWidth, c.width);
        WriteBigEndian(patched, kIhdrWidth + 4, c.height);
        // Without a matching CRC the header could be refused for its checksum, and the dimension
        // limits would go untested.
        FixIhdrCrc(patched);
        try {
            (void)DecodePng(patched);
            ADD_FAILURE() << c.width << "x" << c.height << " accepted";
        } catch (const PngError& error) {
            SUCCEED() << error.what();
        }
    }
}

}  // namespace
}  // namespace engine
