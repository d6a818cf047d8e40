#pragma once

#include "engine/math/Vector3.h"

namespace kiln {

// Points p with Normal . p = D.
struct Plane {
    enum class Side { Front = 0, On = 1, Back = 2 };

    engine::Vector3 Normal;
    float D = 0.0f;

    // The normal is taken as given, not normalised.
    static Plane FromNormal(engine::Vector3 normal, float d) { return {normal, d}; }
    // Normal from the winding (b - a) x (c - a); a degenerate triangle gives a
    // zero normal and D = 0.
    static Plane FromTriangle(engine::Vector3 a, engine::Vector3 b, engine::Vector3 c);

    engine::Vector3 Origin() const { return D * Normal; }
    // Signed: positive on the side the normal points to.
    float CalculateDistanceToPlane(engine::Vector3 p) const { return engine::Vector3::Dot(Normal, p) - D; }
    // Only Front or Back: a point exactly on the plane is Front, and callers rely on that.
    Side CalculatePointSide(engine::Vector3 p) const {
        return CalculateDistanceToPlane(p) < 0.0f ? Side::Back : Side::Front;
    }
    engine::Vector3 CalculateClosestPoint(engine::Vector3 p) const { return p - Normal * CalculateDistanceToPlane(p); }
};

}  // namespace kiln
