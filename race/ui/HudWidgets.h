#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/curves/AnimationCurve.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"
#include "race/RaceComponents.h"
#include "race/cameras/CameraManager.h"
#include "ui/controllers/UIViewController.h"
#include "ui/sequences/PlayablesController.h"
#include "ui/views/GenericLocalisedTextView.h"
#include "ui/widgets/LocalisedText.h"
#include "vehicles/VehicleController.h"
#include "vehicles/VehicleTelemetryDisplay.h"

namespace kiln {

class LocalisationData;
class RaceBehaviour;

// A screen over the race with one instruction; it closes once the player
// performs the required action on the controls (or presses anything when none
// is required), and can pause the race if the player takes too long.
class HUDActionController : public UIViewControllerOf<GenericLocalisedTextView> {
public:
    enum class InputAction : std::int32_t { None = 0, Brake = 1, Throttle = 2, SteerLeft = 3, SteerRight = 4, Restart = 5 };


    InputAction _requiredInputAction = InputAction::None;
    std::string _stringId;
    float _pauseTimeout = -1.0f;
    InputAction RequiredInputAction = InputAction::None;
    std::string StringId;
    engine::Ref<kiln::RaceComponents> RaceComponents;
    // Where the view's text is looked up; none leaves it unlocalised.
    LocalisationData* Localisation = nullptr;

    // The step before the transition in, on the view shown.
    void Prepare(GenericLocalisedTextView* view);
    // One update while shown; true when the screen should go back.
    bool Tick(GenericLocalisedTextView* view, float frameTime);
    bool ContinuePressed() const;
    float DurationShown() const { return mDurationShown; }

protected:
    void OnBeforeTransitionIn() override { Prepare(View()); }
    void OnUpdate() override;
    void OnTransitionOutComplete() override;

private:
    float mDurationShown = 0.0f;
};

// A goal title with a progress count (current / target) and pass, fail,
// reset and hide animations.
class GoalOverlayWidget : public engine::Component {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<GoalOverlayWidget>(*this); }

    engine::Ref<PlayablesController> _playablesController;
    engine::Ref<PlayablesController> _contentStateController;
    engine::Ref<LocalisedText> _titleText;
    engine::Ref<LocalisedText> _progressionText;
    std::int32_t CurrentValue = 0;
    std::int32_t TargetValue = 0;
    bool Failed = false;

    std::string TransitionInAnimation = "Transition_In";
    std::string TransitionResetAnimation = "Transition_Reset";
    std::string TransitionOutAnimation = "Transition_Out";
    std::string DefaultAnimationState = "State_Default";
    std::string DisabledAnimationState = "State_Disabled";
    std::string UpdateAnimationState = "State_Update";
    std::string PassAnimationState = "State_Pass";
    std::string FailAnimationState = "State_Fail";
    std::string TransitionFailAnimation = "Transition_Fail";
    std::string TransitionPassAnimation = "Transition_Pass";

    bool IsFinished() const;
    void Setup(const std::string& goalString, std::int32_t currentValue, std::int32_t targetValue, bool hasFailed);
    void UpdateValue(std::int32_t currentValue);
    void DoFail();
    void DoReset();
    void Hide();
    void Disable();

private:
    void SetProgress();
};

// Lights up while the followed car drifts: "POWERSLIDE" and a speed-loss
// marker coloured by the car's telemetry display.
class PowerslideWidget : public engine::Component {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<PowerslideWidget>(*this); }

    engine::AnimationCurve CurveR, CurveG, CurveB;
    engine::Ref<PlayablesController> _playablesController;
    engine::Ref<engine::Text> _powerslideText;
    engine::Ref<engine::RectTransform> _speedLossMarker;
    engine::Ref<engine::Image> _speedLossMarkerImage;
    engine::Ref<engine::Image> _speedLossBucketIndicator;
    std::string IdleStateAnimation = "State_Idle";
    std::string OnTransitionAnimation = "Transition_Powerslide";
    std::string OffTransitionAnimation = "Transition_Idle";

    void Setup(CameraManager* cameraManager, bool convertUnits);
    bool WasDrifting() const { return mWasDrifting; }
    void Refresh();

protected:
    void Update() override { Refresh(); }

private:
    engine::Ref<CameraManager> mCameraManager;
    engine::Ref<RaceBehaviour> mBehaviour;
    engine::Ref<VehicleController> mController;
    engine::Ref<engine::Transform> mCurrentTarget;
    engine::Ref<VehicleTelemetryDisplay> mVehicleTelemetryDisplay;
    bool mWasDrifting = false;
    bool mConvertUnits = false;
};

}  // namespace kiln
