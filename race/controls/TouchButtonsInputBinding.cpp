/*
 * Turns fingers on the screen into driving inputs. Each button tests the touches once per frame
 * and keeps the result in its Pressed flag; the binding reads those flags when it is asked and
 * reports them as full or zero values. In the other direction, the binding passes disabled,
 * interactable and attention states down to its buttons, which show them by playing named
 * animations.
 */
#include "race/controls/TouchButtonsInputBinding.h"

#include "core/scene/RectTransformUtils.h"
#include "data/MenuState.h"
#include "engine/loop/Time.h"
#include "engine/math/Mathf.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/Touchscreen.h"

namespace kiln {

// ---- TouchButton ----

void TouchButton::Play(const std::string& name) {
    if (_playablesController) _playablesController->TryPlay(name);
}

void TouchButton::SetActive(bool active) {
    if (_touchArea) _touchArea->gameObject()->SetActive(active);
    // Forgetting the last press makes a finger still on the button count as a new touch at the
    // next update.
    mWasPressed = false;
}

void TouchButton::SetInteractable(bool interactable) {
    // Set before Play, because RestingAnimation chooses by this flag.
    mInteractable = interactable;
    Play(RestingAnimation());
}

void TouchButton::SetDisabled(bool disabled, bool showReminder) {
    // A repeated call with the same state normally returns early, so its animation is not
    // restarted. If the controller has no active segment, the call goes on and gives it one to
    // play.
    const bool idleController = !_playablesController || _playablesController->ActiveSegment() == nullptr;
    if (disabled == mDisabled && !showReminder && !idleController) return;
    mDisabled = disabled;
    // Disabling wins over the reminder: with both arguments true, the disabled animation plays.
    if (disabled) {
        Play(DisabledAnimation);
    } else if (showReminder) {
        Play(ReminderAnimation);
    } else {
        Play(RestingAnimation());
    }
}

void TouchButton::SetAttentionState(bool attention) { Play(attention ? AttentionAnimation : RestingAnimation()); }

bool TouchButton::Contains(engine::Vector2 screenPoint) {
    if (!_touchArea) return false;
    engine::Vector2 local;
    if (!engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(*_touchArea, screenPoint, local)) return false;
    if (!_touchArea->rect().Contains(local)) return false;
    // Written only on a hit, so a miss leaves the last touched point in place.
    mCurrentTouchPosition = local;
    return true;
}

void TouchButton::Update() { UpdateTouches(engine::Time::deltaTime()); }

void TouchButton::UpdateTouches(float frameTime) {
    if (!mDisabled && mInteractable) {
        bool pressed = false;
        if (engine::Touchscreen::present()) {
            const int count = engine::Touchscreen::touchCount();
            for (int i = 0; i < count; ++i) {
                const engine::Touch touch = engine::Touchscreen::GetTouch(i);
                // A finger that has just been lifted can still be listed with its position, and
                // would otherwise hold the button down.
                if (touch.phase == engine::TouchPhase::Ended || touch.phase == engine::TouchPhase::Canceled) continue;
                // The loop goes on after a hit, so with two fingers on the button the later one in
                // the list sets the touch position.
                if (Contains(touch.position)) pressed = true;
            }
        }
        Pressed = pressed;
        if (Pressed && !mWasPressed) Play(TouchedAnimation);
        if (Pressed && _moveToTouchPosition && _imageContainer) {
            _imageContainer->SetAnchoredPosition(mCurrentTouchPosition);
            // Clamping has to follow the move, as it corrects the position just set.
            if (_repositionBounds) RectTransformUtils::ClampToBounds(*_imageContainer, *_repositionBounds);
        }
        if (_buttonImage) {
            engine::Color color = _buttonImage->color();
            // The velocity member carries the fade's speed from frame to frame, so a press or
            // release in mid-fade continues from the current opacity.
            color.a = engine::Mathf::SmoothDamp(color.a, Pressed ? _pressedOpacity : _idleOpacity,
                                                mButtonOpacityVelocity, _opacityVelocity, frameTime);
            _buttonImage->SetColor(color);
        }
    } else {
        Pressed = false;
    }
    // Also runs while the button is disabled, so a finger held through that time plays the touched
    // animation once the button works again.
    mWasPressed = Pressed;
}

// ---- TouchButtonsInputBinding ----

void TouchButtonsInputBinding::Awake() { ShowAccelerator(); }

void TouchButtonsInputBinding::ShowAccelerator() {
    if (_acceleratorButton) _acceleratorButton->SetActive(!_autoAccelerate);
}

float TouchButtonsInputBinding::Steering() const {
    if (IsPressed(_steerLeftButton)) return -1.0f;
    if (IsPressed(_steerRightButton)) return 1.0f;
    return 0.0f;
}

float TouchButtonsInputBinding::Throttle() const {
    // This throttle depends on no button, so disabling the buttons does not end it. ControlScheme
    // drops it during a long brake because AutoAccelerate returns true as well.
    if (_autoAccelerate) return 1.0f;
    return IsPressed(_acceleratorButton) ? 1.0f : 0.0f;
}

float TouchButtonsInputBinding::Brake() const { return IsPressed(_brakeButton) ? 1.0f : 0.0f; }

bool TouchButtonsInputBinding::Restart() const { return IsPressed(_restartButton); }

void TouchButtonsInputBinding::SetRestartInteractable(bool interactable) {
    if (Usable(_restartButton)) _restartButton->SetInteractable(interactable);
}

void TouchButtonsInputBinding::SetDisabled(bool disabled, bool showReminder) {
    // The restart button follows the disabled state but is not given the reminder.
    if (Usable(_restartButton)) _restartButton->SetDisabled(disabled, false);
    for (const engine::Ref<TouchButton>* button :
         {&_brakeButton, &_acceleratorButton, &_steerLeftButton, &_steerRightButton}) {
        if (Usable(*button)) (*button)->SetDisabled(disabled, showReminder);
    }
}

void TouchButtonsInputBinding::SetExpiredState() {
    if (Usable(_restartButton)) _restartButton->SetAttentionState(true);
}

// A false flag leaves its button as it is; ending the attention state takes StopAttentionState,
// where true marks the buttons to return to rest.
void TouchButtonsInputBinding::SetAttentionState(bool accelerator, bool brake, bool left, bool right, bool restart) {
    if (accelerator && _acceleratorButton) _acceleratorButton->SetAttentionState(true);
    if (brake && _brakeButton) _brakeButton->SetAttentionState(true);
    if (left && _steerLeftButton) _steerLeftButton->SetAttentionState(true);
    if (right && _steerRightButton) _steerRightButton->SetAttentionState(true);
    if (restart && _restartButton) _restartButton->SetAttentionState(true);
}

void TouchButtonsInputBinding::StopAttentionState(bool accelerator, bool brake, bool left, bool right, bool restart) {
    if (accelerator && _acceleratorButton) _acceleratorButton->SetAttentionState(false);
    if (brake && _brakeButton) _brakeButton->SetAttentionState(false);
    if (left && _steerLeftButton) _steerLeftButton->SetAttentionState(false);
    if (right && _steerRightButton) _steerRightButton->SetAttentionState(false);
    if (restart && _restartButton) _restartButton->SetAttentionState(false);
}

void TouchButtonsInputBinding::SetFromPreset(const UserTouchInputControlScheme& layout) {
    _autoAccelerate = layout.AutoAccelerate;
    // Needs the new _autoAccelerate value, since it hides the accelerator when that is set.
    ShowAccelerator();
    auto apply = [](const engine::Ref<engine::RectTransform>& container, const UserTouchInputControlScheme::Rect& r) {
        if (!container) return;
        // With the pivot at the lower-left corner and both anchors at the parent's centre, the
        // size delta is the full size and the position places that corner. A rectangle with x
        // -400, y -200, width 150 and height 100 covers -400 to -250 across and -200 to -100 up.
        container->SetPivot({0.0f, 0.0f});
        container->SetAnchorMin({0.5f, 0.5f});
        container->SetAnchorMax({0.5f, 0.5f});
        container->SetSizeDelta({r.width, r.height});
        container->SetAnchoredPosition({r.x, r.y});
    };
    apply(_steerLeftButtonContainer, layout.Left);
    apply(_steerRightButtonContainer, layout.Right);
    apply(_brakeButtonContainer, layout.Brake);
    apply(_acceleratorButtonContainer, layout.Accelerator);
}

}  // namespace kiln
