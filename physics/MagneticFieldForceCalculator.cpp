/*
 * Finds the magnetic fields around a car with a point query on the hierarchy and adds up their
 * pulls. The query calls back into this object for each leaf, so the car and the running sum are
 * kept as members meanwhile. Results hold until the next call and have to be read before another
 * car is calculated.
 */
#include "physics/MagneticFieldForceCalculator.h"

#include "core/math/Plane.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/Transform.h"
#include "physics/CollisionManager.h"
#include "physics/IPhysicsVehicle.h"
#include "physics/MagneticField.h"

#include <stdexcept>

namespace kiln {

MagneticFieldForceCalculator::MagneticFieldForceCalculator(CollisionManager* collisionManager)
    : mCollisionManager(collisionManager) {
    // Refused here because the raycast later uses the pointer without a test.
    if (collisionManager == nullptr) {
        throw std::invalid_argument("collisionManager");
    }
}

void MagneticFieldForceCalculator::Calculate(const CollisionShapeBVH* magneticFieldBVH, IPhysicsVehicle& vehicle) {
    // Reset before the null check, so the previous car's result does not carry over when there is
    // no hierarchy.
    InField = false;
    Vehicle = &vehicle;
    Acceleration = engine::Vector3::Zero();
    if (magneticFieldBVH == nullptr) {
        return;
    }
    // A box of zero size turns the overlap query into a point query.
    const engine::Bounds point(vehicle.transform().position(), engine::Vector3::Zero());
    magneticFieldBVH->FindOverlapping(point, SpatialPartitionCallback<ICollisionShape*>(mProcessMagneticFieldCallback));
}

bool MagneticFieldForceCalculator::ProcessMagneticField(std::span<ICollisionShape* const> collisionShapes) {
    const engine::Vector3 p = Vehicle->transform().position();
    for (ICollisionShape* shape : collisionShapes) {
        auto* field = dynamic_cast<MagneticField*>(shape);
        if (field == nullptr) {
            continue;
        }
        engine::Vector3 v1;
        engine::Vector3 v2;
        engine::Vector3 v3;
        if (!field->FindClosestTriangle(p, v1, v2, v3)) {
            continue;
        }
        const Plane plane = Plane::FromTriangle(v1, v2, v3);
        const engine::Vector3 q = plane.CalculateClosestPoint(p);
        if ((q - p).Magnitude() > MagneticField::FieldDistance) {
            continue;
        }
        engine::Vector3 d = (q - p).Normalized();
        // In front of the plane, q - p already runs against the normal; behind it the sign is
        // flipped. With the normal up, the pull is down from either side.
        if (plane.CalculatePointSide(p) == Plane::Side::Back) {
            d = -d;
        }
        RaycastResult hit;
        const engine::Vector3 origin = Vehicle->Controller().Rigidbody().worldCenterOfMass();
        // The distance test used the car's position, but the ray starts at the centre of mass. A
        // miss adds nothing and leaves InField as it was.
        if (mCollisionManager->Raycast(origin, d, MagneticField::FieldDistance, hit)) {
            InField = true;
            Acceleration += d * Vehicle->Controller().PhysicsSettings().MagneticAcceleration * field->FieldStrengthScale;
        }
    }
    return false;
}

}  // namespace kiln
