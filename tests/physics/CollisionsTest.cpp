/*
 * Feeds the stateless geometry routines inputs whose answers can be worked out by hand: points in
 * triangles, segments against boxes and planes, closest points, polygon clipping and edge tests.
 * Most tests run a table of named cases and print the name on failure. The prepared segment is
 * checked differently, by comparing its fast answer with its own axis-by-axis answer over many
 * seeded random inputs. The tests share only a comparison helper, so they can run in any order.
 */
#include "physics/Collisions.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <iterator>
#include <limits>
#include <random>
#include <stdexcept>

namespace kiln {
namespace {

using engine::Bounds;
using engine::Vector3;

// Compares each component with an absolute tolerance. A failure is reported at these lines and not
// at the caller, which is why a table test may add a trace with the case name.
void ExpectNear(Vector3 actual, Vector3 expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(Collisions, TestPointInTriangle) {
    const Vector3 a(0, 0, 0);
    const Vector3 b(2, 0, 0);
    const Vector3 c(0, 0, 2);
    struct Case {
        const char* name;
        Vector3 p;
        bool inside;
    };
    // The long edge is the line x + z = 2. The point (1, 0, 1) lies on it and counts as inside,
    // while (1.01, 0, 1) sums to 2.01 and is out.
    const Case cases[] = {
        {"inside", {0.5f, 0, 0.5f}, true},
        {"on edge a-b", {1, 0, 0}, true},
        {"on the long edge", {1, 0, 1}, true},
        {"at a corner", {2, 0, 0}, true},
        {"just outside the long edge", {1.01f, 0, 1.0f}, false},
        {"beyond an edge", {-0.01f, 0, 1}, false},
        {"above the plane counts by projection", {0.5f, 3, 0.5f}, true},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(Collisions::TestPointInTriangle(k.p, a, b, c), k.inside) << k.name;
    }
    // All three corners lie on the x axis. The point is between them, but a triangle without area
    // contains nothing.
    EXPECT_FALSE(Collisions::TestPointInTriangle({1, 0, 0}, a, b, {4, 0, 0})) << "degenerate";
}

TEST(Collisions, TestLineIntersectsAABB) {
    const Bounds box({0, 0, 0}, {2, 2, 2});  // -1 .. 1
    struct Case {
        const char* name;
        Vector3 origin;
        Vector3 direction;
        float distance;
        bool hit;
    };
    // Touching counts as a hit. From x = -5 the near face at -1 is 4 away, so a distance of 3.9
    // falls short and 4 just reaches. From x = 5, a distance of 4.5 ends at 0.5, inside the box.
    const Case cases[] = {
        {"starts inside, points away", {0.5f, 0, 0}, {1, 0, 0}, 0.1f, true},
        {"ends inside", {5, 0, 0}, {-1, 0, 0}, 4.5f, true},
        {"passes through", {-5, 0.5f, 0.5f}, {1, 0, 0}, 10, true},
        {"too short", {-5, 0, 0}, {1, 0, 0}, 3.9f, false},
        {"box behind the origin", {5, 0, 0}, {1, 0, 0}, 10, false},
        {"diagonal miss", {-5, 3, 0}, Vector3(1, 0.2f, 0).Normalized(), 20, false},
        {"zero component outside its slab", {-5, 2, 0}, {1, 0, 0}, 10, false},
        {"zero component, origin on a face plane", {-5, 1, 0}, {1, 0, 0}, 10, true},
        {"vertical ray exactly above a box edge", {1, 5, 1}, {0, -1, 0}, 10, true},
        {"vertical ray just beside the box", {1.001f, 5, 0}, {0, -1, 0}, 10, false},
        {"ends exactly on the face", {-5, 0, 0}, {1, 0, 0}, 4, true},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(Collisions::TestLineIntersectsAABB(k.origin, k.direction, k.distance, box), k.hit) << k.name;
    }
    // A box flat in y, like a node over a flat road, hit by a wheel ray.
    const Bounds flat({0, 0, 0}, {2, 0, 2});
    // The ray runs down the box's corner line and crosses its single height y = 0 halfway, so a
    // slab of zero thickness must still count as met.
    EXPECT_TRUE(Collisions::TestLineIntersectsAABB({-1, 0.5f, -1}, {0, -1, 0}, 1, flat));
}

// The box test's three-lane form against the axis-by-axis one over values
// that make the narrowing meet its corner cases: zeros of both signs, a
// reciprocal that overflows, origins on face planes, infinities, NaNs and
// empty boxes.
TEST(Collisions, PreparedSegmentAnswersAsTheAxisByAxisTest) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The reciprocal of 1e-39 would be 1e39, above the largest float of about 3.4e38, so it
    // becomes infinite. Multiplying such an infinity by a zero offset gives NaN, one of the corner
    // cases meant above.
    const float values[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, -2.0f, 1e-39f, -1e-39f, inf, -inf, nan, 3e38f, 1e-20f};
    // A fixed seed makes a failing input come back on the next run.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> uniform(-3.0f, 3.0f);
    const auto pick = [&]() {
        // Of 20 equally likely draws, 13 take a special value and 7 an ordinary number from -3 to
        // 3.
        const unsigned k = random() % 20u;
        return k < std::size(values) ? values[k] : uniform(random);
    };
    const auto pickVector = [&]() { return Vector3(pick(), pick(), pick()); };
    int met = 0;
    int missed = 0;
    for (int i = 0; i < 200000; ++i) {
        // One distance in four is drawn from the special values too, so it may be negative,
        // infinite or NaN; the rest lie between 0 and 6.
        const PreparedSegment segment(pickVector(), pickVector(), random() % 4u == 0 ? pick() : uniform(random) + 3.0f);
        // Boxes mostly well formed and near the origin, some empty or odd.
        Vector3 min = pickVector();
        Vector3 max = pickVector();
        // Two boxes in three get their corners sorted. The others stay as drawn, so min may exceed
        // max on an axis, which makes the box empty.
        if (random() % 3u != 0) {
            // Both sorted corners need the unsorted values, so low is held apart until max is
            // written. The fmin and fmax functions prefer a number to NaN: a pair of NaN and 2
            // becomes 2 and 2, and NaN stays only where both values were NaN.
            const Vector3 low(std::fmin(min.x, max.x), std::fmin(min.y, max.y), std::fmin(min.z, max.z));
            max = Vector3(std::fmax(min.x, max.x), std::fmax(min.y, max.y), std::fmax(min.z, max.z));
            min = low;
        }
        const bool expected = segment.MeetsAxisByAxis(min, max);
        // Stops at the first disagreement and prints the whole input, so that it can be replayed
        // alone.
        ASSERT_EQ(segment.Meets(min, max), expected)
            << "origin " << segment.Origin.x << " " << segment.Origin.y << " " << segment.Origin.z << " direction "
            << segment.Direction.x << " " << segment.Direction.y << " " << segment.Direction.z << " distance "
            << segment.Distance << " box " << min.x << " " << min.y << " " << min.z << " / " << max.x << " "
            << max.y << " " << max.z;
        (expected ? met : missed) += 1;
    }
    // Guards the sample itself: if nearly every input gave the same answer, the agreement would
    // prove little.
    EXPECT_GT(met, 10000);
    EXPECT_GT(missed, 10000);
}

TEST(Collisions, TestLineAgainstPlane) {
    const Plane ground = Plane::FromNormal({0, 1, 0}, 1);
    struct Case {
        const char* name;
        Vector3 p1;
        Vector3 p2;
        bool crosses;
        Vector3 point;
    };
    // The plane is y = 1. In the case that stops short, t = (4 - 1) / (4 - 2) = 1.5, beyond the
    // segment's end, so the answer is false although the point at that t is written.
    const Case cases[] = {
        {"ends exactly on the plane (t = 1)", {0, 3, 0}, {0, 1, 0}, true, {0, 1, 0}},
        {"starts on the plane (t = 0)", {2, 1, 0}, {2, -1, 0}, true, {2, 1, 0}},
        {"crosses in the middle", {0, 2, 0}, {2, 0, 0}, true, {1, 1, 0}},
        {"stops short: the point is still written", {0, 4, 0}, {0, 2, 0}, false, {0, 1, 0}},
        {"parallel", {0, 2, 0}, {5, 2, 0}, false, {0, 0, 0}},
    };
    for (const Case& k : cases) {
        // Starts from a value no case expects, which shows that the point is written even in the
        // parallel case, as zero.
        Vector3 point(9, 9, 9);
        EXPECT_EQ(Collisions::TestLineAgainstPlane(k.p1, k.p2, ground, point), k.crosses) << k.name;
        ExpectNear(point, k.point);
    }
}

TEST(Collisions, ClosestPointsOnTwoLineSegments) {
    struct Case {
        const char* name;
        Vector3 a0, a1, b0, b1;
        Vector3 c1, c2;
    };
    // Parallel segments have many closest pairs; the expected one starts from the first segment's
    // start. In the last case the unbounded lines would be closest at x = 2, which clamps to the
    // first segment's end at 1.
    const Case cases[] = {
        {"crossing", {-1, 0, 0}, {1, 0, 0}, {0, 1, -1}, {0, 1, 1}, {0, 0, 0}, {0, 1, 0}},
        {"parallel, line1Start over segment 2", {1, 1, 0}, {5, 1, 0}, {0, 0, 0}, {3, 0, 0}, {1, 1, 0}, {1, 0, 0}},
        {"ends clamp", {0, 0, 0}, {1, 0, 0}, {3, 1, 0}, {3, 2, 0}, {1, 0, 0}, {3, 1, 0}},
        {"skew, clamped on both", {0, 0, 0}, {1, 0, 0}, {2, 1, -1}, {2, 1, 1}, {1, 0, 0}, {2, 1, 0}},
    };
    for (const Case& k : cases) {
        Vector3 c1;
        Vector3 c2;
        Collisions::ClosestPointsOnTwoLineSegments(k.a0, k.a1, k.b0, k.b1, c1, c2);
        SCOPED_TRACE(k.name);
        ExpectNear(c1, k.c1);
        ExpectNear(c2, k.c2);
    }
}

TEST(Collisions, ClipKeepsTheFrontAndNeverOverrunsTheBuffer) {
    const std::array<Vector3, 4> square = {Vector3(-1, 0, -1), Vector3(1, 0, -1), Vector3(1, 0, 1), Vector3(-1, 0, 1)};
    // The plane is x = 0 and its front is the +x side, the half that is kept.
    const Plane keepRightHalf = Plane::FromNormal({1, 0, 0}, 0);
    std::array<Vector3, 8> out;
    // Starts at -1 so that a call which left the count alone would be noticed.
    int count = -1;
    EXPECT_TRUE(Collisions::Clip(square, 4, keepRightHalf, out, count));
    ASSERT_EQ(count, 4);
    // Successor order: the crossing on edge 0, corners 1 and 2, the crossing on edge 2.
    ExpectNear(out[0], {0, 0, -1});
    ExpectNear(out[1], {1, 0, -1});
    ExpectNear(out[2], {1, 0, 1});
    ExpectNear(out[3], {0, 0, 1});

    // With the plane at x = 5 nothing is left. That is still a success: false is kept for output
    // that does not fit.
    EXPECT_TRUE(Collisions::Clip(square, 4, Plane::FromNormal({1, 0, 0}, 5), out, count));
    EXPECT_EQ(count, 0) << "wholly behind";
    EXPECT_TRUE(Collisions::Clip(square, 0, keepRightHalf, out, count));
    EXPECT_EQ(count, 0) << "empty input";

    // A polygon whose clipped output does not fit: the buffer bounds the writes.
    std::array<Vector3, 3> small;
    // The span below covers two of the three slots, so the third shows whether anything was
    // written past its end.
    small.fill(Vector3(7, 7, 7));
    EXPECT_FALSE(Collisions::Clip(square, 4, keepRightHalf, std::span<Vector3>(small.data(), 2), count));
    EXPECT_EQ(count, 2);
    ExpectNear(small[2], {7, 7, 7});
    // Claims five corners while the input holds four.
    EXPECT_THROW(Collisions::Clip(square, 5, keepRightHalf, out, count), std::out_of_range);
}

TEST(Collisions, EdgeSeparationAndMinkowskiFaces) {
    // Edges along x at the origin and along z one unit up: 1 apart, the normal
    // turned away from a centre below the first edge.
    EXPECT_NEAR(Collisions::DistanceBetweenEdges({1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, -1, 0}), 1.0f, 1e-6f);
    // The same two lines with the centre above the first edge: the normal now points down, and the
    // separation changes sign.
    EXPECT_NEAR(Collisions::DistanceBetweenEdges({1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 1, 0}), -1.0f, 1e-6f);

    // Two edges whose Gauss-map arcs both pass through +y, one in the xy
    // plane and one in the yz plane, cross there; the same second arc turned
    // to the -y side lies on the same great circle but misses the first.
    const float h = 0.70710678f;
    const Vector3 a(-h, h, 0);
    const Vector3 b(h, h, 0);
    const Vector3 c(0, h, -h);
    const Vector3 d(0, h, h);
    // The two cross products are the normals of the planes that hold the arcs; here b x a is (0,
    // 0, 1), the normal of the xy plane.
    EXPECT_TRUE(Collisions::IsMinkowskiFace(Vector3::Cross(b, a), Vector3::Cross(d, c), a, b, c, d, 0.1f));
    const Vector3 cBelow(0, -h, -h);
    const Vector3 dBelow(0, -h, h);
    EXPECT_FALSE(Collisions::IsMinkowskiFace(Vector3::Cross(b, a), Vector3::Cross(dBelow, cBelow), a, b, cBelow,
                                             dBelow, 0.1f));
}

}  // namespace
}  // namespace kiln
