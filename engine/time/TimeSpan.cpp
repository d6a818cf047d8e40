/*
 * Builds, converts and combines durations held as a 64-bit tick count. Integer arithmetic goes
 * through overflow-checking builtins and floating-point input through one scaling helper, so a
 * result that does not fit throws before a TimeSpan is made from it.
 */
#include "engine/time/TimeSpan.h"

#include <cmath>
#include <stdexcept>

namespace engine {

namespace {

std::int64_t CheckedAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        throw std::overflow_error("TimeSpan: result is out of range");
    }
    return sum;
}

TimeSpan FromScaled(double value, double ticksPerUnit, const char* what) {
    if (std::isnan(value)) {
        throw std::invalid_argument(std::string("TimeSpan::") + what + ": NaN is not a duration");
    }
    // 1.5 ms becomes 1.5 * 10'000 = 15'000 ticks. An infinite value stays infinite here and fails
    // the range test that follows.
    const double ticks = std::round(value * ticksPerUnit);
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (!(ticks < 9223372036854775808.0 && ticks >= -9223372036854775808.0)) {
        throw std::overflow_error(std::string("TimeSpan::") + what + ": value is out of range");
    }
    // Converting an out-of-range double to an integer is undefined, so this must stay behind the
    // range test.
    return TimeSpan(static_cast<std::int64_t>(ticks));
}

}  // namespace

TimeSpan::TimeSpan(int days, int hours, int minutes, int seconds, int milliseconds) {
    std::int64_t total = 0;
    const std::int64_t parts[] = {days, hours, minutes, seconds, milliseconds};
    const std::int64_t scale[] = {TicksPerDay, TicksPerHour, TicksPerMinute, TicksPerSecond, TicksPerMillisecond};
    // Parts may have mixed signs and exceed clock ranges: 25 hours and -30 minutes give 24.5
    // hours. Every running sum must fit, not just the last one.
    for (int i = 0; i < 5; ++i) {
        std::int64_t ticks = 0;
        if (__builtin_mul_overflow(parts[i], scale[i], &ticks)) {
            throw std::overflow_error("TimeSpan: result is out of range");
        }
        total = CheckedAdd(total, ticks);
    }
    mTicks = total;
}

TimeSpan TimeSpan::FromSeconds(double seconds) {
    return FromScaled(seconds, static_cast<double>(TicksPerSecond), "FromSeconds");
}

TimeSpan TimeSpan::FromMilliseconds(double milliseconds) {
    return FromScaled(milliseconds, static_cast<double>(TicksPerMillisecond), "FromMilliseconds");
}

// Division by the exact power of ten is correctly rounded; multiplying by
// 1e-7 would not be.
double TimeSpan::TotalSeconds() const {
    return static_cast<double>(mTicks) / static_cast<double>(TicksPerSecond);
}

double TimeSpan::TotalMilliseconds() const {
    return static_cast<double>(mTicks) / static_cast<double>(TicksPerMillisecond);
}

TimeSpan TimeSpan::operator-() const {
    // The lowest 64-bit value has no positive counterpart, so negating it would be undefined.
    if (mTicks == INT64_MIN) {
        throw std::overflow_error("TimeSpan: MinValue cannot be negated");
    }
    return TimeSpan(-mTicks);
}

TimeSpan TimeSpan::operator+(TimeSpan other) const { return TimeSpan(CheckedAdd(mTicks, other.mTicks)); }

// Subtracts directly instead of adding the negation, because negating MinValue throws even where
// the difference fits: -1 tick minus MinValue is exactly MaxValue.
TimeSpan TimeSpan::operator-(TimeSpan other) const {
    std::int64_t diff = 0;
    if (__builtin_sub_overflow(mTicks, other.mTicks, &diff)) {
        throw std::overflow_error("TimeSpan: result is out of range");
    }
    return TimeSpan(diff);
}

}  // namespace engine
