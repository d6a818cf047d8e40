#pragma once

#include "engine/math/Bounds.h"
#include "physics/SurfaceTypes.h"

namespace kiln {

// How hierarchies and raycast results refer to shapes.
class ICollisionShape {
public:
    virtual ~ICollisionShape() = default;
    virtual SurfaceTypes SurfaceType() const = 0;
    // The shape's box in world space.
    virtual engine::Bounds CalculateWorldBounds() const = 0;
};

}  // namespace kiln
