#pragma once

#include "core/math/Plane.h"
#include "engine/math/Bounds.h"
#include "engine/math/Vector3.h"

#include <span>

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
};

}  // namespace kiln
