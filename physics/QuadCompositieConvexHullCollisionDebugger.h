#pragma once

#include "engine/rendering/Mesh.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "physics/ChassisShape.h"
#include "physics/CollisionManifold.h"
#include "physics/CompositeConvexHullShape.h"
#include "physics/ConvexHullCompositeConvexHullShapeContactGenerator.h"

#include <memory>

namespace kiln {

// Editor view of a chassis against quad hulls made from a mesh (or, without a
// readable mesh, from a 2 by 2 square). Takes no part in a race.
class QuadCompositieConvexHullCollisionDebugger : public engine::Component {
public:
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<QuadCompositieConvexHullCollisionDebugger>(*this);
    }

    // Both shapes as their debug draws show them, then the contacts.
    void OnDrawGizmos();

    std::shared_ptr<const engine::Mesh> Mesh;
    engine::Ref<kiln::ChassisShape> ChassisShape;

    ConvexHullCompositeConvexHullShapeContactGenerator ContactGenerator;
    CollisionManifold Manifold{32};
    // The wall added to this object at start; null when the hulls failed.
    engine::Ref<kiln::CompositeConvexHullShape> CompositeConvexHullShape;

protected:
    void Start() override;
    void Update() override;
};

}  // namespace kiln
