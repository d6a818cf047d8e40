/*
 * Checks small value types for speed, intervals and planes, together with plain arithmetic on
 * quaternions. The inputs are chosen so that the expected floats can be compared exactly, and the
 * tables put the weight on borders: touching intervals, points lying on a plane and triangles
 * without an area. The tests share no state.
 */
#include "core/math/Interval.h"
#include "core/math/Plane.h"
#include "core/math/QuaternionUtils.h"
#include "core/math/SpeedUnit.h"

#include <gtest/gtest.h>

namespace kiln {
namespace {

using engine::Vector3;

TEST(SpeedUnit, ConvertsThroughTheSingleFactor) {
    EXPECT_EQ(SpeedUnit::MPStoKPHFactor, 3.6f);
    EXPECT_EQ(SpeedUnit::Zero.AsMPS(), 0.0f);
    EXPECT_EQ(SpeedUnit::MPStoKPH(10.0f), 36.0f);
    EXPECT_EQ(SpeedUnit::KPHtoMPS(36.0f), 36.0f / 3.6f);
    EXPECT_EQ(SpeedUnit::FromKPH(90.0f).AsMPS(), 90.0f / 3.6f);
    EXPECT_EQ(SpeedUnit::FromMPS(25.0f).AsKPH(), 3.6f * 25.0f);
    EXPECT_EQ(SpeedUnit(12.5f).AsMPS(), 12.5f);
}

TEST(Interval, OverlapAndStrictContains) {
    struct Case {
        Interval a, b;
        bool overlaps;
        float overlap;
    };
    // Both ends belong to an interval here, so touching at 1 is an overlap of length 0. For 0 to 2
    // and 0.5 to 3 the shared part runs from 0.5 to 2, which is 1.5.
    const Case cases[] = {{{0.0f, 1.0f}, {1.0f, 2.0f}, true, 0.0f},
                          {{0.0f, 1.0f}, {1.5f, 2.0f}, false, 0.0f},
                          {{1.5f, 2.0f}, {0.0f, 1.0f}, false, 0.0f},
                          {{0.0f, 2.0f}, {0.5f, 3.0f}, true, 1.5f},
                          {{0.0f, 4.0f}, {1.0f, 2.0f}, true, 1.0f}};
    for (const Case& c : cases) {
        // Starts at a value no case expects, so a call that failed to store 0 on a miss would
        // show.
        float overlap = 99.0f;
        EXPECT_EQ(Interval::CalculateOverlap(c.a, c.b, overlap), c.overlaps);
        EXPECT_EQ(overlap, c.overlap);
    }
    // The inner interval must lie strictly within the outer one; sharing either end is not enough.
    EXPECT_FALSE(Interval::Contains({0.0f, 2.0f}, {0.0f, 1.0f}));
    EXPECT_FALSE(Interval::Contains({0.0f, 2.0f}, {1.0f, 2.0f}));
    EXPECT_TRUE(Interval::Contains({0.0f, 2.0f}, {0.5f, 1.5f}));
}

TEST(Plane, SidesDistancesAndClosestPoint) {
    const Plane p = Plane::FromNormal(Vector3::Up(), 2.0f);
    EXPECT_EQ(p.Origin(), Vector3(0.0f, 2.0f, 0.0f));
    struct Case {
        Vector3 point;
        float distance;
        Plane::Side side;
    };
    const Case cases[] = {{{5.0f, 2.0f, -3.0f}, 0.0f, Plane::Side::Front},  // on the plane counts as Front
                          {{0.0f, 3.5f, 0.0f}, 1.5f, Plane::Side::Front},
                          {{1.0f, 1.0f, 1.0f}, -1.0f, Plane::Side::Back}};
    for (const Case& c : cases) {
        // The distance is signed along the normal: a point at y = 1 gives 1 - 2 = -1 and lies at
        // the back.
        EXPECT_EQ(p.CalculateDistanceToPlane(c.point), c.distance);
        EXPECT_EQ(p.CalculatePointSide(c.point), c.side);
        EXPECT_EQ(p.CalculateClosestPoint(c.point), Vector3(c.point.x, 2.0f, c.point.z));
    }
    // FromNormal keeps the normal as given.
    EXPECT_EQ(Plane::FromNormal(Vector3(0.0f, 3.0f, 0.0f), 1.0f).Normal, Vector3(0.0f, 3.0f, 0.0f));
}

TEST(Plane, FromTriangle) {
    // (b - a) x (c - a) = right x forward = down.
    const Plane p = Plane::FromTriangle({0.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 1.0f});
    EXPECT_EQ(p.Normal, Vector3(0.0f, -1.0f, 0.0f));
    // D is the normal's dot product with a point of the plane: -1 * 1 = -1 for the corner (0, 1,
    // 0).
    EXPECT_EQ(p.D, -1.0f);
    // Edges of length 10 give a cross product of length 100, so this shows that the normal is
    // brought to unit length before D is taken.
    const Plane scaled = Plane::FromTriangle({0.0f, 0.0f, 5.0f}, {10.0f, 0.0f, 5.0f}, {0.0f, 10.0f, 5.0f});
    EXPECT_EQ(scaled.Normal, Vector3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(scaled.D, 5.0f);

    // Points on one line have a zero cross product. The result must be a zero normal and a zero D,
    // not NaN from dividing by a zero length.
    const Plane collinear = Plane::FromTriangle({1.0f, 1.0f, 1.0f}, {2.0f, 2.0f, 2.0f}, {3.0f, 3.0f, 3.0f});
    EXPECT_EQ(collinear.Normal.x, 0.0f);
    EXPECT_EQ(collinear.Normal.y, 0.0f);
    EXPECT_EQ(collinear.Normal.z, 0.0f);
    EXPECT_EQ(collinear.D, 0.0f);
}

TEST(QuaternionUtils, AddAndScaleDoNotNormalise) {
    const engine::Quaternion a(1.0f, 2.0f, 3.0f, 4.0f);
    // Components are combined as they are. A sum brought back to unit length would miss these
    // values.
    const engine::Quaternion sum = QuaternionUtils::Add(a, engine::Quaternion(0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_EQ(sum.x, 1.5f);
    EXPECT_EQ(sum.w, 4.5f);
    const engine::Quaternion scaled = QuaternionUtils::Scale(2.0f, a);
    EXPECT_EQ(scaled.y, 4.0f);
    EXPECT_EQ(scaled.w, 8.0f);
}

}  // namespace
}  // namespace kiln
