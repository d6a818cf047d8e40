/*
 * Carries boxes and planes between a transform's local space and world space. Both box methods
 * move the centre as a point and pass the half-sizes to AxisExtents with the matching vector
 * transform. The plane overload that takes a transform gets its matrix, inverts it and hands both
 * to the matrix overload.
 */
#include "core/math/TransformExtensionMethods.h"

#include "engine/math/Mathf.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Vector4.h"
#include "engine/scene/Transform.h"

namespace kiln {

using engine::Bounds;
using engine::Mathf;
using engine::Vector3;

namespace {

// Per world axis, the sum of |component| of the three transformed half-size vectors.
template <typename TransformVector>
Vector3 AxisExtents(Vector3 extents, TransformVector transformVector) {
    // For extents (1, 1, 1) turned 45 degrees about y, x and z each add about 0.707 to both
    // horizontal axes, giving (1.414, 1, 1.414).
    const Vector3 ax = transformVector(Vector3(extents.x, 0.0f, 0.0f));
    const Vector3 ay = transformVector(Vector3(0.0f, extents.y, 0.0f));
    const Vector3 az = transformVector(Vector3(0.0f, 0.0f, extents.z));
    // Without the absolute values, contributions of opposite sign would cancel and the box would
    // come out too small.
    return {Mathf::Abs(ax.x) + Mathf::Abs(ay.x) + Mathf::Abs(az.x),
            Mathf::Abs(ax.y) + Mathf::Abs(ay.y) + Mathf::Abs(az.y),
            Mathf::Abs(ax.z) + Mathf::Abs(ay.z) + Mathf::Abs(az.z)};
}

}  // namespace

Bounds TransformExtensionMethods::TransformBounds(const engine::Transform& transform, const Bounds& localBounds) {
    Bounds result;
    result.center = transform.TransformPoint(localBounds.center);
    result.extents = AxisExtents(localBounds.extents, [&transform](Vector3 v) { return transform.TransformVector(v); });
    return result;
}

Bounds TransformExtensionMethods::InverseTransformBounds(const engine::Transform& transform,
                                                         const Bounds& worldBounds) {
    Bounds result;
    result.center = transform.InverseTransformPoint(worldBounds.center);
    result.extents =
        AxisExtents(worldBounds.extents, [&transform](Vector3 v) { return transform.InverseTransformVector(v); });
    return result;
}

Plane TransformExtensionMethods::TransformPlane(const engine::Transform& transform, const Plane& plane) {
    const engine::Matrix4x4 localToWorld = transform.localToWorldMatrix();
    return TransformPlane(localToWorld, localToWorld.Inverse(), plane);
}

Plane TransformExtensionMethods::TransformPlane(const engine::Matrix4x4& localToWorld,
                                                const engine::Matrix4x4& worldToLocal, const Plane& plane) {
    // Origin is D * Normal, which lies on the plane only when the normal has unit length.
    const Vector3 origin = localToWorld.MultiplyPoint3x4(plane.Origin());
    const engine::Matrix4x4 normalMatrix = worldToLocal.Transpose();
    const Vector3 normal = Vector3(normalMatrix * engine::Vector4(plane.Normal, 0.0f)).Normalized();
    // D is measured again from the moved point, since scale changes it: doubling the size takes y
    // = 3 to y = 6.
    return Plane::FromNormal(normal, Vector3::Dot(normal, origin));
}

}  // namespace kiln
