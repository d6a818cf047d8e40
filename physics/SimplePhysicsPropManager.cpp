/*
 * Finds the prop behind a trigger box and runs it from hit to end of flight. A trigger start lets
 * the prop react, reports the hit to the car as a wall collision and lists the prop; fixed steps
 * advance the listed props and drop those that are done. Only plain pointers are held, so
 * registered props must outlive their use here.
 */
#include "physics/SimplePhysicsPropManager.h"

#include "engine/physics/Rigidbody.h"
#include "engine/scene/Transform.h"
#include "physics/BoxShape.h"
#include "physics/ChassisShape.h"
#include "physics/IPhysicsVehicle.h"
#include "physics/SimplePhysicsProp.h"

#include <algorithm>

namespace kiln {

SimplePhysicsPropManager::SimplePhysicsPropManager() { mActiveProps.reserve(MaxActiveProps); }

void SimplePhysicsPropManager::RegisterProps(std::span<SimplePhysicsProp* const> props) {
    for (SimplePhysicsProp* prop : props) {
        RegisterProp(prop);
    }
}

void SimplePhysicsPropManager::RegisterProp(SimplePhysicsProp* prop) {
    if (prop == nullptr || prop->Trigger() == nullptr) {
        return;
    }
    // A box registered again keeps the later prop.
    mBoxShapeToPropLookup.insert_or_assign(prop->Trigger(), prop);
    // A prop joins the active list once per race, so this bounds it.
    mActiveProps.reserve(std::max<std::size_t>(MaxActiveProps, mBoxShapeToPropLookup.size()));
}

bool SimplePhysicsPropManager::IsSimplePhysicsProp(const BoxShape* boxShape) const {
    return boxShape != nullptr && mBoxShapeToPropLookup.contains(boxShape);
}

void SimplePhysicsPropManager::OnTriggerStart(IPhysicsVehicle& vehicle, CollisionShape* triggerShape) {
    const auto* box = dynamic_cast<const BoxShape*>(triggerShape);
    if (box == nullptr) {
        return;
    }
    const auto found = mBoxShapeToPropLookup.find(box);
    if (found == mBoxShapeToPropLookup.end()) {
        return;
    }
    SimplePhysicsProp& prop = *found->second;
    // A prop already hit returns false, which keeps it from being listed twice.
    if (!prop.OnCollision(vehicle)) {
        return;
    }
    mSharedCollisionManifold.Clear();
    const engine::Transform& car = vehicle.transform();
    const engine::Vector3 d = (prop.transform()->position() - car.position()).Normalized();
    const ChassisShape* chassis = vehicle.Controller().ChassisCollider();
    // Without a hull the car could not have entered the trigger (detection needs it).
    if (chassis != nullptr && chassis->ConvexHull() != nullptr) {
        // The contact is the hull's farthest point towards the prop: the direction goes into car
        // space for the search, and the point comes back to world space.
        const engine::Vector3 support = chassis->ConvexHull()->CalculateSupport(car.InverseTransformDirection(d));
        mSharedCollisionManifold.AddContact({car.TransformPoint(support), d, 0.0f});
    }
    // Read after OnCollision has applied the penalty, so the car is told its reduced speed;
    // positive means towards the prop.
    const float speed = engine::Vector3::Dot(d, vehicle.Controller().Rigidbody().velocity());
    vehicle.OnCollisionStart(CollisionInfo(PhysicsObjectTypes::Wall, speed, &mSharedCollisionManifold, nullptr));
    mActiveProps.push_back(&prop);
}

void SimplePhysicsPropManager::PostTransformUpdateFixedUpdate() {
    std::size_t i = 0;
    while (i < mActiveProps.size()) {
        SimplePhysicsProp* prop = mActiveProps[i];
        prop->PostTransformUpdateFixedUpdate();
        if (prop->State() == SimplePhysicsProp::States::Deactivated) {
            // i stays put because the next prop slides into this place.
            mActiveProps.erase(mActiveProps.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

void SimplePhysicsPropManager::Reset() {
    for (auto& [box, prop] : mBoxShapeToPropLookup) {
        prop->ResetProp();
    }
    // The reset props are Idle and can be hit again, so one still listed here would be added a
    // second time.
    mActiveProps.clear();
}

}  // namespace kiln
