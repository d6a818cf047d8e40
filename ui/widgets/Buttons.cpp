/*
 * Turns button input into long presses, state animations and two-way toggles. LongPressButton
 * counts a press down frame by frame; PlayablesButton builds on it, maps each selection state to a
 * clip of the active button set and plays it through a PlayablesController. A clip that can't
 * start yet waits in a single queue slot, which Update retries each frame. AnimatedToggle stands
 * apart: it listens to another button's clicks and swaps between two clips.
 */
#include "ui/widgets/Buttons.h"

#include <algorithm>

#include "engine/loop/Time.h"
#include "engine/scene/GameObject.h"

namespace kiln {

// ---- LongPressButton ----

float LongPressButton::LongPressPercentageComplete() const {
    // Progress runs from 0 towards 1 and reads 0 again once the press has fired. With a duration
    // of 2 and 0.5 remaining it gives 1 - 0.5 / 2 = 0.75.
    if (mPressedDurationRemaining <= 0.0f || _longPressDuration <= 0.0f) {
        return 0.0f;
    }
    return 1.0f - mPressedDurationRemaining / _longPressDuration;
}

int LongPressButton::AddLongPressListener(std::function<void()> action) {
    // The count is kept by hand beside the event, so a listener added straight to _onLongPress is
    // not counted.
    ++mListenerCount;
    return _onLongPress.AddListener(std::move(action));
}

void LongPressButton::RemoveLongPressListener(int id) {
    mListenerCount = std::max(0, mListenerCount - 1);
    _onLongPress.RemoveListener(id);
}

void LongPressButton::InstantClearState() {
    // Refills the countdown, so a press cut short by disabling or lost focus doesn't carry over
    // into the next one.
    mPressedDurationRemaining = _longPressDuration;
    engine::Selectable::InstantClearState();
}

void LongPressButton::OnDisable() { InstantClearState(); }

void LongPressButton::OnApplicationFocus(bool focused) {
    if (!focused) {
        InstantClearState();
    }
}

void LongPressButton::Update() {
    engine::Button::Update();
    if (currentSelectionState() == engine::SelectionState::Pressed && IsHandlingLongPress()) {
        // Fires once per press: after the crossing the remainder stays at or below zero until
        // leaving Pressed refills it. With a duration of 0.5 and frames of 0.2 it goes 0.3, 0.1,
        // -0.1 and fires on the third frame. A duration of zero or less never fires.
        if (mPressedDurationRemaining > 0.0f) {
            mPressedDurationRemaining -= engine::Time::deltaTime();
            if (mPressedDurationRemaining <= 0.0f) {
                _onLongPress.Invoke();
            }
        }
    } else {
        mPressedDurationRemaining = _longPressDuration;
    }
}

// ---- PlayablesButton ----

PlayablesController* PlayablesButton::GetPlayablesController() {
    if (!mPlayablesController) {
        mPlayablesController = gameObject()->GetComponent<PlayablesController>();
    }
    return mPlayablesController.Get();
}

const PlayablesButton::ButtonState* PlayablesButton::GetActiveState() const {
    // An index outside the list means no active set, which gives every state an empty clip name.
    if (mActiveStateIndex < 0 || mActiveStateIndex >= static_cast<int>(_buttonStates.size())) {
        return nullptr;
    }
    return &_buttonStates[static_cast<std::size_t>(mActiveStateIndex)];
}

std::string PlayablesButton::ActiveState() const {
    const ButtonState* state = GetActiveState();
    return state != nullptr ? state->Name : std::string();
}

std::string PlayablesButton::GetStateAnimation(engine::SelectionState state) const {
    const ButtonState* set = GetActiveState();
    if (set == nullptr) {
        return {};
    }
    switch (state) {
        case engine::SelectionState::Highlighted: return set->Highlighted;
        case engine::SelectionState::Pressed: return set->Pressed;
        case engine::SelectionState::Selected: return set->Selected;
        case engine::SelectionState::Disabled: return set->Disabled;
        default: return set->Idle;
    }
}

bool PlayablesButton::CanAnimate() {
    PlayablesController* controller = GetPlayablesController();
    return isActiveAndEnabled() && controller != nullptr && controller->ComponentEnabled();
}

bool PlayablesButton::IsHandlingState(engine::SelectionState state) {
    if (!CanAnimate()) {
        return false;
    }
    const std::string clip = GetStateAnimation(state);
    // CanAnimate has already ruled out a null controller here.
    return !clip.empty() && GetPlayablesController()->HasPlayable(clip);
}

// Plays a clip now or leaves it in the queue slot, where the latest request replaces an earlier
// one. Snapping skips the wait and cuts off whatever is running.
void PlayablesButton::TryPlayAnimation(const std::string& stateName, bool snap) {
    if (!CanAnimate()) {
        mQueuedAnimation = stateName;
        return;
    }
    PlayablesController& controller = *GetPlayablesController();
    if (snap) {
        if (controller.ActiveClipName() == stateName) {
            controller.Stop();
        } else if (controller.TryPlay(stateName) && !controller.IsLooping()) {
            controller.Stop();  // show the clip's last frame at once
        }
        mQueuedAnimation.clear();
        return;
    }
    if (controller.ActiveClipName() == stateName && controller.Playing()) {
        return;
    }
    // A looping clip can be interrupted, but a one-shot plays out first: if Idle is requested
    // during an unfinished, non-looping Pressed clip, it is queued until IsFinished. The slot is
    // cleared even when TryPlay fails, so an unknown clip isn't retried every frame.
    if (controller.IsFinished() || controller.IsLooping()) {
        controller.TryPlay(stateName);
        mQueuedAnimation.clear();
    } else {
        mQueuedAnimation = stateName;
    }
}

void PlayablesButton::DoStateTransition(engine::SelectionState state, bool instant) {
    LongPressButton::DoStateTransition(state, instant);
    // Repeated transitions to the same state would otherwise restart or requeue its clip.
    if (state != mLastSelectionState) {
        TryPlayAnimation(GetStateAnimation(state), false);
        mLastSelectionState = state;
    }
}

// Drives only the animation, not the button's own selection state. Recording the state keeps a
// following DoStateTransition to it from playing the clip again.
void PlayablesButton::SetState(engine::SelectionState state, bool snap) {
    TryPlayAnimation(GetStateAnimation(state), snap);
    mLastSelectionState = state;
}

void PlayablesButton::SetActiveState(const std::string& name) {
    auto it = std::find_if(_buttonStates.begin(), _buttonStates.end(),
                           [&name](const ButtonState& state) { return state.Name == name; });
    // An unknown name keeps the current set, and the first of duplicate names wins. The clip is
    // requested again either way, for Normal or Disabled only, whatever the current selection
    // state.
    if (it != _buttonStates.end()) {
        mActiveStateIndex = static_cast<int>(it - _buttonStates.begin());
    }
    const engine::SelectionState state = interactable() ? engine::SelectionState::Normal : engine::SelectionState::Disabled;
    TryPlayAnimation(GetStateAnimation(state), false);
    mLastSelectionState = state;
}

bool PlayablesButton::IsFinished() {
    PlayablesController* controller = GetPlayablesController();
    return controller != nullptr && controller->IsFinished();
}

bool PlayablesButton::IsLooping() {
    PlayablesController* controller = GetPlayablesController();
    return controller != nullptr && controller->IsLooping();
}

void PlayablesButton::OnDisabled() { InstantClearState(); }

void PlayablesButton::OnPointerEnter(engine::PointerEventData& /*data*/) {
    if (IsHandlingState(engine::SelectionState::Highlighted)) {
        Select();
    }
}

void PlayablesButton::OnPointerExit(engine::PointerEventData& /*data*/) {
    if (IsHandlingState(engine::SelectionState::Highlighted)) {
        Select();
    }
}

void PlayablesButton::OnSelect() {
    // Without a playable Selected clip the base handler is skipped, so the button ignores
    // selection.
    if (IsHandlingState(engine::SelectionState::Selected)) {
        LongPressButton::OnSelect();
    }
}

void PlayablesButton::OnDeselect() {
    if (IsHandlingState(engine::SelectionState::Selected)) {
        LongPressButton::OnDeselect();
    }
}

void PlayablesButton::Awake() {
    GetPlayablesController();
    if (const ButtonState* set = GetActiveState(); set != nullptr) {
        TryPlayAnimation(set->Idle, false);
    }
    // Set before the base Awake, so a transition to Normal raised there doesn't request Idle a
    // second time.
    mLastSelectionState = engine::SelectionState::Normal;
    LongPressButton::Awake();
}

void PlayablesButton::Update() {
    // The base runs first, so the progress used below already includes this frame.
    LongPressButton::Update();
    if (CanAnimate()) {
        PlayablesController& controller = *GetPlayablesController();
        const ButtonState* set = GetActiveState();
        if (IsHandlingLongPress() && set != nullptr && controller.ActiveClipName() == set->Pressed) {
            if (currentSelectionState() == engine::SelectionState::Pressed) {
                // The held Pressed clip is scrubbed by press progress instead of running freely. A
                // segment from 1.0 to 3.0 at progress 0.75 gives a time of 2.0 * 0.75 = 1.5;
                // StartTime is not added.
                const TimelineSegment* segment = controller.ActiveSegment();
                const double length = segment != nullptr ? segment->EndTime - segment->StartTime : 0.0;
                controller.SetTime(length * static_cast<double>(LongPressPercentageComplete()), false);
            } else {
                controller.Pause();
            }
        }
    }
    if (!mQueuedAnimation.empty()) {
        // Copied because TryPlayAnimation takes its name by reference and may clear
        // mQueuedAnimation, which would empty its own argument.
        const std::string queued = mQueuedAnimation;
        TryPlayAnimation(queued, false);
    }
}

// ---- AnimatedToggle ----

AnimatedToggle::AnimatedToggle(const AnimatedToggle& other)
    : engine::Component(other),
      _button(other._button),
      _playablesController(other._playablesController),
      _state1(other._state1),
      _state2(other._state2),
      OnToggled(other.OnToggled),
      mToggled(other.mToggled) {}

void AnimatedToggle::Awake() {
    if (engine::Button* button = _button.Get(); button != nullptr) {
        // The copy constructor leaves mClickListener out, since that id belongs to the original's
        // subscription; each copy registers its own here.
        mClickListener = button->onClick.AddListener([this] { Toggle(); });
    }
}

void AnimatedToggle::OnDestroy() {
    // The listener captures this, so it must go before the component does; the button may live
    // longer.
    if (engine::Button* button = _button.Get(); button != nullptr && mClickListener != 0) {
        button->onClick.RemoveListener(mClickListener);
    }
}

void AnimatedToggle::SetInitialState(bool toggled) {
    // Sets the state without calling OnToggled. Play followed by Stop shows the clip's end pose
    // rather than animating to it.
    mToggled = toggled;
    PlayablesController* controller = _playablesController.Get();
    const std::string& clip = toggled ? _state1 : _state2;
    if (controller == nullptr || controller->ActiveClipName() == clip) {
        return;
    }
    controller->Play(clip);
    controller->Stop();
}

void AnimatedToggle::Toggle() {
    PlayablesController* controller = _playablesController.Get();
    // Clicks during a running clip are dropped, not queued. Without a controller each click flips
    // the state at once.
    if (controller != nullptr && !controller->IsFinished()) {
        return;
    }
    mToggled = !mToggled;
    if (controller != nullptr) {
        controller->Play(mToggled ? _state1 : _state2);
    }
    // Called as the clip starts, not when it ends, with mToggled already updated.
    if (OnToggled) {
        OnToggled(mToggled);
    }
}

}  // namespace kiln
