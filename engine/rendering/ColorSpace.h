#pragma once

#include <cmath>

#include "engine/math/Color.h"

namespace engine {

// sRGB transfer function (piecewise), per colour channel; alpha unchanged.
inline float GammaToLinearSpace(float value) {
    if (value <= 0.04045f) return value / 12.92f;
    return std::pow((value + 0.055f) / 1.055f, 2.4f);
}

inline Color GammaToLinear(Color c) {
    return {GammaToLinearSpace(c.r), GammaToLinearSpace(c.g), GammaToLinearSpace(c.b), c.a};
}

}  // namespace engine
