/*
 * Measures the length two closed intervals share: [0, 5] and [3, 8] give 5 - 3 = 2.
 */
#include "core/math/Interval.h"

#include "engine/math/Mathf.h"

namespace kiln {

bool Interval::CalculateOverlap(const Interval& a, const Interval& b, float& overlap) {
    overlap = 0.0f;
    if (a.Min > b.Max || b.Min > a.Max) {
        return false;
    }
    overlap = engine::Mathf::Min(a.Max, b.Max) - engine::Mathf::Max(a.Min, b.Min);
    return true;
}

}  // namespace kiln
