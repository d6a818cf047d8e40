/*
 * Builds a frame from a pose and carries planes through its two stored matrices.
 */
#include "physics/TransformFrame.h"

#include "core/math/TransformExtensionMethods.h"

namespace kiln {

using engine::Matrix4x4;
using engine::Vector3;

// No component of scale may be 0, or the matrix has no inverse for WorldToLocal.
TransformFrame TransformFrame::FromPose(Vector3 position, engine::Quaternion rotation, Vector3 scale) {
    const Matrix4x4 localToWorld = Matrix4x4::TRS(position, rotation, scale);
    return TransformFrame(localToWorld, Matrix4x4::Inverse(localToWorld), rotation);
}

Plane TransformFrame::TransformPlane(const Plane& localPlane) const {
    return TransformExtensionMethods::TransformPlane(LocalToWorld, WorldToLocal, localPlane);
}

}  // namespace kiln
