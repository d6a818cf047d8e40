#pragma once

#include "physics/CollisionShape.h"
#include "physics/HalfEdgeMesh.h"
#include "physics/TransformFrame.h"

#include <memory>

namespace kiln {

// A shape made of one convex hull, built by RefreshConvexHull when the
// component wakes and no hull is set yet.
class ConvexHullShape : public CollisionShape {
public:
    // Null when the hull failed to build.
    const HalfEdgeMesh* ConvexHull() const { return mConvexHull.get(); }
    // Builds and stores the hull.
    virtual void RefreshConvexHull() = 0;

    // The hull's box; the zero box without a hull.
    engine::Bounds LocalBounds() const override;
    engine::Bounds CalculateWorldBounds() const override;

protected:
    ConvexHullShape() = default;
    ConvexHullShape(const ConvexHullShape&) = default;
    void Awake() override;

    // Shared with copies made by Instantiate: hulls never change once made.
    std::shared_ptr<const HalfEdgeMesh> mConvexHull;
};

// A hull shape's world box and transform frame, taken once for a detection
// in which the shape stands still, so that each candidate reuses them.
struct ConvexHullPose {
    engine::Bounds WorldBounds;
    TransformFrame Frame;
    static ConvexHullPose Of(const ConvexHullShape& shape) {
        return {shape.CalculateWorldBounds(), TransformFrame::FromTransform(*shape.transform())};
    }
};

}  // namespace kiln
