/*
 * Turns a time span into clock text in a fixed UTF-16 buffer. SetTime first quantises the span to
 * the smallest shown unit in integer ticks, then peels off days, hours, minutes, seconds and
 * milliseconds, passing the remainder down. Each write helper takes a start index and returns the
 * units it used, so SetTime only advances an index. Every unit goes through Put, the one place
 * that checks the buffer's length.
 */
#include "ui/ArrayTimer.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/log/Log.h"
#include "engine/text/Utf8.h"

namespace kiln {

using engine::TimeSpan;

namespace {

using Ticks = __int128;  // quantising near the ends of the tick range must not overflow

// x rounded (halves to even) or truncated toward zero to a multiple of step.
Ticks Quantise(Ticks x, Ticks step, bool round) {
    Ticks q = x / step;
    if (round) {
        const Ticks r = x % step;
        const Ticks twice = 2 * (r < 0 ? -r : r);
        // r has the sign of x, so its magnitude decides and x's sign picks the direction. With
        // step 10, 25 stays at q = 2 and gives 20, while -15 moves from -1 to -2 and gives -20.
        if (twice > step || (twice == step && q % 2 != 0)) {
            q += x < 0 ? -1 : 1;
        }
    }
    return q * step;
}

}  // namespace

ArrayTimer::ArrayTimer(int maximumLength) { Initialise(maximumLength); }

void ArrayTimer::Initialise(int maximumLength) {
    // Must come before the cast to size_t, which would turn a negative length into a huge one.
    if (maximumLength < 0) {
        throw std::invalid_argument("ArrayTimer: negative maximum length " + std::to_string(maximumLength));
    }
    if (mChars.size() != static_cast<std::size_t>(maximumLength)) {
        mChars.resize(static_cast<std::size_t>(maximumLength));
    }
}

// Compares with flag, not with zero, so a combined flag needs all its bits; None is true for any
// setting.
bool ArrayTimer::HasFlag(Digit flag) const { return (mPresentation.Digits & flag) == flag; }

double ArrayTimer::QuantisedMilliseconds(TimeSpan timeSpan) const {
    const bool round = mPresentation.Round;
    Ticks ticks = timeSpan.Ticks();
    if (HasFlag(Digit::Millis)) {
        const int digits = mPresentation.Millis.MinDigits;
        if (digits < 0 || digits > 7) {
            throw std::invalid_argument("ArrayTimer: milliseconds MinDigits " + std::to_string(digits) +
                                        " is outside 0..7");
        }
        // MinDigits 3 gives a step of 10,000 ticks, 7 gives 1, which leaves the span as it is.
        Ticks step = 1;
        for (int i = digits; i < 7; ++i) {
            step *= 10;
        }
        ticks = Quantise(ticks, step, round);
    } else {
        ticks = Quantise(ticks, TimeSpan::TicksPerSecond, round);
        // Goes on to a coarser unit only while the finer one is hidden, so the smallest shown unit
        // sets the precision.
        if (!HasFlag(Digit::Seconds)) {
            ticks = Quantise(ticks, TimeSpan::TicksPerMinute, round);
            if (!HasFlag(Digit::Minutes)) {
                ticks = Quantise(ticks, TimeSpan::TicksPerHour, round);
                if (!HasFlag(Digit::Hours)) {
                    ticks = Quantise(ticks, TimeSpan::TicksPerDay, round);
                }
            }
        }
    }
    return static_cast<double>(ticks) / static_cast<double>(TimeSpan::TicksPerMillisecond);
}

void ArrayTimer::SetTime(TimeSpan timeSpan) {
    const PresentationData& p = mPresentation;
    int index = 0;
    if (p.Digits == Digit::None) {
        Put(index, u'\0');
        return;
    }
    // Comes before the sign is chosen: a span of -0.4 s cut to whole seconds becomes 0 and gets no
    // minus.
    double ms = QuantisedMilliseconds(timeSpan);

    if (p.Sign == Sign::NegativeOnly) {
        Put(index++, ms >= 0.0 ? u' ' : u'-');
    } else if (p.Sign == Sign::Both) {
        Put(index++, ms >= 0.0 ? u'+' : u'-');
    }

    const struct {
        Digit Flag;
        const DigitPresentation& Presentation;
        double UnitMillis;
        Digit Below;
    } units[] = {
        {Digit::Days, p.Days, DayMillis, Digit::Hours},
        {Digit::Hours, p.Hours, HourMillis, Digit::Minutes},
        {Digit::Minutes, p.Minutes, MinuteMillis, Digit::Seconds},
        {Digit::Seconds, p.Seconds, SecondMillis, Digit::Millis},
    };
    for (const auto& unit : units) {
        if (!HasFlag(unit.Flag)) {
            continue;
        }
        // A hidden unit's time stays in ms and falls to the next shown one. With hours hidden,
        // 3,725,000 ms gives 62 minutes, leaves 5,000 and gives 5 seconds: 62:05. trunc also keeps
        // a negative remainder negative, and WriteDigits drops its sign.
        const double value = ms / unit.UnitMillis;
        index += WriteDigits(index, value, unit.Presentation, false);
        ms -= std::trunc(value) * unit.UnitMillis;
        if (p.SeparatorStyle != SeparatorStyle::Colon || HasFlag(unit.Below)) {
            index += WriteSeparator(index, value, unit.Presentation);
        }
    }
    if (HasFlag(Digit::Millis)) {
        index += WriteDigits(index, ms, p.Millis, true);
        if (p.SeparatorStyle != SeparatorStyle::Colon) {
            index += WriteSeparator(index, ms, p.Millis);
        }
    }
    Put(index, u'\0');
}

int ArrayTimer::WriteDigits(int index, double value, const DigitPresentation& presentation, bool millis) {
    int written = WriteText(index, presentation.Prefix);
    double a = std::fabs(value);
    const double limit = millis ? 1000.0 : 100.0;
    int count = 0;
    if (value == 0.0) {
        count = 0;
    } else if (a >= limit) {
        // Large values, such as those that absorb hidden units, keep all their digits: log10(125)
        // is about 2.1, so the count is 3.
        count = static_cast<int>(std::floor(std::log10(a))) + 1;
    } else if (millis) {
        // A remainder below a second: three digits are milliseconds, two
        // hundredths, one tenths.
        count = 3;
        while (count > presentation.MinDigits) {
            a = a / 10.0;
            if (mPresentation.Round) {
                a = std::nearbyint(a);
            }
            --count;
        }
    } else {
        const double whole = std::trunc(a);
        // A whole part of zero asks for no digits; MinDigits then decides whether zeros appear at
        // all.
        count = whole == 0.0 ? 0 : (whole < 10.0 ? 1 : 2);
    }
    if (count < presentation.MinDigits) {
        count = presentation.MinDigits;
    }
    // Fills from the last digit back, as fmod yields the lowest first: 62.5 gives 2, then 6.25
    // gives 6.
    for (int i = count - 1; i >= 0; --i) {
        const int digit = static_cast<int>(std::trunc(std::fmod(a, 10.0)));
        Put(index + written + i, static_cast<char16_t>(Ascii0Offset + digit));
        a = a / 10.0;
    }
    written += count;
    return written + WriteText(index + written, presentation.Postfix);
}

int ArrayTimer::WriteSeparator(int index, double value, const DigitPresentation& presentation) {
    return WriteText(index, std::floor(value) == 1.0 ? presentation.Seperator : presentation.PluralSeperator);
}

int ArrayTimer::WriteText(int index, const std::string& utf8) {
    int written = 0;
    // Counts units that Put drops too, so the index keeps moving past the end and later text
    // cannot land in the wrong place.
    engine::ForEachUtf16Unit(utf8, [&](char16_t unit) { Put(index + written++, unit); });
    return written;
}

void ArrayTimer::Put(int index, char16_t unit) {
    // The terminating zero passes here too: a text that fills the buffer ends without one, so
    // readers must also stop at the end of Chars().
    if (index >= 0 && static_cast<std::size_t>(index) < mChars.size()) {
        mChars[static_cast<std::size_t>(index)] = unit;
        return;
    }
    engine::Log::Error("ArrayTimer: String length exceeds specified maximum length " + std::to_string(mChars.size()) +
                       ".");
}

}  // namespace kiln
