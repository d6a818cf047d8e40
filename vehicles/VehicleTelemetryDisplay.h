/*
 * Holds the tuning, animator references and current state of the telemetry indicator.
 * OnVehicleLoaded supplies the controller, after which FrameUpdate refreshes the state and
 * animation time that the getters report. Preview mode overrides this and needs no controller.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/math/FloatSmoothDampFilter.h"
#include "engine/animation/Animator.h"
#include "engine/curves/AnimationCurve.h"
#include "engine/fields/Reflected.h"
#include "engine/math/Color.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace kiln {

class VehicleController;

// The on-car telemetry indicator: the car's state and a smoothed speed loss
// on its animators, and the racing line's colour for a deceleration.
class VehicleTelemetryDisplay : public engine::Component, public engine::Reflected {
    KILN_REFLECT(VehicleTelemetryDisplay)

public:
    // The numbers are sent to the animators as integers, so renumbering them means changing the
    // animators' conditions too.
    enum class CarStates { NormalSteering = 0, Powersliding = 1, Braking = 2, Collided = 3, Preview = 4 };

    VehicleTelemetryDisplay() = default;
    VehicleTelemetryDisplay(const VehicleTelemetryDisplay& other) = default;
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<VehicleTelemetryDisplay>(*this);
    }

    float _collisionStateLength = 1.0f;
    // Handed to the filter every frame, so a change takes effect at the next update.
    float _smoothTime = 0.1f;
    // Animation time over deceleration, and the colour channels over animation time.
    engine::AnimationCurve _animatorTimeLookup;
    engine::AnimationCurve _curveR;
    engine::AnimationCurve _curveG;
    engine::AnimationCurve _curveB;

    // Null, inactive or disabled entries are skipped on each update.
    std::vector<engine::Ref<engine::Animator>> AcceleratorAnimators;
    engine::Ref<VehicleController> Controller;
    std::string CarStateAnimatorParameterName = "CarState";
    std::string SpeedLossAnimatorParameterName = "SpeedLoss";
    // Nothing in this class sets it back to false, including OnVehicleLoaded; live updates resume
    // once it is cleared from outside.
    bool IsPreviewMode = false;

    float AnimTime() const { return mAnimTime; }
    float SmoothTime() const { return _smoothTime; }
    CarStates CarState() const { return mCarState; }

    void OnVehicleLoaded(VehicleController& controller) { Controller = &controller; }
    virtual void FrameUpdate();
    void SetPreviewState();
    engine::Color GetColorForDeceleration(float deceleration) const;

private:
    FloatSmoothDampFilter mFilter{0.0f};
    // The lookup curve's last result, not a clock; it stays 0 until the first live update.
    float mAnimTime = 0.0f;
    CarStates mCarState = CarStates::NormalSteering;
};

}  // namespace kiln
