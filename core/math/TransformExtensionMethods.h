#pragma once

#include "core/math/Plane.h"
#include "engine/math/Bounds.h"
#include "engine/math/Matrix4x4.h"

namespace engine {
class Transform;
}

namespace kiln {

struct TransformExtensionMethods {
    // The world axis-aligned box that holds the local box under the transform
    // (rotation and scale included).
    static engine::Bounds TransformBounds(const engine::Transform& transform, const engine::Bounds& localBounds);
    // The same from world space into the transform's local space.
    static engine::Bounds InverseTransformBounds(const engine::Transform& transform,
                                                 const engine::Bounds& worldBounds);
    // A local plane in world space; the normal goes through the inverse
    // transpose so it stays perpendicular under non-uniform scale.
    static Plane TransformPlane(const engine::Transform& transform, const Plane& plane);
    // The same from the transform's matrices, for callers that carry many
    // planes through one transform (the hull contact tests).
    static Plane TransformPlane(const engine::Matrix4x4& localToWorld, const engine::Matrix4x4& worldToLocal,
                                const Plane& plane);
};

}  // namespace kiln
