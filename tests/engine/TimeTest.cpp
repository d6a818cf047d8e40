/*
 * Pins down date and duration arithmetic in ticks of 100 nanoseconds, counted for dates from the
 * start of year 1. Known values come first, then round trips through calendar parts and text, then
 * the inputs that must be refused. The local offset and the wall clock are process-wide settings,
 * so tests that replace them put them back before they end. Comparison of dates looks at ticks
 * alone, which is why many checks test the kind separately.
 */
#include "engine/time/DateTime.h"
#include "engine/time/LocalTimeZone.h"
#include "engine/time/TimeSpan.h"
#include "engine/time/WallClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <string>

namespace engine {
namespace {

// Sets the local zone for one test and puts it back.
class ZoneScope {
public:
    // The old offset is saved in the initializer, before the body replaces it. Scopes can
    // therefore be nested, as long as they end in reverse order.
    explicit ZoneScope(TimeSpan offset) : mSaved(LocalTimeZone::UtcOffset()) { LocalTimeZone::SetUtcOffset(offset); }
    ~ZoneScope() { LocalTimeZone::SetUtcOffset(mSaved); }

private:
    TimeSpan mSaved;
};

TEST(DateTime, TicksOfKnownDates) {
    EXPECT_EQ(DateTime(2000, 1, 1, 0, 0, 0, DateTimeKind::Utc).Ticks(), 630822816000000000);
    // The Unix epoch is 719162 days after 0001-01-01, and 719162 * 864000000000 ticks per day
    // gives this number.
    EXPECT_EQ(DateTime(1970, 1, 1).Ticks(), 621355968000000000);
    EXPECT_EQ(DateTime(1, 1, 1).Ticks(), 0);
    // A millisecond is 10000 ticks, so the last whole millisecond starts 9999 ticks before the
    // last tick of the range.
    EXPECT_EQ(DateTime(9999, 12, 31, 23, 59, 59, 999).Ticks(), DateTime::MaxTicks - 9999);
    EXPECT_EQ(DateTime::MinValue.Ticks(), 0);
    EXPECT_EQ(DateTime::MaxValue.Ticks(), 3155378975999999999);
}

TEST(DateTime, PartsRoundTripThroughTicksOnEveryDayOfTheRange) {
    // Every 7th day across the whole range, and every day of two centuries
    // around the leap-year rules that bite (1900, 2000, 2100).
    auto check = [](std::int64_t day) {
        // The time 13:07:09.456 gives every part a value other than zero, so a part that is
        // dropped or swapped shows up. It stops at whole milliseconds because the constructor used
        // for rebuilding takes nothing finer.
        const DateTime date(day * TimeSpan::TicksPerDay + 13 * TimeSpan::TicksPerHour + 7 * TimeSpan::TicksPerMinute +
                            9 * TimeSpan::TicksPerSecond + 456 * TimeSpan::TicksPerMillisecond);
        const DateTime rebuilt(date.Year(), date.Month(), date.Day(), date.Hour(), date.Minute(), date.Second(),
                               date.Millisecond());
        ASSERT_EQ(rebuilt.Ticks(), date.Ticks()) << "day " << day;
    };
    const std::int64_t lastDay = DateTime::MaxTicks / TimeSpan::TicksPerDay;
    for (std::int64_t day = 0; day <= lastDay; day += 7) {
        check(day);
    }
    // lastDay is 3652058, which leaves 4 when divided by 7, so the loop above steps past it.
    check(lastDay);
    const std::int64_t from = DateTime(1899, 1, 1).Ticks() / TimeSpan::TicksPerDay;
    const std::int64_t to = DateTime(2101, 12, 31).Ticks() / TimeSpan::TicksPerDay;
    for (std::int64_t day = from; day <= to; ++day) {
        check(day);
    }
}

TEST(DateTime, PartsOfLeapDaysAndYearEnds) {
    struct Case {
        int Year, Month, Day;
    };
    // The cases sit on both sides of the leap rules: 29 February in 2000 and 2024, 1 March
    // straight after 28 February in 1900, and 31 December as day 365 in 2023 but day 366 in 2024.
    for (const Case c : {Case{2000, 2, 29}, Case{2024, 2, 29}, Case{1900, 3, 1}, Case{2023, 12, 31}, Case{2024, 12, 31},
                         Case{1, 1, 1}, Case{9999, 12, 31}, Case{2100, 2, 28}}) {
        const DateTime date(c.Year, c.Month, c.Day, 23, 59, 58, 999);
        EXPECT_EQ(date.Year(), c.Year);
        EXPECT_EQ(date.Month(), c.Month);
        EXPECT_EQ(date.Day(), c.Day);
        EXPECT_EQ(date.Hour(), 23);
        EXPECT_EQ(date.Minute(), 59);
        EXPECT_EQ(date.Second(), 58);
        EXPECT_EQ(date.Millisecond(), 999);
    }
    // 1900 is divisible by 100 but not by 400, so it has no leap day; 2000 is divisible by 400 and
    // has one.
    EXPECT_EQ(DateTime::DaysInMonth(1900, 2), 28);
    EXPECT_EQ(DateTime::DaysInMonth(2000, 2), 29);
}

TEST(DateTime, RefusesValuesOutsideTheCalendarAndRange) {
    EXPECT_THROW(DateTime(1900, 2, 29), std::out_of_range);
    EXPECT_THROW(DateTime(2000, 13, 1), std::out_of_range);
    EXPECT_THROW(DateTime(0, 1, 1), std::out_of_range);
    EXPECT_THROW(DateTime(10000, 1, 1), std::out_of_range);
    EXPECT_THROW(DateTime(2000, 1, 1, 24, 0, 0), std::out_of_range);
    EXPECT_THROW(DateTime(2000, 1, 1, 0, 0, 0, 1000), std::out_of_range);
    EXPECT_THROW(DateTime(-1), std::out_of_range);
    EXPECT_THROW(DateTime(DateTime::MaxTicks + 1), std::out_of_range);
    EXPECT_THROW(DateTime::MaxValue + TimeSpan(1), std::out_of_range);
    EXPECT_THROW(DateTime::MinValue - TimeSpan(1), std::out_of_range);
    // This sum does not even fit in 64 bits, so the range check cannot simply add first and look
    // at the result.
    EXPECT_THROW(DateTime::MaxValue + TimeSpan::MaxValue, std::out_of_range);
}

TEST(DateTime, RoundTripText) {
    EXPECT_EQ(DateTime::MinValue.ToRoundTripString(), "0001-01-01T00:00:00.0000000");
    EXPECT_EQ(DateTime::MaxValue.ToRoundTripString(), "9999-12-31T23:59:59.9999999");
    // 89 milliseconds are 890000 ticks; with 1234 more the seven fraction digits read 0891234.
    const DateTime utc = DateTime(2021, 3, 4, 5, 6, 7, 89, DateTimeKind::Utc) + TimeSpan(1234);
    // The ending depends on the kind: Z for Utc, the offset for Local, and nothing for
    // Unspecified, as in the two lines above.
    EXPECT_EQ(utc.ToRoundTripString(), "2021-03-04T05:06:07.0891234Z");
    {
        ZoneScope zone(TimeSpan(0, 5, 30, 0));
        EXPECT_EQ(utc.ToLocalTime().ToRoundTripString(), "2021-03-04T10:36:07.0891234+05:30");
    }
    {
        ZoneScope zone(-TimeSpan(0, 8, 0, 0));
        // 05:06 less eight hours falls on the previous day, so the date has to move along with the
        // hour.
        EXPECT_EQ(utc.ToLocalTime().ToRoundTripString(), "2021-03-03T21:06:07.0891234-08:00");
    }
    // The text reads back to the same ticks and kind.
    for (const DateTime& value : {utc, DateTime::MinValue, DateTime::MaxValue, DateTime(2000, 2, 29, 12, 0, 0)}) {
        // No Local value is in the list, because text with an offset parses to Utc and its kind
        // would not come back.
        const DateTime back = DateTime::Parse(value.ToRoundTripString());
        EXPECT_EQ(back.Ticks(), value.Ticks());
        EXPECT_EQ(back.Kind(), value.Kind());
    }
}

TEST(DateTime, ParsesIsoTextWithAndWithoutZone) {
    struct Case {
        const char* Text;
        DateTime Expected;
        DateTimeKind Kind;
    };
    // Fraction digits count from the left, so .5 is 500 milliseconds and .12 is 120. Digits after
    // the seventh are cut, not rounded: .123456789 gives 123 milliseconds and 4567 ticks. An
    // offset is subtracted to reach UTC, so 01:00 at +0230 becomes 22:30 the day before, and 22:00
    // at -03 becomes 01:00 the day after. Even -00:00 makes the result Utc.
    const Case cases[] = {
        {"2000-01-01T00:00:00Z", DateTime(630822816000000000), DateTimeKind::Utc},
        {"2000-01-01T00:00:00.0000000Z", DateTime(630822816000000000), DateTimeKind::Utc},
        {"2000-01-01", DateTime(2000, 1, 1), DateTimeKind::Unspecified},
        {"2000-01-01T10:20", DateTime(2000, 1, 1, 10, 20, 0), DateTimeKind::Unspecified},
        {"2000-01-01 10:20:30", DateTime(2000, 1, 1, 10, 20, 30), DateTimeKind::Unspecified},
        {"2000-01-01T10:20:30.5", DateTime(2000, 1, 1, 10, 20, 30, 500), DateTimeKind::Unspecified},
        {"2000-01-01T10:20:30.12", DateTime(2000, 1, 1, 10, 20, 30, 120), DateTimeKind::Unspecified},
        {"2000-01-01T10:20:30.123456789", DateTime(2000, 1, 1, 10, 20, 30, 123) + TimeSpan(4567),
         DateTimeKind::Unspecified},
        {"2000-01-01T10:20:30,25z", DateTime(2000, 1, 1, 10, 20, 30, 250), DateTimeKind::Utc},
        {"2000-01-01T10:00:00+02:00", DateTime(2000, 1, 1, 8, 0, 0), DateTimeKind::Utc},
        {"2000-01-01T01:00:00+0230", DateTime(1999, 12, 31, 22, 30, 0), DateTimeKind::Utc},
        {"2000-01-01T22:00:00-03", DateTime(2000, 1, 2, 1, 0, 0), DateTimeKind::Utc},
        {"2000-01-01T00:00:00-00:00", DateTime(2000, 1, 1), DateTimeKind::Utc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        const DateTime parsed = DateTime::Parse(c.Text);
        EXPECT_EQ(parsed.Ticks(), c.Expected.Ticks());
        EXPECT_EQ(parsed.Kind(), c.Kind);
    }
}

TEST(DateTime, RefusesGarbage) {
    // Besides malformed text, the list holds well-formed text that is still refused: days missing
    // from the calendar, an offset of 15 hours, and times that leave the range once converted,
    // such as 0001-01-01T00:00:00+01:00, which would be an hour before the first tick.
    for (const char* text : {"", "garbage", "2000", "2000-01", "2000-1-01", "2000-01-1", "20000-01-01", "0000-01-01",
                             "2000-13-01", "2000-00-10", "2000-02-30", "1900-02-29", "2000/01/01", "2000-01-01T",
                             "2000-01-01T10", "2000-01-01T24:00:00", "2000-01-01T10:60", "2000-01-01T10:00:60",
                             "2000-01-01T10:00:00.", "2000-01-01T10:00:00.5.5", "2000-01-01T10:00:00+15:00",
                             "2000-01-01T10:00:00+01:60", "2000-01-01T10:00:00+1", "2000-01-01T10:00:00 Z",
                             " 2000-01-01", "2000-01-01 ", "2000-01-01x", "2000-01-01T10:00:00Zjunk",
                             "0001-01-01T00:00:00+01:00", "9999-12-31T23:59:59-01:00", "２０００-01-01"}) {
        SCOPED_TRACE(text);
        // Parse reports a day such as 2000-02-30 as invalid_argument, while the constructor throws
        // out_of_range for such a date. Neither type derives from the other, so callers must catch
        // the right one.
        EXPECT_THROW(DateTime::Parse(text), std::invalid_argument);
        EXPECT_FALSE(DateTime::TryParse(text).has_value());
    }
    try {
        DateTime::Parse("2000-02-30");
        FAIL();
    } catch (const std::invalid_argument& e) {
        // The message quotes the refused text, so a log entry shows which input was bad.
        EXPECT_NE(std::string(e.what()).find("\"2000-02-30\""), std::string::npos) << e.what();
    }
}

TEST(DateTime, ArithmeticAndComparisonIgnoreKind) {
    const DateTime start(2020, 2, 28, 23, 0, 0, DateTimeKind::Utc);
    // 7200 seconds from 23:00 on 28 February 2020 cross midnight into the leap day, at 01:00 on
    // the 29th.
    const DateTime later = start + TimeSpan::FromSeconds(7200);
    EXPECT_EQ(later.Month(), 2);
    EXPECT_EQ(later.Day(), 29);
    EXPECT_EQ(later.Hour(), 1);
    EXPECT_EQ(later.Kind(), DateTimeKind::Utc);
    EXPECT_EQ((later - start).TotalSeconds(), 7200.0);
    EXPECT_EQ((start - later).TotalSeconds(), -7200.0);
    EXPECT_EQ(later - TimeSpan::FromSeconds(7200), start);
    DateTime moved = start;
    moved += TimeSpan(0, 1, 0, 0);
    moved -= TimeSpan(0, 0, 30, 0);
    EXPECT_EQ(moved, start + TimeSpan(0, 0, 30, 0));
    EXPECT_LT(start, later);
    // Equal ticks compare equal even though one side is Local and the other Utc.
    EXPECT_EQ(DateTime(start.Ticks(), DateTimeKind::Local), start);
}

TEST(DateTime, ZoneConversionsUseTheInjectedOffset) {
    ZoneScope zone(TimeSpan(0, 2, 0, 0));
    const DateTime utc(2000, 1, 1, 12, 0, 0, DateTimeKind::Utc);
    const DateTime local = utc.ToLocalTime();
    EXPECT_EQ(local.Kind(), DateTimeKind::Local);
    EXPECT_EQ(local.Hour(), 14);
    EXPECT_EQ(local.ToUniversalTime().Ticks(), utc.Ticks());
    // A value that is already local is not shifted again; the next line checks the same for UTC.
    EXPECT_EQ(local.ToLocalTime().Ticks(), local.Ticks());
    EXPECT_EQ(utc.ToUniversalTime().Ticks(), utc.Ticks());
    // Unspecified counts as local on the way to UTC and as UTC on the way to local.
    const DateTime plain(2000, 1, 1, 12, 0, 0);
    // With the offset at two hours, the same 12:00 gives 10:00 when taken as local and 14:00 when
    // taken as UTC.
    EXPECT_EQ(plain.ToUniversalTime().Hour(), 10);
    EXPECT_EQ(plain.ToUniversalTime().Kind(), DateTimeKind::Utc);
    EXPECT_EQ(plain.ToLocalTime().Hour(), 14);
    // The extreme values stay usable as "none" markers.
    EXPECT_EQ(DateTime::MinValue.ToUniversalTime().Ticks(), 0);
    // Adding two hours would pass the end of the range; the conversion returns the limit instead
    // of throwing.
    EXPECT_EQ(DateTime(DateTime::MaxTicks, DateTimeKind::Utc).ToLocalTime().Ticks(), DateTime::MaxTicks);
    EXPECT_THROW(LocalTimeZone::SetUtcOffset(TimeSpan(0, 15, 0, 0)), std::invalid_argument);
    // One hour and 30 seconds is refused because it is not a whole number of minutes.
    EXPECT_THROW(LocalTimeZone::SetUtcOffset(TimeSpan(0, 1, 0, 30)), std::invalid_argument);
    // The two refused calls left the earlier offset in force.
    EXPECT_EQ(LocalTimeZone::UtcOffset(), TimeSpan(0, 2, 0, 0));
}

TEST(DateTime, UtcNowReadsTheInjectedWallClock) {
    // The source returns an Unspecified date; UtcNow keeps its ticks and marks the result as Utc.
    WallClock::SetSource([] { return DateTime(2030, 6, 1, 8, 0, 0); });
    const DateTime now = DateTime::UtcNow();
    // Needed here because the second half of the test reads the system clock, and later tests
    // would otherwise see 2030.
    WallClock::ResetSource();
    EXPECT_EQ(now.Ticks(), DateTime(2030, 6, 1, 8, 0, 0).Ticks());
    EXPECT_EQ(now.Kind(), DateTimeKind::Utc);
    // The system clock again, converted from the Unix epoch.
    const std::int64_t unixTicks = DateTime(1970, 1, 1).Ticks() + std::time(nullptr) * TimeSpan::TicksPerSecond;
    const DateTime system = DateTime::UtcNow();
    // std::time drops the fraction of a second and is read slightly earlier, so the two readings
    // are compared with a margin of five seconds.
    EXPECT_LT(std::abs(system.Ticks() - unixTicks), 5 * TimeSpan::TicksPerSecond);
    EXPECT_EQ(system.Kind(), DateTimeKind::Utc);
}

TEST(TimeSpan, ComponentsAndTotals) {
    const TimeSpan span(1, 2, 3, 4, 567);
    EXPECT_EQ(span.Ticks(), ((((1 * 24 + 2) * 60 + 3) * 60 + 4) * 1000 + 567) * TimeSpan::TicksPerMillisecond);
    EXPECT_EQ(span.Days(), 1);
    EXPECT_EQ(span.Hours(), 2);
    EXPECT_EQ(span.Minutes(), 3);
    EXPECT_EQ(span.Seconds(), 4);
    EXPECT_EQ(span.Milliseconds(), 567);
    // 86400 + 7200 + 180 + 4 seconds, plus the 567 milliseconds.
    EXPECT_EQ(span.TotalSeconds(), 93784.567);
    EXPECT_EQ(span.TotalMilliseconds(), 93784567.0);
    const TimeSpan negative = -span;
    // Every part of a negative span carries the sign, so the parts read -1 day and -2 hours rather
    // than -2 days with positive hours.
    EXPECT_EQ(negative.Days(), -1);
    EXPECT_EQ(negative.Hours(), -2);
    EXPECT_EQ(negative.Milliseconds(), -567);
    // A single argument is a tick count, and 10000000 ticks make a second.
    EXPECT_EQ(TimeSpan(12'000'000).TotalSeconds(), 1.2);
    EXPECT_EQ(TimeSpan::MinValue.Ticks(), INT64_MIN);
    EXPECT_EQ(TimeSpan::MaxValue.Ticks(), INT64_MAX);
    EXPECT_EQ(TimeSpan::Zero + span - span, TimeSpan::Zero);
}

TEST(TimeSpan, FromSecondsAndMillisecondsRoundToTheNearestTick) {
    EXPECT_EQ(TimeSpan::FromSeconds(1.2).Ticks(), 12'000'000);
    EXPECT_EQ(TimeSpan::FromSeconds(-0.25).Ticks(), -2'500'000);
    EXPECT_EQ(TimeSpan::FromSeconds(0.00000015).Ticks(), 2);   // 1.5 ticks: half away from zero
    EXPECT_EQ(TimeSpan::FromSeconds(-0.00000015).Ticks(), -2);
    EXPECT_EQ(TimeSpan::FromMilliseconds(1.5).Ticks(), 15'000);
    // 0.4 of a tick rounds down to nothing.
    EXPECT_EQ(TimeSpan::FromMilliseconds(0.00004).Ticks(), 0);
    // The seconds a span writes read back as the same span.
    for (std::int64_t ticks : {std::int64_t{1}, std::int64_t{12'345'678}, std::int64_t{-98'765'432'109},
                               std::int64_t{1} << 50}) {
        // Seconds pass through a double. The largest case, 1 << 50 ticks, is below 2^53, where a
        // double still tells neighbouring whole numbers apart, so rounding to the nearest tick
        // recovers the exact count.
        EXPECT_EQ(TimeSpan::FromSeconds(TimeSpan(ticks).TotalSeconds()).Ticks(), ticks);
    }
}

TEST(TimeSpan, OutOfRangeAndNaNThrow) {
    EXPECT_THROW(TimeSpan::FromSeconds(std::nan("")), std::invalid_argument);
    EXPECT_THROW(TimeSpan::FromSeconds(1e300), std::overflow_error);
    EXPECT_THROW(TimeSpan::FromMilliseconds(-1e300), std::overflow_error);
    // 922337203685.4775807 seconds is the longest span that fits, so ten times that is too long.
    EXPECT_THROW(TimeSpan::FromSeconds(922337203685.4775807 * 10), std::overflow_error);
    // The lowest 64-bit value has no positive counterpart, since the highest is one smaller in
    // size.
    EXPECT_THROW(-TimeSpan::MinValue, std::overflow_error);
    EXPECT_THROW(TimeSpan::MaxValue + TimeSpan(1), std::overflow_error);
    EXPECT_THROW(TimeSpan::MinValue - TimeSpan(1), std::overflow_error);
    // The multiplication overflows here: 200000000 days are about 1.7e20 ticks, while the limit is
    // about 9.2e18.
    EXPECT_THROW(TimeSpan(200'000'000, 0, 0, 0), std::overflow_error);
}

}  // namespace
}  // namespace engine
