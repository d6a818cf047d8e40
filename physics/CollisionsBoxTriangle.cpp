// The debug box-against-triangle test of Collisions, kept apart from the
// tests the game runs.

#include "engine/math/Mathf.h"
#include "engine/physics/BoxCollider.h"
#include "engine/scene/Transform.h"
#include "physics/Collisions.h"

#include <array>
#include <limits>
#include <utility>

namespace kiln {

using engine::Mathf;
using engine::Vector3;

namespace {

// For unit vectors this is an angle of about 0.8 degrees.
constexpr float ParallelThreshold = 0.9999f;
// Features are numbered in test order: 0 is the triangle's normal, 1 to 3 the box axes, 4 to 12
// the nine pairs of box axis and triangle edge. TestBoxAgainstTriangle picks its contact method by
// these ranges and decodes the axis and edge from the number.
constexpr int FaceFeature = 0;
constexpr int FirstBoxAxisFeature = 1;
constexpr int FirstEdgeFeature = 4;

float Component(Vector3 v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

}  // namespace

// The interval is in units of the axis length, so the overlaps of different axes compare fairly
// only when the axes are unit vectors, as the caller's are.
void Collisions::ProjectTriangleOnAxis(std::span<const Vector3, 3> triangle, Vector3 axis, float& min, float& max) {
    min = Vector3::Dot(triangle[0], axis);
    max = min;
    for (int i = 1; i < 3; ++i) {
        const float d = Vector3::Dot(triangle[static_cast<std::size_t>(i)], axis);
        min = Mathf::Min(min, d);
        max = Mathf::Max(max, d);
    }
}

void Collisions::ProjectTriangleOnAABBAxis(std::span<const Vector3, 3> triangle, int axis, float& min, float& max) {
    min = Component(triangle[0], axis);
    max = min;
    for (int i = 1; i < 3; ++i) {
        const float d = Component(triangle[static_cast<std::size_t>(i)], axis);
        min = Mathf::Min(min, d);
        max = Mathf::Max(max, d);
    }
}

// Taking absolute values picks the corner farthest along the axis: half extents (1, 2, 3) on (0.6,
// -0.8, 0) give 0.6 + 1.6 = 2.2. A box centred on the origin then covers [-r, r].
float Collisions::ProjectHalfExtentsOnAxis(Vector3 h, Vector3 axis) {
    return h.x * Mathf::Abs(axis.x) + h.y * Mathf::Abs(axis.y) + h.z * Mathf::Abs(axis.z);
}

bool Collisions::TestAndUpdateMinSeparation(float min1, float max1, float min2, float max2, Vector3 axis, int feature,
                                            float& minSeparation, Vector3& minAxis, int& minFeature) {
    // Strict comparisons let intervals that only touch count as overlapping.
    if (max1 < min2 || max2 < min1) {
        return false;
    }
    float overlap = Mathf::Min(max1, max2) - Mathf::Max(min1, min2);
    const bool contains = (min1 <= min2 && max2 <= max1) || (min2 <= min1 && max1 <= max2);
    if (contains) {
        // Without this a triangle would always win on its own normal, where its interval has no
        // width and the plain overlap is 0. With the plane at 0.7 and a box of [-1, 1], the result
        // is 0 + 0.3, the distance needed to push the plane out.
        overlap += Mathf::Min(Mathf::Abs(min1 - min2), Mathf::Abs(max1 - max2));
    }
    // On a tie the earlier axis stays, so the order of the caller's tests gives faces preference
    // over edge pairs.
    if (Mathf::Abs(overlap) < Mathf::Abs(minSeparation)) {
        minSeparation = overlap;
        minAxis = axis;
        minFeature = feature;
    }
    return true;
}

// Solves for the two points whose joining line is perpendicular to both directions, which need not
// be unit vectors. The outputs are left untouched when it answers false.
bool Collisions::ClosestPointsOnTwoLines(Vector3 point1, Vector3 direction1, Vector3 point2, Vector3 direction2,
                                         Vector3& closestPointLine1, Vector3& closestPointLine2) {
    const Vector3 r = point1 - point2;
    const float a = Vector3::Dot(direction1, direction1);
    const float b = Vector3::Dot(direction1, direction2);
    const float e = Vector3::Dot(direction2, direction2);
    const float c = Vector3::Dot(direction1, r);
    const float f = Vector3::Dot(direction2, r);
    // This is a * e times the squared sine of the angle between the lines, so the limit below
    // stands for a sine of 0.001 at any length. The negated comparison also turns down a zero
    // direction and a NaN.
    const float denominator = a * e - b * b;
    // Relative, so that rounding on truly parallel lines does not pass as a crossing far away.
    if (!(denominator > 1e-6f * a * e)) {
        return false;
    }
    const float s = (b * f - c * e) / denominator;
    const float t = (a * f - b * c) / denominator;
    closestPointLine1 = point1 + direction1 * s;
    closestPointLine2 = point2 + direction2 * t;
    return true;
}

// Tests up to 13 axes and leaves at the first gap, before any contact is written. Otherwise the
// axis of least overlap decides how contacts are made: box corners, a clipped triangle or one edge
// pair. contactCount is added to, not reset, and true can come back with no contact added.
bool Collisions::TestBoxAgainstTriangle(const engine::BoxCollider& box, Vector3 v1, Vector3 v2, Vector3 v3,
                                        std::span<Contact> contacts, int& contactCount) {
    const engine::Transform& frame = *box.transform();
    // With the box centre as origin and the box axes as coordinate axes, the box's interval on
    // each tested axis is simply [-r, r].
    const std::array<Vector3, 3> tri = {frame.InverseTransformPoint(v1) - box.center,
                                        frame.InverseTransformPoint(v2) - box.center,
                                        frame.InverseTransformPoint(v3) - box.center};
    const Vector3 h = box.size * 0.5f;
    // Edge i starts at corner i; the edge-pair branch relies on this when it uses tri[edge] as a
    // point on the line.
    const std::array<Vector3, 3> edges = {tri[1] - tri[0], tri[2] - tri[1], tri[0] - tri[2]};
    const Vector3 triangleNormal = Vector3::Cross(edges[0], tri[2] - tri[0]).Normalized();

    float best = std::numeric_limits<float>::infinity();
    Vector3 bestAxis;
    int bestFeature = -1;
    float triMin = 0.0f;
    float triMax = 0.0f;

    // A degenerate triangle has no plane to separate by.
    if (triangleNormal != Vector3::Zero()) {
        ProjectTriangleOnAxis(tri, triangleNormal, triMin, triMax);
        const float r = ProjectHalfExtentsOnAxis(h, triangleNormal);
        if (!TestAndUpdateMinSeparation(triMin, triMax, -r, r, triangleNormal, FaceFeature, best, bestAxis,
                                        bestFeature)) {
            return false;
        }
    }
    for (int axis = 0; axis < 3; ++axis) {
        ProjectTriangleOnAABBAxis(tri, axis, triMin, triMax);
        const float r = Component(h, axis);
        if (!TestAndUpdateMinSeparation(triMin, triMax, -r, r, sAABBAxis[axis], FirstBoxAxisFeature + axis, best,
                                        bestAxis, bestFeature)) {
            return false;
        }
    }
    for (int axis = 0; axis < 3; ++axis) {
        for (int edge = 0; edge < 3; ++edge) {
            const Vector3 edgeDirection = edges[static_cast<std::size_t>(edge)].Normalized();
            // An edge almost along the box axis gives a cross product near zero, and normalising
            // that would magnify rounding into a meaningless axis.
            if (edgeDirection == Vector3::Zero() ||
                Mathf::Abs(Vector3::Dot(sAABBAxis[axis], edgeDirection)) > ParallelThreshold) {
                continue;
            }
            const Vector3 candidate = Vector3::Cross(sAABBAxis[axis], edgeDirection).Normalized();
            ProjectTriangleOnAxis(tri, candidate, triMin, triMax);
            const float r = ProjectHalfExtentsOnAxis(h, candidate);
            // Axis 2 with edge 1 is stored as 4 + 6 + 1 = 11; later 11 - 4 = 7 gives back 7 / 3 =
            // 2 and 7 % 3 = 1.
            if (!TestAndUpdateMinSeparation(triMin, triMax, -r, r, candidate, FirstEdgeFeature + axis * 3 + edge, best,
                                            bestAxis, bestFeature)) {
                return false;
            }
        }
    }
    if (bestFeature < 0) {
        return false;  // nothing to test against: a degenerate triangle along a box axis
    }

    // From the triangle toward the box centre (the local origin), distance positive.
    const Vector3 centroid = (tri[0] + tri[1] + tri[2]) * (1.0f / 3.0f);
    // The overlap tests ignore the axis's sign, and the triangle's winding sets that of its
    // normal, so the direction is settled here before any contact uses it.
    if (Vector3::Dot(bestAxis, Vector3::Zero() - centroid) < 0.0f) {
        bestAxis = bestAxis * -1.0f;
    }
    best = Mathf::Abs(best);

    // Contacts name a point of the box; point - depth * normal lies on the triangle's side.
    const auto add = [&](Vector3 localPoint, float depth) {
        // A full buffer drops the contact silently; the overlap is still reported.
        if (contactCount < 0 || static_cast<std::size_t>(contactCount) >= contacts.size()) {
            return;
        }
        contacts[static_cast<std::size_t>(contactCount)] = {frame.TransformPoint(localPoint + box.center),
                                                            frame.TransformDirection(bestAxis), depth};
        ++contactCount;
    };

    if (bestFeature == FaceFeature) {
        // Box corners behind the triangle's plane that lie over the triangle.
        const Plane plane = Plane::FromNormal(bestAxis, Vector3::Dot(bestAxis, tri[0]));
        const auto corners = [&] {
            std::array<Vector3, 8> c{};
            const Vector3 s[2] = {h * -1.0f, h};
            for (int i = 0; i < 8; ++i) {
                // The low three bits of i choose the signs of x, y and z: i = 5 (binary 101) is
                // the corner (+h.x, -h.y, +h.z).
                c[static_cast<std::size_t>(i)] = Vector3(s[i & 1].x, s[(i >> 1) & 1].y, s[(i >> 2) & 1].z);
            }
            return c;
        }();
        for (const Vector3& corner : corners) {
            const float distance = plane.CalculateDistanceToPlane(corner);
            // The normal faces the box centre, so corners that have gone through are at negative
            // distance. They are projected first because the triangle test expects a point in its
            // plane.
            if (distance < 0.0f && TestPointInTriangle(plane.CalculateClosestPoint(corner), tri[0], tri[1], tri[2])) {
                add(corner, distance);
            }
        }
    } else if (bestFeature < FirstEdgeFeature) {
        // Clip the triangle to the side planes of the box face turned toward it.
        const int axis = bestFeature - FirstBoxAxisFeature;
        // bestAxis points away from the triangle, so the face turned toward it lies at -h for a
        // positive sign and at +h for a negative one.
        const float sign = Component(bestAxis, axis) < 0.0f ? -1.0f : 1.0f;
        // Four passes over a convex polygon add at most one point each, so 3 + 4 = 7 points fit
        // and Clip's result need not be checked.
        std::array<Vector3, 8> bufferA{};
        std::array<Vector3, 8> bufferB{};
        bufferA[0] = tri[0];
        bufferA[1] = tri[1];
        bufferA[2] = tri[2];
        int count = 3;
        std::span<Vector3> in = bufferA;
        std::span<Vector3> out = bufferB;
        for (int side = 0; side < 3; ++side) {
            if (side == axis) {
                continue;
            }
            for (const float s : {1.0f, -1.0f}) {
                // Keeps s * x >= -h on this side's axis.
                const Plane sidePlane = Plane::FromNormal(sAABBAxis[side] * s, -Component(h, side));
                int outCount = 0;
                Clip(in, count, sidePlane, out, outCount);
                // The latest output becomes the next input, so after the last pass the polygon is
                // in in, not out.
                std::swap(in, out);
                count = outCount;
            }
        }
        for (int i = 0; i < count; ++i) {
            const Vector3 p = in[static_cast<std::size_t>(i)];
            // How far p reaches into the box past the face at sign * x = -h.
            const float depth = -(sign * Component(p, axis) + Component(h, axis));
            if (depth <= 0.0f) {
                // Moves the point onto the box face. With h = 1, sign = 1 and p at -0.7, depth is
                // -0.3 and the contact lies at -1; a p at -1.2 gives 0.2 and is left out.
                add(p + bestAxis * depth, depth);
            }
        }
    } else {
        // The box edge nearest the triangle against the triangle edge.
        const int feature = bestFeature - FirstEdgeFeature;
        const int axis = feature / 3;
        const int edge = feature % 3;
        // Picks the corner farthest against bestAxis, the one toward the triangle. Along the box
        // edge itself bestAxis has no component, so either end serves: both lie on the same line.
        Vector3 support = Vector3::Scale(h, Vector3(bestAxis.x < 0.0f ? 1.0f : -1.0f, bestAxis.y < 0.0f ? 1.0f : -1.0f,
                                                    bestAxis.z < 0.0f ? 1.0f : -1.0f));
        Vector3 onBox;
        Vector3 onTriangle;
        if (ClosestPointsOnTwoLines(support, sAABBAxis[axis], tri[static_cast<std::size_t>(edge)],
                                    edges[static_cast<std::size_t>(edge)], onBox, onTriangle)) {
            // best was made positive above, while contact depths are negative for overlap.
            add(onBox, -best);
        }
    }
    return true;
}

}  // namespace kiln
