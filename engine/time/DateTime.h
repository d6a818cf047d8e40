#pragma once

#include "engine/time/TimeSpan.h"

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

enum class DateTimeKind { Unspecified = 0, Utc = 1, Local = 2 };

// An instant as 100 ns ticks since 0001-01-01T00:00:00, with a kind that says
// how to read it. Comparisons and differences look at the ticks only, never
// at the kind. Values outside [MinValue, MaxValue] are refused with
// std::out_of_range.
class DateTime {
public:
    static constexpr std::int64_t MaxTicks = 3'155'378'975'999'999'999;  // 9999-12-31T23:59:59.9999999

    static const DateTime MinValue;
    static const DateTime MaxValue;

    constexpr DateTime() = default;
    constexpr explicit DateTime(std::int64_t ticks, DateTimeKind kind = DateTimeKind::Unspecified)
        : mTicks(ticks), mKind(kind) {
        if (ticks < 0 || ticks > MaxTicks) {
            ThrowTicksOutOfRange(ticks);
        }
    }
    DateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int millisecond = 0,
             DateTimeKind kind = DateTimeKind::Unspecified);
    DateTime(int year, int month, int day, int hour, int minute, int second, DateTimeKind kind)
        : DateTime(year, month, day, hour, minute, second, 0, kind) {}

    // The current time from the injectable wall clock (WallClock.h), kind Utc.
    static DateTime UtcNow();

    // ISO 8601, invariant: yyyy-MM-dd, optionally followed by T (or a space)
    // and HH:mm, HH:mm:ss or HH:mm:ss.f… (digits beyond the seventh are
    // dropped), optionally followed by Z or an offset ±HH, ±HHmm or ±HH:mm.
    // A text with a zone gives that instant as Utc; one without gives the
    // clock reading as Unspecified. Anything else throws std::invalid_argument.
    static DateTime Parse(std::string_view text);
    static std::optional<DateTime> TryParse(std::string_view text);

    static bool IsLeapYear(int year);
    static int DaysInMonth(int year, int month);

    constexpr std::int64_t Ticks() const { return mTicks; }
    constexpr DateTimeKind Kind() const { return mKind; }

    int Year() const;
    int Month() const;
    int Day() const;
    int Hour() const { return static_cast<int>(mTicks / TimeSpan::TicksPerHour % 24); }
    int Minute() const { return static_cast<int>(mTicks / TimeSpan::TicksPerMinute % 60); }
    int Second() const { return static_cast<int>(mTicks / TimeSpan::TicksPerSecond % 60); }
    int Millisecond() const { return static_cast<int>(mTicks / TimeSpan::TicksPerMillisecond % 1000); }

    // Local uses the injectable zone offset (LocalTimeZone.h). A zone-less
    // (Unspecified) value counts as the side it is not: local for
    // ToUniversalTime, Utc for ToLocalTime. Results are clamped to
    // [MinValue, MaxValue] so the extreme values, used as "none" markers,
    // convert without failing.
    DateTime ToUniversalTime() const;
    DateTime ToLocalTime() const;

    // The round-trip form: yyyy-MM-ddTHH:mm:ss.fffffff followed by "Z" for
    // Utc, the local offset "+hh:mm" for Local, and nothing for Unspecified.
    std::string ToRoundTripString() const;

    DateTime operator+(TimeSpan span) const;
    DateTime operator-(TimeSpan span) const;
    TimeSpan operator-(DateTime other) const { return TimeSpan(mTicks - other.mTicks); }
    DateTime& operator+=(TimeSpan span) { return *this = *this + span; }
    DateTime& operator-=(TimeSpan span) { return *this = *this - span; }

    constexpr bool operator==(const DateTime& other) const { return mTicks == other.mTicks; }
    constexpr std::strong_ordering operator<=>(const DateTime& other) const { return mTicks <=> other.mTicks; }

private:
    struct Date {
        int Year;
        int Month;
        int Day;
    };
    Date GetDate() const;
    [[noreturn]] static void ThrowTicksOutOfRange(std::int64_t ticks);

    std::int64_t mTicks = 0;
    DateTimeKind mKind = DateTimeKind::Unspecified;
};

inline constexpr DateTime DateTime::MinValue{};
inline constexpr DateTime DateTime::MaxValue{DateTime::MaxTicks};

}  // namespace engine
