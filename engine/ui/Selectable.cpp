/*
 * Derives a control's state from pointer flags, selection and interactability. The event handlers
 * change a flag and call Evaluate, which recomputes the state and passes a change on to
 * DoStateTransition; InstantClearState forces Normal without computing. One shared reference holds
 * the selected control, while mHasSelection repeats that fact per object, so both have to be kept
 * in step.
 */
#include "engine/ui/Selectable.h"

#include "engine/ui/Canvas.h"

namespace engine {

namespace {

Ref<Selectable>& Selected() {
    static Ref<Selectable> selected;
    return selected;
}

}  // namespace

void Selectable::SetInteractable(bool interactable) {
    mInteractable = interactable;
    if (!interactable && Selected().Get() == this) {
        // The selection is dropped directly, without a call to OnDeselect, so the flag has to be
        // cleared here as well.
        Selected() = nullptr;
        mHasSelection = false;
    }
    Evaluate(false);
}

bool Selectable::IsInteractable() const {
    return mInteractable && CanvasGroup::EffectiveInteractable(*gameObject());
}

Selectable* Selectable::currentSelected() { return Selected().Get(); }

void Selectable::Select() {
    Selectable* previous = Selected().Get();
    if (previous == this) {
        return;
    }
    // The shared reference moves first, so currentSelected() already returns this control while
    // the previous one runs OnDeselect.
    Selected() = this;
    if (previous != nullptr) {
        previous->OnDeselect();
    }
    OnSelect();
}

void Selectable::InstantClearState() {
    mPointerInside = false;
    mPointerDown = false;
    if (Selected().Get() == this) {
        Selected() = nullptr;
    }
    mHasSelection = false;
    mState = SelectionState::Normal;
    DoStateTransition(mState, true);
}

// The order of the tests is the priority. A selected control reads Pressed while held and Selected
// after release, even with the pointer still over it.
SelectionState Selectable::Compute() const {
    if (!IsInteractable()) return SelectionState::Disabled;
    if (mPointerDown) return SelectionState::Pressed;
    if (mHasSelection) return SelectionState::Selected;
    if (mPointerInside) return SelectionState::Highlighted;
    return SelectionState::Normal;
}

void Selectable::Evaluate(bool instant) {
    const SelectionState state = Compute();
    if (state != mState || instant) {
        mState = state;
        DoStateTransition(state, instant);
    }
}

void Selectable::OnPointerDown(PointerEventData& /*data*/) {
    if (IsInteractable()) {
        Select();
    }
    // Recorded even when not interactable, so a control that becomes interactable while held turns
    // Pressed at the next Evaluate.
    mPointerDown = true;
    Evaluate(false);
}

void Selectable::OnPointerUp(PointerEventData& /*data*/) {
    mPointerDown = false;
    Evaluate(false);
}

void Selectable::OnPointerEnter(PointerEventData& /*data*/) {
    mPointerInside = true;
    Evaluate(false);
}

void Selectable::OnPointerExit(PointerEventData& /*data*/) {
    mPointerInside = false;
    Evaluate(false);
}

void Button::OnPointerClick(PointerEventData& /*data*/) {
    if (isActiveAndEnabled() && IsInteractable()) {
        onClick.Invoke();
    }
}

}  // namespace engine
