#pragma once

#include "engine/fields/EnumInfo.h"
#include "engine/fields/FieldTable.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/Selectable.h"
#include "engine/ui/UIEvent.h"
#include "ui/sequences/PlayablesController.h"
#include "ui/views/UIViewComponent.h"

namespace kiln {

// A button with a second event, raised once a press has lasted the long-press
// duration. The ordinary click still follows on release.
class LongPressButton : public engine::Button, public engine::Reflected {
    KILN_REFLECT(LongPressButton)

public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<LongPressButton>(*this); }

    engine::UIEvent<> _onLongPress;
    float _longPressDuration = 2.0f;

    bool IsHandlingLongPress() const { return mListenerCount > 0 || _onLongPress.GetPersistentEventCount() > 0; }
    float LongPressPercentageComplete() const;
    // Gives the id RemoveLongPressListener takes.
    int AddLongPressListener(std::function<void()> action);
    void RemoveLongPressListener(int id);
    void InstantClearState();

protected:
    void Update() override;
    void OnDisable() override;
    void OnApplicationFocus(bool focused) override;

private:
    float mPressedDurationRemaining = -1.0f;
    int mListenerCount = 0;
};

// A button that shows its states by playing named segments of an animation
// sequence; named sets of state clips are switched by name, and the pressed
// clip follows a long press while it is held.
class PlayablesButton : public LongPressButton, public IUIViewComponent {
    KILN_REFLECT(PlayablesButton)

public:
    struct ButtonState {
        std::string Name;
        std::string Idle;
        std::string Pressed;
        std::string Disabled;
        std::string Selected;
        std::string Highlighted;
    };

    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<PlayablesButton>(*this); }

    std::vector<ButtonState> _buttonStates = {{"Default", "Idle", "Pressed", "Disabled", "Selected", "Highlighted"}};

    PlayablesController* GetPlayablesController();
    void SetPlayablesController(PlayablesController* controller) { mPlayablesController = controller; }

    // The active set's name; empty when the index is out of range.
    std::string ActiveState() const;
    // The first set of that name becomes active (no match keeps the current
    // one), then its idle (or, not interactable, disabled) clip is requested.
    void SetActiveState(const std::string& name);
    void SetState(engine::SelectionState state, bool snap);
    bool IsFinished();
    bool IsLooping();
    void OnDisabled();
    const std::string& QueuedAnimation() const { return mQueuedAnimation; }

    bool ComponentEnabled() const override { return enabled(); }
    void EnableComponent() override { SetEnabled(true); }
    void DisableComponent() override { SetEnabled(false); }

    void OnPointerEnter(engine::PointerEventData& data) override;
    void OnPointerExit(engine::PointerEventData& data) override;
    void OnSelect() override;
    void OnDeselect() override;

    // Inner steps.
    bool CanAnimate();
    bool IsHandlingState(engine::SelectionState state);
    const ButtonState* GetActiveState() const;
    std::string GetStateAnimation(engine::SelectionState state) const;
    void TryPlayAnimation(const std::string& stateName, bool snap);

protected:
    void Awake() override;
    void Update() override;
    void DoStateTransition(engine::SelectionState state, bool instant) override;

private:
    engine::Ref<PlayablesController> mPlayablesController;
    engine::SelectionState mLastSelectionState = engine::SelectionState::Normal;
    int mActiveStateIndex = 0;
    std::string mQueuedAnimation;
};

KILN_DECLARE_VALUE_RECORD(PlayablesButton::ButtonState)

// A two-state switch on a button: plays its on or off clip and reports the new state.
class AnimatedToggle : public engine::Component, public engine::Reflected {
    KILN_REFLECT(AnimatedToggle)

public:
    AnimatedToggle() = default;
    AnimatedToggle(const AnimatedToggle& other);
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<AnimatedToggle>(*this); }

    engine::Ref<engine::Button> _button;
    engine::Ref<PlayablesController> _playablesController;
    std::string _state1;  // shown when on
    std::string _state2;  // shown when off
    std::function<void(bool)> OnToggled;

    bool Toggled() const { return mToggled; }
    void SetInitialState(bool toggled);
    // Ignored while the current clip plays.
    void Toggle();

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    bool mToggled = false;
    int mClickListener = 0;
};

}  // namespace kiln
