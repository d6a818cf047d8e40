#pragma once

#include <compare>
#include <cstdint>

namespace engine {

// A signed duration in 100 ns ticks. Arithmetic that leaves the 64-bit range
// throws std::overflow_error rather than wrapping.
class TimeSpan {
public:
    static constexpr std::int64_t TicksPerMillisecond = 10'000;
    static constexpr std::int64_t TicksPerSecond = 1000 * TicksPerMillisecond;
    static constexpr std::int64_t TicksPerMinute = 60 * TicksPerSecond;
    static constexpr std::int64_t TicksPerHour = 60 * TicksPerMinute;
    static constexpr std::int64_t TicksPerDay = 24 * TicksPerHour;

    static const TimeSpan Zero;
    static const TimeSpan MinValue;
    static const TimeSpan MaxValue;

    constexpr TimeSpan() = default;
    constexpr explicit TimeSpan(std::int64_t ticks) : mTicks(ticks) {}
    // Throws std::overflow_error when the total does not fit.
    TimeSpan(int days, int hours, int minutes, int seconds, int milliseconds = 0);

    // Rounded to the nearest tick (halves away from zero). NaN throws
    // std::invalid_argument, a value outside the range std::overflow_error.
    static TimeSpan FromSeconds(double seconds);
    static TimeSpan FromMilliseconds(double milliseconds);

    constexpr std::int64_t Ticks() const { return mTicks; }
    double TotalSeconds() const;
    double TotalMilliseconds() const;

    // Components, each truncated toward zero and carrying the span's sign.
    int Days() const { return static_cast<int>(mTicks / TicksPerDay); }
    int Hours() const { return static_cast<int>(mTicks / TicksPerHour % 24); }
    int Minutes() const { return static_cast<int>(mTicks / TicksPerMinute % 60); }
    int Seconds() const { return static_cast<int>(mTicks / TicksPerSecond % 60); }
    int Milliseconds() const { return static_cast<int>(mTicks / TicksPerMillisecond % 1000); }

    TimeSpan operator-() const;
    TimeSpan operator+(TimeSpan other) const;
    TimeSpan operator-(TimeSpan other) const;
    TimeSpan& operator+=(TimeSpan other) { return *this = *this + other; }
    TimeSpan& operator-=(TimeSpan other) { return *this = *this - other; }

    constexpr auto operator<=>(const TimeSpan&) const = default;

private:
    std::int64_t mTicks = 0;
};

inline constexpr TimeSpan TimeSpan::Zero{0};
inline constexpr TimeSpan TimeSpan::MinValue{INT64_MIN};
inline constexpr TimeSpan TimeSpan::MaxValue{INT64_MAX};

}  // namespace engine
