#include "engine/formats/Png.h"

#include <png.h>

#include <cstring>
#include <string>

namespace engine {

namespace {

// The simplified API reports through the image; its setjmp handling stays
// inside libpng, so no longjmp crosses our frames.
class PngImage {
public:
    PngImage() {
        std::memset(&mImage, 0, sizeof mImage);
        mImage.version = PNG_IMAGE_VERSION;
    }
    PngImage(const PngImage&) = delete;
    PngImage& operator=(const PngImage&) = delete;
    ~PngImage() { png_image_free(&mImage); }

    png_image* operator->() { return &mImage; }
    png_image* Get() { return &mImage; }

    [[noreturn]] void Fail(const char* what) {
        throw PngError(std::string(what) + ": " + (mImage.message[0] ? mImage.message : "unknown libpng error"));
    }

private:
    png_image mImage;
};

void CheckSize(std::int64_t width, std::int64_t height, const char* what) {
    if (width <= 0 || height <= 0 || width > kMaxPngSide || height > kMaxPngSide ||
        width * height > kMaxPngPixels) {
        throw PngError(std::string(what) + ": size " + std::to_string(width) + "x" + std::to_string(height) +
                       " is outside 1.." + std::to_string(kMaxPngSide) + " per side and " +
                       std::to_string(kMaxPngPixels) + " pixels");
    }
}

std::uint32_t BigEndian(const std::uint8_t* at) {
    return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) | (std::uint32_t{at[2]} << 8) |
           std::uint32_t{at[3]};
}

// The simplified reader stops after the image data and never looks at the
// end chunk, so a file cut short there would pass. Walk the chunk frames
// (length, type, data, CRC) after the signature up to IEND; libpng checks
// the contents. Bytes after IEND are ignored, as readers commonly do.
void CheckChunksReachEnd(std::span<const std::uint8_t> bytes) {
    std::size_t at = 8;
    while (bytes.size() - at >= 12) {
        const std::uint32_t length = BigEndian(bytes.data() + at);
        if (length > bytes.size() - at - 12) {
            break;
        }
        if (std::memcmp(bytes.data() + at + 4, "IEND", 4) == 0) {
            return;
        }
        at += 12 + static_cast<std::size_t>(length);
    }
    throw PngError("PNG decode: truncated: the chunk at byte " + std::to_string(at) +
                   " is incomplete and no IEND chunk follows");
}

}  // namespace

std::vector<std::uint8_t> EncodePng(const RgbaImage& image) {
    CheckSize(image.Width, image.Height, "PNG encode");
    const std::size_t expected = static_cast<std::size_t>(image.Width) * static_cast<std::size_t>(image.Height) * 4;
    if (image.Pixels.size() != expected) {
        throw PngError("PNG encode: " + std::to_string(image.Pixels.size()) + " pixel bytes for a " +
                       std::to_string(image.Width) + "x" + std::to_string(image.Height) + " image, expected " +
                       std::to_string(expected));
    }

    PngImage png;
    png->width = static_cast<png_uint_32>(image.Width);
    png->height = static_cast<png_uint_32>(image.Height);
    png->format = PNG_FORMAT_RGBA;

    // First call sizes the output, second fills it.
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(png.Get(), nullptr, &size, 0, image.Pixels.data(), 0, nullptr)) {
        png.Fail("PNG encode");
    }
    std::vector<std::uint8_t> bytes(size);
    if (!png_image_write_to_memory(png.Get(), bytes.data(), &size, 0, image.Pixels.data(), 0, nullptr)) {
        png.Fail("PNG encode");
    }
    bytes.resize(size);
    return bytes;
}

RgbaImage DecodePng(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        throw PngError("PNG decode: no data");
    }
    PngImage png;
    if (!png_image_begin_read_from_memory(png.Get(), bytes.data(), bytes.size())) {
        png.Fail("PNG decode");
    }
    CheckSize(png->width, png->height, "PNG decode");
    CheckChunksReachEnd(bytes);
    png->format = PNG_FORMAT_RGBA;

    RgbaImage image;
    image.Width = static_cast<int>(png->width);
    image.Height = static_cast<int>(png->height);
    image.Pixels.resize(PNG_IMAGE_SIZE(*png.Get()));
    if (!png_image_finish_read(png.Get(), nullptr, image.Pixels.data(), 0, nullptr)) {
        png.Fail("PNG decode");
    }
    return image;
}

}  // namespace engine
