/*
 * Compares with a tolerance and wraps floats; fmod keeps the dividend's sign, so negative
 * remainders are moved up.
 */
#include "core/math/MathUtil.h"

namespace kiln {

int MathUtil::CompareTo(double a, double b, double precision) {
    const double difference = a - b;
    if (difference > precision) {
        return 1;
    }
    if (difference < -precision) {
        return -1;
    }
    return 0;
}

float MathUtil::Mod(float k, float n) {
    const float r = std::fmod(k, n);
    return r < 0.0f ? r + n : r;
}

float MathUtil::ClampWrap(float val, float min, float max) {
    if (min <= val && val <= max) {
        return val;
    }
    const float range = max - min;
    const float a = std::fmod(val - min, range);
    // For -190 in [-180, 180]: fmod(-10, 360) = -10, then 360 - 10 - 180 = 170.
    return (a < 0.0f ? range + a : a) + min;
}

}  // namespace kiln
