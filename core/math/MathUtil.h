#pragma once

#include <cmath>
#include <type_traits>

namespace kiln {

struct MathUtil {
    // 1, -1 or 0 as a - b lies above precision, below -precision, or within.
    static int CompareTo(double a, double b, double precision);
    // The remainder of k / n, moved up by n when negative: Mod(-1, 360) = 359.
    static float Mod(float k, float n);
    // val when inside [min, max]; otherwise wrapped into the range by its offset from min.
    static float ClampWrap(float val, float min, float max);

    // By the type's own ordering; for floating types NaN orders below every
    // number, so a NaN value clamps to min.
    template <typename T>
    static T Clamp(const T& val, const T& min, const T& max) {
        if (Compare(val, min) < 0) {
            return min;
        }
        if (Compare(val, max) <= 0) {
            return val;
        }
        return max;
    }

private:
    template <typename T>
    static int Compare(const T& a, const T& b) {
        if constexpr (std::is_floating_point_v<T>) {
            if (std::isnan(a)) {
                return std::isnan(b) ? 0 : -1;
            }
            if (std::isnan(b)) {
                return 1;
            }
        }
        return a < b ? -1 : (b < a ? 1 : 0);
    }
};

}  // namespace kiln
