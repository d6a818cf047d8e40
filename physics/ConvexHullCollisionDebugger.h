#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "physics/BVHDebugDrawer.h"
#include "physics/ChassisShape.h"
#include "physics/CollisionManifold.h"
#include "physics/CompositeConvexHullShape.h"
#include "physics/ConvexHullCompositeConvexHullShapeContactGenerator.h"
#include "physics/ConvexHullConvexHullCollisionAlgorithm.h"

#include <memory>

namespace kiln {

// Editor view of hull contacts: hull 1 against hull 2, or against a
// composite wall when there is no second hull. Takes no part in a race.
class ConvexHullCollisionDebugger : public engine::Component {
public:
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<ConvexHullCollisionDebugger>(*this);
    }

    // Both hulls' outlines (yellow while overlapping), the composite's
    // hierarchy and the nodes hull 1's box reaches, then the contacts.
    void OnDrawGizmos();

    engine::Ref<ChassisShape> ConvexHullShape1;
    engine::Ref<ChassisShape> ConvexHullShape2;
    engine::Ref<kiln::CompositeConvexHullShape> CompositeConvexHullShape;

    ConvexHullBVHDebugDrawer BVHDebugDrawer;
    CollisionManifold Manifold{32};
    ConvexHullConvexHullCollisionAlgorithm CollisionAlgorithm;
    ConvexHullCompositeConvexHullShapeContactGenerator ContactGenerator;
    bool Overlapping = false;

protected:
    void Update() override;
};

}  // namespace kiln
