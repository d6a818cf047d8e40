/*
 * Turns what the bindings report into driving controls in two stages that run at different rates.
 * Once per frame, the merge picks one value per control and stores a shaped steering target. Each
 * fixed step then moves a normal and a drift position toward that target over time and maps both
 * through a curve to the output angles. TargetSteeringAngle is the only link between the stages,
 * so several fixed steps in one frame chase the same target.
 */
#include "race/controls/ControlScheme.h"

#include <algorithm>
#include <cmath>

#include "core/log/Logger.h"
#include "engine/loop/Time.h"
#include "engine/math/Mathf.h"
#include "engine/scene/ExecutionOrder.h"
#include "engine/util/TypeName.h"

namespace kiln {

using engine::Mathf;

KILN_FIELD_TABLE(ControlSchemeCommonSettings, engine::DataAsset, KILN_FIELD(SteeringTimeToAngleLookup),
                 KILN_FIELD(TimeToFullLock), KILN_FIELD(TimeToRelease), KILN_FIELD(DriftTimeToFullLock),
                 KILN_FIELD(DriftTimeToRelease), KILN_FIELD(BrakeCancelsAutoAccelerateThreshold),
                 KILN_FIELD(SteeringInputToAngleLookup))

bool ControlScheme::HasInputBinding(const IInputBinding* binding) const {
    // Compares addresses, so two bindings of the same type can both be listed.
    return std::find(mInputBindings.begin(), mInputBindings.end(), binding) != mInputBindings.end();
}

void ControlScheme::AddInputBinding(IInputBinding* binding) {
    if (HasInputBinding(binding)) {
        Logger::LogWarning("Control Scheme already bound Input Binding of type " +
                           (binding != nullptr ? engine::TypeNameOf(*binding) : std::string("null")));
        return;
    }
    mInputBindings.push_back(binding);
}

namespace {

// The controls are sampled before the race root steps the frame's physics in
// its own Update, so every fixed step of a frame consumes that frame's
// controls, whatever the order of the car and the race root in the scene.
[[maybe_unused]] const bool kSampledFirst = (engine::SetExecutionOrder(typeid(ControlScheme), -100), true);

}  // namespace

void ControlScheme::Update() { UpdateInputs(engine::Time::deltaTime()); }

void ControlScheme::UpdateInputs(float frameTime) {
    float steering = 0.0f;
    float throttle = 0.0f;
    float brake = 0.0f;
    bool restart = false;
    const float cancelThreshold = Settings ? Settings->BrakeCancelsAutoAccelerateThreshold : 1.0f;
    // A later binding overrides an earlier one only with a non-zero value: steering -1 then 0
    // stays -1, but -1 then 0.5 becomes 0.5.
    for (const IInputBinding* binding : mInputBindings) {
        if (binding == nullptr) continue;
        const float s = binding->Steering();
        if (!Mathf::Approximately(s, 0.0f)) steering = s;
        const float t = binding->Throttle();
        // An auto-accelerating binding loses its throttle once the brake has been held for the
        // threshold; a manual throttle passes regardless.
        if (t != 0.0f && (!binding->AutoAccelerate() || mBrakeDuration < cancelThreshold)) throttle = t;
        const float b = binding->Brake();
        if (b != 0.0f) brake = b;
        if (binding->Restart()) restart = true;
    }
    // The auto-accelerate test above used the previous frame's duration.
    mBrakeDuration = brake > 0.0f ? mBrakeDuration + frameTime : 0.0f;
    Throttle = throttle;
    Brake = brake;
    Restart = restart;
    const float magnitude = std::fabs(steering);
    TargetSteeringAngle =
        Mathf::Sign(steering) * (Settings ? Settings->SteeringInputToAngleLookup.Evaluate(magnitude) : magnitude);
}

namespace {

// Moves a signed position toward the target at one unit per `time` seconds.
float BuildUp(float position, float target, float dt, float time) {
    if (time == 0.0f) return target;
    const float limit = std::fabs(target);
    // From 0.2 toward 1 with dt 0.02 and time 2 this gives 0.21. The clamp also cuts a position
    // beyond the target at once: 1 with target 0.5 gives 0.5.
    return Mathf::Clamp(position + Mathf::Sign(target) * dt / time, -limit, limit);
}

float Release(float position, float dt, float time) {
    if (time == 0.0f) return 0.0f;
    // Clamp01 ends the fall at zero, so a last large step cannot swing the position to the other
    // side.
    return Mathf::Sign(position) * Mathf::Clamp01(std::fabs(position) - dt / time);
}

}  // namespace

void ControlScheme::PreTransformUpdateFixedUpdate(float dt) {
    if (!Settings) return;
    const ControlSchemeCommonSettings& settings = *Settings;
    if (TargetSteeringAngle != 0.0f) {
        // A position still on the opposite side comes back at the release rate: from 0.4 toward -1
        // with a release time of 1 s, that takes 0.4 s before the full-lock time applies. The
        // normal position decides this for the drift position too.
        const bool reversing = mSteeringTime != 0.0f && Mathf::Sign(mSteeringTime) != Mathf::Sign(TargetSteeringAngle);
        const float b = reversing ? settings.TimeToRelease : settings.TimeToFullLock;
        const float a = reversing ? settings.DriftTimeToRelease : settings.DriftTimeToFullLock;
        mSteeringTime = BuildUp(mSteeringTime, TargetSteeringAngle, dt, b);
        mDriftSteeringTime = BuildUp(mDriftSteeringTime, TargetSteeringAngle, dt, a);
    } else {
        mSteeringTime = Release(mSteeringTime, dt, settings.TimeToRelease);
        mDriftSteeringTime = Release(mDriftSteeringTime, dt, settings.DriftTimeToRelease);
    }
    // The curve is read by magnitude and the sign put back, so left and right share one shape.
    SteeringAngle = Mathf::Sign(mSteeringTime) * settings.SteeringTimeToAngleLookup.Evaluate(std::fabs(mSteeringTime));
    DriftSteeringAngle =
        Mathf::Sign(mDriftSteeringTime) * settings.SteeringTimeToAngleLookup.Evaluate(std::fabs(mDriftSteeringTime));
}

}  // namespace kiln
