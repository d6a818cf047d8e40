#pragma once

#include <array>
#include <cstdint>

namespace engine {

// A seedable pseudo-random source that gives the same sequence for the same seed on every
// run and machine: xoshiro128** (Blackman and Vigna), its state filled from the seed by
// SplitMix64, and our own mapping to ranges, so nothing depends on a standard library's
// distributions. Not for secrets: the sequence is predictable from the seed.
class Random {
public:
    explicit Random(std::int32_t seed);

    // 32 uniformly distributed bits.
    std::uint32_t NextUInt32();
    // An int in [0, 2^31 - 1).
    std::int32_t Next();
    // An int in [0, maxExclusive); 0 when maxExclusive is 0. A negative bound throws
    // std::invalid_argument.
    std::int32_t Next(std::int32_t maxExclusive);
    // An int in [minInclusive, maxExclusive), without bias; minInclusive when the two are
    // equal (no draw is used then). minInclusive > maxExclusive throws std::invalid_argument.
    std::int32_t Next(std::int32_t minInclusive, std::int32_t maxExclusive);
    // A float in [0, 1), a multiple of 2^-24.
    float NextSingle();
    // A float in [minInclusive, maxExclusive); minInclusive when the two are equal. A bound
    // that is not finite, or minInclusive > maxExclusive, throws std::invalid_argument.
    float Range(float minInclusive, float maxExclusive);

private:
    std::array<std::uint32_t, 4> mState;
};

}  // namespace engine
