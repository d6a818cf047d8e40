/*
 * Answers bounds from the hull's stored box, transforming it afresh for each world query, and on
 * waking builds a hull only if a copy does not already share one.
 */
#include "physics/ConvexHullShape.h"

#include "core/math/TransformExtensionMethods.h"
#include "engine/scene/Transform.h"

namespace kiln {

engine::Bounds ConvexHullShape::LocalBounds() const { return mConvexHull ? mConvexHull->AABB : engine::Bounds(); }

engine::Bounds ConvexHullShape::CalculateWorldBounds() const {
    return mConvexHull ? TransformExtensionMethods::TransformBounds(*transform(), mConvexHull->AABB) : engine::Bounds();
}

void ConvexHullShape::Awake() {
    if (!mConvexHull) {
        RefreshConvexHull();
    }
}

}  // namespace kiln
