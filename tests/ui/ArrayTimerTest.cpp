/*
 * Checks the timer that formats a time span into a fixed UTF-16 buffer. A test adjusts the
 * presentation, calls SetTime and reads the buffer back through Text, which stops at the first
 * zero unit. Presentation changes show only after the next SetTime. The cases cover rounding,
 * signs and separators, then the limits of the buffer: overflow, leftover text, resizing and the
 * absence of allocations.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/log/LogCapture.h"
#include "engine/time/TimeSpan.h"
#include "ui/ArrayTimer.h"
#include "tests/support/AllocationCounter.h"

namespace kiln {
namespace {

using engine::TimeSpan;
using Digit = ArrayTimer::Digit;
using Presentation = ArrayTimer::PresentationData;

// The buffer's text up to its zero unit (or its end), as UTF-8 for messages.
std::string Text(const ArrayTimer& timer) {
    std::string text;
    for (const char16_t unit : timer.Chars()) {
        if (unit == 0) {
            break;
        }
        // Each unit becomes exactly one character, with a question mark for anything outside
        // ASCII, so the string's length equals the number of units written.
        text.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
    }
    return text;
}

TimeSpan Ms(std::int64_t ms) { return TimeSpan(ms * TimeSpan::TicksPerMillisecond); }

// The examples' common presentation: no prefixes or postfixes.
void Plain(Presentation& p) {
    // The default prefix and postfix wrap each unit in markup; clearing them leaves bare digits
    // that are easy to compare.
    for (ArrayTimer::DigitPresentation* unit : {&p.Days, &p.Hours, &p.Minutes, &p.Seconds, &p.Millis}) {
        unit->Prefix.clear();
        unit->Postfix.clear();
    }
}

// Leaves the millisecond digits at their default of two, which is why the last field reads as
// hundredths.
void MinutesSecondsHundredths(Presentation& p) {
    Plain(p);
    p.Digits = Digit::Minutes | Digit::Seconds | Digit::Millis;
    p.Minutes.MinDigits = 1;
}

TEST(ArrayTimer, Examples) {
    // What one zero unit looks like by default: two digits inside the default prefix and postfix.
    const std::string wrapped00 = "<mspace=0.5em>00</mspace>";
    // Some results depend on which units are shown. Without days, 100 hours stay 100 instead of
    // turning into days. Days and minutes without hours run together as 0105, because a colon
    // needs its neighbour. The sign is taken after truncation: -4 ms is zero hundredths, so Both
    // writes a plus.
    const struct {
        const char* Name;
        TimeSpan Span;
        std::function<void(Presentation&)> Setup;
        std::string Expected;
    } cases[] = {
        {"truncates to hundredths", Ms(83456), MinutesSecondsHundredths, "1:23:45"},
        {"rounds to hundredths", Ms(83456), [](Presentation& p) { MinutesSecondsHundredths(p); p.Round = true; },
         "1:23:46"},
        {"half rounds to even, up", Ms(83455), [](Presentation& p) { MinutesSecondsHundredths(p); p.Round = true; },
         "1:23:46"},
        {"half rounds to even, down", Ms(83445),
         [](Presentation& p) { MinutesSecondsHundredths(p); p.Round = true; }, "1:23:44"},
        {"three millisecond digits", Ms(83456),
         [](Presentation& p) { MinutesSecondsHundredths(p); p.Millis.MinDigits = 3; }, "1:23:456"},
        {"tenths", Ms(83456), [](Presentation& p) { MinutesSecondsHundredths(p); p.Millis.MinDigits = 1; },
         "1:23:4"},
        {"defaults at zero", Ms(0), [](Presentation&) {},
         wrapped00 + ":" + wrapped00 + ":" + wrapped00 + ":" + wrapped00 + ":" + wrapped00},
        {"negative only, below zero", Ms(-1500),
         [](Presentation& p) { Plain(p); p.Digits = Digit::Seconds | Digit::Millis; p.Sign = ArrayTimer::Sign::NegativeOnly; },
         "-01:50"},
        {"negative only, above zero", Ms(1500),
         [](Presentation& p) { Plain(p); p.Digits = Digit::Seconds | Digit::Millis; p.Sign = ArrayTimer::Sign::NegativeOnly; },
         " 01:50"},
        {"both signs", Ms(1500),
         [](Presentation& p) { Plain(p); p.Digits = Digit::Seconds | Digit::Millis; p.Sign = ArrayTimer::Sign::Both; },
         "+01:50"},
        {"less than a unit truncates to no sign", Ms(-4),
         [](Presentation& p) { Plain(p); p.Digits = Digit::Seconds | Digit::Millis; p.Sign = ArrayTimer::Sign::Both; },
         "+00:00"},
        {"two-digit minutes with one minimum digit", Ms((12 * 60 + 5) * 1000),
         [](Presentation& p) { Plain(p); p.Digits = Digit::Minutes | Digit::Seconds; p.Minutes.MinDigits = 1; },
         "12:05"},
        {"hours beyond two digits", Ms(100LL * 3600 * 1000),
         [](Presentation& p) { Plain(p); p.Digits = Digit::Hours; }, "100"},
        {"colon needs the next smaller unit", Ms(86400000 + 5 * 60000),
         [](Presentation& p) { Plain(p); p.Digits = Digit::Days | Digit::Minutes; }, "0105"},
        {"rounding cascades through seconds", Ms(89500),
         [](Presentation& p) { Plain(p); p.Digits = Digit::Minutes; p.Round = true; }, "02"},
        {"truncation does not cascade upwards", Ms(89500),
         [](Presentation& p) { Plain(p); p.Digits = Digit::Minutes; }, "01"},
        {"nothing shown", Ms(1234), [](Presentation& p) { p.Digits = Digit::None; }, ""},
    };
    for (const auto& c : cases) {
        // A fresh timer for each case, so every setup starts from the defaults and changes only
        // what it needs.
        ArrayTimer timer(ArrayTimer::DefaultLength);
        c.Setup(timer.Presentation());
        timer.SetTime(c.Span);
        EXPECT_EQ(Text(timer), c.Expected) << c.Name;
    }
}

// The singular form is for exactly one; zero takes the plural just as two does. Here the
// separators act as suffixes, so the smallest unit gets one as well, unlike the colon style.
TEST(ArrayTimer, SuffixStylesChooseSingularAndPluralSeparators) {
    const auto setup = [](Presentation& p) {
        Plain(p);
        p.Digits = Digit::Days | Digit::Hours;
        p.SeparatorStyle = ArrayTimer::SeparatorStyle::Dhmsf;
        p.Days.Seperator = " day ";
        p.Days.PluralSeperator = " days ";
        p.Hours.Seperator = " hour";
        p.Hours.PluralSeperator = " hours";
    };
    const struct {
        TimeSpan Span;
        const char* Expected;
    } cases[] = {
        {TimeSpan(1, 5, 0, 0), "01 day 05 hours"},
        {TimeSpan(0, 5, 0, 0), "00 days 05 hours"},
        {TimeSpan(2, 1, 0, 0), "02 days 01 hour"},
    };
    for (const auto& c : cases) {
        ArrayTimer timer(ArrayTimer::DefaultLength);
        setup(timer.Presentation());
        timer.SetTime(c.Span);
        EXPECT_EQ(Text(timer), c.Expected);
    }
}

// An empty result still has to end the text, so it writes a zero at index 0 and leaves the rest
// untouched. Readers must stop at the first zero unit rather than use the whole buffer.
TEST(ArrayTimer, NothingShownWritesOnlyTheZeroUnit) {
    ArrayTimer timer(8);
    timer.SetTime(Ms(61000));
    ASSERT_NE(timer.Chars()[0], 0);
    timer.Presentation().Digits = Digit::None;
    timer.SetTime(Ms(61000));
    EXPECT_EQ(timer.Chars()[0], 0);
    EXPECT_NE(timer.Chars()[1], 0);  // left over from the longer text
}

TEST(ArrayTimer, OverflowDropsEveryUnitPastTheBufferWithOneErrorEach) {
    ArrayTimer wide(ArrayTimer::DefaultLength);
    wide.SetTime(Ms(0));
    // One wrapped unit is 25 characters, so five units and four colons make 129, or 130 with the
    // zero unit.
    const std::size_t fullLength = Text(wide).size() + 1;  // with the zero unit

    // Starts after the wide timer has run, so only the short timer's errors are counted.
    engine::LogCapture log;
    ArrayTimer timer(4);
    timer.SetTime(Ms(0));
    EXPECT_EQ(Text(timer), "<msp");
    const std::string error = "ArrayTimer: String length exceeds specified maximum length 4.";
    // Every unit past the fourth logs its own error, the closing zero included: 130 - 4 = 126. The
    // buffer is then full and has no zero, which is why Text also stops at the end.
    EXPECT_EQ(log.Count(engine::LogType::Error), static_cast<int>(fullLength - 4));
    EXPECT_TRUE(log.Contains(engine::LogType::Error, error));
}

TEST(ArrayTimer, SetTimeAllocatesNothing) {
    ArrayTimer timer(ArrayTimer::DefaultLength);
    timer.Presentation().Sign = ArrayTimer::Sign::Both;
    timer.Presentation().Days.Prefix = "\xC3\xA9\xF0\x9F\x98\x80";  // non-ASCII goes through as UTF-16
    // Counting starts once the buffer and the prefix exist, so only the work of SetTime is
    // measured.
    test::AllocationCounter allocations;
    for (const std::int64_t ms : {0LL, 83456LL, -1500LL, 987654321LL}) {
        timer.SetTime(Ms(ms));
    }
    // The two extremes have the largest day counts and must format without allocating as well.
    timer.SetTime(TimeSpan::MaxValue);
    timer.SetTime(TimeSpan::MinValue);
    EXPECT_EQ(allocations.Count(), 0u);
    // The sign takes index 0, so the prefix starts at 1. Its first character fits in one unit; the
    // second needs a surrogate pair, whose first half is checked at index 2.
    EXPECT_EQ(timer.Chars()[1], u'\u00E9');
    EXPECT_EQ(timer.Chars()[2], u'\xD83D');
}

TEST(ArrayTimer, BufferAndMillisecondDigitsContracts) {
    // Three units are just enough for two digits and the closing zero.
    ArrayTimer timer(3);
    timer.Presentation().Digits = Digit::Seconds;
    timer.Presentation().Seconds.Prefix.clear();
    timer.Presentation().Seconds.Postfix.clear();
    timer.SetTime(Ms(42000));
    // Resizing keeps the text already written, so the time needn't be set again. A negative length
    // throws.
    timer.Initialise(6);
    EXPECT_EQ(timer.Chars().size(), 6u);
    EXPECT_EQ(Text(timer), "42");  // leading units kept
    EXPECT_THROW(timer.Initialise(-1), std::invalid_argument);

    timer.Presentation().Digits = Digit::Millis;
    timer.Presentation().Millis.MinDigits = 8;
    // The digit count is checked when a time is formatted, not when the field is assigned, so a
    // bad setting surfaces only here.
    EXPECT_THROW(timer.SetTime(Ms(1)), std::invalid_argument);
    // Every bit asked for must be set. None asks for no bits and is therefore always present,
    // while Millis with Seconds fails because only Millis is shown.
    EXPECT_TRUE(timer.HasFlag(Digit::None));
    EXPECT_FALSE(timer.HasFlag(Digit::Millis | Digit::Seconds));
}

}  // namespace
}  // namespace kiln
