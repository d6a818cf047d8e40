/*
 * Turns a time span into label text through a digit timer and a UTF-16 to UTF-8 step. Setters and
 * Localise only store values and raise the dirty flag; the next Update formats once, however many
 * changes came before it. OnEnable must have run first, since it makes the timer and the byte
 * buffer. The countdown text keeps a target moment instead of a span and, from its own Update,
 * pushes the remaining time into the base at a pace set by the digits shown.
 */
#include "ui/widgets/TimeText.h"

#include "core/app/KilnApplication.h"
#include "engine/loop/Time.h"
#include "engine/time/WallClock.h"

namespace kiln {
namespace {

bool Has(ArrayTimer::Digit digits, ArrayTimer::Digit flag) { return (digits & flag) == flag; }

// UTF-16 units to UTF-8 bytes, up to the first zero unit; gives the byte count.
std::size_t ToUtf8(std::span<const char16_t> units, std::vector<char>& out) {
    std::size_t n = 0;
    // Counts bytes even when the buffer is full but writes only those that fit; the return value
    // is capped to match.
    auto put = [&](unsigned value) {
        if (n < out.size()) {
            out[n] = static_cast<char>(value);
        }
        ++n;
    };
    for (std::size_t i = 0; i < units.size() && units[i] != 0; ++i) {
        unsigned c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            // A surrogate pair makes one code point: 0xD83D with 0xDE00 gives 0x10000 + 0xF400 +
            // 0x200 = 0x1F600, and the extra ++i skips the second unit.
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            put(c);
        } else if (c < 0x800) {
            put(0xC0 | (c >> 6));
            put(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            put(0xE0 | (c >> 12));
            put(0x80 | ((c >> 6) & 0x3F));
            put(0x80 | (c & 0x3F));
        } else {
            put(0xF0 | (c >> 18));
            put(0x80 | ((c >> 12) & 0x3F));
            put(0x80 | ((c >> 6) & 0x3F));
            put(0x80 | (c & 0x3F));
        }
    }
    return std::min(n, out.size());
}

}  // namespace

void TimeText::SetTargetTimeSpan(engine::TimeSpan span) {
    mTargetTimeSpan = span;
    mIsDirty = true;
}

bool TimeText::HasFlag(ArrayTimer::Digit flag) const {
    return mTimer != nullptr ? mTimer->HasFlag(flag) : Has(_digits, flag);
}

void TimeText::CopySettings() {
    ArrayTimer::PresentationData& presentation = mTimer->Presentation();
    presentation.SeparatorStyle = _separatorStyle;
    presentation.Sign = _sign;
    presentation.Digits = _digits;
    presentation.Days = _daysPresentation;
    presentation.Hours = _hoursPresentation;
    presentation.Minutes = _minutesPresentation;
    presentation.Seconds = _secondsPresentation;
    presentation.Millis = _millisPresentation;
    presentation.Round = _round;
}

void TimeText::OnEnable() {
    // A fresh timer on each enable picks up a changed _maximumlength, and gives a cloned text its
    // own timer in place of the shared pointer that copying left it.
    mTimer = std::make_shared<ArrayTimer>(std::max(_maximumlength, 1));
    CopySettings();
    // ToUtf8 needs at most three bytes for a single unit and four for a pair, so four per unit
    // leaves room for that many units.
    mUtf8.assign(static_cast<std::size_t>(std::max(_maximumlength, 1)) * 4, '\0');
    engine::Text::OnEnable();
}

void TimeText::Update() {
    engine::Text::Update();
    // Without a timer the flag stays set, so the change is rendered once the text has been
    // enabled.
    if (!mIsDirty || mTimer == nullptr) {
        return;
    }
    // The presentation is copied again so that later edits (localised
    // separators) reach the timer; equal strings reuse their storage.
    CopySettings();
    mTimer->SetTime(mTargetTimeSpan);
    const std::size_t bytes = ToUtf8(mTimer->Chars(), mUtf8);
    SetCharArray(mUtf8.data(), bytes);
    mIsDirty = false;
}

void TimeText::Localise(LocalisationData& localisationData) {
    const TimeFormatStyle& words = localisationData.TimeFormat;
    auto set = [](ArrayTimer::DigitPresentation& presentation, const std::string& one, const std::string& many) {
        presentation.Seperator = one;
        presentation.PluralSeperator = many;
    };
    switch (_separatorStyle) {
        case ArrayTimer::SeparatorStyle::Colon: {
            const std::string time(localisationData.DateTimeFormat().TimeSeparator);
            set(_daysPresentation, time, time);
            set(_hoursPresentation, time, time);
            set(_minutesPresentation, time, time);
            set(_secondsPresentation, words.MillisecondSeperator, words.MillisecondSeperator);
            set(_millisPresentation, "", "");
            break;
        }
        case ArrayTimer::SeparatorStyle::Dhmsf:
            set(_daysPresentation, words.D, words.D);
            set(_hoursPresentation, words.H, words.H);
            set(_minutesPresentation, words.M, words.M);
            set(_secondsPresentation, words.S, words.S);
            set(_millisPresentation, words.MS, words.MS);
            break;
        case ArrayTimer::SeparatorStyle::DhmsfLong:
            set(_daysPresentation, words.Day, words.Days);
            set(_hoursPresentation, words.Hour, words.Hours);
            set(_minutesPresentation, words.Minute, words.Minutes);
            set(_secondsPresentation, words.Second, words.Seconds);
            set(_millisPresentation, words.Millisecond, words.Milliseconds);
            break;
    }
    mIsLocalised = true;
    mIsDirty = true;
}

// ---- CountdownTimerText ----

engine::DateTime CountdownTimerText::Now() const {
    return _useServerTime ? KilnApplication::UTCServerTime() : engine::WallClock::UtcNow();
}

engine::TimeSpan CountdownTimerText::TimeReminaing() const {
    const engine::TimeSpan remaining = mTargetDateTime - Now();
    // A moment 10 s past gives zero, or -10 s when wrapping around.
    if (!_wrapAround && remaining < engine::TimeSpan()) {
        return engine::TimeSpan();
    }
    return remaining;
}

void CountdownTimerText::Push() {
    // The base version is named outright: the one in this class calls Push and would recurse
    // without end.
    TimeText::SetTargetTimeSpan(TimeReminaing());
    mLastPushRealTime = engine::Time::realtimeSinceStartup();
}

void CountdownTimerText::SetTargetDateTimeUTC(engine::DateTime moment) {
    mTargetDateTime = moment;
    Push();
}

void CountdownTimerText::SetTargetTimeSpan(engine::TimeSpan span) {
    mTargetDateTime = Now() + span;
    Push();
}

void CountdownTimerText::Update() {
    // The finest digit shown sets the pace: with seconds but no milliseconds, a push at 10.0 s is
    // followed by one at the first update from 11.0 s on.
    const double interval = HasFlag(ArrayTimer::Digit::Millis)    ? 0.001
                            : HasFlag(ArrayTimer::Digit::Seconds) ? 1.0
                                                                  : 60.0;
    if (engine::Time::realtimeSinceStartup() - mLastPushRealTime >= interval) {
        Push();
    }
    // Runs after the push so that a new value is drawn in the same frame.
    TimeText::Update();
}

}  // namespace kiln
