#pragma once

#include <cstdint>
#include <string_view>

namespace engine {

// The string hash every hash of the game's own over texts uses, so that it is
// the same on every run and device: two lanes from 5381 over the text's UTF-16
// code units (even positions h1 = h1 * 33 ^ unit, odd positions h2 likewise),
// stopping at the end or at a NUL unit; the result is h1 + h2 * 1566083941,
// all wrapping in 32 bits. "" hashes to 371857150 and "abc" to 1099313834.
// Bytes that are not UTF-8 count as U+FFFD each.
std::int32_t StringHash(std::string_view utf8);

}  // namespace engine
