#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "engine/curves/AnimationCurve.h"

namespace engine {
namespace {

TEST(AnimationCurve, HermiteMatchesHandComputedValues) {
    // Flat tangents: the smooth step 3t^2 - 2t^3.
    const AnimationCurve ease({Keyframe(0.0f, 0.0f, 0.0f, 0.0f), Keyframe(1.0f, 1.0f, 0.0f, 0.0f)});
    // Slopes 2 out of (0, 0) and 1 into (2, 1): m0 = 4, m1 = 2 over dt = 2.
    const AnimationCurve sloped({Keyframe(0.0f, 0.0f, 0.0f, 2.0f), Keyframe(2.0f, 1.0f, 1.0f, 0.0f)});
    const struct {
        const AnimationCurve* curve;
        float time;
        float expected;
    } cases[] = {
        {&ease, 0.5f, 0.5f},
        {&ease, 0.25f, 0.15625f},
        {&ease, 0.75f, 0.84375f},
        // t = 0.25: 0.140625 * 4 - 0.046875 * 2 + 0.15625 * 1.
        {&sloped, 0.5f, 0.625f},
        // t = 0.5: 0.125 * 4 - 0.125 * 2 + 0.5.
        {&sloped, 1.0f, 0.75f},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(c.curve->Evaluate(c.time), c.expected) << "t = " << c.time;
    }
}

TEST(AnimationCurve, ThreeKeysUseTheIntervalThatHoldsTheTime) {
    const AnimationCurve curve({Keyframe(0.0f, 0.0f, 1.0f, 1.0f), Keyframe(1.0f, 1.0f, 1.0f, 1.0f),
                                Keyframe(3.0f, 5.0f, 2.0f, 2.0f)});
    // Matching slopes make the first interval the straight line.
    EXPECT_FLOAT_EQ(curve.Evaluate(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(curve.Evaluate(1.0f), 1.0f);
    // t = 0.5 over [1, 3]: 0.5 * 1 + 0.125 * 2 - 0.125 * 4 + 0.5 * 5.
    EXPECT_FLOAT_EQ(curve.Evaluate(2.0f), 2.75f);
}

TEST(AnimationCurve, EndsAreClampedAndEmptyIsZero) {
    const AnimationCurve curve({Keyframe(1.0f, 10.0f, 5.0f, 5.0f), Keyframe(2.0f, 20.0f, 5.0f, 5.0f)});
    EXPECT_EQ(curve.Evaluate(-100.0f), 10.0f);
    EXPECT_EQ(curve.Evaluate(1.0f), 10.0f);
    EXPECT_EQ(curve.Evaluate(2.0f), 20.0f);
    EXPECT_EQ(curve.Evaluate(std::numeric_limits<float>::infinity()), 20.0f);
    EXPECT_EQ(curve.Evaluate(std::numeric_limits<float>::quiet_NaN()), 10.0f);

    EXPECT_EQ(AnimationCurve().Evaluate(3.0f), 0.0f);
    EXPECT_EQ(AnimationCurve({Keyframe(4.0f, 7.0f)}).Evaluate(0.0f), 7.0f);
}

TEST(AnimationCurve, WeightedKeysFollowTheBezierHandles) {
    // Both handles at full weight and flat: x(s) = 3(1-s)^2 s + s^3, y(s) = 3(1-s)s^2 + s^3.
    // At s = 0.25 that is x = 0.4375, y = 0.15625 (plain Hermite would give 0.4067).
    const AnimationCurve weighted({Keyframe(0.0f, 0.0f, 0.0f, 0.0f, 1.0f / 3.0f, 1.0f, WeightedMode::Out),
                                   Keyframe(1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f / 3.0f, WeightedMode::In)});
    EXPECT_NEAR(weighted.Evaluate(0.4375f), 0.15625f, 1e-6f);

    // Weights of a third give back the Hermite curve.
    const AnimationCurve third({Keyframe(0.0f, 0.0f, 0.0f, 2.0f, 1.0f / 3.0f, 1.0f / 3.0f, WeightedMode::Both),
                                Keyframe(2.0f, 1.0f, 1.0f, 0.0f, 1.0f / 3.0f, 1.0f / 3.0f, WeightedMode::Both)});
    const AnimationCurve plain({Keyframe(0.0f, 0.0f, 0.0f, 2.0f), Keyframe(2.0f, 1.0f, 1.0f, 0.0f)});
    for (float time : {0.1f, 0.5f, 1.3f, 1.9f}) {
        EXPECT_NEAR(third.Evaluate(time), plain.Evaluate(time), 1e-5f) << time;
    }

    // A weight on the other side of the interval does not count.
    const AnimationCurve unused({Keyframe(0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f / 3.0f, WeightedMode::In),
                                 Keyframe(1.0f, 1.0f, 0.0f, 0.0f, 1.0f / 3.0f, 1.0f, WeightedMode::Out)});
    const AnimationCurve ease({Keyframe(0.0f, 0.0f), Keyframe(1.0f, 1.0f)});
    EXPECT_EQ(unused.Evaluate(0.4375f), ease.Evaluate(0.4375f));
}

TEST(AnimationCurve, InfiniteTangentHoldsTheLeftValue) {
    const float inf = std::numeric_limits<float>::infinity();
    const AnimationCurve step({Keyframe(0.0f, 2.0f, 0.0f, inf), Keyframe(1.0f, 5.0f, 0.0f, 0.0f)});
    EXPECT_EQ(step.Evaluate(0.99f), 2.0f);
    EXPECT_EQ(step.Evaluate(1.0f), 5.0f);
}

TEST(AnimationCurve, KeysAreReadableAndBadKeysAreRefused) {
    AnimationCurve curve({Keyframe(0.0f, 1.0f), Keyframe(2.0f, 3.0f)});
    EXPECT_EQ(curve.length(), 2u);
    EXPECT_EQ(curve[1].time, 2.0f);
    EXPECT_EQ(curve[1].value, 3.0f);
    EXPECT_THROW(curve[2], std::out_of_range);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::vector<Keyframe>> bad = {
        {Keyframe(1.0f, 0.0f), Keyframe(1.0f, 2.0f)},                         // equal times
        {Keyframe(2.0f, 0.0f), Keyframe(1.0f, 2.0f)},                         // descending
        {Keyframe(nan, 0.0f)},                                                // NaN time
        {Keyframe(0.0f, std::numeric_limits<float>::infinity())},            // infinite value
        {Keyframe(0.0f, 0.0f, nan, 0.0f)},                                    // NaN tangent
        {Keyframe(0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 1.5f, WeightedMode::Both)},   // weight above 1
    };
    for (const auto& keys : bad) {
        EXPECT_THROW(curve.SetKeys(keys), std::invalid_argument);
    }
    EXPECT_EQ(curve.length(), 2u);  // unchanged by the refusals
}

}  // namespace
}  // namespace engine
