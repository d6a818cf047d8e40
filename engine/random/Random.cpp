/*
 * Turns a 32-bit seed into 128 bits of state and maps the generator's raw words to integer and
 * float ranges. Integer and float draws all end in NextUInt32, which advances the shared state, so
 * results depend on the order and number of calls before them. Equal bounds return early and leave
 * the sequence where it was.
 */
#include "engine/random/Random.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace engine {

namespace {

std::uint64_t SplitMix64(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// k must be 1 to 31, since a shift by 32 is undefined.
std::uint32_t RotateLeft(std::uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }

}  // namespace

Random::Random(std::int32_t seed) {
    // The seed's bits as they are, so that negative seeds are as good as positive ones.
    std::uint64_t state = static_cast<std::uint32_t>(seed);
    const std::uint64_t a = SplitMix64(state);
    const std::uint64_t b = SplitMix64(state);
    mState = {static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(a >> 32), static_cast<std::uint32_t>(b),
              static_cast<std::uint32_t>(b >> 32)};
    if (mState[0] == 0 && mState[1] == 0 && mState[2] == 0 && mState[3] == 0) {
        mState[0] = 1;  // the one state the generator cannot leave
    }
}

std::uint32_t Random::NextUInt32() {
    // The result comes from the state before this step. The order of the updates below matters: t
    // needs the old mState[1], and later lines read words already changed.
    const std::uint32_t result = RotateLeft(mState[1] * 5u, 7) * 9u;
    const std::uint32_t t = mState[1] << 9;
    mState[2] ^= mState[0];
    mState[3] ^= mState[1];
    mState[1] ^= mState[2];
    mState[0] ^= mState[3];
    mState[2] ^= t;
    mState[3] = RotateLeft(mState[3], 11);
    return result;
}

std::int32_t Random::Next() { return Next(0, std::numeric_limits<std::int32_t>::max()); }

std::int32_t Random::Next(std::int32_t maxExclusive) {
    if (maxExclusive < 0) {
        throw std::invalid_argument("Random::Next: negative bound " + std::to_string(maxExclusive));
    }
    return Next(0, maxExclusive);
}

std::int32_t Random::Next(std::int32_t minInclusive, std::int32_t maxExclusive) {
    if (minInclusive > maxExclusive) {
        throw std::invalid_argument("Random::Next: min " + std::to_string(minInclusive) + " is above max " +
                                    std::to_string(maxExclusive));
    }
    if (minInclusive == maxExclusive) {
        return minInclusive;
    }
    // Lemire's multiply-and-reject: the high word of draw x range is uniform once the draws
    // whose low word falls below 2^32 mod range are rejected.
    const auto range = static_cast<std::uint32_t>(static_cast<std::int64_t>(maxExclusive) - minInclusive);
    // In 32 bits, 0 - range is 2^32 - range, which has the same remainder as 2^32. For range 6 the
    // threshold is 4, so low words 0 to 3 are drawn again; a power of two gives 0 and rejects
    // nothing.
    const std::uint32_t threshold = (0u - range) % range;
    std::uint64_t product = std::uint64_t{NextUInt32()} * range;
    while (static_cast<std::uint32_t>(product) < threshold) {
        product = std::uint64_t{NextUInt32()} * range;
    }
    return static_cast<std::int32_t>(static_cast<std::int64_t>(minInclusive) + static_cast<std::int64_t>(product >> 32));
}

// 24 bits fit a float exactly, so the largest result is 16777215/16777216 and cannot round up to
// 1.
float Random::NextSingle() { return static_cast<float>(NextUInt32() >> 8) * (1.0f / 16777216.0f); }

float Random::Range(float minInclusive, float maxExclusive) {
    if (!std::isfinite(minInclusive) || !std::isfinite(maxExclusive) || minInclusive > maxExclusive) {
        throw std::invalid_argument("Random::Range: bad bounds [" + std::to_string(minInclusive) + ", " +
                                    std::to_string(maxExclusive) + ")");
    }
    if (minInclusive == maxExclusive) {
        return minInclusive;
    }
    // Weighted sum rather than min + (max - min) * u, which overflows for bounds far apart.
    const float u = NextSingle();
    const float value = minInclusive * (1.0f - u) + maxExclusive * u;
    // Rounding can lift the sum to maxExclusive. The nearest float towards minInclusive is then
    // returned, which is never below minInclusive.
    const float below = std::nextafter(maxExclusive, minInclusive);
    if (value >= maxExclusive) {
        return below;
    }
    return value < minInclusive ? minInclusive : value;
}

}  // namespace engine
