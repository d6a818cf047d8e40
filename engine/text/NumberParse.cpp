/*
 * Converts text to integers and floating-point numbers without consulting any locale. The four
 * TryParse functions forward to one template for integers and one for floating types, and these
 * write the output only when they return Ok, so a caller's default survives a failure. The
 * throwing functions pass the matching TryParse function to a shared helper that turns the status
 * into an exception. Nothing is kept between calls.
 */
#include "engine/text/NumberParse.h"

#include <charconv>
#include <limits>
#include <stdexcept>
#include <string>
#include <system_error>

namespace engine {

namespace {

// The range from tab to carriage return also covers line feed, vertical tab and form feed.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return text;
}

// Only text is folded, and only its ASCII letters, so the second argument must already be in lower
// case.
bool EqualsIgnoreCase(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) {
            return false;
        }
    }
    return true;
}

// Works in two passes: the first checks that everything after the sign is a digit, the second
// accumulates. Bad characters therefore win over size, and a long run of digits ending in a letter
// is Invalid, not Overflow.
template <typename Int>
ParseStatus TryParseInteger(std::string_view text, Int& value) {
    text = Trim(text);
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        text.remove_prefix(1);
    }
    // Catches blank text as well as a lone sign.
    if (text.empty()) {
        return ParseStatus::Invalid;
    }
    for (const char c : text) {
        if (!IsDigit(c)) {
            return ParseStatus::Invalid;
        }
    }
    // Accumulate the magnitude unsigned; the most negative value is one more than the largest.
    using Unsigned = std::make_unsigned_t<Int>;
    const Unsigned limit = static_cast<Unsigned>(std::numeric_limits<Int>::max()) + (negative ? 1u : 0u);
    Unsigned magnitude = 0;
    for (const char c : text) {
        const auto digit = static_cast<Unsigned>(c - '0');
        // Tests before multiplying, since unsigned arithmetic would wrap silently. For a 32-bit
        // "2147483648" the magnitude is 214748364 when the digit 8 arrives; the positive limit
        // gives (2147483647 - 8) / 10 = 214748363, so it overflows, while with a minus sign the
        // bound is 214748364 and it fits.
        if (magnitude > (limit - digit) / 10) {
            return ParseStatus::Overflow;
        }
        magnitude = magnitude * 10 + digit;
    }
    // Negating in unsigned arithmetic keeps the most negative value reachable, because its
    // magnitude has no positive signed counterpart.
    value = negative ? static_cast<Int>(Unsigned{0} - magnitude) : static_cast<Int>(magnitude);
    return ParseStatus::Ok;
}

// Handles the special words, then scans the whole grammar by hand, and only then lets from_chars
// compute the value. The scan also gathers the decimal magnitude needed if the result is out of
// range.
template <typename Float>
ParseStatus TryParseFloating(std::string_view text, Float& value) {
    text = Trim(text);
    const bool negative = !text.empty() && text.front() == '-';
    std::string_view body = text;
    // from_chars does not accept a leading plus, so the sign is removed here and applied to the
    // result at the end.
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        body.remove_prefix(1);
    }
    if (EqualsIgnoreCase(body, "infinity")) {
        value = negative ? -std::numeric_limits<Float>::infinity() : std::numeric_limits<Float>::infinity();
        return ParseStatus::Ok;
    }
    // Compares the text with its sign still on, so "-nan" does not match and is later refused for
    // having no digits.
    if (EqualsIgnoreCase(text, "nan")) {
        value = std::numeric_limits<Float>::quiet_NaN();
        return ParseStatus::Ok;
    }
    // Check the grammar ourselves: from_chars also takes "inf", "nan(...)" and stops
    // quietly at the first character it does not understand.
    std::size_t i = 0;
    std::size_t digits = 0;
    // Decimal magnitude of the written digits (value in [10^(m-1), 10^m)), so that an
    // out-of-range result can be told apart: overflow above 1, underflow below.
    bool seenNonZero = false;
    long integerDigits = 0;
    long fractionZeros = 0;
    while (i < body.size() && IsDigit(body[i])) {
        seenNonZero = seenNonZero || body[i] != '0';
        // Leading zeros do not count: "007" has one integer digit.
        if (seenNonZero) ++integerDigits;
        ++digits;
        ++i;
    }
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && IsDigit(body[i])) {
            if (!seenNonZero) {
                seenNonZero = body[i] != '0';
                if (!seenNonZero) ++fractionZeros;
            }
            ++digits;
            ++i;
        }
    }
    // "123.4" gives 3 and "0.001" gives -2, as 0.001 lies in [10^-3, 10^-2).
    const long magnitude = integerDigits > 0 ? integerDigits : -fractionZeros;
    // Refuses "." and "e5", while digits on just one side of the point are enough.
    if (digits == 0) {
        return ParseStatus::Invalid;
    }
    long exponent = 0;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) {
            negativeExponent = body[i] == '-';
            ++i;
        }
        if (i == body.size()) {
            return ParseStatus::Invalid;
        }
        while (i < body.size() && IsDigit(body[i])) {
            // Stops growing once it reaches 100000, so a very long exponent cannot overflow the
            // long; the remaining digits are still consumed.
            if (exponent < 100000) exponent = exponent * 10 + (body[i] - '0');
            ++i;
        }
        if (negativeExponent) exponent = -exponent;
    }
    if (i != body.size()) {
        return ParseStatus::Invalid;
    }
    Float parsed{};
    const auto result = std::from_chars(body.data(), body.data() + body.size(), parsed, std::chars_format::general);
    if (result.ptr != body.data() + body.size()) {
        return ParseStatus::Invalid;
    }
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars reports both directions with the same error. "1e400" gives 1 + 400 = 401 and
        // is an overflow; "1e-400" gives 1 - 400 = -399 and becomes zero, which keeps its sign
        // below.
        if (magnitude + exponent > 0) {
            return ParseStatus::Overflow;
        }
        parsed = Float{0};
    } else if (result.ec != std::errc()) {
        return ParseStatus::Invalid;
    }
    value = negative ? -parsed : parsed;
    return ParseStatus::Ok;
}

// The exceptions quote the original text, before trimming. Invalid leaves the switch to reach the
// final throw.
template <typename T>
T ParseOrThrow(std::string_view text, ParseStatus (*tryParse)(std::string_view, T&), const char* type) {
    T value{};
    switch (tryParse(text, value)) {
        case ParseStatus::Ok:
            return value;
        case ParseStatus::Overflow:
            throw std::out_of_range(std::string("Parse: \"") + std::string(text) + "\" is out of range for " + type);
        case ParseStatus::Invalid:
            break;
    }
    throw std::invalid_argument(std::string("Parse: \"") + std::string(text) + "\" is not a valid " + type);
}

}  // namespace

ParseStatus TryParseInt(std::string_view text, std::int32_t& value) { return TryParseInteger(text, value); }
ParseStatus TryParseLong(std::string_view text, std::int64_t& value) { return TryParseInteger(text, value); }
ParseStatus TryParseFloat(std::string_view text, float& value) { return TryParseFloating(text, value); }
ParseStatus TryParseDouble(std::string_view text, double& value) { return TryParseFloating(text, value); }

std::int32_t ParseInt(std::string_view text) { return ParseOrThrow<std::int32_t>(text, TryParseInt, "int"); }
std::int64_t ParseLong(std::string_view text) { return ParseOrThrow<std::int64_t>(text, TryParseLong, "long"); }
float ParseFloat(std::string_view text) { return ParseOrThrow<float>(text, TryParseFloat, "float"); }
double ParseDouble(std::string_view text) { return ParseOrThrow<double>(text, TryParseDouble, "double"); }

}  // namespace engine
