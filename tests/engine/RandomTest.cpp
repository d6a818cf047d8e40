/*
 * Checks Random by pinning exact outputs per seed, then by testing the bounds and spread of its
 * draws, and last its handling of empty and invalid ranges. Draws advance the state held in a
 * Random, so the expected values depend on the order and kind of the calls before them.
 */
#include "engine/random/Random.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace engine {
namespace {

// Pinned outputs: a change here changes every seeded draw the game has stored.
TEST(Random, SeedGivesPinnedSequence) {
    const struct {
        std::int32_t Seed;
        std::array<std::uint32_t, 5> Bits;
    } cases[] = {
        {0, {3737715805u, 2584255861u, 2876756834u, 3286328325u, 1553311962u}},
        {1, {1695105466u, 1423115009u, 634581793u, 1068227753u, 716759206u}},
        {-1, {331202089u, 2303545133u, 2732085799u, 1755962312u, 20464611u}},
        {12345, {2314518269u, 2498321016u, 2055377852u, 4042509560u, 1267802836u}},
    };
    for (const auto& c : cases) {
        Random random(c.Seed);
        for (const std::uint32_t expected : c.Bits) {
            EXPECT_EQ(random.NextUInt32(), expected) << "seed " << c.Seed;
        }
    }

    // One generator serves the loops below in turn: adding, dropping or reordering a draw shifts
    // the expectations after it. Floats are compared exactly, so a change in rounding also fails.
    Random random(42);
    for (const std::int32_t expected : {4, 9, 0, 5, 6, 5, 6, 5}) {
        EXPECT_EQ(random.Next(10), expected);
    }
    for (const float expected : {0.830647469f, 0.681839049f, 0.736241162f, 0.267870486f}) {
        EXPECT_EQ(random.NextSingle(), expected);
    }
    for (const std::int32_t expected : {3, 0, -4, -2}) {
        EXPECT_EQ(random.Next(-5, 5), expected);
    }
    for (const float expected : {0.561762691f, -0.330157399f, 1.05650175f, -0.240998983f}) {
        EXPECT_EQ(random.Range(-2.0f, 3.0f), expected);
    }
    for (const std::int32_t expected : {557456608, 361681118, 777750964, 2078687566}) {
        EXPECT_EQ(random.Next(), expected);
    }
}

TEST(Random, DrawsStayInRangeAndCoverIt) {
    Random random(7);
    std::array<int, 6> counts{};
    for (int i = 0; i < 6000; ++i) {
        const std::int32_t v = random.Next(-3, 3);
        ASSERT_GE(v, -3);
        ASSERT_LT(v, 3);
        ++counts[static_cast<std::size_t>(v + 3)];
        const float f = random.NextSingle();
        ASSERT_GE(f, 0.0f);
        ASSERT_LT(f, 1.0f);
        // The upper bound is the next float after 1, so 1.0f is the only legal result and any
        // rounding up lands on the excluded end.
        const float r = random.Range(1.0f, 1.0000001f);
        ASSERT_GE(r, 1.0f);
        ASSERT_LT(r, 1.0000001f);
        ASSERT_GE(random.Next(), 0);
    }
    // For 6000 draws over 6 values the standard deviation is about 29, so 850 lies some five
    // deviations below the mean; the fixed seed makes the outcome repeatable.
    for (const int count : counts) {
        EXPECT_GT(count, 850);  // about 1000 each
    }
    constexpr std::int32_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t hi = std::numeric_limits<std::int32_t>::max();
    // Both spans overflow their own type: hi - lo is 4294967295, and the float span exceeds the
    // largest float.
    for (int i = 0; i < 100; ++i) {
        EXPECT_LT(random.Next(lo, hi), hi);
        const float wide = random.Range(-std::numeric_limits<float>::max(), std::numeric_limits<float>::max());
        EXPECT_TRUE(wide > -std::numeric_limits<float>::infinity() && wide < std::numeric_limits<float>::max());
    }
}

TEST(Random, EmptyAndBadRanges) {
    Random a(3);
    // The untouched twin: its first draw must still equal a's after three empty ranges.
    Random b(3);
    EXPECT_EQ(a.Next(0), 0);
    EXPECT_EQ(a.Next(5, 5), 5);
    EXPECT_EQ(a.Range(2.5f, 2.5f), 2.5f);
    EXPECT_EQ(a.NextUInt32(), b.NextUInt32());  // an empty range uses no draw
    EXPECT_THROW(a.Next(-1), std::invalid_argument);
    EXPECT_THROW(a.Next(2, 1), std::invalid_argument);
    EXPECT_THROW(a.Range(1.0f, 0.0f), std::invalid_argument);
    EXPECT_THROW(a.Range(0.0f, std::numeric_limits<float>::infinity()), std::invalid_argument);
    // Comparisons with NaN are false, so a plain max < min test would let this through.
    EXPECT_THROW(a.Range(std::numeric_limits<float>::quiet_NaN(), 1.0f), std::invalid_argument);
}

}  // namespace
}  // namespace engine
