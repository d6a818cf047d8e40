#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

// The UTF-8 signature our text files start with.
inline constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";

bool HasUtf8Bom(std::string_view text);
// The text without a leading signature (unchanged when it has none).
std::string_view StripUtf8Bom(std::string_view text);
// The text with exactly one leading signature: none is added when it is already there,
// so that a read-then-write round trip never doubles it.
std::string AddUtf8Bom(std::string_view text);

// One code point decoded from UTF-8. Length is the number of bytes it took, 0 when the
// bytes at the offset are not a well-formed sequence (overlong forms, surrogates, values
// above U+10FFFF, stray continuation bytes and truncated sequences all count as bad).
struct Utf8CodePoint {
    char32_t CodePoint = 0;
    int Length = 0;
};
// Throws std::out_of_range when offset is at or past the end.
Utf8CodePoint DecodeUtf8(std::string_view text, std::size_t offset);

bool IsValidUtf8(std::string_view text);

// Appends the UTF-8 form of a scalar value; surrogates and values above U+10FFFF throw
// std::invalid_argument.
void AppendUtf8(std::string& out, char32_t codePoint);

// Number of code points, counted as the bytes that are not continuation bytes, so that
// it is defined (and never throws) for any bytes; exact for valid UTF-8.
std::size_t CodePointCount(std::string_view text);

// UTF-16 form and length, in code units. Invalid UTF-8 throws std::invalid_argument
// naming the byte offset.
std::u16string ToUtf16(std::string_view text);
std::size_t Utf16Length(std::string_view text);

}  // namespace engine
