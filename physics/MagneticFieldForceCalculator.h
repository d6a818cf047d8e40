#pragma once

#include "engine/math/Vector3.h"
#include "physics/CollisionShapeBVH.h"
#include "physics/ICollisionShape.h"

#include <span>

namespace kiln {

class CollisionManager;
class IPhysicsVehicle;

// Sums the pull of every magnetic field that holds a car, each confirmed by a
// raycast at the track. One per race, reused for every car and step; the
// hierarchy callback is made once so a query allocates nothing.
class MagneticFieldForceCalculator {
public:
    // std::invalid_argument for a null manager.
    explicit MagneticFieldForceCalculator(CollisionManager* collisionManager);

    // Fills Acceleration and InField for one car; a null hierarchy pulls nothing.
    void Calculate(const CollisionShapeBVH* magneticFieldBVH, IPhysicsVehicle& vehicle);
    // The callback for one leaf; always false, so every leaf holding the car is seen.
    bool ProcessMagneticField(std::span<ICollisionShape* const> collisionShapes);

    IPhysicsVehicle* Vehicle = nullptr;
    engine::Vector3 Acceleration;
    bool InField = false;

private:
    struct ProcessMagneticFieldCallback {
        MagneticFieldForceCalculator* Calculator;
        bool operator()(std::span<ICollisionShape* const> shapes) const {
            return Calculator->ProcessMagneticField(shapes);
        }
    };

    CollisionManager* mCollisionManager;
    ProcessMagneticFieldCallback mProcessMagneticFieldCallback{this};
};

}  // namespace kiln
