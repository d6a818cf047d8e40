/*
 * Turns the controller's steering deceleration and driving state into animator parameters once per
 * frame. The deceleration is smoothed first, then mapped to an animation time by a lookup curve.
 * SetPreviewState stops these updates and pins the animators to the preview state. The colour
 * query uses the same lookup but bypasses the smoothing, so it can be asked for any deceleration
 * without disturbing the display.
 */
#include "vehicles/VehicleTelemetryDisplay.h"

#include "engine/fields/FieldTable.h"
#include "engine/loop/Time.h"
#include "vehicles/VehicleController.h"

namespace kiln {

KILN_FIELD_TABLE(VehicleTelemetryDisplay, engine::Reflected, KILN_FIELD(_collisionStateLength), KILN_FIELD(_smoothTime),
                 KILN_FIELD(_animatorTimeLookup), KILN_FIELD(_curveR), KILN_FIELD(_curveG), KILN_FIELD(_curveB),
                 KILN_FIELD(AcceleratorAnimators), KILN_FIELD(CarStateAnimatorParameterName),
                 KILN_FIELD(SpeedLossAnimatorParameterName))

namespace {

bool Usable(const engine::Animator* animator) { return animator != nullptr && animator->isActiveAndEnabled(); }

}  // namespace

void VehicleTelemetryDisplay::FrameUpdate() {
    VehicleController* controller = Controller.Get();
    // Returning here leaves the filter and the last state untouched.
    if (IsPreviewMode || controller == nullptr) return;
    const float target =
        controller->Drifting() ? controller->DriftSteeringDeceleration() : controller->SteeringDeceleration();
    mFilter.SetTargetWithDesiredTime(target, _smoothTime);
    mFilter.Step(engine::Time::deltaTime());
    mAnimTime = _animatorTimeLookup.Evaluate(mFilter.Value);

    // The order sets the priority: collision, braking, then drifting. With a length of 1, a car
    // braking in a drift shows Collided at 0.4 after the hit and Braking from exactly 1.0.
    if (controller->TimeSinceWallCollision() < _collisionStateLength) {
        mCarState = CarStates::Collided;
    } else if (controller->Braking()) {
        mCarState = CarStates::Braking;
    } else if (controller->Drifting()) {
        mCarState = CarStates::Powersliding;
    } else {
        mCarState = CarStates::NormalSteering;
    }
    for (const auto& animatorRef : AcceleratorAnimators) {
        engine::Animator* animator = animatorRef.Get();
        if (!Usable(animator)) continue;
        animator->SetInteger(CarStateAnimatorParameterName, static_cast<int>(mCarState));
        animator->SetFloat(SpeedLossAnimatorParameterName, mAnimTime);
    }
}

void VehicleTelemetryDisplay::SetPreviewState() {
    // Without the flag the next FrameUpdate would overwrite the preview state.
    IsPreviewMode = true;
    mCarState = CarStates::Preview;
    for (const auto& animatorRef : AcceleratorAnimators) {
        engine::Animator* animator = animatorRef.Get();
        if (Usable(animator)) animator->SetInteger(CarStateAnimatorParameterName, static_cast<int>(CarStates::Preview));
    }
}

engine::Color VehicleTelemetryDisplay::GetColorForDeceleration(float deceleration) const {
    const float t = _animatorTimeLookup.Evaluate(deceleration);
    return engine::Color(_curveR.Evaluate(t), _curveG.Evaluate(t), _curveB.Evaluate(t), 1.0f);
}

}  // namespace kiln
