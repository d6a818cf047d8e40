#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/time/TimeSpan.h"

namespace kiln {

// Writes a time span as text into a buffer of UTF-16 units made once, so that
// a clock can be redrawn every frame without allocating. The text ends with a
// zero unit; units after it are left over from longer earlier texts.
class ArrayTimer {
public:
    enum class Digit : std::int32_t {
        None = 0,
        Days = 1,
        Hours = 2,
        Minutes = 4,
        Seconds = 8,
        Millis = 16,
        All = 31,
    };
    // Colon puts a separator only between two shown neighbouring units; the
    // other styles put one after every shown unit, the last one included.
    enum class SeparatorStyle { Colon = 0, Dhmsf = 1, DhmsfLong = 2 };
    enum class Sign { None = 0, NegativeOnly = 1, Both = 2 };

    // How one unit is written. The default prefix and postfix give digits a
    // fixed advance in the text renderer, so the clock does not jitter.
    struct DigitPresentation {
        std::string Prefix = "<mspace=0.5em>";
        std::string Postfix = "</mspace>";
        std::int32_t MinDigits = 2;
        std::string Seperator = ":";        // after a value whose whole part is 1
        std::string PluralSeperator = ":";  // after any other value
    };

    // Owners write these fields directly.
    struct PresentationData {
        Digit Digits = Digit::All;
        ArrayTimer::SeparatorStyle SeparatorStyle = ArrayTimer::SeparatorStyle::Colon;
        ArrayTimer::Sign Sign = ArrayTimer::Sign::None;
        DigitPresentation Days;
        DigitPresentation Hours;
        DigitPresentation Minutes;
        DigitPresentation Seconds;
        DigitPresentation Millis;
        // Round to the smallest shown unit (halves to even) rather than truncate.
        bool Round = false;
    };

    static constexpr int DefaultLength = 256;
    static constexpr int Ascii0Offset = 48;
    static constexpr double DayMillis = 86'400'000.0;
    static constexpr double HourMillis = 3'600'000.0;
    static constexpr double MinuteMillis = 60'000.0;
    static constexpr double SecondMillis = 1'000.0;

    // maximumLength counts the terminating zero; a negative one throws
    // std::invalid_argument.
    explicit ArrayTimer(int maximumLength);

    // Makes the buffer, or resizes it keeping its leading units.
    void Initialise(int maximumLength);

    std::span<const char16_t> Chars() const { return mChars; }
    PresentationData& Presentation() { return mPresentation; }
    const PresentationData& Presentation() const { return mPresentation; }

    // Every unit of flag is shown.
    bool HasFlag(Digit flag) const;

    // Writes the text of the span from index 0. Allocates nothing unless the
    // text is too long for the buffer: then every unit that does not fit is
    // dropped with an error logged. With milliseconds shown, Millis.MinDigits
    // must lie in 0..7 (std::invalid_argument otherwise).
    void SetTime(engine::TimeSpan timeSpan);

private:
    // The span rounded or truncated to the smallest shown unit, in ms.
    double QuantisedMilliseconds(engine::TimeSpan timeSpan) const;
    // Prefix, digits and postfix of a value; returns the units written.
    int WriteDigits(int index, double value, const DigitPresentation& presentation, bool millis);
    int WriteSeparator(int index, double value, const DigitPresentation& presentation);
    int WriteText(int index, const std::string& utf8);
    void Put(int index, char16_t unit);

    std::vector<char16_t> mChars;
    PresentationData mPresentation;
};

constexpr ArrayTimer::Digit operator|(ArrayTimer::Digit a, ArrayTimer::Digit b) {
    return static_cast<ArrayTimer::Digit>(static_cast<std::int32_t>(a) | static_cast<std::int32_t>(b));
}
constexpr ArrayTimer::Digit operator&(ArrayTimer::Digit a, ArrayTimer::Digit b) {
    return static_cast<ArrayTimer::Digit>(static_cast<std::int32_t>(a) & static_cast<std::int32_t>(b));
}

}  // namespace kiln
