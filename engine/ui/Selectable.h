#pragma once

#include <memory>

#include "engine/scene/Component.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/UIEvent.h"

namespace engine {

enum class SelectionState { Normal, Highlighted, Pressed, Selected, Disabled };

// A control with the pointer-driven state machine. The state is, by priority:
// Disabled when not interactable (its own flag or a canvas group above),
// Pressed while a pointer is held on it, Selected while selected,
// Highlighted while a pointer is over it, otherwise Normal. Every state change
// goes through DoStateTransition, which derived controls override.
class Selectable : public Component,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler {
public:
    std::unique_ptr<Component> Clone() const override { return std::make_unique<Selectable>(*this); }

    bool interactable() const { return mInteractable; }
    void SetInteractable(bool interactable);
    // Its own flag and the canvas-group chain.
    bool IsInteractable() const;

    SelectionState currentSelectionState() const { return mState; }

    // At most one control is selected at a time; selecting another deselects it.
    void Select();
    static Selectable* currentSelected();
    virtual void OnSelect() { mHasSelection = true; Evaluate(false); }
    virtual void OnDeselect() { mHasSelection = false; Evaluate(false); }

    // Forgets pointer and selection state and shows Normal at once.
    void InstantClearState();

    void OnPointerDown(PointerEventData& data) override;
    void OnPointerUp(PointerEventData& data) override;
    void OnPointerEnter(PointerEventData& data) override;
    void OnPointerExit(PointerEventData& data) override;

protected:
    virtual void DoStateTransition(SelectionState /*state*/, bool /*instant*/) {}
    // Recomputes the state and transitions when it changed (always when instant).
    void Evaluate(bool instant);

    void OnEnable() override { Evaluate(true); }
    // Canvas groups change without telling anyone.
    void Update() override { Evaluate(false); }
    void OnDisable() override { InstantClearState(); }
    void OnApplicationFocus(bool focused) override {
        if (!focused) InstantClearState();
    }

private:
    SelectionState Compute() const;

    bool mInteractable = true;
    bool mPointerInside = false;
    bool mPointerDown = false;
    bool mHasSelection = false;
    SelectionState mState = SelectionState::Normal;
};

class Button : public Selectable, public IPointerClickHandler {
public:
    std::unique_ptr<Component> Clone() const override { return std::make_unique<Button>(*this); }

    UIEvent<> onClick;

    // Invokes onClick when active, enabled and interactable.
    void OnPointerClick(PointerEventData& data) override;
};

}  // namespace engine
