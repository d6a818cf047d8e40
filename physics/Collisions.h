#pragma once

#include "core/math/Plane.h"
#include "engine/math/Bounds.h"
#include "engine/math/Vector3.h"
#include "physics/Contact.h"

#include <span>

namespace engine {
class BoxCollider;
}

namespace kiln {

// The small geometric tests shared by the hull, triangle-mesh and hierarchy code.
struct Collisions {
    enum class AABBAxis { X = 0, Y = 1, Z = 2 };
    static constexpr engine::Vector3 sAABBAxis[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

    // Barycentric test, edges and corners inclusive; p is expected to lie in the
    // triangle's plane. A degenerate triangle contains nothing.
    static bool TestPointInTriangle(engine::Vector3 p, engine::Vector3 a, engine::Vector3 b, engine::Vector3 c);

    // Does the segment from origin along direction for distance meet the box
    // (faces included)?
    static bool TestLineIntersectsAABB(engine::Vector3 origin, engine::Vector3 direction, float distance,
                                       const engine::Bounds& aabb);

    // Crossing of the segment p1-p2 with the plane. intersectionPoint is written
    // even when the crossing lies outside the segment; (0, 0, 0) when parallel.
    static bool TestLineAgainstPlane(engine::Vector3 p1, engine::Vector3 p2, const Plane& plane,
                                     engine::Vector3& intersectionPoint);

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
