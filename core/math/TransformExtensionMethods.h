#pragma once

#include "core/math/Plane.h"
#include "engine/math/Bounds.h"
#include "engine/math/Matrix4x4.h"

namespace engine {
class Transform;
}

namespace kiln {

// Boxes and planes carried between a transform's local space and world space.
struct TransformExtensionMethods {
    // The world box that holds the transformed local box: the centre as a
    // point; per world axis, the sum of the absolute components of the three
    // transformed half-size vectors (rotation and scale, no translation).
    static engine::Bounds TransformBounds(const engine::Transform& transform, const engine::Bounds& localBounds);
    // The same with the inverse point and vector transforms.
    static engine::Bounds InverseTransformBounds(const engine::Transform& transform, const engine::Bounds& worldBounds);
    // Normal from the inverse transpose of the local-to-world matrix
    // (normalised); D through the transformed point Normal x D.
    static Plane TransformPlane(const engine::Transform& transform, const Plane& plane);
    // The same from the matrices, for callers that carry many planes through one transform.
    static Plane TransformPlane(const engine::Matrix4x4& localToWorld, const engine::Matrix4x4& worldToLocal,
                                const Plane& plane);
};

}  // namespace kiln
