/*
 * Expands composite format strings into text. FormatList copies literal text and hands each '{' to
 * AppendPlaceholder, which parses index, alignment and specifier and lets AppendValue write the
 * argument. Numbers are first turned into DecimalDigits, then rounded and written as decimal text,
 * so rounding never goes through binary arithmetic. The helpers append to a caller's string, and
 * AppendPlaceholder returns the offset at which scanning resumes. Errors are thrown through Fail,
 * which discards the text built so far.
 */
#include "engine/text/Format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <system_error>

#include "engine/text/Utf8.h"

namespace engine {

namespace {

// Generous bounds that keep a bad format string from asking for huge allocations.
constexpr int kMaxIndex = 1000000;
constexpr int kMaxAlignment = 100000;
// Bounds the precision of N, F and D as well as the placeholders on either side of a custom
// pattern's point.
constexpr int kMaxPrecision = 99;

// The offset refers to the whole format string, which is quoted in the message, so one bad
// placeholder can be found among several.
[[noreturn]] void Fail(std::string_view format, std::size_t offset, const std::string& what) {
    throw std::invalid_argument("Format: " + what + " at offset " + std::to_string(offset) + " in \"" +
                                std::string(format) + "\"");
}

// A finite number as decimal digits: value = 0.Digits x 10^Point, so the first Point digits
// form the integer part. Digits has no leading or trailing zeros and is empty for zero.
struct DecimalDigits {
    // May stay set when the digits are empty, as for -0.0 or a value rounded to zero; the writers
    // leave the sign out then.
    bool Negative = false;
    // 1200 is held as "12" with Point 4, and 0.05 as "5" with Point -1.
    std::string Digits;
    int Point = 0;
};

// Dropping trailing zeros keeps the value, because Point counts from the front. Zero gets Point 0
// so that it has one form whatever it was rounded from.
void StripTrailingZeros(DecimalDigits& d) {
    while (!d.Digits.empty() && d.Digits.back() == '0') {
        d.Digits.pop_back();
    }
    if (d.Digits.empty()) {
        d.Point = 0;
    }
}

DecimalDigits FromUnsigned(std::uint64_t magnitude, bool negative) {
    DecimalDigits d;
    d.Negative = negative;
    if (magnitude != 0) {
        char buffer[24];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude);
        d.Digits.assign(buffer, result.ptr);
        // Taken before the zeros are stripped: 1200 has Point 4 although only "12" remains.
        d.Point = static_cast<int>(d.Digits.size());
        StripTrailingZeros(d);
    }
    return d;
}

// The shortest digits that read back to the same value, from "d.ddde+XX".
template <typename Float>
DecimalDigits FromFloat(Float value) {
    DecimalDigits d;
    d.Negative = std::signbit(value);
    if (value == Float{0}) {
        return d;
    }
    char buffer[64];
    // Without a precision argument, to_chars writes the shortest digits that round-trip for this
    // type.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const std::size_t e = text.find('e');
    for (std::size_t i = d.Negative ? 1 : 0; i < e; ++i) {
        if (text[i] != '.') {
            d.Digits.push_back(text[i]);
        }
    }
    int exponent = 0;
    const char* first = text.data() + e + 1;
    // from_chars accepts a leading '-' but not a '+', so the plus has to be skipped.
    if (*first == '+') {
        ++first;
    }
    std::from_chars(first, text.data() + text.size(), exponent);
    // Scientific form has one digit before the point and DecimalDigits has none, hence the extra
    // one: 1234.5 is written 1.2345e+03 and becomes "12345" with Point 4.
    d.Point = exponent + 1;
    StripTrailingZeros(d);
    return d;
}

// Rounds to the given number of decimals, halves away from zero.
void RoundTo(DecimalDigits& d, int decimals) {
    // The number of digits that survive, and so the index of the first one dropped. For 1.005 with
    // two decimals, "1005" and Point 1 give keep 3; the dropped '5' rounds "100" up to "101",
    // which is 1.01.
    const long keep = static_cast<long>(d.Point) + decimals;
    if (keep >= static_cast<long>(d.Digits.size())) {
        return;
    }
    // The first significant digit lies beyond the place that decides the rounding, so the result
    // is zero: 0.004 with one decimal has Point -2 and keep -1.
    if (keep < 0) {
        d.Digits.clear();
        d.Point = 0;
        return;
    }
    const bool up = d.Digits[static_cast<std::size_t>(keep)] >= '5';
    d.Digits.resize(static_cast<std::size_t>(keep));
    if (up) {
        long i = keep - 1;
        while (i >= 0 && d.Digits[static_cast<std::size_t>(i)] == '9') {
            d.Digits[static_cast<std::size_t>(i)] = '0';
            --i;
        }
        // The carry ran past the front, so the number gains a digit. 9.99 with one decimal goes
        // from "99" to "00" to "100" with Point 2, which is 10. With keep 0 the loop is not
        // entered, and 0.5 without decimals becomes 1.
        if (i < 0) {
            d.Digits.insert(d.Digits.begin(), '1');
            ++d.Point;
        } else {
            ++d.Digits[static_cast<std::size_t>(i)];
        }
    }
    StripTrailingZeros(d);
}

// Positions outside the stored digits read as '0'. The writers rely on this for padding, for the
// stripped trailing zeros and for the zeros between the point and the first digit.
char DigitAt(const DecimalDigits& d, long index) {
    return index >= 0 && index < static_cast<long>(d.Digits.size()) ? d.Digits[static_cast<std::size_t>(index)] : '0';
}

void AppendSign(const DecimalDigits& d, const NumberFormatInfo& nf, std::string& out) {
    // Must be called after rounding, so that -0.004 with two decimals comes out as 0.00 without a
    // sign.
    if (d.Negative && !d.Digits.empty()) {
        out.append(nf.NegativeSign);
    }
}

// The integer part, at least minDigits long (zero-padded), optionally grouped by three.
void AppendInteger(const DecimalDigits& d, int minDigits, std::string_view groupSeparator, bool grouped,
                   std::string& out) {
    // With minDigits 0 and a value below one nothing is written, so the pattern "#.##" shows 0.5
    // as ".5".
    const int count = std::max(d.Point, minDigits);
    for (int i = 0; i < count; ++i) {
        const int fromEnd = count - i;
        // Separators are placed by the distance from the right end: 1234567 gets them before the
        // digits with 6 and 3 places left. Testing i keeps 123456 from starting with one.
        if (grouped && i > 0 && fromEnd % 3 == 0) {
            out.append(groupSeparator);
        }
        // Counts back from the decimal point, so places beyond the number get a negative index and
        // read as zero: 5 with three digits reads indexes -2, -1 and 0, giving "005".
        out.push_back(DigitAt(d, static_cast<long>(d.Point) - fromEnd));
    }
}

void AppendFraction(const DecimalDigits& d, int decimals, const NumberFormatInfo& nf, std::string& out) {
    if (decimals <= 0) {
        return;
    }
    out.append(nf.NumberDecimalSeparator);
    for (int j = 0; j < decimals; ++j) {
        out.push_back(DigitAt(d, static_cast<long>(d.Point) + j));
    }
}

// Shortest form: fixed notation unless the value is very large or very small for its type.
void AppendPlain(const DecimalDigits& d, int typePrecision, const NumberFormatInfo& nf, std::string& out) {
    if (d.Digits.empty()) {
        out.push_back('0');
        return;
    }
    AppendSign(d, nf, out);
    const int count = static_cast<int>(d.Digits.size());
    // Point is one above the scientific exponent. For a double, 1e14 has Point 15 and stays fixed,
    // while 1e15 has 16 and becomes 1E+15; 0.0001 has Point -3 and stays fixed, 0.00001 becomes
    // 1E-05. Taking count into account keeps a whole number fixed when its significant digits
    // reach the point, as with 1234567890123456.
    if (d.Point > std::max(count, typePrecision) || d.Point < -3) {
        out.push_back(d.Digits[0]);
        if (count > 1) {
            out.append(nf.NumberDecimalSeparator);
            out.append(d.Digits, 1);
        }
        const int exponent = d.Point - 1;
        out.append(exponent < 0 ? "E-" : "E+");
        const std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
        if (digits.size() < 2) {
            out.push_back('0');
        }
        out.append(digits);
        return;
    }
    AppendInteger(d, 1, {}, false, out);
    // The difference is zero or negative for a whole number, and AppendFraction then leaves out
    // the separator too.
    AppendFraction(d, count - d.Point, nf, out);
}

enum class Style { Plain, Number, Fixed, Digits, Custom };

// The parsed form of the text after ':'. Precision serves the letter styles, and the remaining
// fields are filled in only for a custom pattern.
struct Specifier {
    Style Kind = Style::Plain;
    int Precision = -1;  // -1: the default of the style
    // Custom patterns.
    int MinInteger = 0;
    int MinFraction = 0;
    int MaxFraction = 0;
    bool Grouped = false;
};

Specifier ParseSpecifier(std::string_view format, std::size_t offset, std::string_view spec) {
    Specifier s;
    if (spec.empty()) {
        return s;
    }
    const char letter = spec[0];
    // The first character decides the kind: a letter selects a standard style with an optional
    // precision, anything else is read as a custom pattern.
    if ((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')) {
        switch (letter) {
            case 'N': case 'n': s.Kind = Style::Number; break;
            case 'F': case 'f': s.Kind = Style::Fixed; break;
            case 'D': case 'd': s.Kind = Style::Digits; break;
            default: Fail(format, offset, "unsupported format specifier \"" + std::string(spec) + "\"");
        }
        const std::string_view digits = spec.substr(1);
        if (!digits.empty()) {
            int precision = 0;
            const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), precision);
            if (result.ec != std::errc() || result.ptr != digits.data() + digits.size() || digits[0] == '+' ||
                precision > kMaxPrecision) {
                Fail(format, offset, "bad precision in format specifier \"" + std::string(spec) + "\" (0 to 99)");
            }
            s.Precision = precision;
        }
        return s;
    }
    // Custom pattern: [#0,]* then optionally '.' and [0#]*.
    s.Kind = Style::Custom;
    // Splits at the first point. Without one, the integer part is the whole pattern; a second
    // point ends up in the fraction, where it is rejected.
    const std::size_t point = spec.find('.');
    const std::string_view integer = spec.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : spec.substr(point + 1);
    bool seenZero = false;
    for (std::size_t i = 0; i < integer.size(); ++i) {
        const char c = integer[i];
        if (c == ',') {
            // A comma needs a digit after it: a trailing one would mean scaling, not grouping.
            if (i + 1 == integer.size()) {
                Fail(format, offset, "a ',' must be followed by a digit placeholder in \"" + std::string(spec) + "\"");
            }
            s.Grouped = true;
        } else if (c == '0' || c == '#') {
            seenZero = seenZero || c == '0';
            // From the first '0' on, every placeholder is a forced digit, even a '#': "#,0" needs
            // one digit and "0##" needs three.
            if (seenZero) {
                ++s.MinInteger;
            }
        } else {
            Fail(format, offset, "unsupported format specifier \"" + std::string(spec) + "\"");
        }
    }
    for (std::size_t i = 0; i < fraction.size(); ++i) {
        const char c = fraction[i];
        if (c == '0') {
            // The last '0' sets the minimum, so "0.#0" always shows two decimals.
            s.MinFraction = static_cast<int>(i) + 1;
        } else if (c != '#') {
            Fail(format, offset, "unsupported format specifier \"" + std::string(spec) + "\"");
        }
    }
    s.MaxFraction = static_cast<int>(fraction.size());
    if (s.MaxFraction > kMaxPrecision || s.MinInteger > kMaxPrecision) {
        Fail(format, offset, "too many digit placeholders in \"" + std::string(spec) + "\"");
    }
    return s;
}

void AppendSpecial(double value, const NumberFormatInfo& nf, std::string& out) {
    if (std::isnan(value)) {
        out.append(nf.NaNSymbol);
    } else {
        out.append(value < 0 ? nf.NegativeInfinitySymbol : nf.PositiveInfinitySymbol);
    }
}

// Works in two steps: the argument's kind decides how its digits are obtained, then the
// specifier's style decides how they are rounded and written. NaN and the infinities have no
// digits, so they return between the two and no style applies to them.
void AppendNumber(const NumberFormatInfo& nf, const FormatArg& arg, const Specifier& spec, std::string_view format,
                  std::size_t offset, std::string& out) {
    const bool integral = arg.GetKind() == FormatArg::Kind::Signed || arg.GetKind() == FormatArg::Kind::Unsigned;
    DecimalDigits d;
    // Integers are always written in full (a uint64 has at most 20 digits);
    // only floating-point values switch to the exponent form.
    int typePrecision = 20;
    switch (arg.GetKind()) {
        case FormatArg::Kind::Signed: {
            const std::int64_t v = arg.Signed();
            // Negate in unsigned arithmetic so that the most negative value has a magnitude.
            const std::uint64_t magnitude = v < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
            d = FromUnsigned(magnitude, v < 0);
            break;
        }
        case FormatArg::Kind::Unsigned:
            d = FromUnsigned(arg.Unsigned(), false);
            break;
        case FormatArg::Kind::Float:
            if (!std::isfinite(arg.Float())) {
                AppendSpecial(arg.Float(), nf, out);
                return;
            }
            // Converted as a float, not widened to double first, so 0.1f yields the single digit 1
            // and not the longer digits of its double value.
            d = FromFloat(arg.Float());
            typePrecision = 7;
            break;
        case FormatArg::Kind::Double:
            if (!std::isfinite(arg.Double())) {
                AppendSpecial(arg.Double(), nf, out);
                return;
            }
            d = FromFloat(arg.Double());
            typePrecision = 15;
            break;
        default:
            break;
    }
    switch (spec.Kind) {
        case Style::Plain:
            AppendPlain(d, typePrecision, nf, out);
            break;
        case Style::Digits:
            if (!integral) {
                Fail(format, offset, "format D needs an integer argument");
            }
            AppendSign(d, nf, out);
            // At least one digit, which covers both the unset precision of -1 and an explicit 0;
            // zero therefore prints as "0".
            AppendInteger(d, std::max(spec.Precision, 1), {}, false, out);
            break;
        case Style::Number:
        case Style::Fixed: {
            const int decimals = spec.Precision >= 0 ? spec.Precision : nf.NumberDecimalDigits;
            // Rounding comes before the sign and the integer part because it can clear the number
            // or add a digit to it.
            RoundTo(d, decimals);
            AppendSign(d, nf, out);
            AppendInteger(d, 1, nf.NumberGroupSeparator, spec.Kind == Style::Number, out);
            AppendFraction(d, decimals, nf, out);
            break;
        }
        case Style::Custom: {
            RoundTo(d, spec.MaxFraction);
            AppendSign(d, nf, out);
            AppendInteger(d, spec.MinInteger, nf.NumberGroupSeparator, spec.Grouped, out);
            // The significant decimals left after rounding, raised to the forced minimum: 1.5
            // gives one decimal under "0.0##" and two under "0.00". RoundTo has already limited
            // them to MaxFraction.
            const int shown = std::max(static_cast<int>(d.Digits.size()) - d.Point, spec.MinFraction);
            AppendFraction(d, shown, nf, out);
            break;
        }
    }
}

void AppendValue(const CultureInfo& culture, const FormatArg& arg, std::string_view spec, std::string_view format,
                 std::size_t offset, std::string& out) {
    switch (arg.GetKind()) {
        case FormatArg::Kind::Text:
        case FormatArg::Kind::Bool:
            if (!spec.empty()) {
                Fail(format, offset, "format specifier \"" + std::string(spec) + "\" on a non-numeric argument");
            }
            if (arg.GetKind() == FormatArg::Kind::Text) {
                out.append(arg.Text());
            } else {
                out.append(arg.Bool() ? "True" : "False");
            }
            return;
        default:
            // The specifier is parsed only on this path, so a text or bool with one is reported as
            // a mismatch whether or not the specifier is well formed.
            AppendNumber(culture.NumberFormat, arg, ParseSpecifier(format, offset, spec), format, offset, out);
    }
}

// Reads a run of decimal digits (at least one) no larger than limit.
int ReadNumber(std::string_view format, std::size_t& i, int limit, std::size_t placeholder, const char* what) {
    const std::size_t start = i;
    long value = 0;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
        value = value * 10 + (format[i] - '0');
        // Tested after each digit, so a long run of digits fails before the value can overflow.
        if (value > limit) {
            Fail(format, placeholder, std::string(what) + " above " + std::to_string(limit));
        }
        ++i;
    }
    if (i == start) {
        Fail(format, start, std::string("expected ") + what);
    }
    return static_cast<int>(value);
}

// Appends the placeholder starting at the '{' at offset; returns the offset after its '}'.
std::size_t AppendPlaceholder(const CultureInfo& culture, std::string_view format, std::size_t offset,
                              std::span<const FormatArg> args, std::string& out) {
    std::size_t i = offset + 1;
    const int index = ReadNumber(format, i, kMaxIndex, offset, "an argument index");
    int alignment = 0;
    // No white space is skipped, so "{0, 5}" fails with "expected an alignment".
    if (i < format.size() && format[i] == ',') {
        ++i;
        const bool left = i < format.size() && format[i] == '-';
        if (left) {
            ++i;
        }
        alignment = ReadNumber(format, i, kMaxAlignment, offset, "an alignment");
        if (left) {
            alignment = -alignment;
        }
    }
    std::string_view spec;
    if (i < format.size() && format[i] == ':') {
        const std::size_t start = ++i;
        // The specifier runs to the first '}', so a doubled brace has no literal meaning inside
        // it.
        while (i < format.size() && format[i] != '}') {
            if (format[i] == '{') {
                Fail(format, i, "'{' inside a format specifier");
            }
            ++i;
        }
        spec = format.substr(start, i - start);
    }
    // Has to precede the next test, which reads the character at i.
    if (i >= format.size()) {
        Fail(format, offset, "unterminated placeholder");
    }
    if (format[i] != '}') {
        Fail(format, i, "unexpected character in a placeholder");
    }
    if (static_cast<std::size_t>(index) >= args.size()) {
        Fail(format, offset,
             "index " + std::to_string(index) + " out of range (" + std::to_string(args.size()) + " arguments)");
    }
    if (alignment == 0) {
        AppendValue(culture, args[static_cast<std::size_t>(index)], spec, format, offset, out);
    } else {
        // The padding depends on the finished length and may come first, so the value is built in
        // its own string.
        std::string value;
        AppendValue(culture, args[static_cast<std::size_t>(index)], spec, format, offset, value);
        const std::size_t width = static_cast<std::size_t>(alignment < 0 ? -alignment : alignment);
        // Counts code points, not bytes: the French group separator takes three bytes but one
        // column of the width.
        const std::size_t length = CodePointCount(value);
        const std::size_t padding = length < width ? width - length : 0;
        if (alignment > 0) {
            out.append(padding, ' ');
        }
        out.append(value);
        if (alignment < 0) {
            out.append(padding, ' ');
        }
    }
    return i + 1;
}

}  // namespace

std::string FormatList(const CultureInfo& culture, std::string_view format, std::span<const FormatArg> args) {
    std::string out;
    out.reserve(format.size() + 8 * args.size());
    std::size_t i = 0;
    while (i < format.size()) {
        const char c = format[i];
        // A brace followed by itself is a literal, and pairs are taken from the left. In "{{{0}}}"
        // the first two give '{', the third opens the placeholder, and the braces after its end
        // give '}'.
        const bool doubled = i + 1 < format.size() && format[i + 1] == c;
        if (c == '{' && !doubled) {
            i = AppendPlaceholder(culture, format, i, args, out);
        } else if (c == '}' && !doubled) {
            Fail(format, i, "unmatched '}'");
        } else {
            out.push_back(c);
            // Only a brace pair is consumed as two characters; other repeated characters, as in
            // "aa", advance one at a time.
            i += (c == '{' || c == '}') ? 2 : 1;
        }
    }
    return out;
}

}  // namespace engine
