#pragma once

#include "engine/math/Vector3.h"
#include "physics/ICollisionShape.h"

namespace kiln {

// A ray's hit. A default (cleared) result has no shape and all numbers 0.
struct RaycastResult {
    RaycastResult() = default;
    RaycastResult(ICollisionShape* shape, engine::Vector3 point, float distance, engine::Vector3 normal)
        : Shape(shape), Point(point), Distance(distance), Normal(normal) {}

    ICollisionShape* Shape = nullptr;  // not owned: the scene owns its shapes
    engine::Vector3 Point;
    float Distance = 0.0f;  // from the ray origin along its direction
    engine::Vector3 Normal;
};

}  // namespace kiln
