#include "engine/math/Color.h"

namespace engine {

namespace {

std::uint8_t ToByte(float channel) {
    // Written so that NaN maps to 0 instead of reaching the integer conversion.
    const float clamped = channel > 0.0f ? Mathf::Min(channel, 1.0f) : 0.0f;
    return static_cast<std::uint8_t>(Mathf::RoundToInt(clamped * 255.0f));
}

}  // namespace

Color32::Color32(Color c) : r(ToByte(c.r)), g(ToByte(c.g)), b(ToByte(c.b)), a(ToByte(c.a)) {}

}  // namespace engine
