#include "core/math/TransformExtensionMethods.h"

#include "engine/math/Mathf.h"
#include "engine/scene/Transform.h"

namespace kiln {

using engine::Bounds;
using engine::Mathf;
using engine::Vector3;

namespace {

Vector3 SumOfAbsolutes(Vector3 x, Vector3 y, Vector3 z) {
    return {Mathf::Abs(x.x) + Mathf::Abs(y.x) + Mathf::Abs(z.x), Mathf::Abs(x.y) + Mathf::Abs(y.y) + Mathf::Abs(z.y),
            Mathf::Abs(x.z) + Mathf::Abs(y.z) + Mathf::Abs(z.z)};
}

}  // namespace

Bounds TransformExtensionMethods::TransformBounds(const engine::Transform& transform, const Bounds& localBounds) {
    const Vector3 e = localBounds.extents;
    Bounds world;
    world.center = transform.TransformPoint(localBounds.center);
    world.extents = SumOfAbsolutes(transform.TransformVector(Vector3(e.x, 0.0f, 0.0f)),
                                   transform.TransformVector(Vector3(0.0f, e.y, 0.0f)),
                                   transform.TransformVector(Vector3(0.0f, 0.0f, e.z)));
    return world;
}

Bounds TransformExtensionMethods::InverseTransformBounds(const engine::Transform& transform, const Bounds& worldBounds) {
    const Vector3 e = worldBounds.extents;
    Bounds local;
    local.center = transform.InverseTransformPoint(worldBounds.center);
    local.extents = SumOfAbsolutes(transform.InverseTransformVector(Vector3(e.x, 0.0f, 0.0f)),
                                   transform.InverseTransformVector(Vector3(0.0f, e.y, 0.0f)),
                                   transform.InverseTransformVector(Vector3(0.0f, 0.0f, e.z)));
    return local;
}

Plane TransformExtensionMethods::TransformPlane(const engine::Transform& transform, const Plane& plane) {
    const engine::Matrix4x4 localToWorld = transform.localToWorldMatrix();
    return TransformPlane(localToWorld, engine::Matrix4x4::Inverse(localToWorld), plane);
}

Plane TransformExtensionMethods::TransformPlane(const engine::Matrix4x4& localToWorld,
                                                const engine::Matrix4x4& worldToLocal, const Plane& plane) {
    // transpose(inverse) * (n, 0), first three components.
    const Vector3 n = plane.Normal;
    const auto& w = worldToLocal.m;
    const Vector3 normal = Vector3(w[0][0] * n.x + w[1][0] * n.y + w[2][0] * n.z,
                                   w[0][1] * n.x + w[1][1] * n.y + w[2][1] * n.z,
                                   w[0][2] * n.x + w[1][2] * n.y + w[2][2] * n.z)
                               .Normalized();
    return Plane::FromNormal(normal, Vector3::Dot(normal, localToWorld.MultiplyPoint3x4(plane.Origin())));
}

}  // namespace kiln
