#pragma once

#include <memory>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "race/controls/ControlSchemeCommonSettings.h"
#include "race/controls/IInputBinding.h"

namespace kiln {

// Merges the input bindings into target steering, throttle, brake and restart
// once per rendered frame, and turns the target steering into the steering
// angles of the driving model once per fixed step, with timed build-up and
// release. Bindings are not owned; they must outlive the scheme.
class ControlScheme : public engine::Component {
public:
    ControlScheme() = default;
    ControlScheme(const ControlScheme&) = default;
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<ControlScheme>(*this); }

    float TargetSteeringAngle = 0.0f;
    float SteeringAngle = 0.0f;
    float DriftSteeringAngle = 0.0f;
    float Throttle = 0.0f;
    float Brake = 0.0f;
    bool Restart = false;
    engine::Ref<ControlSchemeCommonSettings> Settings;

    bool HasInputBinding(const IInputBinding* binding) const;
    // A binding already listed logs a warning and is not added again.
    void AddInputBinding(IInputBinding* binding);

    // The per-frame merge; the engine calls it through Update.
    void UpdateInputs(float frameTime);
    void PreTransformUpdateFixedUpdate(float fixedStep);

    float SteeringTime() const { return mSteeringTime; }
    float DriftSteeringTime() const { return mDriftSteeringTime; }
    float BrakeDuration() const { return mBrakeDuration; }

protected:
    void Update() override;

private:
    float mSteeringTime = 0.0f;
    float mDriftSteeringTime = 0.0f;
    float mBrakeDuration = 0.0f;
    std::vector<IInputBinding*> mInputBindings;
};

}  // namespace kiln
