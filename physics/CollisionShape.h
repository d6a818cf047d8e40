#pragma once

#include "engine/math/Bounds.h"
#include "engine/scene/Component.h"
#include "physics/ICollisionShape.h"
#include "physics/SurfaceTypes.h"

namespace kiln {

// A collision shape on a scene object. Its stored geometry is in the object's
// local space; its place, orientation and scale come from the transform.
class CollisionShape : public engine::Component, public ICollisionShape {
public:
    SurfaceTypes SurfaceType() const override { return _surfaceType; }
    void SetSurfaceType(SurfaceTypes surfaceType) { _surfaceType = surfaceType; }
    // The shape's box in local space.
    virtual engine::Bounds LocalBounds() const = 0;

    SurfaceTypes _surfaceType = SurfaceTypes::Asphalt;

protected:
    CollisionShape() = default;
    CollisionShape(const CollisionShape&) = default;
};

}  // namespace kiln
