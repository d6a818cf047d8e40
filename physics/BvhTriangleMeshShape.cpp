#include "physics/BvhTriangleMeshShape.h"

#include "core/math/Plane.h"
#include "core/math/TransformExtensionMethods.h"
#include "engine/scene/Transform.h"
#include "physics/Collisions.h"

#include <cstring>

namespace kiln {

using engine::Bounds;
using engine::Vector3;

void BvhTriangleMeshShape::PrepareQueries() {
    mPrepared.Data.reset();
    if (!BVH) {
        return;
    }
    const TransformFrame frame = TransformFrame::FromTransform(*transform());
    auto prepared = std::make_unique<Prepared>();
    prepared->Asset = BVH;
    prepared->LocalToWorld = frame.LocalToWorld;
    std::size_t triangleCount = 0;
    for (const IndexedTriangleMeshBVH::Node& node : BVH->Nodes) {
        triangleCount += node.Items.size() / 3;
    }
    prepared->Nodes.reserve(BVH->Nodes.size());
    prepared->Triangles.reserve(triangleCount);
    const std::vector<Vector3>& vertices = BVH->Vertices;
    for (const IndexedTriangleMeshBVH::Node& node : BVH->Nodes) {
        PreparedNode& out = prepared->Nodes.emplace_back();
        out.Min = node.AABB.Min();
        out.Max = node.AABB.Max();
        out.EscapeIndex = node.EscapeIndex;
        const std::size_t first = prepared->Triangles.size();
        for (std::size_t i = 0; i + 2 < node.Items.size(); i += 3) {
            // Exactly what a query works out from the hierarchy on the way.
            PreparedMeshTriangle& triangle = prepared->Triangles.emplace_back();
            triangle.V1 = frame.TransformPoint(vertices[static_cast<std::size_t>(node.Items[i])]);
            triangle.V2 = frame.TransformPoint(vertices[static_cast<std::size_t>(node.Items[i + 1])]);
            triangle.V3 = frame.TransformPoint(vertices[static_cast<std::size_t>(node.Items[i + 2])]);
            triangle.TrianglePlane = Plane::FromTriangle(triangle.V1, triangle.V2, triangle.V3);
            triangle.InTriangle = PreparedTriangle(triangle.V1, triangle.V2, triangle.V3);
        }
        if (prepared->Triangles.size() > first) {
            out.Leaf = static_cast<int>(prepared->LeafStarts.size());
            prepared->LeafStarts.push_back(static_cast<int>(first));
        }
    }
    prepared->LeafStarts.push_back(static_cast<int>(prepared->Triangles.size()));
    mPrepared.Data = std::move(prepared);
}

const BvhTriangleMeshShape::Prepared* BvhTriangleMeshShape::CurrentPrepared() const {
    const Prepared* prepared = mPrepared.Data.get();
    if (prepared == nullptr || prepared->Asset != BVH ||
        std::memcmp(&prepared->LocalToWorld, &mQueryFrame.LocalToWorld, sizeof(engine::Matrix4x4)) != 0) {
        return nullptr;
    }
    return prepared;
}

// The walk of BoundingVolumeHierarchy over the flat nodes: the same nodes in
// the same order, so the same leaves and the same first hit.
template <typename Meets, typename Act>
void BvhTriangleMeshShape::WalkPrepared(const Prepared& prepared, const Meets& meets, const Act& act) {
    const PreparedNode* nodes = prepared.Nodes.data();
    const int* leafStarts = prepared.LeafStarts.data();
    const int count = static_cast<int>(prepared.Nodes.size());
    int i = 0;
    while (i != -1 && i < count) {
        const PreparedNode& node = nodes[i];
        // The walk goes on at the next node or at the escape target; the next
        // is usually in this cache line or the following one, the escape
        // target far away, so ask for it while this box is tested.
#if defined(__GNUC__)
        if (node.EscapeIndex > 0 && node.EscapeIndex < count) {
            __builtin_prefetch(nodes + node.EscapeIndex);
        }
#endif
        if (meets(node)) {
            if (node.Leaf >= 0 && act(leafStarts[node.Leaf], leafStarts[node.Leaf + 1] - leafStarts[node.Leaf])) {
                return;
            }
            ++i;
        } else {
            i = node.EscapeIndex;
        }
    }
}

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
    if (const Prepared* prepared = CurrentPrepared()) {
        const Bounds localAABB = TransformExtensionMethods::InverseTransformBounds(frame, worldAABB);
        const Vector3 queryMin = localAABB.Min();
        const Vector3 queryMax = localAABB.Max();
        const PreparedMeshTriangle* triangles = prepared->Triangles.data();
        // Bounds::Intersects on the node's box and the query's.
        WalkPrepared(
            *prepared,
            [&](const PreparedNode& node) {
                const Vector3 min = node.Min;
                const Vector3 max = node.Max;
                return min.x <= queryMax.x && max.x >= queryMin.x && min.y <= queryMax.y && max.y >= queryMin.y &&
                       min.z <= queryMax.z && max.z >= queryMin.z;
            },
            [&](int first, int n) {
                for (int t = first; t < first + n; ++t) {
                    if (callback(triangles[t].V1, triangles[t].V2, triangles[t].V3)) {
                        return true;
                    }
                }
                return false;
            });
        return false;
    }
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
    if (const Prepared* prepared = CurrentPrepared()) {
        const PreparedSegment segment(localOrigin, localSegment.Normalized(), localSegment.Magnitude());
        const PreparedMeshTriangle* triangles = prepared->Triangles.data();
        WalkPrepared(
            *prepared, [&](const PreparedNode& node) { return segment.Meets(node.Min, node.Max); },
            [&](int first, int n) {
                for (int t = first; t < first + n; ++t) {
                    if (callback(triangles[t].V1, triangles[t].V2, triangles[t].V3)) {
                        return true;
                    }
                }
                return false;
            });
        return false;
    }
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
    if (meshShape.BVH) {
        meshShape.mQueryFrame = TransformFrame::FromTransform(*meshShape.transform());
        if (const Prepared* prepared = meshShape.CurrentPrepared()) {
            // FindOverlapping's walk with ProcessTriangle on the prepared planes
            // and in-triangle terms.
            const TransformFrame& frame = meshShape.mQueryFrame;
            const Vector3 localOrigin = frame.InverseTransformPoint(origin);
            const Vector3 localEnd = frame.InverseTransformPoint(origin + direction * distance);
            const Vector3 localSegment = localEnd - localOrigin;
            const PreparedSegment segment(localOrigin, localSegment.Normalized(), localSegment.Magnitude());
            const PreparedMeshTriangle* triangles = prepared->Triangles.data();
            WalkPrepared(
                *prepared, [&](const PreparedNode& node) { return segment.Meets(node.Min, node.Max); },
                [&](int first, int n) {
                    for (int t = first; t < first + n; ++t) {
                        const PreparedMeshTriangle& triangle = triangles[t];
                        Vector3 point;
                        if (!Collisions::TestLineAgainstPlane(Origin, EndPoint, triangle.TrianglePlane, point) ||
                            !triangle.InTriangle.Contains(point)) {
                            continue;
                        }
                        Result = RaycastResult(MeshShape, point, Vector3::Dot(point - Origin, Direction),
                                               triangle.TrianglePlane.Normal);
                        Hit = true;
                        return true;
                    }
                    return false;
                });
            return;
        }
    }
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
