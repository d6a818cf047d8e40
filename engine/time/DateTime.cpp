/*
 * Implements a date and time stored as one tick count from 0001-01-01 plus a kind. The field
 * constructor and the ISO reader turn calendar fields into a day number and then ticks; GetDate
 * reverses this for the accessors and the text form. Conversions between local time and UTC shift
 * the ticks by the current zone offset and clamp at the ends of the range, whereas adding or
 * subtracting a span throws there. Parse reports bad text as std::invalid_argument, which TryParse
 * turns into an empty result.
 */
#include "engine/time/DateTime.h"

#include "engine/time/LocalTimeZone.h"
#include "engine/time/WallClock.h"

#include <algorithm>
#include <stdexcept>

namespace engine {

namespace {

// Cycle lengths including leap days: four centuries have one day more than 4 * 36524, and a plain
// century has one day less than 25 * 1461.
constexpr std::int64_t DaysPer400Years = 146'097;
constexpr std::int64_t DaysPer100Years = 36'524;
constexpr std::int64_t DaysPer4Years = 1'461;

// The row is chosen by leap year. The thirteenth column, the year's length, lets a month's length
// be taken as a difference and ends the month search in GetDate.
constexpr int DaysBeforeMonth[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};

// Counts the days in the years before this one, so year 1 gives 0. For 2001 it is 730000 + 500 -
// 20 + 5 = 730485, exactly five 400-year cycles.
std::int64_t DaysBeforeYear(int year) {
    const std::int64_t y = year - 1;
    return y * 365 + y / 4 - y / 100 + y / 400;
}

// Fills from the right, padding with zeros and dropping digits beyond width: 7 with width 2 gives
// "07". The value must not be negative and width must not exceed the 20-byte buffer.
void AppendDigits(std::string& out, std::int64_t value, int width) {
    char digits[20];
    for (int i = width - 1; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out.append(digits, static_cast<std::size_t>(width));
}

// Limits how much of the input an error message repeats.
std::string Quoted(std::string_view text) {
    constexpr std::size_t MaxShown = 64;
    std::string shown(text.substr(0, MaxShown));
    if (text.size() > MaxShown) {
        shown += "...";
    }
    return "\"" + shown + "\"";
}

// A strict left-to-right reader of the ISO 8601 forms DateTime::Parse takes.
class IsoReader {
public:
    explicit IsoReader(std::string_view text) : mText(text) {}

    // Reads the date, then optionally a time with optional seconds and fraction, then an optional
    // zone. Each step consumes its characters, so the order of the calls is the grammar. Without a
    // zone the fields are kept as written with kind Unspecified; with one the result is converted
    // to Utc.
    DateTime Read() {
        const int year = Number(4, "year");
        Expect('-');
        const int month = Number(2, "month");
        Expect('-');
        const int day = Number(2, "day");
        // The month must be checked before DaysInMonth is called, because that throws
        // std::out_of_range for a bad month, which TryParse does not catch. No upper check on the
        // year is needed, as four digits cannot exceed 9999.
        if (year < 1 || month < 1 || month > 12 || day < 1 || day > DateTime::DaysInMonth(year, month)) {
            Fail("the date does not exist");
        }
        int hour = 0;
        int minute = 0;
        int second = 0;
        std::int64_t fraction = 0;
        bool hasZone = false;
        std::int64_t offsetTicks = 0;
        if (!AtEnd()) {
            const char separator = Next();
            if (separator != 'T' && separator != 't' && separator != ' ') {
                Fail("expected T between date and time");
            }
            hour = Number(2, "hour");
            Expect(':');
            minute = Number(2, "minute");
            if (Peek(':')) {
                ++mPos;
                second = Number(2, "second");
                if (Peek('.') || Peek(',')) {
                    ++mPos;
                    fraction = Fraction();
                }
            }
            if (hour > 23 || minute > 59 || second > 59) {
                Fail("the time of day does not exist");
            }
            // Whatever remains after the time has to be a zone, so stray text here is reported by
            // Zone.
            if (!AtEnd()) {
                hasZone = true;
                offsetTicks = Zone();
            }
        }
        if (!AtEnd()) {
            Fail("unexpected text after the date");
        }
        const std::int64_t days = DaysBeforeYear(year) + DaysBeforeMonth[DateTime::IsLeapYear(year) ? 1 : 0][month - 1] + day - 1;
        const std::int64_t ticks = days * TimeSpan::TicksPerDay + hour * TimeSpan::TicksPerHour +
                                   minute * TimeSpan::TicksPerMinute + second * TimeSpan::TicksPerSecond + fraction;
        if (!hasZone) {
            return DateTime(ticks, DateTimeKind::Unspecified);
        }
        // Local time minus offset is UTC: 2024-05-01T01:00+02:00 becomes 2024-04-30T23:00Z. Near
        // the ends of the calendar this can leave the valid range even though the written date
        // exists, hence the check.
        const std::int64_t utc = ticks - offsetTicks;
        if (utc < 0 || utc > DateTime::MaxTicks) {
            Fail("the instant is outside the range of DateTime");
        }
        return DateTime(utc, DateTimeKind::Utc);
    }

private:
    bool AtEnd() const { return mPos >= mText.size(); }
    bool Peek(char c) const { return !AtEnd() && mText[mPos] == c; }
    char Next() {
        if (AtEnd()) {
            Fail("the text ends too early");
        }
        return mText[mPos++];
    }
    void Expect(char c) {
        if (Next() != c) {
            Fail(std::string("expected '") + c + "'");
        }
    }
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

    // Requires exactly the given number of digits; a sign or a space is refused.
    int Number(int digits, const char* what) {
        int value = 0;
        for (int i = 0; i < digits; ++i) {
            const char c = Next();
            if (!IsDigit(c)) {
                Fail(std::string("expected ") + std::to_string(digits) + " digits of the " + what);
            }
            value = value * 10 + (c - '0');
        }
        return value;
    }

    // Seven digits make a tick; further digits are below a tick and dropped.
    std::int64_t Fraction() {
        std::int64_t ticks = 0;
        int count = 0;
        while (!AtEnd() && IsDigit(mText[mPos])) {
            if (count < 7) {
                ticks = ticks * 10 + (mText[mPos] - '0');
            }
            ++count;
            ++mPos;
        }
        if (count == 0) {
            Fail("expected digits after the decimal point");
        }
        // Scales short fractions up to ticks: ".5" is read as 5 with one digit, and six
        // multiplications make it 5000000.
        for (int i = count; i < 7; ++i) {
            ticks *= 10;
        }
        return ticks;
    }

    // Accepts Z, +hh, +hhmm and +hh:mm, up to 14 hours either way. East of Greenwich is positive,
    // so the caller subtracts the result.
    std::int64_t Zone() {
        const char sign = Next();
        if (sign == 'Z' || sign == 'z') {
            return 0;
        }
        if (sign != '+' && sign != '-') {
            Fail("expected Z or an offset such as +01:00");
        }
        const int hours = Number(2, "offset hours");
        int minutes = 0;
        if (!AtEnd()) {
            if (Peek(':')) {
                ++mPos;
            }
            minutes = Number(2, "offset minutes");
        }
        if (hours > 14 || minutes > 59 || (hours == 14 && minutes != 0)) {
            Fail("the offset is out of range");
        }
        const std::int64_t ticks = hours * TimeSpan::TicksPerHour + minutes * TimeSpan::TicksPerMinute;
        return sign == '-' ? -ticks : ticks;
    }

    // Every rejection in the reader goes through here, which gives Parse its single exception type
    // for bad text.
    [[noreturn]] void Fail(const std::string& why) const {
        throw std::invalid_argument("DateTime::Parse: " + Quoted(mText) + " is not an ISO 8601 date and time (" + why + ")");
    }

    // A view only, so the reader must not outlive the text it was given.
    std::string_view mText;
    std::size_t mPos = 0;
};

// Clamps instead of throwing, so converting a value close to either end of the range gives the end
// itself, and converting back may not restore the original.
DateTime Shifted(std::int64_t ticks, std::int64_t offset, DateTimeKind kind) {
    const std::int64_t shifted = std::clamp<std::int64_t>(ticks + offset, 0, DateTime::MaxTicks);
    return DateTime(shifted, kind);
}

}  // namespace

void DateTime::ThrowTicksOutOfRange(std::int64_t ticks) {
    throw std::out_of_range("DateTime: ticks " + std::to_string(ticks) + " are outside 0.." + std::to_string(MaxTicks));
}

// Checks every field before computing. Second 60 is refused, so leap seconds cannot be
// represented.
DateTime::DateTime(int year, int month, int day, int hour, int minute, int second, int millisecond, DateTimeKind kind) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) {
        throw std::out_of_range("DateTime: " + std::to_string(year) + "-" + std::to_string(month) + "-" +
                                std::to_string(day) + " is not a date between 0001-01-01 and 9999-12-31");
    }
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
        millisecond > 999) {
        throw std::out_of_range("DateTime: " + std::to_string(hour) + ":" + std::to_string(minute) + ":" +
                                std::to_string(second) + "." + std::to_string(millisecond) + " is not a time of day");
    }
    // For 2024-03-01 this is 738885 days before the year, 60 before March in a leap year, and 1 -
    // 1 for the day, giving 738945.
    const std::int64_t days = DaysBeforeYear(year) + DaysBeforeMonth[IsLeapYear(year) ? 1 : 0][month - 1] + day - 1;
    mTicks = days * TimeSpan::TicksPerDay + hour * TimeSpan::TicksPerHour + minute * TimeSpan::TicksPerMinute +
             second * TimeSpan::TicksPerSecond + millisecond * TimeSpan::TicksPerMillisecond;
    mKind = kind;
}

DateTime DateTime::UtcNow() { return WallClock::UtcNow(); }

DateTime DateTime::Parse(std::string_view text) { return IsoReader(text).Read(); }

// Catches only the exception for bad text; others, such as a failed allocation, pass through.
std::optional<DateTime> DateTime::TryParse(std::string_view text) {
    try {
        return Parse(text);
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

bool DateTime::IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DateTime::DaysInMonth(int year, int month) {
    if (month < 1 || month > 12) {
        throw std::out_of_range("DateTime::DaysInMonth: month " + std::to_string(month) + " is not 1..12");
    }
    const int leap = IsLeapYear(year) ? 1 : 0;
    return DaysBeforeMonth[leap][month] - DaysBeforeMonth[leap][month - 1];
}

// Peels off 400-year, 100-year, 4-year and single-year cycles from the zero-based day number, then
// finds the month. For 2000-12-31 the day number 730484 leaves 146096 after four 400-year cycles;
// both clamps below apply, and the remaining 365 is day 31 of month 12.
DateTime::Date DateTime::GetDate() const {
    std::int64_t n = mTicks / TimeSpan::TicksPerDay;
    const std::int64_t y400 = n / DaysPer400Years;
    n -= y400 * DaysPer400Years;
    std::int64_t y100 = n / DaysPer100Years;
    // The extra leap day of the cycle divides to a fifth century that does not exist; without the
    // clamp the date would fall into the next cycle.
    if (y100 == 4) {
        y100 = 3;  // the last day of a 400-year cycle
    }
    n -= y100 * DaysPer100Years;
    const std::int64_t y4 = n / DaysPer4Years;
    n -= y4 * DaysPer4Years;
    std::int64_t y1 = n / 365;
    if (y1 == 4) {
        y1 = 3;  // the last day of a leap year
    }
    n -= y1 * 365;
    const int year = static_cast<int>(y400 * 400 + y100 * 100 + y4 * 4 + y1 + 1);
    const int* before = DaysBeforeMonth[IsLeapYear(year) ? 1 : 0];
    int month = 1;
    // Ends by column 12 at the latest, since n is less than the length of the year.
    while (n >= before[month]) {
        ++month;
    }
    return Date{year, month, static_cast<int>(n - before[month - 1] + 1)};
}

int DateTime::Year() const { return GetDate().Year; }
int DateTime::Month() const { return GetDate().Month; }
int DateTime::Day() const { return GetDate().Day; }

// An Unspecified value is treated as local time here, but as UTC in ToLocalTime. The offset is
// requested without passing this value's date.
DateTime DateTime::ToUniversalTime() const {
    if (mKind == DateTimeKind::Utc) {
        return *this;
    }
    return Shifted(mTicks, -LocalTimeZone::UtcOffset().Ticks(), DateTimeKind::Utc);
}

DateTime DateTime::ToLocalTime() const {
    if (mKind == DateTimeKind::Local) {
        return *this;
    }
    return Shifted(mTicks, LocalTimeZone::UtcOffset().Ticks(), DateTimeKind::Local);
}

// Writes a form that Parse reads back. Utc and Unspecified values keep their kind, but a Local one
// returns as the same instant in Utc, because Parse converts any offset.
std::string DateTime::ToRoundTripString() const {
    const Date date = GetDate();
    std::string out;
    // The longest form: 27 characters up to the seventh fraction digit and 6 for an offset such as
    // +02:00.
    out.reserve(33);
    AppendDigits(out, date.Year, 4);
    out += '-';
    AppendDigits(out, date.Month, 2);
    out += '-';
    AppendDigits(out, date.Day, 2);
    out += 'T';
    AppendDigits(out, Hour(), 2);
    out += ':';
    AppendDigits(out, Minute(), 2);
    out += ':';
    AppendDigits(out, Second(), 2);
    out += '.';
    AppendDigits(out, mTicks % TimeSpan::TicksPerSecond, 7);
    if (mKind == DateTimeKind::Utc) {
        out += 'Z';
    } else if (mKind == DateTimeKind::Local) {
        const std::int64_t offset = LocalTimeZone::UtcOffset().Ticks();
        // The sign is taken off first because AppendDigits needs non-negative values: an offset of
        // -210 minutes is written as -03:30.
        const std::int64_t minutes = (offset < 0 ? -offset : offset) / TimeSpan::TicksPerMinute;
        out += offset < 0 ? '-' : '+';
        AppendDigits(out, minutes / 60, 2);
        out += ':';
        AppendDigits(out, minutes % 60, 2);
    }
    return out;
}

DateTime DateTime::operator+(TimeSpan span) const {
    std::int64_t ticks = 0;
    // The builtin detects 64-bit wrap-around, which could otherwise bring a huge span back into
    // the valid range unnoticed.
    if (__builtin_add_overflow(mTicks, span.Ticks(), &ticks) || ticks < 0 || ticks > MaxTicks) {
        throw std::out_of_range("DateTime: adding the span leaves the range of DateTime");
    }
    return DateTime(ticks, mKind);
}

DateTime DateTime::operator-(TimeSpan span) const {
    std::int64_t ticks = 0;
    // Subtracts directly instead of adding the negated span, since the smallest 64-bit value has
    // no negation.
    if (__builtin_sub_overflow(mTicks, span.Ticks(), &ticks) || ticks < 0 || ticks > MaxTicks) {
        throw std::out_of_range("DateTime: subtracting the span leaves the range of DateTime");
    }
    return DateTime(ticks, mKind);
}

}  // namespace engine
