/*
 * Decodes, encodes, checks and measures UTF-8. DecodeUtf8 holds the rules for well-formed
 * sequences and reports bad bytes as length 0; its callers differ in their answer to that:
 * IsValidUtf8 returns false, ToValidUtf8 substitutes, and the UTF-16 functions throw. Each of them
 * walks the text by adding the decoded length to an offset. The signature helpers and
 * CodePointCount look at raw bytes without decoding.
 */
#include "engine/text/Utf8.h"

#include <cstdint>
#include <stdexcept>

namespace engine {

namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0u) == 0x80u; }

// Decodes the code point at offset or throws, naming where the text went wrong.
Utf8CodePoint DecodeOrThrow(std::string_view text, std::size_t offset) {
    const Utf8CodePoint decoded = DecodeUtf8(text, offset);
    if (decoded.Length == 0) {
        throw std::invalid_argument("UTF-8: invalid byte sequence at offset " + std::to_string(offset));
    }
    return decoded;
}

}  // namespace

bool HasUtf8Bom(std::string_view text) { return text.starts_with(Utf8Bom); }

// The result is a view into the same storage, and at most one signature is removed.
std::string_view StripUtf8Bom(std::string_view text) {
    return HasUtf8Bom(text) ? text.substr(Utf8Bom.size()) : text;
}

std::string AddUtf8Bom(std::string_view text) {
    std::string result;
    if (!HasUtf8Bom(text)) {
        result.reserve(Utf8Bom.size() + text.size());
        result.append(Utf8Bom);
    }
    result.append(text);
    return result;
}

// Classifies the lead byte to get the length and the first value bits, then adds six bits from
// each following byte. An offset past the end is a caller's error and throws, while malformed
// bytes are an ordinary result.
Utf8CodePoint DecodeUtf8(std::string_view text, std::size_t offset) {
    if (offset >= text.size()) {
        throw std::out_of_range("UTF-8: offset " + std::to_string(offset) + " is past the end of a text of " +
                                std::to_string(text.size()) + " bytes");
    }
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[offset + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80u) {
        return {lead, 1};
    }
    int length = 0;
    char32_t value = 0;
    // Bounds on the second byte rule out overlong forms, surrogates and values above U+10FFFF.
    unsigned char secondMin = 0x80u;
    unsigned char secondMax = 0xBFu;
    // The leads 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
    if (lead >= 0xC2u && lead <= 0xDFu) {
        length = 2;
        value = lead & 0x1Fu;
    } else if (lead >= 0xE0u && lead <= 0xEFu) {
        length = 3;
        value = lead & 0x0Fu;
        // After 0xE0 a smaller second byte would encode a value below U+0800, which fits in two
        // bytes; after 0xED a larger one would reach the surrogates from U+D800.
        if (lead == 0xE0u) secondMin = 0xA0u;
        if (lead == 0xEDu) secondMax = 0x9Fu;
    } else if (lead >= 0xF0u && lead <= 0xF4u) {
        length = 4;
        value = lead & 0x07u;
        // The same idea for four bytes: the lower bound keeps values at U+10000 or more, the upper
        // one at U+10FFFF or less.
        if (lead == 0xF0u) secondMin = 0x90u;
        if (lead == 0xF4u) secondMax = 0x8Fu;
    } else {
        return {};
    }
    // Has to precede the reads below, which index the text without a bounds check.
    if (text.size() - offset < static_cast<std::size_t>(length)) {
        return {};
    }
    if (byte(1) < secondMin || byte(1) > secondMax) {
        return {};
    }
    for (int i = 1; i < length; ++i) {
        const unsigned char next = byte(static_cast<std::size_t>(i));
        if (!IsContinuation(next)) {
            return {};
        }
        // For E2 82 AC the value goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (next & 0x3Fu);
    }
    return {value, length};
}

std::string ToValidUtf8(std::string_view text) {
    std::string valid;
    valid.reserve(text.size());
    for (std::size_t offset = 0; offset < text.size();) {
        const Utf8CodePoint decoded = DecodeUtf8(text, offset);
        if (decoded.Length == 0) {
            valid.append("\xEF\xBF\xBD");
            // Moves on by a single byte so that a valid character right after the bad one is kept.
            // A truncated E2 82 therefore gives two replacement characters, and the output may
            // outgrow the reserved size.
            ++offset;
        } else {
            valid.append(text.substr(offset, static_cast<std::size_t>(decoded.Length)));
            offset += static_cast<std::size_t>(decoded.Length);
        }
    }
    return valid;
}

bool IsValidUtf8(std::string_view text) {
    std::size_t offset = 0;
    while (offset < text.size()) {
        const Utf8CodePoint decoded = DecodeUtf8(text, offset);
        if (decoded.Length == 0) {
            return false;
        }
        offset += static_cast<std::size_t>(decoded.Length);
    }
    return true;
}

// Picks the shortest form by range. Both throwing cases are decided before anything is appended,
// so out is unchanged on failure.
void AppendUtf8(std::string& out, char32_t codePoint) {
    const auto put = [&](std::uint32_t bits) { out.push_back(static_cast<char>(static_cast<unsigned char>(bits))); };
    const std::uint32_t cp = codePoint;
    if (cp < 0x80u) {
        put(cp);
    } else if (cp < 0x800u) {
        put(0xC0u | (cp >> 6));
        put(0x80u | (cp & 0x3Fu));
    } else if (cp >= 0xD800u && cp <= 0xDFFFu) {
        throw std::invalid_argument("UTF-8: cannot encode the surrogate code point " + std::to_string(cp));
    } else if (cp < 0x10000u) {
        // U+20AC becomes 0xE0 | 0x2, 0x80 | 0x02 and 0x80 | 0x2C, that is E2 82 AC.
        put(0xE0u | (cp >> 12));
        put(0x80u | ((cp >> 6) & 0x3Fu));
        put(0x80u | (cp & 0x3Fu));
    } else if (cp <= 0x10FFFFu) {
        put(0xF0u | (cp >> 18));
        put(0x80u | ((cp >> 12) & 0x3Fu));
        put(0x80u | ((cp >> 6) & 0x3Fu));
        put(0x80u | (cp & 0x3Fu));
    } else {
        throw std::invalid_argument("UTF-8: code point " + std::to_string(cp) + " is above U+10FFFF");
    }
}

// On malformed text this can differ from the decoding functions: two stray continuation bytes
// count as 0 here but become two characters in ToValidUtf8.
std::size_t CodePointCount(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) {
        if (!IsContinuation(static_cast<unsigned char>(c))) {
            ++count;
        }
    }
    return count;
}

std::u16string ToUtf16(std::string_view text) {
    std::u16string result;
    // The byte count is an upper bound on the units: sequences of one to three bytes give one unit
    // and four bytes give two.
    result.reserve(text.size());
    std::size_t offset = 0;
    while (offset < text.size()) {
        const Utf8CodePoint decoded = DecodeOrThrow(text, offset);
        const std::uint32_t cp = decoded.CodePoint;
        if (cp < 0x10000u) {
            result.push_back(static_cast<char16_t>(cp));
        } else {
            // U+1F600 leaves 0xF600, whose upper ten bits 0x3D and lower ten bits 0x200 give the
            // pair D83D DE00.
            const std::uint32_t v = cp - 0x10000u;
            result.push_back(static_cast<char16_t>(0xD800u + (v >> 10)));
            result.push_back(static_cast<char16_t>(0xDC00u + (v & 0x3FFu)));
        }
        offset += static_cast<std::size_t>(decoded.Length);
    }
    return result;
}

std::size_t Utf16Length(std::string_view text) {
    std::size_t units = 0;
    std::size_t offset = 0;
    while (offset < text.size()) {
        const Utf8CodePoint decoded = DecodeOrThrow(text, offset);
        // Four-byte sequences are exactly the code points from U+10000 up, since the decoder
        // refuses overlong forms, so this agrees with the size of ToUtf16's result.
        units += decoded.Length == 4 ? 2 : 1;
        offset += static_cast<std::size_t>(decoded.Length);
    }
    return units;
}

}  // namespace engine
