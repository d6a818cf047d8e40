#pragma once

#include <memory>
#include <string>

#include "engine/fields/Reflected.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "physics/CollisionInfo.h"

namespace kiln {

class VehicleController;

// The car's sounds: four real-time parameters every frame, the nitro and
// tyre-screech loops on the boost and drift state, impact sounds on
// contacts, and the engine loop started, stopped and reset with the race.
// A component that is switched off posts nothing and ignores contacts.
class VehicleAudio : public engine::Component, public engine::Reflected {
    KILN_REFLECT(VehicleAudio)

public:
    VehicleAudio() = default;
    VehicleAudio(const VehicleAudio& other) = default;
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<VehicleAudio>(*this); }

    std::string _engineEventName;
    // Impact levels as a fraction of the car's top speed.
    float _lightCollisionThreshold = 0.0f;
    float _mediumCollisionThreshold = 0.15f;
    float _heavyCollisionThreshold = 0.45f;
    float _collisionCooldownTime = 0.35f;
    float _bumpStopSoundMaxGroundedTime = 0.1f;

    engine::Ref<VehicleController> Controller;

    void OnVehicleLoaded(VehicleController& controller) { Controller = &controller; }
    bool IsPlaying() const { return mPlaying; }

    virtual void Resume();
    virtual void Stop();
    virtual void FrameUpdate();
    virtual void OnCollisionStart(const CollisionInfo& collisionInfo);

private:
    bool mPlaying = false;
    bool mDriftSoundPlaying = false;
    bool mNitroSoundPlaying = false;
    float mCollisionCooldownTimer = -1.0f;
};

}  // namespace kiln
