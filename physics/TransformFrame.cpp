#include "physics/TransformFrame.h"

namespace kiln {

using engine::Matrix4x4;
using engine::Vector3;

TransformFrame TransformFrame::FromPose(Vector3 position, engine::Quaternion rotation, Vector3 scale) {
    const Matrix4x4 localToWorld = Matrix4x4::TRS(position, rotation, scale);
    return TransformFrame(localToWorld, Matrix4x4::Inverse(localToWorld), rotation);
}

Plane TransformFrame::TransformPlane(const Plane& localPlane) const {
    // The inverse transpose applied to (n, 0) is the transpose of the
    // world-to-local matrix applied to n.
    const Vector3 n = localPlane.Normal;
    const Matrix4x4& w = WorldToLocal;
    const Vector3 normal = Vector3(w.m[0][0] * n.x + w.m[1][0] * n.y + w.m[2][0] * n.z,
                                   w.m[0][1] * n.x + w.m[1][1] * n.y + w.m[2][1] * n.z,
                                   w.m[0][2] * n.x + w.m[1][2] * n.y + w.m[2][2] * n.z)
                               .Normalized();
    return Plane::FromNormal(normal, Vector3::Dot(normal, TransformPoint(n * localPlane.D)));
}

}  // namespace kiln
