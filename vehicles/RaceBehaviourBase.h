#pragma once

#include <memory>
#include <span>

#include "engine/assets/DataAsset.h"
#include "engine/scene/Component.h"
#include "physics/BoxShape.h"
#include "physics/CollisionInfo.h"
#include "physics/CollisionShape.h"

namespace kiln {

class Vehicle;

// The race rules of one car, as the vehicle root calls them. The race runtime
// derives its RaceBehaviour from this and fills the hooks; the root relies on
// no result.
class RaceBehaviourBase : public engine::Component {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<RaceBehaviourBase>(*this); }

    virtual void OnVehicleLoaded(Vehicle& /*vehicle*/) {}
    virtual void OnRaceLoaded(std::span<BoxShape* const> /*checkpointTriggers*/) {}
    virtual void OnRaceReset() {}
    // After every SnapTo of the car.
    virtual void Reset() {}
    virtual void PreTransformUpdateFixedUpdate() {}
    virtual void PostTransformUpdateFixedUpdate() {}
    virtual void FrameUpdate() {}
    virtual void OnCollisionStart(const CollisionInfo& /*collisionInfo*/) {}
    // The car started to overlap a trigger.
    virtual void OnTriggerEnter(CollisionShape& /*trigger*/) {}
    // The vehicle loader hands the player's behaviour its class's touch
    // control settings; only the player's kind of behaviour takes them.
    virtual void SetControlSchemeSettings(engine::DataAsset* /*controlSchemeCommonSettings*/) {}
};

}  // namespace kiln
