#pragma once

#include <memory>

#include "engine/scene/Component.h"
#include "physics/CollisionInfo.h"
#include "physics/CollisionShape.h"
#include "vehicles/ChassisRollSimulator.h"

namespace kiln {

class PerformanceTier;
class Skidmarks;
class VehicleController;
class VehicleVisuals;

// The car's effects as the vehicle root drives them. Only the chassis roll is
// built here; smoke, marks, collision, nitro and tunnel effects fill the other hooks.
class VehicleEffects : public engine::Component {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<VehicleEffects>(*this); }

    kiln::ChassisRollSimulator ChassisRollSimulator;

    virtual void OnVehicleLoaded(VehicleController& /*controller*/, VehicleVisuals& /*visuals*/) {}
    virtual void OnRaceLoaded(Skidmarks* /*skidmarks*/) {}
    virtual void ApplyPerformanceTier(const PerformanceTier& /*tier*/) {}
    virtual void OnPause(bool /*paused*/) {}
    virtual void Reset() { ChassisRollSimulator.Reset(); }
    virtual void PreTransformUpdateFixedUpdate() {}
    // The chassis roll step.
    virtual void PostTransformUpdateFixedUpdate() { ChassisRollSimulator.PostTransformUpdateFixedUpdate(); }
    virtual void FrameUpdate() {}
    virtual void OnCollisionStart(const CollisionInfo& /*collisionInfo*/) {}
    virtual void OnColliding(const CollisionInfo& /*collisionInfo*/) {}
    virtual void OnTriggering(CollisionShape& /*trigger*/) {}

    // 0 outside a tunnel, 1 inside, between in a tunnel's blend volume; read by
    // the track lighting. The effects' tunnel step sets it.
    float TunnelLightingWeight() const { return mTunnelLightingWeight; }
    void SetTunnelLightingWeight(float weight) { mTunnelLightingWeight = weight; }
    // The tunnel light rig; set by the track lighting and the vehicle loader.
    virtual bool TunnelLightsEnabled() const { return mTunnelLightsEnabled; }
    virtual void SetTunnelLightsEnabled(bool enabled) { mTunnelLightsEnabled = enabled; }

protected:
    float mTunnelLightingWeight = 0.0f;
    bool mTunnelLightsEnabled = false;
};

}  // namespace kiln
