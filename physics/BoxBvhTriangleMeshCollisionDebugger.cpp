/*
 * Works in two passes that share Manifold: Update refills it with the hull's contacts against the
 * mesh, and OnDrawGizmos later draws what it holds. Update also runs the optional raycast timing
 * loop, while the drawing pass does its own queries for the selected mode. Scene references are
 * resolved anew in each pass, and a missing one skips just the parts that need it. Mesh queries
 * take world-space input, but the hierarchy drawer takes boxes and segments in the mesh's local
 * space.
 */
#include "physics/BoxBvhTriangleMeshCollisionDebugger.h"

#include "core/math/TransformExtensionMethods.h"
#include "engine/debug/Debug.h"
#include "physics/RaycastResult.h"

namespace kiln {

using engine::Debug;
using engine::Vector3;

void BoxBvhTriangleMeshCollisionDebugger::Update() {
    // Cleared before the references are checked, so losing the chassis or the mesh leaves no stale
    // contacts to draw.
    Manifold.Clear();
    BvhTriangleMeshShape* mesh = TriangleMeshShape.Get();
    ChassisShape* chassis = ConvexHullShape.Get();
    if (chassis != nullptr && chassis->ConvexHull() != nullptr && mesh != nullptr) {
        // Reset hands over the hull and the manifold to fill, so it has to precede Calculate.
        ContactGenerator.Reset(*chassis, Manifold, nullptr);
        ContactGenerator.Calculate(*mesh);
    }
    engine::Transform* start = RayStartPoint.Get();
    engine::Transform* end = RayEndPoint.Get();
    // CollisionMode plays no part here: the casts also run while the hull view is selected. A
    // ProfileIterations of 0 or less runs none.
    if (mesh != nullptr && start != nullptr && end != nullptr && ProfileRaycastModes) {
        const Vector3 segment = end->position() - start->position();
        const Vector3 direction = segment.Normalized();
        const float length = segment.Magnitude();
        RaycastResult result;
        for (int i = 0; i < ProfileIterations; ++i) {
            mesh->PerformRaycast(start->position(), direction, length, result);
        }
    }
}

bool BoxBvhTriangleMeshCollisionDebugger::DrawsNodes() const {
    return DebugDrawingMode == DebugDrawingModes::DrawOverlappingBVHNodes ||
           DebugDrawingMode == DebugDrawingModes::DrawOverlappingBVHNodesAndTriangles;
}

bool BoxBvhTriangleMeshCollisionDebugger::DrawsTriangles() const {
    return DebugDrawingMode == DebugDrawingModes::DrawOverlappingTriangles ||
           DebugDrawingMode == DebugDrawingModes::DrawOverlappingBVHNodesAndTriangles;
}

void BoxBvhTriangleMeshCollisionDebugger::OnDrawGizmos() {
    BvhTriangleMeshShape* mesh = TriangleMeshShape.Get();
    if (mesh == nullptr || !mesh->BVH) {
        return;
    }
    const IndexedTriangleMeshBVH& bvh = *mesh->BVH;
    const TransformFrame frame = TransformFrame::FromTransform(*mesh->transform());
    BVHDebugDrawer.Draw(bvh, frame, engine::Color::White());

    const auto drawTriangle = [](Vector3 v1, Vector3 v2, Vector3 v3) {
        CollisionDebugDraw::DrawTriangle(v1, v2, v3, CollisionDebugDraw::Cyan());
        // Answering false keeps the query going; true would end it after the first triangle.
        return false;
    };
    ChassisShape* chassis = ConvexHullShape.Get();
    if (CollisionMode == CollisionModes::ConvexHull && chassis != nullptr && chassis->ConvexHull() != nullptr) {
        const engine::Bounds worldBox = chassis->CalculateWorldBounds();
        if (DrawsTriangles()) {
            mesh->FindOverlapping(worldBox, drawTriangle);
        }
        if (DrawsNodes()) {
            // The world box is brought into local space because the node boxes are stored there.
            // mesh->FindOverlapping above does that conversion itself.
            BVHDebugDrawer.DrawOverlapping(
                bvh, frame, TransformExtensionMethods::InverseTransformBounds(*mesh->transform(), worldBox));
        }
        // Drawn whatever DebugDrawingMode is, from the contacts of the latest Update.
        CollisionDebugDraw::DrawContacts(Manifold, 0.01f);
    }
    engine::Transform* start = RayStartPoint.Get();
    engine::Transform* end = RayEndPoint.Get();
    if (CollisionMode == CollisionModes::RayTest && start != nullptr && end != nullptr) {
        const Vector3 origin = start->position();
        const Vector3 segment = end->position() - origin;
        const Vector3 direction = segment.Normalized();
        const float length = segment.Magnitude();
        RaycastResult hit;
        // Read hit only when this answers true: on a miss PerformRaycast still copies the shape's
        // stored result, which may come from an earlier cast.
        if (mesh->PerformRaycast(origin, direction, length, hit)) {
            Debug::DrawRay(hit.Point, hit.Normal, engine::Color::Blue());
            Debug::DrawWireSphere(hit.Point, 0.05f, engine::Color::Blue());
        }
        Debug::DrawLine(origin, end->position(), engine::Color::White());
        if (DrawsNodes()) {
            // The segment in the mesh's space, as the mesh's own segment query takes it.
            const Vector3 localOrigin = frame.InverseTransformPoint(origin);
            // Both ends are converted as points and then subtracted, so the length follows the
            // mesh's scale: at a uniform scale of 2, a world segment of 10 becomes 5 here.
            const Vector3 localSegment = frame.InverseTransformPoint(end->position()) - localOrigin;
            BVHDebugDrawer.DrawOverlapping(bvh, frame, localOrigin, localSegment.Normalized(),
                                           localSegment.Magnitude());
        }
        if (DrawsTriangles()) {
            mesh->FindOverlapping(origin, direction, length, drawTriangle);
        }
    }
    if (DrawTriangles) {
        for (const IndexedTriangleMeshBVH::Node& node : bvh.Nodes) {
            // Items holds vertex indices in threes, and inner nodes have none. The bound skips an
            // incomplete last group: with 7 entries, i takes 0 and 3 only.
            for (std::size_t i = 0; i + 2 < node.Items.size(); i += 3) {
                CollisionDebugDraw::DrawTriangle(
                    frame.TransformPoint(bvh.Vertices[static_cast<std::size_t>(node.Items[i])]),
                    frame.TransformPoint(bvh.Vertices[static_cast<std::size_t>(node.Items[i + 1])]),
                    frame.TransformPoint(bvh.Vertices[static_cast<std::size_t>(node.Items[i + 2])]),
                    engine::Color::White());
            }
        }
    }
}

}  // namespace kiln
