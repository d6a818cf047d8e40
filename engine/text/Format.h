#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/text/CultureInfo.h"

namespace engine {

// One argument of Format: a number, a text or a bool. Texts are viewed, not copied, so an
// argument lives only as long as the call that formats it.
class FormatArg {
public:
    enum class Kind { Signed, Unsigned, Float, Double, Bool, Text };

    template <typename T>
        requires std::integral<T> && (!std::same_as<T, bool>) && (!std::same_as<T, char>) &&
                 (!std::same_as<T, wchar_t>) && (!std::same_as<T, char8_t>) && (!std::same_as<T, char16_t>) &&
                 (!std::same_as<T, char32_t>)
    FormatArg(T value) {  // NOLINT: implicit on purpose, Format builds these from its arguments
        if constexpr (std::is_signed_v<T>) {
            mKind = Kind::Signed;
            mSigned = value;
        } else {
            mKind = Kind::Unsigned;
            mUnsigned = value;
        }
    }
    FormatArg(float value) : mKind(Kind::Float), mFloat(value) {}
    FormatArg(double value) : mKind(Kind::Double), mDouble(value) {}
    FormatArg(bool value) : mKind(Kind::Bool), mBool(value) {}
    FormatArg(std::string_view value) : mKind(Kind::Text), mText(value) {}
    FormatArg(const std::string& value) : mKind(Kind::Text), mText(value) {}
    FormatArg(const char* value) : mKind(Kind::Text), mText(value == nullptr ? std::string_view() : value) {}
    // A char would be ambiguous between a letter and a number; long double has no fixed width.
    FormatArg(char) = delete;
    FormatArg(long double) = delete;

    Kind GetKind() const { return mKind; }
    std::int64_t Signed() const { return mSigned; }
    std::uint64_t Unsigned() const { return mUnsigned; }
    float Float() const { return mFloat; }
    double Double() const { return mDouble; }
    bool Bool() const { return mBool; }
    std::string_view Text() const { return mText; }

private:
    Kind mKind;
    union {
        std::int64_t mSigned;
        std::uint64_t mUnsigned;
        float mFloat;
        double mDouble;
        bool mBool;
    };
    std::string_view mText;
};

// Composite formatting: "{index[,alignment][:specifier]}" placeholders, "{{" and "}}" for
// literal braces. Alignment pads with spaces to that many code points, on the left when
// positive and on the right when negative. Number specifiers:
//   (none)  shortest text that reads back to the same value, with the culture's decimal
//           separator; exponent form ("1E+15", "1E-05") for very large or small values
//   N/n[p]  group separators and p decimals (default: the culture's, 2)
//   F/f[p]  p decimals, no group separators (default 2)
//   D/d[p]  integers only: at least p digits, zero-padded
//   custom  a pattern of '0' (digit always shown), '#' (digit when significant),
//           ',' (group separators) and one '.', as in "0.00", "#,0" or "000"
// Rounding is to the nearest, halves away from zero, applied to the shortest decimal form
// of a float or double (so 1.005 with two decimals is 1.01). A result that rounds to
// zero is written without a sign. Texts and bools take no specifier.
// A malformed format string, an index with no argument or a specifier that does not
// suit its argument throws std::invalid_argument saying what and where.
std::string FormatList(const CultureInfo& culture, std::string_view format, std::span<const FormatArg> args);

template <typename... Args>
std::string Format(const CultureInfo& culture, std::string_view format, const Args&... args) {
    const std::array<FormatArg, sizeof...(Args)> list{FormatArg(args)...};
    return FormatList(culture, format, list);
}

}  // namespace engine
