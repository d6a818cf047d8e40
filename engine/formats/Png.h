#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace engine {

// An 8-bit RGBA image: Width * Height * 4 bytes, rows from the top, as in
// the file.
struct RgbaImage {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Pixels;
};

class PngError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Larger images are refused before any pixel memory is taken, so a small
// hostile header cannot ask for gigabytes.
inline constexpr int kMaxPngSide = 8192;
inline constexpr std::int64_t kMaxPngPixels = 4096 * 4096;

// Throws PngError for an empty, oversized or inconsistent image.
std::vector<std::uint8_t> EncodePng(const RgbaImage& image);

// Any PNG colour type and depth, converted to 8-bit RGBA. Throws PngError for
// input that is not a complete, valid PNG (truncated, bad checksum of a
// critical chunk, garbage) or whose size exceeds the limits above.
RgbaImage DecodePng(std::span<const std::uint8_t> bytes);

}  // namespace engine
