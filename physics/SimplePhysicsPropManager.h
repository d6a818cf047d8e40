#pragma once

#include "engine/containers/OrderedMap.h"
#include "physics/CollisionManifold.h"

#include <span>
#include <vector>

namespace kiln {

class BoxShape;
class CollisionShape;
class IPhysicsVehicle;
class SimplePhysicsProp;

// Maps prop trigger boxes to their props, turns the cars' trigger starts into
// hits, steps the flying props and resets them with the race.
class SimplePhysicsPropManager {
public:
    static constexpr int MaxActiveProps = 64;

    SimplePhysicsPropManager();

    // Null entries are skipped. The active list is reserved for every
    // registered prop, so a hit never grows it inside a step.
    void RegisterProps(std::span<SimplePhysicsProp* const> props);
    void RegisterProp(SimplePhysicsProp* prop);
    bool IsSimplePhysicsProp(const BoxShape* boxShape) const;

    // Subscribed to every vehicle entry's trigger-start event.
    void OnTriggerStart(IPhysicsVehicle& vehicle, CollisionShape* triggerShape);
    void PostTransformUpdateFixedUpdate();
    void Reset();

    const std::vector<SimplePhysicsProp*>& ActiveProps() const { return mActiveProps; }

private:
    engine::OrderedMap<const BoxShape*, SimplePhysicsProp*> mBoxShapeToPropLookup;
    std::vector<SimplePhysicsProp*> mActiveProps;
    CollisionManifold mSharedCollisionManifold{1};
};

}  // namespace kiln
