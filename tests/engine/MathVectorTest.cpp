/*
 * Fixes the conventions of the 2-, 3- and 4-component vectors: axis handedness, the length below
 * which a vector counts as zero, the tolerance of ==, the sign of angles and the range of indices.
 * Because == is approximate, tests that need exact numbers compare single components. Degenerate
 * input such as a zero vector must give a plain zero, not NaN.
 */
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace engine {
namespace {

TEST(MathVector, CrossFollowsTheLeftHandedAxes) {
    EXPECT_EQ(Vector3::Cross(Vector3::Up(), Vector3::Forward()), Vector3::Right());
    EXPECT_EQ(Vector3::Cross(Vector3::Forward(), Vector3::Right()), Vector3::Up());
    EXPECT_EQ(Vector3::Cross(Vector3::Right(), Vector3::Up()), Vector3::Forward());
    // x = 2*6 - 3*5 = -3, y = 3*4 - 1*6 = 6, z = 1*5 - 2*4 = -3.
    const Vector3 c = Vector3::Cross({1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f});
    EXPECT_EQ(c.x, -3.0f);
    EXPECT_EQ(c.y, 6.0f);
    EXPECT_EQ(c.z, -3.0f);
}

TEST(MathVector, NormalisingAtOrBelowTheThresholdGivesZero) {
    struct Case {
        Vector3 in;
        bool zero;
    };
    // The limit applies to the length, not to each component: (5e-6, 5e-6, 0) is about 7.1e-6
    // long, under 1e-5.
    const Case cases[] = {{{0.0f, 0.0f, 0.0f}, true},
                          {{1e-5f, 0.0f, 0.0f}, true},
                          {{5e-6f, 5e-6f, 0.0f}, true},
                          {{1.1e-5f, 0.0f, 0.0f}, false},
                          {{3.0f, 0.0f, 4.0f}, false}};
    for (const Case& c : cases) {
        const Vector3 n = c.in.Normalized();
        if (c.zero) {
            // Checked by component because == would also accept an input of 5e-6 returned unscaled
            // as equal to zero.
            EXPECT_EQ(n.x, 0.0f);
            EXPECT_EQ(n.y, 0.0f);
            EXPECT_EQ(n.z, 0.0f);
        } else {
            EXPECT_FLOAT_EQ(n.Magnitude(), 1.0f);
        }
        // Dropping z can change the length, so the expected answer comes from the 2D vector's own
        // magnitude.
        EXPECT_EQ(Vector2(c.in.x, c.in.y).Normalized().SqrMagnitude() == 0.0f,
                  Vector2(c.in.x, c.in.y).Magnitude() <= 1e-5f);
    }
    EXPECT_EQ(Vector4(1e-6f, 0.0f, 0.0f, 0.0f).Normalized().SqrMagnitude(), 0.0f);
    const Vector3 n = Vector3(3.0f, 0.0f, 4.0f).Normalized();
    EXPECT_FLOAT_EQ(n.x, 0.6f);
    EXPECT_FLOAT_EQ(n.z, 0.8f);
}

TEST(MathVector, EqualityIsSquaredDistanceBelowOneE10) {
    const Vector3 a(1.0f, 2.0f, 3.0f);
    // 9e-6 squared is 8.1e-11, below 1e-10; 1.1e-5 squared is about 1.2e-10, above it. Equality is
    // therefore not transitive: two steps of 9e-6 add up to unequal vectors.
    EXPECT_TRUE(a == Vector3(1.0f + 9e-6f, 2.0f, 3.0f));
    EXPECT_FALSE(a == Vector3(1.0f + 1.1e-5f, 2.0f, 3.0f));
    EXPECT_TRUE(Vector2(0.0f, 0.0f) == Vector2(9e-6f, 0.0f));
    EXPECT_TRUE(Vector2(0.0f, 0.0f) != Vector2(2e-5f, 0.0f));
}

TEST(MathVector, AnglesAndProjections) {
    EXPECT_FLOAT_EQ(Vector3::Angle(Vector3::Forward(), Vector3::Right()), 90.0f);
    // A zero vector has no direction; the angle is 0 rather than the NaN of 0 / 0.
    EXPECT_EQ(Vector3::Angle(Vector3::Zero(), Vector3::Right()), 0.0f);
    // Turning forward to right is positive about up (clockwise seen from above).
    EXPECT_FLOAT_EQ(Vector3::SignedAngle(Vector3::Forward(), Vector3::Right(), Vector3::Up()), 90.0f);
    EXPECT_FLOAT_EQ(Vector3::SignedAngle(Vector3::Right(), Vector3::Forward(), Vector3::Up()), -90.0f);
    // A zero dot (axis in the plane of the turn) counts as positive.
    EXPECT_FLOAT_EQ(Vector3::SignedAngle(Vector3::Forward(), Vector3::Right(), Vector3::Forward()), 90.0f);
    // In 2D, counter-clockwise is positive, with x to the right and y up.
    EXPECT_FLOAT_EQ(Vector2::SignedAngle(Vector2::Right(), Vector2::Up()), 90.0f);
    EXPECT_FLOAT_EQ(Vector2::SignedAngle(Vector2::Up(), Vector2::Right()), -90.0f);

    const Vector3 v(1.0f, 2.0f, 3.0f);
    // The target need not be unit length: dot 4 over squared length 4 gives a factor of 1. Without
    // that division the result would be (0, 8, 0).
    EXPECT_EQ(Vector3::Project(v, Vector3(0.0f, 2.0f, 0.0f)), Vector3(0.0f, 2.0f, 0.0f));
    EXPECT_EQ(Vector3::ProjectOnPlane(v, Vector3::Up()), Vector3(1.0f, 0.0f, 3.0f));
    EXPECT_EQ(Vector3::Project(v, Vector3::Zero()), Vector3::Zero());
    // v - 2(v.n)n, with v.n = -1, turns y from -1 to 1.
    EXPECT_EQ(Vector3::Reflect(Vector3(1.0f, -1.0f, 0.0f), Vector3::Up()), Vector3(1.0f, 1.0f, 0.0f));
    EXPECT_EQ(Vector3::ClampMagnitude(Vector3(0.0f, 0.0f, 10.0f), 2.0f), Vector3(0.0f, 0.0f, 2.0f));
    EXPECT_EQ(Vector3::MoveTowards(Vector3::Zero(), Vector3(10.0f, 0.0f, 0.0f), 4.0f), Vector3(4.0f, 0.0f, 0.0f));
    EXPECT_EQ(Vector3::Lerp(Vector3::Zero(), Vector3::One(), 3.0f), Vector3::One());
}

TEST(MathVector, IndexingIsChecked) {
    Vector3 v(1.0f, 2.0f, 3.0f);
    // Indexing yields a reference, so writing through it changes z.
    v[2] = 5.0f;
    EXPECT_EQ(v.z, 5.0f);
    EXPECT_THROW(v[3], std::out_of_range);
    EXPECT_THROW(Vector2()[-1], std::out_of_range);
    EXPECT_THROW(Vector4()[4], std::out_of_range);
}

}  // namespace
}  // namespace engine
