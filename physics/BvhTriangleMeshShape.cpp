#include "physics/BvhTriangleMeshShape.h"

#include "core/math/Plane.h"
#include "core/math/TransformExtensionMethods.h"
#include "engine/scene/Transform.h"
#include "physics/Collisions.h"

namespace kiln {

using engine::Bounds;
using engine::Vector3;

Bounds BvhTriangleMeshShape::LocalBounds() const { return BVH && !BVH->Nodes.empty() ? BVH->Nodes[0].AABB : Bounds(); }

Bounds BvhTriangleMeshShape::CalculateWorldBounds() const {
    return BVH && !BVH->Nodes.empty() ? TransformExtensionMethods::TransformBounds(*transform(), BVH->Nodes[0].AABB)
                                      : Bounds();
}

bool BvhTriangleMeshShape::FindOverlapping(const Bounds& worldAABB, ProcessTriangleCallback callback) {
    if (!BVH) {
        return false;
    }
    const engine::Transform& frame = *transform();
    mQueryFrame = TransformFrame::FromTransform(frame);
    mCurrentTriangleCallback = &callback;
    const bool stopped =
        BVH->FindOverlapping(TransformExtensionMethods::InverseTransformBounds(frame, worldAABB),
                             [this](std::span<const int> indices) { return ProcessTriangleIndicies(indices); });
    mCurrentTriangleCallback = nullptr;
    return stopped;
}

bool BvhTriangleMeshShape::FindOverlapping(Vector3 origin, Vector3 direction, float distance,
                                           ProcessTriangleCallback callback) {
    if (!BVH) {
        return false;
    }
    mQueryFrame = TransformFrame::FromTransform(*transform());
    const Vector3 localOrigin = mQueryFrame.InverseTransformPoint(origin);
    const Vector3 localEnd = mQueryFrame.InverseTransformPoint(origin + direction * distance);
    const Vector3 localSegment = localEnd - localOrigin;
    mCurrentTriangleCallback = &callback;
    const bool stopped =
        BVH->FindOverlapping(localOrigin, localSegment.Normalized(), localSegment.Magnitude(),
                             [this](std::span<const int> indices) { return ProcessTriangleIndicies(indices); });
    mCurrentTriangleCallback = nullptr;
    return stopped;
}

bool BvhTriangleMeshShape::ProcessTriangleIndicies(std::span<const int> indices) {
    if (mCurrentTriangleCallback == nullptr || !BVH) {
        return false;
    }
    const std::vector<Vector3>& vertices = BVH->Vertices;
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        const Vector3 v1 = mQueryFrame.TransformPoint(vertices[static_cast<std::size_t>(indices[i])]);
        const Vector3 v2 = mQueryFrame.TransformPoint(vertices[static_cast<std::size_t>(indices[i + 1])]);
        const Vector3 v3 = mQueryFrame.TransformPoint(vertices[static_cast<std::size_t>(indices[i + 2])]);
        if ((*mCurrentTriangleCallback)(v1, v2, v3)) {
            return true;
        }
    }
    return false;
}

bool BvhTriangleMeshShape::PerformRaycast(Vector3 origin, Vector3 direction, float distance, RaycastResult& result) {
    mRaycastContext.Raycast(*this, origin, direction, distance);
    result = mRaycastContext.Result;
    return mRaycastContext.Hit;
}

void BvhTriangleMeshShape::RaycastContext::Raycast(BvhTriangleMeshShape& meshShape, Vector3 origin,
                                                   Vector3 direction, float distance) {
    MeshShape = &meshShape;
    Origin = origin;
    Direction = direction;
    EndPoint = origin + direction * distance;
    Hit = false;
    meshShape.FindOverlapping(origin, direction, distance,
                              [this](Vector3 v1, Vector3 v2, Vector3 v3) { return ProcessTriangle(v1, v2, v3); });
}

bool BvhTriangleMeshShape::RaycastContext::ProcessTriangle(Vector3 v1, Vector3 v2, Vector3 v3) {
    const Plane plane = Plane::FromTriangle(v1, v2, v3);
    Vector3 point;
    if (!Collisions::TestLineAgainstPlane(Origin, EndPoint, plane, point)) {
        return false;
    }
    if (!Collisions::TestPointInTriangle(point, v1, v2, v3)) {
        return false;
    }
    Result = RaycastResult(MeshShape, point, Vector3::Dot(point - Origin, Direction), plane.Normal);
    Hit = true;
    return true;
}

}  // namespace kiln
