#pragma once

#include <memory>
#include <string>

#include "engine/scene/GameObject.h"
#include "engine/scene/Object.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/EventHandlers.h"
#include "ui/controllers/UIOverlayController.h"
#include "ui/views/UIAnimatedView.h"

namespace kiln {

class LocalisationData;

// A darkened screen with one cut-out: the mask is moved over the control a
// first-time hint points at. With pass-through, presses inside the mask reach
// that control; everything else is swallowed.
class CalloutOverlay : public UIAnimatedView,
                       public engine::IPointerClickHandler,
                       public engine::IPointerDownHandler,
                       public engine::IPointerUpHandler {
    KILN_REFLECT(CalloutOverlay)

public:
    CalloutOverlay() = default;
    CalloutOverlay(const CalloutOverlay& other) : UIAnimatedView(other), _mask(other._mask) {}
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<CalloutOverlay>(*this); }

    engine::Ref<engine::RectTransform> _mask;

    // The mask takes the target's pivot, world position and size; null keeps
    // the mask where it is.
    void Setup(engine::RectTransform* targetControl);
    void EnableInputPassthrough(bool enabled) { mPassthroughInput = enabled; }
    bool PassthroughInput() const { return mPassthroughInput; }
    engine::GameObject* Target() const { return mTarget.Get(); }

    virtual void OnPointerClick(engine::PointerEventData& data) override;
    virtual void OnPointerDown(engine::PointerEventData& data) override;
    virtual void OnPointerUp(engine::PointerEventData& data) override;

private:
    // The target's handlers of that kind, when the press lies inside the mask.
    template <typename THandler, typename TCall>
    void PassOn(engine::PointerEventData& data, TCall call);

    engine::Ref<engine::GameObject> mTarget;
    bool mPassthroughInput = false;
};

// Shows the callout over the control named ControlId (or _controlId) found
// under the search root; closes on the next key or touch unless input
// passes through to the control.
class CalloutOverlayController : public PersistentOverlayBaseController<CalloutOverlay> {
    KILN_REFLECT(CalloutOverlayController)

public:
    std::string _controlId;
    bool _passThroughEvents = false;
    bool _findLast = false;

    // Set by the opener for one showing; cleared when the overlay leaves.
    std::string ControlId;
    // Where the search starts; null: the screen manager's root view.
    engine::Ref<engine::Transform> SearchRoot;
    // Texts of the overlay; may be null.
    LocalisationData* Localisation = nullptr;

    static constexpr std::string_view NoControlWarning = "No control found matching id ";

protected:
    void OnBeforeTransitionIn() override;
    void OnTransitionInComplete() override;
    void OnUpdate() override;
    void OnBeforeTransitionOut() override;
};

}  // namespace kiln
