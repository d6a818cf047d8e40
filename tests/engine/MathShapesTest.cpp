/*
 * Checks the box, rectangle and colour types through worked examples. The two shapes treat their
 * edges differently: Bounds includes its faces both for containment and for intersection, while
 * Rect includes its minimum edges, leaves out its maximum edges and does not overlap a neighbour
 * it merely touches. Colours are followed through float arithmetic, conversion to bytes and back,
 * and conversion to linear space. Vector results are compared with the vectors' own ==, which
 * accepts tiny differences.
 */
#include "engine/math/Bounds.h"
#include "engine/math/Color.h"
#include "engine/math/Rect.h"

#include <gtest/gtest.h>

#include <limits>

namespace engine {
namespace {

TEST(MathBounds, MinMaxSizeAndEncapsulate) {
    // The arguments are centre and full size, and extents is half the size: 1 - 1 = 0 and 1 + 1 =
    // 2 on x.
    Bounds b(Vector3(1.0f, 2.0f, 3.0f), Vector3(2.0f, 4.0f, 6.0f));
    EXPECT_EQ(b.extents, Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(b.Min(), Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(b.Max(), Vector3(2.0f, 4.0f, 6.0f));
    EXPECT_EQ(b.Size(), Vector3(2.0f, 4.0f, 6.0f));

    b.Encapsulate(Vector3(-2.0f, 1.0f, 7.0f));
    EXPECT_EQ(b.Min(), Vector3(-2.0f, 0.0f, 0.0f));
    EXPECT_EQ(b.Max(), Vector3(2.0f, 4.0f, 7.0f));

    Bounds zero;
    // A default Bounds is a point at the origin, not an empty box, so the origin stays inside: x
    // runs from 0 to 6 although the added box covers only 4 to 6.
    zero.Encapsulate(Bounds(Vector3(5.0f, 0.0f, 0.0f), Vector3(2.0f, 2.0f, 2.0f)));
    EXPECT_EQ(zero.Min(), Vector3(0.0f, -1.0f, -1.0f));
    EXPECT_EQ(zero.Max(), Vector3(6.0f, 1.0f, 1.0f));

    // The amount is added to the full size, half on each side: x grows from 6 to 8.
    zero.Expand(2.0f);
    EXPECT_EQ(zero.Size(), Vector3(8.0f, 4.0f, 4.0f));
}

TEST(MathBounds, IntersectsCountsTouchingAndContainsIsInclusive) {
    const Bounds unit(Vector3(0.5f, 0.5f, 0.5f), Vector3::One());  // [0, 1]^3
    struct Case {
        Vector3 center;
        bool intersects;
    };
    const Case cases[] = {{{0.5f, 0.5f, 0.5f}, true},   {{1.5f, 0.5f, 0.5f}, true},   // touching face
                          {{1.5f, 1.5f, 1.5f}, true},   {{1.6f, 0.5f, 0.5f}, false},  // touching corner; apart
                          {{0.5f, -0.6f, 0.5f}, false}, {{0.5f, 0.5f, -0.5f}, true}};
    for (const Case& c : cases) {
        const Bounds other(c.center, Vector3::One());
        EXPECT_EQ(unit.Intersects(other), c.intersects) << c.center.x << "," << c.center.y << "," << c.center.z;
        // The answer must not depend on which box asks.
        EXPECT_EQ(other.Intersects(unit), c.intersects);
    }
    EXPECT_TRUE(unit.Contains(Vector3(0.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(unit.Contains(Vector3(1.0f, 1.0f, 1.0f)));
    EXPECT_TRUE(unit.Contains(Vector3(0.5f, 1.0f, 0.0f)));
    EXPECT_FALSE(unit.Contains(Vector3(0.5f, 1.0001f, 0.5f)));
    EXPECT_FALSE(unit.Contains(Vector3(-0.0001f, 0.5f, 0.5f)));
}

TEST(MathRect, GeometryAndHalfOpenContains) {
    const Rect r(10.0f, 20.0f, 30.0f, 40.0f);
    EXPECT_EQ(r.Min(), Vector2(10.0f, 20.0f));
    EXPECT_EQ(r.Max(), Vector2(40.0f, 60.0f));
    EXPECT_EQ(r.Center(), Vector2(25.0f, 40.0f));
    EXPECT_TRUE(r.Contains(Vector2(10.0f, 20.0f)));
    EXPECT_TRUE(r.Contains(Vector2(39.9f, 59.9f)));
    // x = 40 is the maximum edge (10 + 30) and already outside. With half-open edges, a point on
    // the border of two adjoining rectangles belongs to just one of them.
    EXPECT_FALSE(r.Contains(Vector2(40.0f, 30.0f)));
    EXPECT_FALSE(r.Contains(Vector2(9.9f, 30.0f)));
    // Touching rectangles do not overlap.
    EXPECT_FALSE(r.Overlaps(Rect(40.0f, 20.0f, 5.0f, 5.0f)));
    EXPECT_TRUE(r.Overlaps(Rect(39.0f, 20.0f, 5.0f, 5.0f)));
    EXPECT_EQ(Rect::MinMaxRect(1.0f, 2.0f, 4.0f, 6.0f), Rect(1.0f, 2.0f, 3.0f, 4.0f));
    // A negative size still has min below max.
    EXPECT_EQ(Rect(10.0f, 0.0f, -4.0f, 1.0f).XMin(), 6.0f);
}

TEST(MathColor, ArithmeticAndByteConversion) {
    const Color c = Color(0.2f, 0.4f, 0.6f, 0.8f) + Color(0.1f, 0.1f, 0.1f, 0.1f) * 2.0f;
    EXPECT_FLOAT_EQ(c.r, 0.4f);
    EXPECT_FLOAT_EQ(c.a, 1.0f);
    // t = 2 is clamped to 1.
    EXPECT_EQ(Color::Lerp(Color::Black(), Color::White(), 2.0f), Color::White());

    // Out-of-range channels clamp, and NaN becomes 0. NaN has to be dealt with before the integer
    // cast, since casting it is undefined in C++.
    const Color32 bytes(Color(1.0f, 0.5f, -1.0f, std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ(bytes, Color32(255, 128, 0, 0));  // 127.5 rounds to the even 128
    const Color back = Color32(255, 0, 51, 255);
    EXPECT_EQ(back.r, 1.0f);
    // 51 / 255 = 0.2, and rounding on the way back restores 51.
    EXPECT_FLOAT_EQ(back.b, 0.2f);
    EXPECT_EQ(Color32(back), Color32(255, 0, 51, 255));

    const Color linear = Color(0.5f, 0.0f, 1.0f, 0.3f).Linear();
    EXPECT_NEAR(linear.r, 0.21404f, 1e-5f);
    // Alpha is not gamma-encoded, so it passes through unchanged.
    EXPECT_EQ(linear.a, 0.3f);
}

}  // namespace
}  // namespace engine
