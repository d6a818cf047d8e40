/*
 * Runs a hull test on each update and draws its outcome as gizmos. Update leaves its results in
 * Manifold and Overlapping, and OnDrawGizmos only reads them, so drawing never runs a contact test
 * itself. Hull 1 is needed for a test, and a second hull takes precedence over the composite wall.
 */
#include "physics/ConvexHullCollisionDebugger.h"

#include "core/math/TransformExtensionMethods.h"
#include "engine/scene/Transform.h"

namespace kiln {

void ConvexHullCollisionDebugger::Update() {
    ChassisShape* shape1 = ConvexHullShape1.Get();
    if (shape1 == nullptr) {
        return;
    }
    // Contacts of the previous update must go before a new test fills the manifold.
    Manifold.Clear();
    const HalfEdgeMesh* hull1 = shape1->ConvexHull();
    if (ChassisShape* shape2 = ConvexHullShape2.Get()) {
        const HalfEdgeMesh* hull2 = shape2->ConvexHull();
        Overlapping = hull1 != nullptr && hull2 != nullptr &&
                      CollisionAlgorithm.Test(*hull1, *shape1->transform(), *hull2, *shape2->transform(), Manifold,
                                              {});
    } else if (kiln::CompositeConvexHullShape* composite = CompositeConvexHullShape.Get()) {
        if (hull1 != nullptr) {
            // Reset must come first: it hands over the manifold and the shape from which the
            // one-argument Calculate takes its pose.
            ContactGenerator.Reset(*shape1, Manifold);
            ContactGenerator.Calculate(*composite);
        }
    }
}

void ConvexHullCollisionDebugger::OnDrawGizmos() {
    if (!isActiveAndEnabled()) {
        return;
    }
    const engine::Color outline = Overlapping ? CollisionDebugDraw::Yellow() : engine::Color::White();
    for (ChassisShape* shape : {ConvexHullShape1.Get(), ConvexHullShape2.Get()}) {
        if (shape != nullptr && shape->ConvexHull() != nullptr) {
            CollisionDebugDraw::DrawHullEdges(*shape->ConvexHull(), TransformFrame::FromTransform(*shape->transform()),
                                              outline);
        }
    }
    // The member of the same name hides the type inside this class, hence the kiln:: in front.
    kiln::CompositeConvexHullShape* composite = CompositeConvexHullShape.Get();
    if (composite != nullptr && composite->BVH) {
        const TransformFrame frame = TransformFrame::FromTransform(*composite->transform());
        BVHDebugDrawer.Draw(*composite->BVH, frame);
        ChassisShape* shape1 = ConvexHullShape1.Get();
        if (shape1 != nullptr && shape1->ConvexHull() != nullptr) {
            // Hull 1's world box is brought into the wall's local space, where the node boxes are
            // stored.
            BVHDebugDrawer.DrawOverlapping(
                *composite->BVH, frame,
                TransformExtensionMethods::InverseTransformBounds(*composite->transform(),
                                                                  shape1->CalculateWorldBounds()));
        }
    }
    CollisionDebugDraw::DrawContacts(Manifold, 0.01f);
}

}  // namespace kiln
