#pragma once

#include "physics/CollisionShape.h"
#include "physics/ConvexHullBVH.h"

#include <memory>

namespace kiln {

// A wall made of many convex hulls, prepared into a hierarchy asset.
class CompositeConvexHullShape : public CollisionShape {
public:
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<CompositeConvexHullShape>(*this);
    }

    void Initialise(std::shared_ptr<const ConvexHullBVH> bvh) { BVH = std::move(bvh); }

    CompositeConvexHullShape* AsCompositeConvexHull() override { return this; }
    const CompositeConvexHullShape* AsCompositeConvexHull() const override { return this; }

    // The box of the hierarchy's root node; the zero box without one.
    engine::Bounds LocalBounds() const override;
    engine::Bounds CalculateWorldBounds() const override;

    // True when the asset lists faceId among the internal faces of hull convexHullId.
    bool IsInternalFace(int convexHullId, int faceId) const;
    // Carries the world box into local space and walks the asset with it;
    // false at once without an asset, otherwise what the asset answers.
    bool FindOverlapping(const engine::Bounds& worldAABB, ConvexHullBVH::ProcessConvexHullCallback callback) const;

    // Shared, read-only data owned by the asset system.
    std::shared_ptr<const ConvexHullBVH> BVH;
    // -1: draw every hull; otherwise only that one (debug views).
    int DebugDrawId = -1;
};

}  // namespace kiln
