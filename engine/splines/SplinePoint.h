#pragma once

#include "engine/math/Color.h"
#include "engine/math/Vector3.h"

namespace engine {

// One control point of a Bezier spline. The handles are positions in the same
// space as the point: `tangent` before it along the spline, `tangent2` after
// it. The type records how an editor keeps the handles together; the spline
// uses the handles as stored.
struct SplinePoint {
    enum class Type { SmoothMirrored = 0, Broken = 1, SmoothFree = 2 };

    Type type = Type::SmoothMirrored;
    Vector3 position = Vector3::Zero();
    Color color = Color::White();
    Vector3 normal = Vector3::Up();
    float size = 1.0f;
    Vector3 tangent = Vector3::Zero();
    Vector3 tangent2 = Vector3::Zero();

    SplinePoint() = default;
    // A point whose handles lie on the point itself.
    explicit SplinePoint(Vector3 position_) : position(position_), tangent(position_), tangent2(position_) {}
    SplinePoint(Vector3 position_, Vector3 tangent_, Vector3 tangent2_)
        : position(position_), tangent(tangent_), tangent2(tangent2_) {}
};

// The spline at one parameter: `direction` is the unit forward, `normal` the
// unit up made perpendicular to it, `right` = cross(normal, direction), `size`
// the interpolated width.
struct SplineSample {
    Vector3 position = Vector3::Zero();
    Vector3 normal = Vector3::Up();
    Vector3 direction = Vector3::Forward();
    Vector3 right = Vector3::Right();
    float size = 0.0f;
    Color color = Color::White();
    double percent = 0.0;
};

class FieldTable;
const FieldTable& KilnValueFieldTable(SplinePoint*);

enum class SplineDirection { Forward = 0, Backward = 1 };

}  // namespace engine
