/*
 * Pins scalar math helpers to exact results, edge cases included. Each test stands alone: two walk
 * a local table of inputs and expected outputs, the others mostly make single calls. EXPECT_EQ is
 * used where a float must match exactly, while EXPECT_FLOAT_EQ (within 4 units in the last place)
 * and EXPECT_NEAR allow for rounding. Only the SmoothDamp test carries state, a velocity that
 * lives across calls.
 */
#include "engine/math/Mathf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace engine {
namespace {

TEST(MathScalar, ConstantsAreTheDocumentedValues) {
    EXPECT_EQ(Mathf::Rad2Deg, 57.29578f);
    EXPECT_EQ(Mathf::Deg2Rad, 0.017453292f);
    EXPECT_EQ(Mathf::Epsilon, std::numeric_limits<float>::denorm_min());
    // Fails where denormals are flushed to zero, as Epsilon lies below the smallest normal float.
    EXPECT_GT(Mathf::Epsilon, 0.0f);
    EXPECT_LT(Mathf::Epsilon, std::numeric_limits<float>::min());
    EXPECT_TRUE(std::isinf(Mathf::Infinity) && Mathf::Infinity > 0.0f);
}

TEST(MathScalar, RoundHalvesToEven) {
    struct Case {
        float in;
        float out;
    };
    // Only an exact tie goes to the even neighbour: 2.5 gives 2, but the next float up, 2.5000002,
    // gives 3. Since -0.0f == 0.0f, the sign of a zero result is not checked.
    const Case cases[] = {{0.5f, 0.0f},  {1.5f, 2.0f},   {2.5f, 2.0f},   {3.5f, 4.0f},  {-0.5f, -0.0f},
                          {-1.5f, -2.0f}, {-2.5f, -2.0f}, {2.4999998f, 2.0f}, {2.5000002f, 3.0f}, {-3.7f, -4.0f}};
    for (const Case& c : cases) {
        EXPECT_EQ(Mathf::RoundToEven(c.in), c.out) << c.in;
        EXPECT_EQ(Mathf::RoundToInt(c.in), static_cast<int>(c.out)) << c.in;
    }
}

TEST(MathScalar, SignOfZeroIsPlusOne) {
    EXPECT_EQ(Mathf::Sign(0.0f), 1.0f);
    EXPECT_EQ(Mathf::Sign(-0.0f), 1.0f);
    EXPECT_EQ(Mathf::Sign(2.0f), 1.0f);
    EXPECT_EQ(Mathf::Sign(-1e-30f), -1.0f);
}

// A comparison with NaN is false, so a form like a < b ? a : b falls through to b. Swapping the
// operands inside Min or Max would change which calls return NaN.
TEST(MathScalar, MinMaxReturnSecondOperandOnNaN) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(Mathf::Min(nan, 1.0f), 1.0f);
    EXPECT_TRUE(std::isnan(Mathf::Min(1.0f, nan)));
    EXPECT_EQ(Mathf::Max(nan, 1.0f), 1.0f);
    EXPECT_TRUE(std::isnan(Mathf::Max(1.0f, nan)));
    EXPECT_EQ(Mathf::Min(2.0f, 3.0f), 2.0f);
    EXPECT_EQ(Mathf::Max(2.0f, 3.0f), 3.0f);
}

TEST(MathScalar, InterpolationClampsWhereDocumented) {
    struct Case {
        float a, b, t, lerp, lerpUnclamped;
    };
    const Case cases[] = {{0.0f, 10.0f, 0.25f, 2.5f, 2.5f},
                          {0.0f, 10.0f, -1.0f, 0.0f, -10.0f},
                          {0.0f, 10.0f, 2.0f, 10.0f, 20.0f},
                          {5.0f, -5.0f, 0.5f, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        EXPECT_EQ(Mathf::Lerp(c.a, c.b, c.t), c.lerp);
        EXPECT_EQ(Mathf::LerpUnclamped(c.a, c.b, c.t), c.lerpUnclamped);
    }
    EXPECT_EQ(Mathf::InverseLerp(0.0f, 10.0f, 2.5f), 0.25f);
    EXPECT_EQ(Mathf::InverseLerp(0.0f, 10.0f, 20.0f), 1.0f);
    EXPECT_EQ(Mathf::InverseLerp(0.0f, 10.0f, -3.0f), 0.0f);
    // Equal ends would make this 0 / 0; the result must be 0, not NaN.
    EXPECT_EQ(Mathf::InverseLerp(3.0f, 3.0f, 3.0f), 0.0f);
    EXPECT_EQ(Mathf::Clamp01(1.5f), 1.0f);
    EXPECT_EQ(Mathf::Clamp(7, 0, 5), 5);
    EXPECT_EQ(Mathf::SmoothStep(0.0f, 1.0f, 0.5f), 0.5f);
    EXPECT_EQ(Mathf::SmoothStep(0.0f, 1.0f, 2.0f), 1.0f);
    // 3t^2 - 2t^3 at t = 0.25 is 0.1875 - 0.03125 = 0.15625.
    EXPECT_FLOAT_EQ(Mathf::SmoothStep(0.0f, 1.0f, 0.25f), 0.15625f);
}

TEST(MathScalar, WrapsAndSteps) {
    EXPECT_EQ(Mathf::Repeat(370.0f, 360.0f), 10.0f);
    EXPECT_EQ(Mathf::Repeat(-10.0f, 360.0f), 350.0f);
    EXPECT_EQ(Mathf::DeltaAngle(350.0f, 10.0f), 20.0f);
    // 350 - 10 = 340 is more than half a turn, so the short way round is 340 - 360 = -20. Exactly
    // half a turn stays +180.
    EXPECT_EQ(Mathf::DeltaAngle(10.0f, 350.0f), -20.0f);
    EXPECT_EQ(Mathf::DeltaAngle(0.0f, 180.0f), 180.0f);
    EXPECT_EQ(Mathf::MoveTowards(0.0f, 10.0f, 3.0f), 3.0f);
    EXPECT_EQ(Mathf::MoveTowards(0.0f, -10.0f, 3.0f), -3.0f);
    EXPECT_EQ(Mathf::MoveTowards(9.0f, 10.0f, 3.0f), 10.0f);
}

TEST(MathScalar, ApproximatelyIsRelativeWithDenormalFloor) {
    EXPECT_TRUE(Mathf::Approximately(1.0f, 1.0f + 5e-7f));
    EXPECT_FALSE(Mathf::Approximately(1.0f, 1.00001f));
    // A purely relative tolerance shrinks to nothing near zero, so a floor of a few denormal steps
    // applies; 1e-30 is already far above it.
    EXPECT_TRUE(Mathf::Approximately(0.0f, Mathf::Epsilon * 7.0f));
    EXPECT_FALSE(Mathf::Approximately(0.0f, 1e-30f));
    EXPECT_TRUE(Mathf::Approximately(1e6f, 1e6f + 0.5f));
}

TEST(MathScalar, SmoothDampApproachesWithoutOvershoot) {
    float velocity = 0.0f;
    float value = 0.0f;
    for (int i = 0; i < 600; ++i) {
        const float next = Mathf::SmoothDamp(value, 10.0f, velocity, 0.3f, 1.0f / 60.0f);
        // ASSERT stops at the first bad step. 600 steps of 1/60 s make 10 s, over 30 times the 0.3
        // s smoothing time, so the value has settled by the end.
        ASSERT_GE(next, value);
        ASSERT_LE(next, 10.0f);
        value = next;
    }
    EXPECT_NEAR(value, 10.0f, 1e-4f);
    // No time passing changes nothing.
    velocity = 0.0f;
    // A velocity worked out as distance over time would be 0 / 0 here.
    EXPECT_EQ(Mathf::SmoothDamp(3.0f, 10.0f, velocity, 0.3f, 0.0f), 3.0f);
    EXPECT_EQ(velocity, 0.0f);
}

TEST(MathScalar, GammaToLinear) {
    EXPECT_EQ(Mathf::GammaToLinearSpace(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(Mathf::GammaToLinearSpace(1.0f), 1.0f);
    // 0.04 lies on the straight part of the sRGB curve near black, 0.5 on the power part.
    EXPECT_FLOAT_EQ(Mathf::GammaToLinearSpace(0.04f), 0.04f / 12.92f);
    EXPECT_NEAR(Mathf::GammaToLinearSpace(0.5f), 0.21404f, 1e-5f);
}

}  // namespace
}  // namespace engine
