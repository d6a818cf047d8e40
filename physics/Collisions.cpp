#include "physics/Collisions.h"

#include "core/math/Vector3Utils.h"
#include "engine/math/Mathf.h"

#include <stdexcept>
#include <string>

namespace kiln {

using engine::Mathf;
using engine::Vector3;

bool Collisions::TestPointInTriangle(Vector3 p, Vector3 a, Vector3 b, Vector3 c) {
    const Vector3 e1 = b - a;
    const Vector3 e2 = c - a;
    const Vector3 q = p - a;
    const float d11 = Vector3::Dot(e1, e1);
    const float d22 = Vector3::Dot(e2, e2);
    const float d12 = Vector3::Dot(e1, e2);
    const float denominator = d11 * d22 - d12 * d12;
    if (denominator == 0.0f) {
        return false;
    }
    const float qe1 = Vector3::Dot(q, e1);
    const float qe2 = Vector3::Dot(q, e2);
    const float v = (d11 * qe2 - d12 * qe1) / denominator;
    if (v < 0.0f || v > 1.0f) {
        return false;
    }
    const float u = (d22 * qe1 - d12 * qe2) / denominator;
    if (u < 0.0f || u > 1.0f) {
        return false;
    }
    const float w = 1.0f - u - v;
    return w >= 0.0f && w <= 1.0f;
}

namespace {

// Bounds::Contains on corners worked out once: the hierarchy walks call the
// segment test for every node they meet.
bool Inside(Vector3 p, Vector3 min, Vector3 max) {
    return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
}

// Narrows [tmin, tmax] to where the segment lies within one slab; false when
// it never does. A segment parallel to the slab (a zero component) is bounded
// only by whether it lies inside it, faces included. Taking that case apart
// from the reciprocal form keeps 0 x infinity (a NaN) out when the origin lies
// exactly on a face plane, as a vertical wheel ray above a node's edge does.
bool Slab(float origin, float direction, float min, float max, float& tmin, float& tmax) {
    if (direction == 0.0f) {
        return origin >= min && origin <= max;
    }
    const float inverse = 1.0f / direction;
    const float t1 = (min - origin) * inverse;
    const float t2 = (max - origin) * inverse;
    tmin = Mathf::Max(tmin, Mathf::Min(t1, t2));
    tmax = Mathf::Min(tmax, Mathf::Max(t1, t2));
    return true;
}

}  // namespace

bool Collisions::TestLineIntersectsAABB(Vector3 origin, Vector3 direction, float distance,
                                        const engine::Bounds& aabb) {
    const Vector3 min = aabb.Min();
    const Vector3 max = aabb.Max();
    if (Inside(origin, min, max) || Inside(origin + direction * distance, min, max)) {
        return true;
    }
    float tmin = Mathf::NegativeInfinity;
    float tmax = Mathf::Infinity;
    if (!Slab(origin.x, direction.x, min.x, max.x, tmin, tmax) || !Slab(origin.y, direction.y, min.y, max.y, tmin, tmax) ||
        !Slab(origin.z, direction.z, min.z, max.z, tmin, tmax)) {
        return false;
    }
    return tmax >= 0.0f && tmin <= tmax && tmin <= distance;
}

bool Collisions::TestLineAgainstPlane(Vector3 p1, Vector3 p2, const Plane& plane, Vector3& intersectionPoint) {
    const Vector3 segment = p2 - p1;
    const float den = Vector3::Dot(segment, plane.Normal);
    if (den == 0.0f) {
        intersectionPoint = Vector3::Zero();
        return false;
    }
    const float t = -(Vector3::Dot(p1, plane.Normal) - plane.D) / den;
    intersectionPoint = p1 + segment * t;
    return t >= 0.0f && t <= 1.0f;
}

bool Collisions::IsMinkowskiFace(Vector3 B_x_A, Vector3 D_x_C, Vector3 A, Vector3 B, Vector3 C, Vector3 D,
                                 float threshold) {
    const float cba = Vector3Utils::ThresholdDot(C, B_x_A, threshold);
    const float dba = Vector3Utils::ThresholdDot(D, B_x_A, threshold);
    const float adc = Vector3Utils::ThresholdDot(A, D_x_C, threshold);
    const float bdc = Vector3Utils::ThresholdDot(B, D_x_C, threshold);
    return cba * dba < 0.0f && adc * bdc < 0.0f && cba * bdc > 0.0f;
}

float Collisions::DistanceBetweenEdges(Vector3 edge1Direction, Vector3 edge1Vertex, Vector3 edge2Direction,
                                       Vector3 edge2Vertex, Vector3 midPoint) {
    Vector3 n = Vector3::Cross(edge1Direction, edge2Direction).Normalized();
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
