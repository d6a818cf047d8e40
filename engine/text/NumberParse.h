#pragma once

#include <cstdint>
#include <string_view>

namespace engine {

// Text-to-number conversion in the invariant culture, whatever the device's language:
// an optional sign, decimal digits and, for float and double, one '.' and an exponent
// ("1.5", "-2e3", ".5"), or "NaN" / "Infinity" (any case, with a sign for infinity).
// Leading and trailing white space is allowed; anything else (group separators such as
// "1,5", hex, trailing text) is refused. A value too large for the type is an overflow;
// a float or double too small to represent reads as zero.
enum class ParseStatus { Ok, Invalid, Overflow };

ParseStatus TryParseInt(std::string_view text, std::int32_t& value);
ParseStatus TryParseLong(std::string_view text, std::int64_t& value);
ParseStatus TryParseFloat(std::string_view text, float& value);
ParseStatus TryParseDouble(std::string_view text, double& value);

// The same, throwing std::invalid_argument for bad text and std::out_of_range for an
// overflow; both messages quote the text.
std::int32_t ParseInt(std::string_view text);
std::int64_t ParseLong(std::string_view text);
float ParseFloat(std::string_view text);
double ParseDouble(std::string_view text);

}  // namespace engine
