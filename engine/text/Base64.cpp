/*
 * Converts bytes to Base64 text and back, three bytes to four characters at a time through a
 * 24-bit group. Both directions rest on kAlphabet: encoding indexes it by a 6-bit value, and
 * decoding uses kDecode, its inverse built at compile time. The two public decoders share one
 * template and differ only in the container they fill. Bad input leaves through Fail, which
 * throws, so a caller never receives partial output.
 */
#include "engine/text/Base64.h"

#include <array>
#include <cstdio>
#include <stdexcept>

namespace engine {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Both markers are negative so that they cannot collide with the digit values 0 to 63.
constexpr std::int8_t kInvalid = -1;
constexpr std::int8_t kPad = -2;

constexpr std::array<std::int8_t, 256> MakeDecodeTable() {
    std::array<std::int8_t, 256> table{};
    for (auto& entry : table) {
        entry = kInvalid;
    }
    for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    }
    table[static_cast<unsigned char>('=')] = kPad;
    return table;
}
constexpr std::array<std::int8_t, 256> kDecode = MakeDecodeTable();

[[noreturn]] void Fail(const std::string& what) { throw std::invalid_argument("Base64: " + what); }

// Keeps error messages readable: a visible ASCII character is quoted, while a space, control or
// non-ASCII byte is shown in hex, a space as 0x20.
std::string Describe(unsigned char c) {
    char buffer[16];
    if (c >= 0x21 && c < 0x7F) {
        std::snprintf(buffer, sizeof buffer, "'%c'", static_cast<char>(c));
    } else {
        std::snprintf(buffer, sizeof buffer, "0x%02X", static_cast<unsigned>(c));
    }
    return buffer;
}

template <typename Out>
void Decode(std::string_view text, Out& out) {
    if (text.size() % 4 != 0) {
        Fail("length " + std::to_string(text.size()) + " is not a multiple of 4");
    }
    // An upper bound: padding makes the result one or two bytes shorter.
    out.reserve(text.size() / 4 * 3);
    for (std::size_t group = 0; group < text.size(); group += 4) {
        const bool last = group + 4 == text.size();
        std::uint32_t bits = 0;
        int padding = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const auto c = static_cast<unsigned char>(text[group + i]);
            const std::int8_t value = kDecode[c];
            if (value == kInvalid) {
                Fail("invalid character " + Describe(c) + " at offset " + std::to_string(group + i));
            }
            if (value == kPad) {
                // Padding may only fill the last one or two places of the last group.
                if (!last || i < 2) {
                    Fail("misplaced padding at offset " + std::to_string(group + i));
                }
                ++padding;
                // Padding still shifts in six zero bits, so the bytes sit at the same positions as
                // in a full group.
                bits <<= 6;
                continue;
            }
            if (padding > 0) {
                Fail("data after padding at offset " + std::to_string(group + i));
            }
            bits = (bits << 6) | static_cast<std::uint32_t>(value);
        }
        // One '=' leaves two data bytes and two '=' leave one, so the low 8 or 16 bits must be
        // zero. "TQ==" gives 0x4D0000 and decodes to "M"; "TR==" gives 0x4D1000 and is rejected,
        // so each byte sequence has a single accepted spelling.
        const std::uint32_t unused = padding == 2 ? 0xFFFFu : padding == 1 ? 0xFFu : 0u;
        if ((bits & unused) != 0) {
            Fail("non-zero unused bits in the last group at offset " + std::to_string(group));
        }
        out.push_back(static_cast<typename Out::value_type>((bits >> 16) & 0xFFu));
        if (padding < 2) out.push_back(static_cast<typename Out::value_type>((bits >> 8) & 0xFFu));
        if (padding < 1) out.push_back(static_cast<typename Out::value_type>(bits & 0xFFu));
    }
}

}  // namespace

std::string Base64Encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // "Man" packs to 0x4D616E, which splits into 19, 22, 5 and 46, giving "TWFu".
        const std::uint32_t bits = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out.push_back(kAlphabet[(bits >> 18) & 0x3F]);
        out.push_back(kAlphabet[(bits >> 12) & 0x3F]);
        out.push_back(kAlphabet[(bits >> 6) & 0x3F]);
        out.push_back(kAlphabet[bits & 0x3F]);
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // The absent bytes stay zero, which is what Decode demands of the unused bits.
        std::uint32_t bits = std::uint32_t{bytes[i]} << 16;
        if (rest == 2) bits |= std::uint32_t{bytes[i + 1]} << 8;
        out.push_back(kAlphabet[(bits >> 18) & 0x3F]);
        out.push_back(kAlphabet[(bits >> 12) & 0x3F]);
        out.push_back(rest == 2 ? kAlphabet[(bits >> 6) & 0x3F] : '=');
        out.push_back('=');
    }
    return out;
}

std::string Base64Encode(std::string_view bytes) {
    return Base64Encode(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::vector<std::uint8_t> Base64Decode(std::string_view text) {
    std::vector<std::uint8_t> out;
    Decode(text, out);
    return out;
}

std::string Base64DecodeToString(std::string_view text) {
    std::string out;
    Decode(text, out);
    return out;
}

}  // namespace engine
