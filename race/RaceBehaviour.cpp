/*
 * Runs the race rules of one car from the callbacks of the frame, the fixed step and the physics.
 * The fixed step applies the inputs and keeps the off-track clock, the frame update gathers the
 * statistics and reads new inputs, and collisions and tagged triggers change the drift zone state
 * or raise events. These paths share the drift zone flags and mInputEnabled, which gates both the
 * inputs and the frame statistics. OnVehicleLoaded has to set Controller before most of this has
 * an effect.
 */
#include "race/RaceBehaviour.h"

#include <cmath>

#include "core/log/Logger.h"
#include "engine/loop/Time.h"
#include "engine/scene/GameObject.h"
#include "physics/BoxShape.h"
#include "physics/ChassisShape.h"
#include "vehicles/Vehicle.h"
#include "vehicles/VehicleController.h"

namespace kiln {

KILN_FIELD_TABLE(RaceBehaviourSettings, engine::DataAsset, KILN_FIELD(BoostBaseVelocityChangeKPH),
                 KILN_FIELD(BoostBaseLengthSeconds), KILN_FIELD(BoostLowVelocityChangeKPH),
                 KILN_FIELD(BoostLowLengthSeconds), KILN_FIELD(BoostMedVelocityChangeKPH),
                 KILN_FIELD(BoostMedLengthSeconds), KILN_FIELD(BoostHighVelocityChangeKPH),
                 KILN_FIELD(BoostHighLengthSeconds), KILN_FIELD(AllowedOffTrack))

KILN_FIELD_TABLE(RaceBehaviour, engine::Reflected, KILN_FIELD(RaceBehaviourSettings), KILN_FIELD(BelowTrackThreshold),
                 KILN_FIELD(NormalizedTrackWidthThreshold), KILN_FIELD(OffTrackGraceTime), KILN_FIELD(ControlScheme))
KILN_FIELD_TABLE(HumanRaceBehaviour, RaceBehaviour)

namespace {

// True as soon as the inner box sticks out on one axis, not only when the boxes are apart. With an
// outer box up to x = 10, an inner maximum of 10.5 is outside, while 10 still counts as inside.
bool OutsideBox(const engine::Bounds& outer, const engine::Bounds& inner) {
    const engine::Vector3 omin = outer.Min(), omax = outer.Max(), imin = inner.Min(), imax = inner.Max();
    return imin.x < omin.x || imin.y < omin.y || imin.z < omin.z || imax.x > omax.x || imax.y > omax.y ||
           imax.z > omax.z;
}

}  // namespace

void RaceBehaviour::OnVehicleLoaded(kiln::Vehicle& vehicle) {
    Vehicle = &vehicle;
    Controller = &vehicle.Controller();
    // The box is kept for SnapToTrackAtPosition, which passes it on when it works out the car's
    // offset from the spline.
    if (const ChassisShape* chassis = vehicle.Controller().ChassisCollider()) Bounds = chassis->LocalBounds();
}

void RaceBehaviour::OnRaceLoaded(std::span<BoxShape* const> checkpointTriggers) {
    CheckpointTracker.RegisterCheckpoints(checkpointTriggers);
}

void RaceBehaviour::SetControlSchemeSettings(engine::DataAsset* controlSchemeCommonSettings) {
    // Settings that are null or of another type leave the control scheme as it was.
    auto* settings = dynamic_cast<ControlSchemeCommonSettings*>(controlSchemeCommonSettings);
    if (ControlScheme && settings != nullptr) ControlScheme->Settings = settings;
}

// Only the checkpoints are cleared here; the statistics, the off-track clock and the drift zone
// state belong to Reset.
void RaceBehaviour::OnRaceReset() { CheckpointTracker.ResetCheckpoints(); }

void RaceBehaviour::Reset() {
    mOffTrackTime = 0.0f;
    mInDriftZone = mFailedThisDriftZone = mWasDrifting = false;
    DistanceTravelled = DriftDistanceTravelled = 0.0f;
    NumCollisions = NumDriftCollisions = 0;
    LastCollisionSpeed = 0.0f;
    DriftZones = FailedDriftZonesStartedLate = FailedDriftZonesStoppedEarly = FailedDriftZonesCollision = 0;
    LargestDriftAngle = LargestSteerDeceleration = TotalDriftSteeringDeceleration = 0.0f;
    FramesSpentDrifting = 0;
    mDriftZoneDriftTime = mDriftZoneDriftDist = 0.0f;
    mActiveChargedGate = nullptr;
    // Distance is measured from LastPosition, so without this the next FrameUpdate would count the
    // jump from the old place as distance driven.
    if (Controller) LastPosition = Controller->transform().position();
}

void RaceBehaviour::EnableInput() {
    if (mInputEnabled) return;
    mInputEnabled = true;
    // Inputs are read at once so that a subclass that fills them in UpdateInputs has them ready
    // for the next fixed step.
    UpdateInputs();
}

void RaceBehaviour::DisableInput(bool forceBrake) {
    mInputEnabled = false;
    if (!Controller) return;
    // The inputs are cleared before the brake goes on, as clearing them afterwards could release
    // it again.
    Controller->ClearInputs();
    if (forceBrake) Controller->SnapBrakeOn();
}

void RaceBehaviour::PreTransformUpdateFixedUpdate() {
    const float dt = engine::Time::fixedDeltaTime();
    // The control scheme is stepped before ApplyInputs, which copies the scheme's values to the
    // controller in the same step.
    if (ControlScheme) ControlScheme->PreTransformUpdateFixedUpdate(dt);
    if (mInputEnabled) ApplyInputs();
    if (!Controller) return;

    const engine::Vector3 size = TrackBounds.Size();
    const ChassisShape* chassis = Controller->ChassisCollider();
    // A car that leaves the reset volume uses up the whole grace time in one step. With a grace of
    // 1.5 s and 0.4 s already counted, the clock goes to 1.9 and OffTrackTimeRemaining gives -0.4.
    // The return keeps the milder test below from clearing that again.
    if ((size.x != 0.0f || size.y != 0.0f || size.z != 0.0f) && chassis != nullptr &&
        OutsideBox(TrackBounds, chassis->CalculateWorldBounds())) {
        IsOffTrack = true;
        mOffTrackTime += OffTrackGraceTime;
        return;
    }
    bool offTrack = false;
    // Without settings, leaving the track sideways or dropping below it is allowed.
    const bool allowed = RaceBehaviourSettings ? RaceBehaviourSettings->AllowedOffTrack : true;
    if (!allowed) {
        // The sideways offset is tested on both sides by its absolute value. With the default
        // thresholds, -1.2 is off track and exactly 1.0 is not, while a height of -1.5 is off
        // track at any sideways offset.
        offTrack = std::fabs(Controller->NormalizedTrackOffset()) > NormalizedTrackWidthThreshold ||
                   Controller->TrackOffset().y < BelowTrackThreshold;
    }
    IsOffTrack = offTrack;
    // The clock adds up unbroken time only: one step back on the track sets it to 0.
    mOffTrackTime = offTrack ? mOffTrackTime + dt : 0.0f;
}

void RaceBehaviour::PostTransformUpdateFixedUpdate() {
    if (!Controller || !Controller->Drifting()) return;
    TotalDriftSteeringDeceleration += Controller->DriftSteeringDeceleration();
    // This counts fixed steps, not drawn frames, and goes up together with the total above.
    FramesSpentDrifting += 1;
}

void RaceBehaviour::FrameUpdate() {
    if (!mInputEnabled || !Controller) return;
    const engine::Vector3 position = Controller->transform().position();
    const float d = engine::Vector3::Distance(LastPosition, position);
    const bool drifting = Controller->Drifting();
    DistanceTravelled += d;
    // Kept for OnCollisionStart, so that a wall hit which has just ended the drift still counts as
    // a drift collision.
    mWasDrifting = drifting;
    if (drifting) DriftDistanceTravelled += d;
    LastPosition = position;
    if (drifting) {
        LargestDriftAngle = std::fmax(LargestDriftAngle, std::fabs(Controller->DriftAngle()));
    } else {
        LargestSteerDeceleration = std::fmax(LargestSteerDeceleration, std::fabs(Controller->SteeringDeceleration()));
    }
    if (mInDriftZone) {
        // The flag is tested first so that a zone already failed for another cause is not counted
        // twice.
        if (!mFailedThisDriftZone && !drifting) FailDriftZone(FailedDriftZonesStoppedEarly);
        if (drifting) {
            // Time and distance keep adding up after the zone has failed, so its gate goes on
            // charging while the car drifts.
            mDriftZoneDriftTime += engine::Time::deltaTime();
            mDriftZoneDriftDist += d;
            UpdateActiveGateCharge();
        }
    }
    UpdateInputs();
}

// The cause is a reference to one of the three failure counters. Callers make sure that the flag
// is clear first, which gives each pass through a zone one cause at most.
void RaceBehaviour::FailDriftZone(std::int32_t& cause) {
    mFailedThisDriftZone = true;
    cause += 1;
}

void RaceBehaviour::OnCollisionStart(const CollisionInfo& collisionInfo) {
    // Contacts with other objects neither count nor fail a drift zone.
    if (collisionInfo.PhysicsObjectType != PhysicsObjectTypes::Wall) return;
    if (mInDriftZone && !mFailedThisDriftZone) FailDriftZone(FailedDriftZonesCollision);
    NumCollisions += 1;
    const bool drifting = Controller && Controller->Drifting();
    if (drifting || mWasDrifting) NumDriftCollisions += 1;
    LastCollisionSpeed = collisionInfo.CollisionSpeed;
}

void RaceBehaviour::OnTriggerEnter(CollisionShape& trigger) {
    const engine::GameObject& object = *trigger.gameObject();
    const std::string& tag = object.tag();
    const kiln::RaceBehaviourSettings* settings = RaceBehaviourSettings.Get();
    const bool drifting = Controller && Controller->Drifting();
    if (tag == "DriftZoneStart") {
        mInDriftZone = true;
        mFailedThisDriftZone = false;
        mDriftZoneDriftTime = mDriftZoneDriftDist = 0.0f;
        // Entering without a drift fails the zone straight away, but the zone stays open and its
        // gate still starts to charge.
        if (!drifting) FailDriftZone(FailedDriftZonesStartedLate);
        StartChargingGate(object);
    }
    if (tag == "DriftZoneEnd") {
        // A zone counts as done only if it was entered and not failed on the way. The gate stays
        // active, so a charged boost placed after the zone's end can still fire it.
        if (mInDriftZone && !mFailedThisDriftZone) DriftZones += 1;
        LeaveDriftZone();
    }
    if (tag == "SpeedBoostCharged") {
        FireActiveGate(settings != nullptr ? settings->BoostMedLengthSeconds : 1.0f);
        LeaveDriftZone();
    }
    if (Controller && settings != nullptr) {
        if (tag == "SpeedBoostLow") Controller->StartBoost(settings->BoostLowVelocityChangeKPH, settings->BoostLowLengthSeconds);
        if (tag == "SpeedBoostMed") Controller->StartBoost(settings->BoostMedVelocityChangeKPH, settings->BoostMedLengthSeconds);
        if (tag == "SpeedBoostHigh") Controller->StartBoost(settings->BoostHighVelocityChangeKPH, settings->BoostHighLengthSeconds);
        if (tag == "SpeedBoost") Controller->StartBoost(settings->BoostBaseVelocityChangeKPH, settings->BoostBaseLengthSeconds);
    }
    if (tag == CheckpointTracker::CheckpointTag) {
        // The tracker is keyed by box shapes, so a checkpoint tag on another kind of shape is
        // ignored. The event is raised for the first crossing only.
        const auto* box = dynamic_cast<const BoxShape*>(&trigger);
        if (box != nullptr && CheckpointTracker.OnCheckpointCrossed(box)) OnCheckpointCrossed.Invoke(*this);
    }
    if (tag == "FinishLine") {
        // With 3 of 4 checkpoints crossed this raises OnFinishMissedCheckpoints. A track with none
        // registered compares 0 with 0 and finishes.
        if (CheckpointTracker.HasCrossedAllCheckpoints()) {
            OnFinished.Invoke(*this);
        } else {
            OnFinishMissedCheckpoints.Invoke(*this);
        }
    }
    if (tag == "RaceEvent") OnRaceEventTrigger.Invoke(object.name());
}

bool RaceBehaviour::IsCarWithinTrackBounds() const {
    // Uses the same sideways threshold as the off-track test, but looks at neither the height nor
    // AllowedOffTrack.
    return Controller && std::fabs(Controller->NormalizedTrackOffset()) <= NormalizedTrackWidthThreshold;
}

void HumanRaceBehaviour::ApplyInputs() {
    if (!ControlScheme || !Controller) return;
    VehicleController& controller = *Controller;
    controller.SteeringAngle = controller.Drifting() ? ControlScheme->DriftSteeringAngle : ControlScheme->SteeringAngle;
    const float throttle = ControlScheme->Throttle;
    const float brake = ControlScheme->Brake;
    // The gear changes only below a speed of 1, so braking at speed does not throw the car into
    // reverse. Reverse needs the brake alone: with both pedals down in a forward gear the gear
    // stays.
    if (controller.Speed() < 1.0f) {
        const int gear = controller.PowerTrain.CurrentGear();
        if (gear != 0 && throttle <= 0.0f && brake > 0.0f) {
            controller.PowerTrain.SetCurrentGear(0);
        } else if (gear == 0 && throttle > 0.0f) {
            controller.PowerTrain.SetCurrentGear(1);
        }
    }
    // In gear 0 the pedals swap roles. From standstill with brake 1 and throttle 0, the code above
    // selects gear 0 and this sets ThrottlePosition to 1 and BrakePosition to 0, so the brake
    // pedal drives the car backwards.
    if (controller.PowerTrain.CurrentGear() == 0) {
        controller.ThrottlePosition = brake;
        controller.BrakePosition = throttle;
    } else {
        controller.ThrottlePosition = throttle;
        controller.BrakePosition = brake;
    }
}

}  // namespace kiln
