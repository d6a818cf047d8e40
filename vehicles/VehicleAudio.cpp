/*
 * Drives the car's sounds from the controller's state. Resume starts the engine and wind loops and
 * lets FrameUpdate switch the nitro and screech loops; Stop silences the object and returns the
 * flags and the cooldown to idle. FrameUpdate also counts down the cooldown that OnCollisionStart
 * sets, so after one impact the next stays muted until enough frames have run. Without a
 * Controller, neither parameters nor impacts are posted.
 */
#include "vehicles/VehicleAudio.h"

#include "core/math/SpeedUnit.h"
#include "engine/audio/SoundEngine.h"
#include "engine/fields/FieldTable.h"
#include "engine/loop/Time.h"
#include "vehicles/VehicleController.h"

namespace kiln {

KILN_FIELD_TABLE(VehicleAudio, engine::Reflected, KILN_FIELD(_engineEventName), KILN_FIELD(_lightCollisionThreshold),
                 KILN_FIELD(_mediumCollisionThreshold), KILN_FIELD(_heavyCollisionThreshold),
                 KILN_FIELD(_collisionCooldownTime), KILN_FIELD(_bumpStopSoundMaxGroundedTime))

void VehicleAudio::Resume() {
    if (!enabled()) return;
    mPlaying = true;
    engine::SoundEngine::PostEvent(_engineEventName, gameObject());
    engine::SoundEngine::PostEvent("Play_Wind", gameObject());
}

void VehicleAudio::Stop() {
    engine::SoundEngine::StopAll(gameObject());
    engine::SoundEngine::PostEvent("Reset_Car", gameObject());
    mPlaying = false;
    // StopAll has silenced the loops, so the flags must drop too; left true, they would keep
    // FrameUpdate from starting the loops again after Resume.
    mDriftSoundPlaying = false;
    mNitroSoundPlaying = false;
    mCollisionCooldownTimer = -1.0f;
}

void VehicleAudio::FrameUpdate() {
    if (!enabled()) return;
    // Stops once the timer is below zero, where -1 also means idle. It runs before the controller
    // check, so the cooldown expires even without a controller.
    if (mCollisionCooldownTimer >= 0.0f) mCollisionCooldownTimer -= engine::Time::deltaTime();
    VehicleController* controller = Controller.Get();
    if (controller == nullptr) return;
    engine::GameObject* object = gameObject();
    engine::SoundEngine::SetRTPCValue("RPM", controller->PowerTrain.NormalisedRPM() * 100.0f, object);
    engine::SoundEngine::SetRTPCValue("Gear", static_cast<float>(controller->PowerTrain.CurrentGear()), object);
    engine::SoundEngine::SetRTPCValue("Throttle", controller->ThrottlePosition * 100.0f, object);
    engine::SoundEngine::SetRTPCValue("Speed", controller->NormalizedSpeed() * 100.0f, object);
    if (!mPlaying) return;
    // Events are posted on the change of state, not every frame, so a held boost does not stack
    // copies of the loop.
    if (controller->Boosting() && !mNitroSoundPlaying) {
        engine::SoundEngine::PostEvent("Play_Nitro", object);
        mNitroSoundPlaying = true;
    } else if (!controller->Boosting() && mNitroSoundPlaying) {
        engine::SoundEngine::PostEvent("Stop_Nitro", object);
        mNitroSoundPlaying = false;
    }
    const bool screeching = controller->Drifting() && controller->IsGrounded();
    if (screeching && !mDriftSoundPlaying) {
        engine::SoundEngine::PostEvent("Play_Tire_Screech", object);
        mDriftSoundPlaying = true;
    } else if (!screeching && mDriftSoundPlaying) {
        engine::SoundEngine::PostEvent("Stop_Tire_Screech", object);
        mDriftSoundPlaying = false;
    }
}

void VehicleAudio::OnCollisionStart(const CollisionInfo& collisionInfo) {
    if (!enabled() || mCollisionCooldownTimer > 0.0f) return;
    VehicleController* controller = Controller.Get();
    if (controller == nullptr) return;
    // A car that has been on the ground longer than the limit makes no bump-stop sound. Returning
    // here leaves the cooldown unset, so a wall hit right after is still heard.
    if (collisionInfo.PhysicsObjectType == PhysicsObjectTypes::BumpStop &&
        controller->TimeGrounded() > _bumpStopSoundMaxGroundedTime) {
        return;
    }
    const float topSpeed = controller->PowerTrain.MaximumSpeed();
    // A power train without a speed curve has no top speed to measure against: no level.
    const float x = topSpeed > 0.0f ? SpeedUnit::MPStoKPH(collisionInfo.CollisionSpeed) / topSpeed : 0.0f;
    if (topSpeed > 0.0f) {
        // With the default thresholds, 20 m/s is 72 km/h; against a top speed of 240 that gives
        // 0.3, above 0.15 but not 0.45, so the medium sound plays.
        if (x > _heavyCollisionThreshold) {
            engine::SoundEngine::PostEvent("Play_Impact_Heavy", gameObject());
        } else if (x > _mediumCollisionThreshold) {
            engine::SoundEngine::PostEvent("Play_Impact_Medium", gameObject());
        } else if (x > _lightCollisionThreshold) {
            engine::SoundEngine::PostEvent("Play_Impact_Light", gameObject());
        }
    }
    // Set even when the hit was too weak for a sound. At 60 frames per second the default 0.35 s
    // lasts about 21 frames.
    mCollisionCooldownTimer = _collisionCooldownTime;
}

}  // namespace kiln
