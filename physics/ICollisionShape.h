#pragma once

#include "engine/math/Bounds.h"
#include "physics/SurfaceTypes.h"

namespace kiln {

class BoxShape;
class BvhTriangleMeshShape;
class CompositeConvexHullShape;

// How hierarchies and raycast results refer to shapes.
class ICollisionShape {
public:
    virtual ~ICollisionShape() = default;
    virtual SurfaceTypes SurfaceType() const = 0;
    // The shape's box in world space.
    virtual engine::Bounds CalculateWorldBounds() const = 0;
    // The shape as a triangle mesh, or null: the raycast asks every shape it
    // meets, and a virtual call costs less than a cast.
    virtual BvhTriangleMeshShape* AsTriangleMesh() { return nullptr; }
    // The same for composite walls and boxes, which the chassis detection
    // asks of every candidate.
    virtual CompositeConvexHullShape* AsCompositeConvexHull() { return nullptr; }
    virtual const CompositeConvexHullShape* AsCompositeConvexHull() const { return nullptr; }
    virtual BoxShape* AsBox() { return nullptr; }
};

}  // namespace kiln
