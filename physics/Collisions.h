#pragma once

#include "core/math/Plane.h"
#include "engine/math/Bounds.h"
#include "engine/math/Mathf.h"
#include "engine/math/Vector3.h"
#include "physics/Contact.h"

#include <cmath>
#include <span>

// The box test takes the three axes in one go where the machine has 128-bit
// float lanes (every x86-64 does).
#if defined(__SSE2__)
#include <emmintrin.h>
#define KILN_SEGMENT_LANES 1
#else
#define KILN_SEGMENT_LANES 0
#endif

namespace engine {
class BoxCollider;
}

namespace kiln {

// A segment made ready for testing against many boxes: its end point and the
// reciprocal of each direction component are worked out once, so that a box
// costs no division. Answers exactly as Collisions::TestLineIntersectsAABB
// (which uses it): same operations, same order, same bits.
struct PreparedSegment {
    PreparedSegment(engine::Vector3 origin, engine::Vector3 direction, float distance)
        : Origin(origin),
          End(origin + direction * distance),
          Direction(direction),
          Inverse(1.0f / direction.x, 1.0f / direction.y, 1.0f / direction.z),
          Distance(distance) {
#if KILN_SEGMENT_LANES
        // The fourth lane is a parallel axis the segment lies within.
        mOrigin = _mm_setr_ps(Origin.x, Origin.y, Origin.z, 0.0f);
        mEnd = _mm_setr_ps(End.x, End.y, End.z, 0.0f);
        mInverse = _mm_setr_ps(Inverse.x, Inverse.y, Inverse.z, 0.0f);
        mParallel = _mm_cmpeq_ps(_mm_setr_ps(Direction.x, Direction.y, Direction.z, 0.0f), _mm_setzero_ps());
        mMovingAxes = _mm_movemask_ps(mParallel) ^ 0xF;
#endif
    }

    // Does the segment meet the box [min, max] (faces included)? Every test is
    // worked out and the answers combined, without the early exits: the same
    // answer with fewer mispredicted branches, as the walks call this for
    // every node they meet.
#if defined(__GNUC__)
    [[gnu::always_inline]]
#endif
    bool Meets(engine::Vector3 min, engine::Vector3 max) const {
#if KILN_SEGMENT_LANES
        // The three axes side by side. The lanes' minimum and maximum answer as
        // Mathf::Min and Max do (the second operand on a NaN or a tie), and
        // without a NaN the order in which the axes narrow the range changes
        // at most the sign of a zero, which no comparison below sees; a NaN
        // (an origin on a face plane of an axis whose reciprocal overflowed,
        // or a NaN input) takes the axes one by one as written.
        const __m128 low = _mm_setr_ps(min.x, min.y, min.z, 0.0f);
        const __m128 high = _mm_setr_ps(max.x, max.y, max.z, 0.0f);
        const __m128 t1 = _mm_mul_ps(_mm_sub_ps(low, mOrigin), mInverse);
        const __m128 t2 = _mm_mul_ps(_mm_sub_ps(high, mOrigin), mInverse);
        if (_mm_movemask_ps(_mm_andnot_ps(mParallel, _mm_cmpunord_ps(t1, t2))) != 0) {
            return MeetsAxisByAxis(min, max);
        }
        const __m128 originIn = _mm_and_ps(_mm_cmpge_ps(mOrigin, low), _mm_cmple_ps(mOrigin, high));
        const __m128 endIn = _mm_and_ps(_mm_cmpge_ps(mEnd, low), _mm_cmple_ps(mEnd, high));
        const bool inside = (_mm_movemask_ps(originIn) == 0xF) | (_mm_movemask_ps(endIn) == 0xF);
        // A parallel axis bounds nothing but asks for the origin within it.
        const bool parallelWithin = (_mm_movemask_ps(originIn) | mMovingAxes) == 0xF;
        const __m128 infinity = _mm_set1_ps(engine::Mathf::Infinity);
        const __m128 negativeInfinity = _mm_set1_ps(engine::Mathf::NegativeInfinity);
        const __m128 nearT = _mm_or_ps(_mm_and_ps(mParallel, negativeInfinity),
                                       _mm_andnot_ps(mParallel, _mm_min_ps(t1, t2)));
        const __m128 farT = _mm_or_ps(_mm_and_ps(mParallel, infinity), _mm_andnot_ps(mParallel, _mm_max_ps(t1, t2)));
        __m128 lowest = _mm_max_ps(nearT, _mm_shuffle_ps(nearT, nearT, _MM_SHUFFLE(2, 3, 0, 1)));
        lowest = _mm_max_ps(lowest, _mm_shuffle_ps(lowest, lowest, _MM_SHUFFLE(1, 0, 3, 2)));
        __m128 highest = _mm_min_ps(farT, _mm_shuffle_ps(farT, farT, _MM_SHUFFLE(2, 3, 0, 1)));
        highest = _mm_min_ps(highest, _mm_shuffle_ps(highest, highest, _MM_SHUFFLE(1, 0, 3, 2)));
        const float tmin = _mm_cvtss_f32(lowest);
        const float tmax = _mm_cvtss_f32(highest);
        return inside | (parallelWithin & (tmax >= 0.0f) & (tmin <= tmax) & (tmin <= Distance));
#else
        return MeetsAxisByAxis(min, max);
#endif
    }

    // Whether Meets answers true for every box holding a box it answers true
    // for: so while every term is finite and each direction component is zero
    // or has a finite reciprocal (a zero times infinity is a NaN).
    bool BoxTestsGrowWithBox() const {
        const auto grows = [](float o, float d, float inverse) {
            return std::isfinite(o) && (d == 0.0f || std::isfinite(inverse));
        };
        return grows(Origin.x, Direction.x, Inverse.x) && grows(Origin.y, Direction.y, Inverse.y) &&
               grows(Origin.z, Direction.z, Inverse.z) && std::isfinite(End.x) && std::isfinite(End.y) &&
               std::isfinite(End.z) && std::isfinite(Distance);
    }

    // The same answer, axis after axis as the narrowing is written.
    bool MeetsAxisByAxis(engine::Vector3 min, engine::Vector3 max) const {
        const bool inside = Inside(Origin, min, max) | Inside(End, min, max);
        float tmin = engine::Mathf::NegativeInfinity;
        float tmax = engine::Mathf::Infinity;
        // One statement per axis, in order x, y, z, as the narrowing runs.
        bool slabs = Slab(Origin.x, Direction.x, Inverse.x, min.x, max.x, tmin, tmax);
        slabs &= Slab(Origin.y, Direction.y, Inverse.y, min.y, max.y, tmin, tmax);
        slabs &= Slab(Origin.z, Direction.z, Inverse.z, min.z, max.z, tmin, tmax);
        return inside | (slabs & (tmax >= 0.0f) & (tmin <= tmax) & (tmin <= Distance));
    }

    engine::Vector3 Origin;
    engine::Vector3 End;
    engine::Vector3 Direction;
    engine::Vector3 Inverse;
    float Distance;

private:
#if KILN_SEGMENT_LANES
    __m128 mOrigin;
    __m128 mEnd;
    __m128 mInverse;
    // All ones on the axes the segment runs parallel to (and the fourth);
    // the others as bits.
    __m128 mParallel;
    int mMovingAxes;
#endif
    static bool Inside(engine::Vector3 p, engine::Vector3 min, engine::Vector3 max) {
        return (p.x >= min.x) & (p.x <= max.x) & (p.y >= min.y) & (p.y <= max.y) & (p.z >= min.z) & (p.z <= max.z);
    }
    // Narrows [tmin, tmax] to where the segment lies within one slab; false when
    // it never does. A segment parallel to the slab (a zero component) is bounded
    // only by whether it lies inside it, faces included. Taking that case apart
    // from the reciprocal form keeps 0 x infinity (a NaN) out when the origin lies
    // exactly on a face plane, as a vertical wheel ray above a node's edge does.
    static bool Slab(float origin, float direction, float inverse, float min, float max, float& tmin, float& tmax) {
        if (direction == 0.0f) {
            return (origin >= min) & (origin <= max);
        }
        const float t1 = (min - origin) * inverse;
        const float t2 = (max - origin) * inverse;
        tmin = engine::Mathf::Max(tmin, engine::Mathf::Min(t1, t2));
        tmax = engine::Mathf::Min(tmax, engine::Mathf::Max(t1, t2));
        return true;
    }
};

// A triangle made ready for many in-triangle tests: the edge vectors from its
// first corner and their products, worked out once. Answers exactly as
// Collisions::TestPointInTriangle (which uses it).
struct PreparedTriangle {
    PreparedTriangle() = default;
    PreparedTriangle(engine::Vector3 a, engine::Vector3 b, engine::Vector3 c)
        : A(a),
          E1(b - a),
          E2(c - a),
          D11(engine::Vector3::Dot(E1, E1)),
          D22(engine::Vector3::Dot(E2, E2)),
          D12(engine::Vector3::Dot(E1, E2)) {}

    // Barycentric test, edges and corners inclusive; p is expected to lie in the
    // triangle's plane. A degenerate triangle contains nothing. The denominator
    // is worked out here rather than kept, so that a prepared triangle and its
    // plane fill one cache line.
    bool Contains(engine::Vector3 p) const {
        const float denominator = D11 * D22 - D12 * D12;
        if (denominator == 0.0f) {
            return false;
        }
        const engine::Vector3 q = p - A;
        const float qe1 = engine::Vector3::Dot(q, E1);
        const float qe2 = engine::Vector3::Dot(q, E2);
        const float v = (D11 * qe2 - D12 * qe1) / denominator;
        if (v < 0.0f || v > 1.0f) {
            return false;
        }
        const float u = (D22 * qe1 - D12 * qe2) / denominator;
        if (u < 0.0f || u > 1.0f) {
            return false;
        }
        const float w = 1.0f - u - v;
        return w >= 0.0f && w <= 1.0f;
    }

    engine::Vector3 A;
    engine::Vector3 E1;
    engine::Vector3 E2;
    float D11 = 0.0f;
    float D22 = 0.0f;
    float D12 = 0.0f;
};

// The small geometric tests shared by the hull, triangle-mesh and hierarchy code.
struct Collisions {
    enum class AABBAxis { X = 0, Y = 1, Z = 2 };
    static constexpr engine::Vector3 sAABBAxis[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

    // Barycentric test, edges and corners inclusive; p is expected to lie in the
    // triangle's plane. A degenerate triangle contains nothing.
    static bool TestPointInTriangle(engine::Vector3 p, engine::Vector3 a, engine::Vector3 b, engine::Vector3 c) {
        return PreparedTriangle(a, b, c).Contains(p);
    }

    // Does the segment from origin along direction for distance meet the box
    // (faces included)?
    static bool TestLineIntersectsAABB(engine::Vector3 origin, engine::Vector3 direction, float distance,
                                       const engine::Bounds& aabb) {
        return PreparedSegment(origin, direction, distance).Meets(aabb.Min(), aabb.Max());
    }
    // Crossing of the segment p1-p2 with the plane. intersectionPoint is written
    // even when the crossing lies outside the segment; (0, 0, 0) when parallel.
    static bool TestLineAgainstPlane(engine::Vector3 p1, engine::Vector3 p2, const Plane& plane,
                                     engine::Vector3& intersectionPoint) {
        const engine::Vector3 segment = p2 - p1;
        const float den = engine::Vector3::Dot(segment, plane.Normal);
        if (den == 0.0f) {
            intersectionPoint = engine::Vector3::Zero();
            return false;
        }
        const float t = -(engine::Vector3::Dot(p1, plane.Normal) - plane.D) / den;
        intersectionPoint = p1 + segment * t;
        return t >= 0.0f && t <= 1.0f;
    }

    // Do the Gauss-map arcs A-B and C-D cross (so the edge pair bounds a face of
    // the Minkowski difference)?
    static bool IsMinkowskiFace(engine::Vector3 B_x_A, engine::Vector3 D_x_C, engine::Vector3 A, engine::Vector3 B,
                                engine::Vector3 C, engine::Vector3 D, float threshold);

    // Separation of two edges along their common normal, turned away from midPoint.
    static float DistanceBetweenEdges(engine::Vector3 edge1Direction, engine::Vector3 edge1Vertex,
                                      engine::Vector3 edge2Direction, engine::Vector3 edge2Vertex,
                                      engine::Vector3 midPoint);

    // One clipping pass keeping the part of the polygon on the plane's front side
    // (signed distance 0 or more). Writes at most outputPoints.size() points:
    // returns false when points had to be dropped because the buffer was full.
    static bool Clip(std::span<const engine::Vector3> points, int inputPointCount, const Plane& referencePlane,
                     std::span<engine::Vector3> outputPoints, int& outputPointCount);

    static void ClosestPointsOnTwoLineSegments(engine::Vector3 line1Start, engine::Vector3 line1End,
                                               engine::Vector3 line2Start, engine::Vector3 line2End,
                                               engine::Vector3& closestPointLine1,
                                               engine::Vector3& closestPointLine2);

    // The debug box-against-triangle test (collision debug views only). A
    // separating-axis test of the collider's box against the triangle (world
    // corners) in the box's local frame. On overlap, writes up to
    // contacts.size() contacts (normal from the triangle toward the box, depth
    // negative) from contactCount on, and answers true. Depths are in the
    // box's local units.
    static bool TestBoxAgainstTriangle(const engine::BoxCollider& box, engine::Vector3 v1, engine::Vector3 v2,
                                       engine::Vector3 v3, std::span<Contact> contacts, int& contactCount);
    // The triangle's interval along axis.
    static void ProjectTriangleOnAxis(std::span<const engine::Vector3, 3> triangle, engine::Vector3 axis, float& min,
                                      float& max);
    // The same along box axis 0, 1 or 2 (a plain coordinate).
    static void ProjectTriangleOnAABBAxis(std::span<const engine::Vector3, 3> triangle, int axis, float& min,
                                          float& max);
    // Half the length of a box's shadow on axis.
    static float ProjectHalfExtentsOnAxis(engine::Vector3 halfExtents, engine::Vector3 axis);
    // False when the two intervals do not overlap. Otherwise the overlap (plus
    // the smaller end gap when one interval holds the other) replaces the best
    // so far when smaller in magnitude, with its axis and feature.
    static bool TestAndUpdateMinSeparation(float min1, float max1, float min2, float max2, engine::Vector3 axis,
                                           int feature, float& minSeparation, engine::Vector3& minAxis,
                                           int& minFeature);
    // Closest points of two infinite lines; false when they are parallel.
    static bool ClosestPointsOnTwoLines(engine::Vector3 point1, engine::Vector3 direction1, engine::Vector3 point2,
                                        engine::Vector3 direction2, engine::Vector3& closestPointLine1,
                                        engine::Vector3& closestPointLine2);
};

}  // namespace kiln
