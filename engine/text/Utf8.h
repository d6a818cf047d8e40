#pragma once

#include <cstddef>
#include <cstdint>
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
// The text with every byte that is not part of a well-formed sequence replaced by
// U+FFFD, so that outside bytes can be quoted in a message or a JSON string.
std::string ToValidUtf8(std::string_view text);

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

// Calls unit(char16_t) for every UTF-16 code unit of the text, in order, without
// allocating (for per-frame text and hashes). Unlike ToUtf16 it never throws: a byte that
// starts no well-formed sequence gives one U+FFFD, as a lenient decoder would.
template <typename UnitFunction>
void ForEachUtf16Unit(std::string_view text, UnitFunction&& unit) {
    std::size_t offset = 0;
    while (offset < text.size()) {
        const Utf8CodePoint decoded = DecodeUtf8(text, offset);
        if (decoded.Length == 0) {
            unit(u'\uFFFD');
            offset += 1;
            continue;
        }
        const std::uint32_t cp = decoded.CodePoint;
        if (cp < 0x10000u) {
            unit(static_cast<char16_t>(cp));
        } else {
            unit(static_cast<char16_t>(0xD800u + ((cp - 0x10000u) >> 10)));
            unit(static_cast<char16_t>(0xDC00u + ((cp - 0x10000u) & 0x3FFu)));
        }
        offset += static_cast<std::size_t>(decoded.Length);
    }
}

}  // namespace engine
