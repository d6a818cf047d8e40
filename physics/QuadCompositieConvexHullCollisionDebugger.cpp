/*
 * Turns a mesh, or a fallback square, into quad hulls once at start and hands their hierarchy to a
 * composite shape added to the same object. Each update then tests the chassis against that shape
 * and refills one shared contact manifold. The gizmo pass only reads: it draws the two shapes and
 * whatever the manifold holds.
 */
#include "physics/QuadCompositieConvexHullCollisionDebugger.h"

#include "core/log/Logger.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "physics/BVHDebugDrawer.h"
#include "physics/ConvexHullBVH.h"
#include "physics/QuadMeshConvexHullDecomposition.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace kiln {

using engine::Vector3;

void QuadCompositieConvexHullCollisionDebugger::Start() {
    std::vector<Vector3> vertices;
    std::vector<int> triangles;
    if (Mesh && Mesh->isReadable()) {
        vertices = Mesh->vertices();
        triangles = Mesh->triangles();
    } else {
        // Both triangles have the diagonal from corner 0 to corner 2 as their longest edge, so the
        // decomposition joins them into a single quad.
        vertices = {{1.0f, 1.0f, 0.0f}, {-1.0f, 1.0f, 0.0f}, {-1.0f, -1.0f, 0.0f}, {1.0f, -1.0f, 0.0f}};
        triangles = {0, 1, 2, 0, 2, 3};
    }
    try {
        const std::optional<std::vector<HalfEdgeMesh>> hulls =
            QuadMeshConvexHullDecomposition::Perform(vertices, triangles);
        if (!hulls) {
            return;
        }
        ConvexHullBVHBuilder builder;
        std::shared_ptr<const ConvexHullBVH> bvh = builder.Create(*hulls, ConvexHullBVH::Types::Quad, std::nullopt);
        if (!bvh) {
            return;
        }
        auto* composite = gameObject()->AddComponent<kiln::CompositeConvexHullShape>();
        composite->Initialise(std::move(bvh));
        CompositeConvexHullShape = composite;
    } catch (const std::invalid_argument& error) {
        // Bad triangle indices end here as a log line. The composite reference stays unset, so
        // Update returns early.
        Logger::LogError(std::string("QuadCompositieConvexHullCollisionDebugger: ") + error.what());
    }
}

void QuadCompositieConvexHullCollisionDebugger::Update() {
    kiln::ChassisShape* chassis = ChassisShape.Get();
    kiln::CompositeConvexHullShape* composite = CompositeConvexHullShape.Get();
    if (chassis == nullptr || chassis->ConvexHull() == nullptr || composite == nullptr) {
        return;
    }
    Manifold.Clear();
    // Reset gives the generator its chassis and the manifold to fill, so it has to precede
    // Calculate, which receives only the composite.
    ContactGenerator.Reset(*chassis, Manifold);
    ContactGenerator.Calculate(*composite);
}

void QuadCompositieConvexHullCollisionDebugger::OnDrawGizmos() {
    if (kiln::ChassisShape* chassis = ChassisShape.Get(); chassis != nullptr && chassis->ConvexHull() != nullptr) {
        CollisionDebugDraw::DrawHullShape(*chassis->ConvexHull(), TransformFrame::FromTransform(*chassis->transform()),
                                          engine::Color::White());
    }
    // Drawn independently of the chassis, so one missing shape does not hide the other.
    if (kiln::CompositeConvexHullShape* composite = CompositeConvexHullShape.Get()) {
        CollisionDebugDraw::DrawCompositeShape(*composite);
    }
    CollisionDebugDraw::DrawContacts(Manifold, 0.02f);
}

}  // namespace kiln
