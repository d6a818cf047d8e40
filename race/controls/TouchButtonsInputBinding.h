#pragma once

#include <memory>
#include <string>

#include "engine/fields/Reflected.h"
#include "engine/math/Vector2.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Graphic.h"
#include "race/controls/IInputBinding.h"
#include "ui/sequences/PlayablesController.h"

namespace kiln {

struct UserTouchInputControlScheme;

// One on-screen button of the race HUD. Every frame it tests the touch
// screen's fingers against its own rectangle (several buttons can be held at
// once, so it does not go through the single pointer of the event system),
// fades its image with the press and plays its state animations.
class TouchButton : public engine::Component, public engine::Reflected {
    KILN_REFLECT(TouchButton)

public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<TouchButton>(*this); }

    // A finger is on the button this frame.
    bool Pressed = false;
    engine::Ref<PlayablesController> _playablesController;
    engine::Ref<engine::Image> _buttonImage;
    engine::Ref<engine::RectTransform> _touchArea;
    engine::Ref<engine::RectTransform> _imageContainer;
    engine::Ref<engine::RectTransform> _repositionBounds;
    float _idleOpacity = 0.2f;
    float _pressedOpacity = 1.0f;
    float _opacityVelocity = 0.1f;
    bool _moveToTouchPosition = false;

    std::string IdleAnimation = "State_Idle";
    std::string TouchedAnimation = "State_Pressed";
    std::string DisabledInteractionAnimation = "State_NonInteractive";
    std::string DisabledAnimation = "State_Disabled";
    std::string AttentionAnimation = "State_Attention";
    std::string ReminderAnimation = "Transition_Reminder";

    // Shows or hides the touch area's object.
    void SetActive(bool active);
    void SetInteractable(bool interactable);
    void SetDisabled(bool disabled, bool showReminder);
    void SetAttentionState(bool attention);
    // Whether the point, in the touch area's local space, lies in its
    // rectangle; the local point is kept as the current touch position.
    bool Contains(engine::Vector2 screenPoint);

    bool Interactable() const { return mInteractable; }
    bool Disabled() const { return mDisabled; }
    engine::Vector2 CurrentTouchPosition() const { return mCurrentTouchPosition; }
    // The per-frame touch test; the engine calls it through Update.
    void UpdateTouches(float frameTime);

protected:
    void Update() override;
    void OnEnable() override { Pressed = mWasPressed = false; }
    void OnDisable() override { Pressed = mWasPressed = false; }

private:
    void Play(const std::string& name);
    const std::string& RestingAnimation() const {
        return mInteractable ? IdleAnimation : DisabledInteractionAnimation;
    }

    engine::Vector2 mCurrentTouchPosition;
    float mButtonOpacityVelocity = 0.0f;
    bool mWasPressed = false;
    bool mInteractable = true;
    bool mDisabled = false;
};

// The HUD's buttons as an input source: left wins over right, and with
// auto-accelerate the throttle is always full.
class TouchButtonsInputBinding : public engine::Component, public IInputBinding, public engine::Reflected {
    KILN_REFLECT(TouchButtonsInputBinding)

public:
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<TouchButtonsInputBinding>(*this);
    }

    bool _autoAccelerate = true;
    engine::Ref<TouchButton> _restartButton;
    engine::Ref<engine::RectTransform> _brakeButtonContainer;
    engine::Ref<TouchButton> _brakeButton;
    engine::Ref<engine::RectTransform> _acceleratorButtonContainer;
    engine::Ref<TouchButton> _acceleratorButton;
    engine::Ref<engine::RectTransform> _steerLeftButtonContainer;
    engine::Ref<TouchButton> _steerLeftButton;
    engine::Ref<engine::RectTransform> _steerRightButtonContainer;
    engine::Ref<TouchButton> _steerRightButton;

    bool AutoAccelerate() const override { return _autoAccelerate; }
    float Steering() const override;
    float Throttle() const override;
    float Brake() const override;
    bool Restart() const override;

    void SetRestartInteractable(bool interactable);
    void SetDisabled(bool disabled, bool showReminder);
    void SetExpiredState();
    void SetAttentionState(bool accelerator, bool brake, bool left, bool right, bool restart);
    void StopAttentionState() { StopAttentionState(true, true, true, true, true); }
    void StopAttentionState(bool accelerator, bool brake, bool left, bool right, bool restart);
    // Lays the buttons out from a saved layout: rectangles in canvas units
    // from the centre of the HUD, lower-left corner first.
    void SetFromPreset(const UserTouchInputControlScheme& userControlScheme);

protected:
    void Awake() override;

private:
    static bool IsPressed(const engine::Ref<TouchButton>& button) { return button && button->Pressed; }
    static bool Usable(const engine::Ref<TouchButton>& button) { return button && button->isActiveAndEnabled(); }
    void ShowAccelerator();
};

}  // namespace kiln
