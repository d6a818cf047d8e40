#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Standard Base64 (RFC 4648 section 4): the "+/" alphabet, '=' padding, no line breaks.
std::string Base64Encode(std::span<const std::uint8_t> bytes);
std::string Base64Encode(std::string_view bytes);

// Decoding is strict so that bad input is caught rather than half read: the length must be
// a multiple of four, only alphabet characters may appear (no white space), '=' only as
// the last one or two characters, and the unused bits of the last group must be zero.
// Any of those throws std::invalid_argument saying what was wrong and where.
std::vector<std::uint8_t> Base64Decode(std::string_view text);
std::string Base64DecodeToString(std::string_view text);

}  // namespace engine
