/*
 * Derives a plane from three points; a lies on it, so D is Dot(n, a).
 */
#include "core/math/Plane.h"

namespace kiln {

Plane Plane::FromTriangle(engine::Vector3 a, engine::Vector3 b, engine::Vector3 c) {
    const engine::Vector3 n = engine::Vector3::Cross(b - a, c - a).Normalized();
    return {n, engine::Vector3::Dot(n, a)};
}

}  // namespace kiln
