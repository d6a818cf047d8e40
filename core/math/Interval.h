#pragma once

namespace kiln {

struct Interval {
    float Min = 0.0f;
    float Max = 0.0f;

    // overlap is 0 unless the intervals overlap; touching intervals overlap by 0 and give true.
    static bool CalculateOverlap(const Interval& a, const Interval& b, float& overlap);
    // b strictly inside a: equal ends do not count.
    static bool Contains(const Interval& a, const Interval& b) { return b.Min > a.Min && b.Max < a.Max; }
};

}  // namespace kiln
