/*
 * Shows a label's text in the current language and writes numbers into its placeholders. Localise
 * looks up the string for the id and stores it with the language's separators; SetLocalisedText
 * then renders it, as it stands or, when there are parameters, through the nine-argument SetText.
 * That parser walks the string once, copying plain characters and passing placeholder values to
 * the number writer, which turns a float into a decimal, rounds it and emits digits. All of them
 * write into mInputCharArray at an index passed by reference, so the output stays in reading
 * order.
 */
#include "ui/widgets/LocalisedText.h"

#include <algorithm>
#include <cmath>

#include "core/log/Logger.h"
#include "core/scene/ComponentUtils.h"

namespace kiln {
namespace {

// An exact decimal value: Mantissa / 10^Scale, the range and scale of the
// 128-bit decimal type (96-bit mantissa, scale 0 to 28).
struct Decimal {
    // Wider than the 96-bit limit on purpose: the digit loop multiplies a remainder by ten, which
    // can pass 96 bits.
    __int128 Mantissa = 0;
    // Digits after the point: 1234.568 is mantissa 1234568 with scale 3.
    int Scale = 0;
};

constexpr int kMaxScale = 28;
// 2^96 - 1, the largest mantissa the decimal type holds.
const __int128 kMaxMantissa = (static_cast<__int128>(1) << 96) - 1;

// Callers stay at an exponent of 28 or less; 10^38 is the last power that fits in the type.
__int128 Pow10(int exponent) {
    __int128 result = 1;
    for (int i = 0; i < exponent; ++i) {
        result *= 10;
    }
    return result;
}

// Rounds half to even.
double RoundHalfEven(double value) { return std::nearbyint(value); }

// A non-negative float as a decimal rounded to 7 significant digits; false when
// it is not finite or too large for the decimal type.
bool FromFloat(float value, Decimal& result) {
    result = {};
    // The caller strips the sign first, so only the upper bound is tested.
    if (!std::isfinite(value) || value > 7.9228162e28f) {
        return false;
    }
    const double d = value;
    if (d < 1e-28) {
        return true;  // below the smallest decimal step: zero
    }
    // log10 can land just beside a whole number near a power of ten. The two tests correct it so
    // that 10^exponent <= d < 10^(exponent + 1).
    int exponent = static_cast<int>(std::floor(std::log10(d)));
    if (std::pow(10.0, exponent) > d) {
        --exponent;
    } else if (std::pow(10.0, exponent + 1) <= d) {
        ++exponent;
    }
    // Keeps seven significant digits: 1234.5678 has exponent 3, so the scale is 3 and the mantissa
    // rounds to 1234568. From 10^7 upwards the scale is negative and whole digits are rounded
    // away.
    int scale = std::min(6 - exponent, kMaxScale);
    double scaled = scale >= 0 ? d * std::pow(10.0, scale) : d / std::pow(10.0, -scale);
    double mantissa = RoundHalfEven(scaled);
    // Rounding up can carry into an eighth digit: 9999999.6 becomes 10000000, which is cut to
    // 1000000 with the scale one lower.
    if (mantissa >= 1e7 && scale > -kMaxScale) {
        mantissa = RoundHalfEven(mantissa / 10.0);
        --scale;
    }
    __int128 m = static_cast<__int128>(mantissa);
    // A Decimal has no negative scale, so the dropped places return as zeros: 1234568 at scale -2
    // becomes 123456800 at scale 0.
    if (scale < 0) {
        m *= Pow10(-scale);
        scale = 0;
    }
    // Trailing zeros would otherwise show up as decimals: 0.5 arrives as 5000000 at scale 7 and
    // leaves as 5 at scale 1.
    while (scale > 0 && m % 10 == 0) {
        m /= 10;
        --scale;
    }
    result = {m, scale};
    return true;
}

// value + 5 x 10^-(place + 1), keeping within the decimal's mantissa by
// dropping scale (the addend then rounds away) as the decimal type does.
Decimal AddHalfUnit(Decimal value, int place) {
    // The half unit sits one digit past the last one kept. For 2.5 at place 0 the sum is 25 + 5 =
    // 30 at scale 1, and cutting the fraction afterwards gives 3.
    const int addendScale = place + 1;
    int scale = std::max(value.Scale, addendScale);
    scale = std::min(scale, kMaxScale);
    // Tests by division before multiplying, so the widened mantissa stays within 96 bits. The loop
    // ends at value.Scale at the latest, so no digit of the value is lost.
    while (scale > value.Scale && value.Mantissa > kMaxMantissa / Pow10(scale - value.Scale)) {
        --scale;
    }
    Decimal sum{value.Mantissa * Pow10(scale - value.Scale), scale};
    if (scale >= addendScale) {
        sum.Mantissa += 5 * Pow10(scale - addendScale);
    }
    return sum;
}

}  // namespace

// The rule list, its source and the character buffer are left at their defaults: the copy rebuilds
// the rules in its first Localise that needs them and allocates its buffer when it first formats
// numbers.
LocalisedText::LocalisedText(const LocalisedText& other)
    : engine::Text(other),
      ILocalisationComponent(other),
      engine::Reflected(other),
      ScriptedText(other.ScriptedText),
      _rules(other._rules),
      _stringId(other._stringId),
      mParameters(other.mParameters != nullptr ? std::make_shared<std::vector<float>>(*other.mParameters) : nullptr),
      mIsLocalised(other.mIsLocalised),
      mLocalisedText(other.mLocalisedText),
      mDecimalSeperator(other.mDecimalSeperator),
      mThousandsSeperator(other.mThousandsSeperator) {}

void LocalisedText::Awake() {
    engine::Text::Awake();
    if (_stringId.empty() && !ScriptedText) {
        Logger::LogWarning("LocalisedText Field has no StringId; \nat " + Path() + ".");
    }
    // The flag is copied with the object, so a copy of an already localised text keeps its string
    // instead of falling back to the marker.
    if (!mIsLocalised) {
        ShowMarker(UnlocalisedStringPrefix, _stringId, UnlocalisedStringPostfix);
    }
}

std::string LocalisedText::Path() const { return framework::ComponentUtils::GetPath(transform()); }

// Goes straight to the base SetText, past the placeholder parser of this class, so braces in an id
// are not taken as placeholders.
void LocalisedText::ShowMarker(std::string_view prefix, std::string_view body, std::string_view postfix) {
    std::string marker;
    marker.reserve(prefix.size() + body.size() + postfix.size());
    marker.append(prefix).append(body).append(postfix);
    engine::Text::SetText(marker);
}

// With the flag cleared, parameter changes are stored but not rendered until the text is localised
// again, so the new id is never paired with a redraw of the old string.
void LocalisedText::SetStringId(std::string stringId) {
    _stringId = std::move(stringId);
    mIsLocalised = false;
}

void LocalisedText::Localise(LocalisationData& localisationData) {
    // The separators must be in place before the rendering at the end of this method, because the
    // number writer reads them from the members.
    const engine::NumberFormatInfo& format = localisationData.NumberFormat();
    mThousandsSeperator.assign(format.NumberGroupSeparator);
    mDecimalSeperator.assign(format.NumberDecimalSeparator);

    bool missing = false;
    std::string_view markerBody;
    if (!_stringId.empty()) {
        if (_rules != LocalisationRules::None) {
            // The rules are members of the data object: built once per object.
            if (!mHasRules || mRulesSource != &localisationData) {
                mLocalisationRules.clear();
                // Tested as bits, so a value of 3 selects the distance rules and the speed rule
                // together.
                const int bits = static_cast<int>(_rules);
                if ((bits & 1) != 0) {
                    mLocalisationRules.push_back(&localisationData.MetersLocalisationRule);
                    mLocalisationRules.push_back(&localisationData.KilometersLocalisationRule);
                }
                if ((bits & 2) != 0) {
                    mLocalisationRules.push_back(&localisationData.SpeedLocalisationRule);
                }
                // The list holds pointers into this data object. Remembering its address makes a
                // call with another object rebuild the list instead of using the old object's
                // rules.
                mRulesSource = &localisationData;
                mHasRules = true;
            }
            mLocalisedText = localisationData.GetLocalisedText(_stringId, false, mLocalisationRules);
        } else {
            mLocalisedText = localisationData.GetLocalisedText(_stringId, false);
        }
        if (mLocalisedText.empty()) {
            Logger::LogWarning("Missing or empty localisation string for " + _stringId + "; \nat " + Path() + ".");
            missing = true;
            markerBody = _stringId;
        }
    } else if (!ScriptedText) {
        mLocalisedText.clear();
        Logger::LogWarning("LocalisedText Field has no StringId; \nat " + Path() + ".");
        missing = true;
        markerBody = MissingString;
    }
    if (missing) {
        ShowMarker(MissingStringPrefix, markerBody, MissingStringPostfix);
    } else {
        // A scripted text without an id also comes here: its stored string is untouched and is
        // drawn again with the new separators.
        SetLocalisedText();
    }
    // Set even when the string was missing, so the text counts as handled and is not marked as
    // unlocalised.
    mIsLocalised = true;
}

void LocalisedText::SetLocalisedText(std::string localisedString) {
    mLocalisedText = std::move(localisedString);
    // Set before rendering so that later parameter changes redraw this string, although no id was
    // looked up.
    mIsLocalised = true;
    SetLocalisedText();
}

void LocalisedText::SetLocalisedText() {
    if (ScriptedText && mLocalisedText.empty()) {
        engine::Text::SetText("");
        return;
    }
    // Leaves the screen as it is, so a missing-string marker survives a later SetParameter.
    if (mLocalisedText.empty()) {
        return;
    }
    if (mParameters == nullptr || mParameters->empty()) {
        engine::Text::SetText(mLocalisedText);
        return;
    }
    // Unset slots stay 0: with two parameters, a {2} in the string prints 0. Entries past the
    // eighth are not read.
    std::array<float, MaxParameters> values{};
    const std::size_t count = std::min<std::size_t>(mParameters->size(), MaxParameters);
    std::copy_n(mParameters->begin(), count, values.begin());
    SetText(mLocalisedText, values[0], values[1], values[2], values[3], values[4], values[5], values[6], values[7]);
}

void LocalisedText::SetParameter(float parameter, int index) {
    // Remembers that the array is new, because then the first value must be drawn even if it
    // equals the 0 the slot was filled with.
    bool made = false;
    if (mParameters == nullptr) {
        mParameters = std::make_shared<std::vector<float>>(static_cast<std::size_t>(std::max(index + 1, 0)), 0.0f);
        made = true;
    }
    // A negative index is refused like one past the last: it has no slot.
    if (index >= MaxParameters || index < 0) {
        Logger::LogError("Invalid index specified to LocalisedText.");
        if (!made) {
            return;
        }
    } else {
        std::vector<float>& parameters = *mParameters;
        if (parameters.size() < static_cast<std::size_t>(index + 1)) {
            parameters.resize(static_cast<std::size_t>(index + 1), 0.0f);
        }
        float& slot = parameters[static_cast<std::size_t>(index)];
        // An unchanged value returns without a redraw, so callers may set the same number every
        // frame at little cost.
        if (slot != parameter) {
            slot = parameter;
        } else if (!made) {
            return;
        }
    }
    if (mIsLocalised) {
        SetLocalisedText();
    }
}

void LocalisedText::SetParameters(std::shared_ptr<std::vector<float>> parameters) {
    // Too many entries are reported but the array is still accepted; rendering uses the first
    // eight.
    if (parameters != nullptr && parameters->size() > static_cast<std::size_t>(MaxParameters)) {
        Logger::LogError("LocalisedText supports at most 8 parameters; \nat " + Path() + ".");
    }
    if (mParameters != nullptr && parameters != nullptr && *mParameters == *parameters) {
        return;
    }
    mParameters = std::move(parameters);
    if (mIsLocalised) {
        SetLocalisedText();
    }
}

void LocalisedText::SetChar(int index, char c) {
    if (index < 0) {
        return;
    }
    // Grows in steps of CharArrayExpansionLength and keeps what is already written: index 256 in a
    // buffer of 256 makes it 320 long.
    while (static_cast<std::size_t>(index) >= mInputCharArray.size()) {
        mInputCharArray.resize(mInputCharArray.size() + CharArrayExpansionLength, '\0');
    }
    mInputCharArray[static_cast<std::size_t>(index)] = c;
}

void LocalisedText::WriteText(std::string_view text, int& writeIndex) {
    for (char c : text) {
        SetChar(writeIndex++, c);
    }
}

void LocalisedText::SetText(std::string_view sourceText, float arg0, float arg1, float arg2, float arg3, float arg4,
                            float arg5, float arg6, float arg7) {
    // Allocated at the first formatted text and kept, so later calls overwrite the same storage.
    if (mInputCharArray.empty()) {
        mInputCharArray.assign(CharArrayLength, '\0');
    }
    const float values[MaxParameters] = {arg0, arg1, arg2, arg3, arg4, arg5, arg6, arg7};
    // Tracks the position inside a placeholder. In {0:0.00} the first 0 picks the argument, the
    // colon is skipped, the next 0 sets padding 1, the point enters Fraction and two zeros make
    // precision 2, so 1.5 is written as 1.50.
    enum class State { None, Open, Format, Fraction };
    State state = State::None;
    int number = 0;
    int padding = 0;
    int precision = 0;
    int writeIndex = 0;
    for (char c : sourceText) {
        if (c == '{') {
            state = State::Open;
            continue;
        }
        if (c == '}') {
            // The digit test below lets 8 through, but there are eight values, 0 to 7, so {8}
            // writes nothing.
            if (number >= 0 && number < MaxParameters) {
                AddFloatToInternalTextBackingArray(values[number], padding, precision, writeIndex);
            }
            state = State::None;
            number = 0;
            padding = 0;
            precision = 0;
            continue;
        }
        if (state == State::Open && c >= '0' && c <= '8') {
            number = c - '0';
            state = State::Format;
            continue;
        }
        if (state == State::Format) {
            if (c == '#' || c == ',' || c == ':') {
                continue;
            }
            if (c == '0') {
                ++padding;
                continue;
            }
            // A digit from 1 to 9 gives the number of decimals directly: {0:2} means two.
            if (c >= '1' && c <= '9') {
                precision = c - '0';
                continue;
            }
            if (c == '.') {
                state = State::Fraction;
                continue;
            }
        }
        if (state == State::Fraction && c == '0') {
            ++precision;
            continue;
        }
        SetChar(writeIndex++, c);
    }
    // The terminator is written first because SetChar may grow the buffer and move it; data() is
    // taken only afterwards. The length passed on leaves the terminator out.
    SetChar(writeIndex, '\0');
    SetCharArray(mInputCharArray.data(), static_cast<std::size_t>(writeIndex));
}

void LocalisedText::AddFloatToInternalTextBackingArray(float value, int padding, int precision, int& writeIndex) {
    if (value < 0.0f) {
        SetChar(writeIndex++, '-');
        value = -value;
    }
    Decimal decimal;
    if (!FromFloat(value, decimal)) {
        // The decimal type cannot hold it: write nothing rather than a wrong number.
        Logger::LogError("LocalisedText: value out of range for the number writer; \nat " + Path() + ".");
        return;
    }
    // Without any format the value is not rounded further and up to nine decimals are allowed, so
    // 3.14 prints as 3.14. With one, the half unit is added here and the extra digits are simply
    // cut off below.
    if (padding != 0 || precision != 0) {
        decimal = AddHalfUnit(decimal, std::min(precision, 9));
    } else {
        precision = 9;
    }
    const __int128 unit = Pow10(decimal.Scale);
    const __int128 integerPart = decimal.Mantissa / unit;
    AddIntegerToInternalTextBackingArray(static_cast<double>(integerPart), padding, writeIndex);
    if (precision == 0) {
        return;
    }
    __int128 fraction = decimal.Mantissa % unit;
    if (fraction == 0) {
        return;
    }
    WriteText(mDecimalSeperator, writeIndex);
    // Stops early once nothing is left. For 1.5 with two decimals the half unit made it 1.505, and
    // that remainder keeps the loop going long enough to write the closing 0 of 1.50.
    for (int written = 0; fraction != 0 && written < precision; ++written) {
        fraction *= 10;
        const int digit = static_cast<int>(fraction / unit);
        SetChar(writeIndex++, static_cast<char>('0' + digit));
        fraction -= static_cast<__int128>(digit) * unit;
    }
}

void LocalisedText::AddIntegerToInternalTextBackingArray(double number, int padding, int& writeIndex) {
    // Least significant first, into a small local run; then written in reading
    // order with the group separator before every third digit from the right.
    char digits[400];
    int count = 0;
    // Runs at least once, so zero still gets a digit. Padding keeps it going after the number is
    // used up: 7 with padding 2 yields 7, then 0, and reads 07.
    do {
        digits[count++] = static_cast<char>('0' + static_cast<int>(std::fmod(number, 10.0)));
        number /= 10.0;
    } while ((count < padding || number > 1.0 - 1e-15) && count < static_cast<int>(sizeof(digits)));
    for (int i = count - 1; i >= 0; --i) {
        SetChar(writeIndex++, digits[i]);
        // i counts the digits still to come, so 1234567 is split after the 1 and after the 4. The
        // last digit has no separator behind it.
        if (i > 0 && i % 3 == 0) {
            WriteText(mThousandsSeperator, writeIndex);
        }
    }
}

}  // namespace kiln
