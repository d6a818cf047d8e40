/*
 * Works out edge-pair tests, polygon clipping and the closest points of two segments from dot and
 * cross products. Nothing is kept between calls: results leave by return value or reference. Clip
 * takes its crossing points from TestLineAgainstPlane and handles one plane per call, so clipping
 * to several planes means feeding its output and count back in.
 */
#include "physics/Collisions.h"

#include "core/math/Vector3Utils.h"
#include "engine/math/Mathf.h"

#include <stdexcept>
#include <string>

namespace kiln {

using engine::Mathf;
using engine::Vector3;

bool Collisions::IsMinkowskiFace(Vector3 B_x_A, Vector3 D_x_C, Vector3 A, Vector3 B, Vector3 C, Vector3 D,
                                 float threshold) {
    const float cba = Vector3Utils::ThresholdDot(C, B_x_A, threshold);
    const float dba = Vector3Utils::ThresholdDot(D, B_x_A, threshold);
    const float adc = Vector3Utils::ThresholdDot(A, D_x_C, threshold);
    const float bdc = Vector3Utils::ThresholdDot(B, D_x_C, threshold);
    // C and D must lie on opposite sides of the plane of arc A-B, and A and B on opposite sides of
    // the plane of C-D; the last product rules out arcs on opposite halves of the sphere. A zero
    // term fails the strict comparisons.
    return cba * dba < 0.0f && adc * bdc < 0.0f && cba * bdc > 0.0f;
}

float Collisions::DistanceBetweenEdges(Vector3 edge1Direction, Vector3 edge1Vertex, Vector3 edge2Direction,
                                       Vector3 edge2Vertex, Vector3 midPoint) {
    Vector3 n = Vector3::Cross(edge1Direction, edge2Direction).Normalized();
    // With midPoint at the origin, edge1Vertex (0, 1, 0) and n (0, -1, 0), the dot is -1 and n
    // flips to +y. An edge2Vertex at y = 3 then gives a gap of 2, one at y = 0.5 gives -0.5, an
    // overlap.
    if (Vector3::Dot(n, edge1Vertex - midPoint) < 0.0f) {
        n = -n;
    }
    return Vector3::Dot(n, edge2Vertex - edge1Vertex);
}

bool Collisions::Clip(std::span<const Vector3> points, int inputPointCount, const Plane& referencePlane,
                      std::span<Vector3> outputPoints, int& outputPointCount) {
    if (inputPointCount < 0 || static_cast<std::size_t>(inputPointCount) > points.size()) {
        throw std::out_of_range("Collisions::Clip: input count " + std::to_string(inputPointCount) +
                                " outside the buffer of " + std::to_string(points.size()));
    }
    outputPointCount = 0;
    bool allFitted = true;
    const auto emit = [&](Vector3 p) {
        if (static_cast<std::size_t>(outputPointCount) < outputPoints.size()) {
            outputPoints[static_cast<std::size_t>(outputPointCount)] = p;
            ++outputPointCount;
        } else {
            allFitted = false;
        }
    };
    for (int i = 0; i < inputPointCount; ++i) {
        const Vector3 current = points[static_cast<std::size_t>(i)];
        // The modulo closes the polygon. A triangle with one corner behind the plane comes out as
        // 2 corners and 2 crossings, 4 points.
        const Vector3 next = points[static_cast<std::size_t>((i + 1) % inputPointCount)];
        const bool currentInFront = referencePlane.CalculatePointSide(current) == Plane::Side::Front;
        const bool nextInFront = referencePlane.CalculatePointSide(next) == Plane::Side::Front;
        Vector3 crossing;
        if (currentInFront && nextInFront) {
            emit(next);
        } else if (currentInFront) {
            TestLineAgainstPlane(current, next, referencePlane, crossing);
            emit(crossing);
        } else if (nextInFront) {
            TestLineAgainstPlane(current, next, referencePlane, crossing);
            emit(crossing);
            emit(next);
        }
    }
    return allFitted;
}

void Collisions::ClosestPointsOnTwoLineSegments(Vector3 line1Start, Vector3 line1End, Vector3 line2Start,
                                                Vector3 line2End, Vector3& closestPointLine1,
                                                Vector3& closestPointLine2) {
    const Vector3 u = line1End - line1Start;
    const Vector3 v = line2End - line2Start;
    const Vector3 w = line1Start - line2Start;
    const float a = Vector3::Dot(u, u);
    const float b = Vector3::Dot(u, v);
    const float c = Vector3::Dot(v, v);
    const float d = Vector3::Dot(u, w);
    const float e = Vector3::Dot(v, w);
    const float D = a * c - b * b;
    const float small = Mathf::Epsilon;
    float sN;
    float sD = D;
    float tN;
    float tD = D;
    // Near-parallel lines have no single closest pair, so s is fixed at the first start point and
    // t follows as e / c.
    if (D < small) {
        sN = 0.0f;
        sD = 1.0f;
        tN = e;
        tD = c;
    } else {
        sN = b * e - c * d;
        tN = a * e - b * d;
        if (sN < 0.0f) {
            sN = 0.0f;
            tN = e;
            tD = c;
        } else if (sN > sD) {
            sN = sD;
            tN = e + b;
            tD = c;
        }
    }
    if (tN < 0.0f) {
        tN = 0.0f;
        if (-d < 0.0f) {
            sN = 0.0f;
        } else if (-d > a) {
            sN = sD;
        } else {
            sN = -d;
            sD = a;
        }
    } else if (tN > tD) {
        tN = tD;
        const float g = b - d;
        if (g < 0.0f) {
            sN = 0.0f;
        } else if (g > a) {
            sN = sD;
        } else {
            sN = g;
            sD = a;
        }
    }
    const float s = Mathf::Abs(sN) < small ? 0.0f : sN / sD;
    const float t = Mathf::Abs(tN) < small ? 0.0f : tN / tD;
    closestPointLine1 = line1Start + u * s;
    closestPointLine2 = line2Start + v * t;
}

}  // namespace kiln
