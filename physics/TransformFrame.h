#pragma once

#include "core/math/Plane.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/scene/Transform.h"

namespace kiln {

// A transform's mapping between its local space and world space, taken once
// so that loops carrying many single points, directions and planes do not
// rebuild it each time. Points use the full transform, directions the
// rotation alone, planes the inverse transpose (scale included).
struct TransformFrame {
    TransformFrame() = default;
    TransformFrame(const engine::Matrix4x4& localToWorld, const engine::Matrix4x4& worldToLocal,
                   engine::Quaternion rotation)
        : LocalToWorld(localToWorld),
          WorldToLocal(worldToLocal),
          Rotation(rotation),
          InverseRotation(engine::Quaternion::Inverse(rotation)) {}
    static TransformFrame FromTransform(const engine::Transform& transform) {
        return TransformFrame(transform.localToWorldMatrix(), transform.worldToLocalMatrix(), transform.rotation());
    }
    static TransformFrame FromPose(engine::Vector3 position, engine::Quaternion rotation,
                                   engine::Vector3 scale = engine::Vector3::One());

    engine::Vector3 TransformPoint(engine::Vector3 p) const { return LocalToWorld.MultiplyPoint3x4(p); }
    engine::Vector3 InverseTransformPoint(engine::Vector3 p) const { return WorldToLocal.MultiplyPoint3x4(p); }
    engine::Vector3 TransformDirection(engine::Vector3 d) const { return Rotation * d; }
    engine::Vector3 InverseTransformDirection(engine::Vector3 d) const { return InverseRotation * d; }
    Plane TransformPlane(const Plane& localPlane) const;

    engine::Matrix4x4 LocalToWorld = engine::Matrix4x4::Identity();
    engine::Matrix4x4 WorldToLocal = engine::Matrix4x4::Identity();
    engine::Quaternion Rotation;
    engine::Quaternion InverseRotation;
};

}  // namespace kiln
