/*
 * Runs three pieces of the race screen: an instruction that waits for a control input, a goal
 * counter and a drift indicator. The instruction is prepared before it opens, ticked while shown
 * and cleared after it closes. The goal counter keeps its numbers in its own fields and turns
 * their changes into animations, so set-up, which supplies the target, has to come before value
 * updates. The drift indicator follows the camera's target and remembers the last drift state, so
 * that its transitions play on a change only.
 */
#include "race/ui/HudWidgets.h"

#include "core/log/Logger.h"
#include "data/LocalisationData.h"
#include "engine/loop/Time.h"
#include "engine/ui/Input.h"
#include "race/Player.h"
#include "race/RaceBehaviour.h"
#include "race/ui/RaceView.h"
#include "vehicles/Vehicle.h"

namespace kiln {

// ---- HUDActionController ----

void HUDActionController::Prepare(GenericLocalisedTextView* view) {
    RaceComponents = engine::Object::FindObjectOfType<kiln::RaceComponents>();
    mDurationShown = 0.0f;
    // The underscored action and text are the controller's own settings and win over the public
    // ones. When they are unset, the values the opener put in the public fields stay in force.
    if (_requiredInputAction != InputAction::None) RequiredInputAction = _requiredInputAction;
    if (view == nullptr) return;
    view->SetStringId(!_stringId.empty() ? _stringId : StringId);
    if (Localisation != nullptr) Localisation->LocaliseTransformHeirarchy(*view->transform(), false);
}

// Reads the local player's control scheme rather than raw input, so a required action counts
// however it was produced. Outside a race, or without a player, rules or scheme, a required action
// can't be met and the result is false.
bool HUDActionController::ContinuePressed() const {
    // This case needs no race, so it is settled before the race lookups.
    if (RequiredInputAction == InputAction::None) return engine::Input::anyKeyDown();
    Player* player = RaceComponents ? RaceComponents->LocalPlayer() : nullptr;
    if (!RaceComponents) {
        Logger::LogWarning("Controller requires race input action but is not in a race.");
        return false;
    }
    RaceBehaviour* rules = player != nullptr ? player->Behaviour() : nullptr;
    const ControlScheme* scheme = rules != nullptr ? rules->ControlScheme.Get() : nullptr;
    if (scheme == nullptr) return false;
    switch (RequiredInputAction) {
        case InputAction::Brake: return scheme->Brake > 0.0f;
        case InputAction::Throttle: return scheme->Throttle > 0.0f;
        // The sign of the steering angle gives the side: negative is left, positive is right, and
        // exactly 0 satisfies neither.
        case InputAction::SteerLeft: return scheme->TargetSteeringAngle < 0.0f;
        case InputAction::SteerRight: return scheme->TargetSteeringAngle > 0.0f;
        case InputAction::Restart: return scheme->Restart;
        case InputAction::None: break;
    }
    return false;
}

bool HUDActionController::Tick(GenericLocalisedTextView* view, float frameTime) {
    mDurationShown += frameTime;
    // A timeout of zero or less, such as the default -1, turns the automatic pause off. The Paused
    // test avoids asking for a pause while one is in force.
    if (_pauseTimeout > 0.0f && mDurationShown > _pauseTimeout && RaceComponents && !RaceComponents->Paused) {
        RaceComponents->PauseRace();
    }
    PlayablesController* animation = view != nullptr ? view->PlayablesController() : nullptr;
    // A missing view or animation counts as finished, so the screen can still be closed. Until the
    // animation ends, input isn't even looked at, so a key press during it is lost.
    const bool animationDone = animation == nullptr || animation->IsFinished();
    return animationDone && ContinuePressed();
}

void HUDActionController::OnUpdate() {
    if (Tick(View(), engine::Time::deltaTime())) TransitionBack();
}

void HUDActionController::OnTransitionOutComplete() {
    // Clears what the opener supplied, so the next opening doesn't inherit it. The underscored
    // settings survive and are applied again by Prepare, which also restarts the timer.
    RequiredInputAction = InputAction::None;
    StringId.clear();
    RaceComponents = nullptr;
}

// ---- GoalOverlayWidget ----

bool GoalOverlayWidget::IsFinished() const {
    // A missing controller counts as finished; otherwise a widget with only one of the two could
    // never report that it is done.
    const bool widget = !_playablesController || _playablesController->IsFinished();
    const bool content = !_contentStateController || _contentStateController->IsFinished();
    return widget && content;
}

void GoalOverlayWidget::SetProgress() {
    if (!_progressionText) return;
    _progressionText->SetParameter(static_cast<float>(CurrentValue), 0);
    _progressionText->SetParameter(static_cast<float>(TargetValue), 1);
}

void GoalOverlayWidget::Setup(const std::string& goalString, std::int32_t currentValue, std::int32_t targetValue,
                              bool hasFailed) {
    // The numbers are stored before SetProgress, which reads them from the fields. Failure takes
    // precedence over completion: 3 of 3 with the failed flag shows the fail state, 3 of 3 without
    // it the pass state, and 2 of 3 the default state.
    CurrentValue = currentValue;
    TargetValue = targetValue;
    Failed = hasFailed;
    if (_titleText) _titleText->SetLocalisedText(goalString);
    SetProgress();
    PlayHudState(_contentStateController,
                 hasFailed ? FailAnimationState : (currentValue == targetValue ? PassAnimationState : DefaultAnimationState));
    PlayHudState(_playablesController, TransitionInAnimation);
}

// Relies on the target stored by Setup. With a target of 3, a change to 2 plays the update
// animation and a change to 3 the pass transition.
void GoalOverlayWidget::UpdateValue(std::int32_t currentValue) {
    CurrentValue = currentValue;
    SetProgress();
    PlayHudState(_contentStateController, currentValue == TargetValue ? TransitionPassAnimation : UpdateAnimationState);
}

void GoalOverlayWidget::DoFail() {
    Failed = true;
    PlayHudState(_contentStateController, TransitionFailAnimation);
}

// Keeps the target and the title, so 2 of 3 becomes 0 of 3 and the same goal can be tried again
// without another Setup.
void GoalOverlayWidget::DoReset() {
    Failed = false;
    CurrentValue = 0;
    SetProgress();
    PlayHudState(_playablesController, TransitionResetAnimation);
    PlayHudState(_contentStateController, DefaultAnimationState);
}

void GoalOverlayWidget::Hide() { PlayHudState(_playablesController, TransitionOutAnimation); }

void GoalOverlayWidget::Disable() { PlayHudState(_playablesController, DisabledAnimationState); }

// ---- PowerslideWidget ----

void PowerslideWidget::Setup(CameraManager* cameraManager, bool convertUnits) {
    mCameraManager = cameraManager;
    // Forgetting the target forces the next Refresh to look up the car's components again, even if
    // the camera still follows the same car.
    mCurrentTarget = nullptr;
    mController = nullptr;
    mBehaviour = nullptr;
    mVehicleTelemetryDisplay = nullptr;
    mWasDrifting = false;
    mConvertUnits = convertUnits;
    if (_powerslideText) {
        _powerslideText->SetText("0");
        _powerslideText->SetColor({1.0f, 1.0f, 1.0f, 1.0f});
    }
    PlayHudState(_playablesController, IdleStateAnimation);
}

void PowerslideWidget::Refresh() {
    if (!mCameraManager) return;
    engine::Transform* target = mCameraManager->GetTarget();
    if (target == nullptr) return;
    // The component lookups run only when the followed target changes, not on every frame. The
    // last drift state is kept across the change, so moving from a drifting car to one that isn't
    // still plays the off transition.
    if (target != mCurrentTarget.Get()) {
        mCurrentTarget = target;
        engine::GameObject* car = target->gameObject();
        mController = car->GetComponentInChildren<VehicleController>(true);
        mBehaviour = car->GetComponentInChildren<RaceBehaviour>(true);
        mVehicleTelemetryDisplay = car->GetComponentInChildren<VehicleTelemetryDisplay>(true);
    }
    if (!mController) return;
    const bool drifting = mController->Drifting();
    if (drifting) {
        // Plays on the first drifting frame only; restarting it on each frame would hold it at its
        // beginning.
        if (!mWasDrifting) PlayHudState(_playablesController, OnTransitionAnimation);
        // The telemetry time is the position on all three colour curves, so text, bucket and
        // marker share one colour. Without a telemetry display the curves are read at 0.
        const float t = mVehicleTelemetryDisplay ? mVehicleTelemetryDisplay->AnimTime() : 0.0f;
        const engine::Color colour(CurveR.Evaluate(t), CurveG.Evaluate(t), CurveB.Evaluate(t), 1.0f);
        if (_powerslideText) {
            if (_powerslideText->text() != "POWERSLIDE") _powerslideText->SetText("POWERSLIDE");
            _powerslideText->SetColor(colour);
        }
        if (_speedLossBucketIndicator) _speedLossBucketIndicator->SetColor(colour);
        if (_speedLossMarkerImage) _speedLossMarkerImage->SetColor(colour);
        if (_speedLossMarker) {
            // The marker's left edge moves in from 400 canvas units as the drift costs more speed.
            const float left = (1.0f - mController->DriftSteeringDeceleration() / 40.0f) * 400.0f;
            // Move the left edge only, keeping the right edge where it is.
            engine::RectTransform& marker = *_speedLossMarker;
            // Example: a deceleration of 20 gives a left edge of 200. With width 100, pivot 0.5
            // and position 350, the old edge is 300 and the shift is -100. The width becomes 200
            // and the position 300, so the marker spans 200 to 400 and its right edge hasn't
            // moved. The old edge must be read before the size changes.
            const float pivot = marker.pivot().x;
            const float oldLeft = marker.anchoredPosition().x - marker.sizeDelta().x * pivot;
            const float shift = left - oldLeft;
            marker.SetSizeDelta({marker.sizeDelta().x - shift, marker.sizeDelta().y});
            marker.SetAnchoredPosition({marker.anchoredPosition().x + shift * (1.0f - pivot), marker.anchoredPosition().y});
        }
    } else if (mWasDrifting) {
        PlayHudState(_playablesController, OffTransitionAnimation);
    }
    // Stored last, because both transitions above compare against the previous frame's state.
    mWasDrifting = drifting;
}

}  // namespace kiln
