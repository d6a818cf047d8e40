#pragma once

#include "engine/fields/FieldTable.h"
#include "physics/CollisionShape.h"
#include "physics/HalfEdgeMesh.h"

#include <memory>

namespace kiln {

// A box of unit size in its own frame: checkpoint triggers, prop triggers and
// solid boxes. Size, place and orientation come wholly from the transform.
class BoxShape : public CollisionShape, public engine::Reflected {
    KILN_REFLECT(BoxShape)

public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<BoxShape>(*this); }

    // The unit-cube hull (corners at +-0.5) every box shares, built on first use.
    static const HalfEdgeMesh& ConvexHull();

    BoxShape* AsBox() override { return this; }

    engine::Bounds LocalBounds() const override { return ConvexHull().AABB; }
    engine::Bounds CalculateWorldBounds() const override;

    bool Trigger = false;
    float MinimumTriggerSpeedKPH = 0.0f;
};

}  // namespace kiln
