/*
 * Lays a mask over one control and decides what happens to presses while the overlay is up. Before
 * the transition in, the controller finds the control by id and hands its rect to the view, which
 * keeps it as the target. Pointer events then reach the target through the view if pass-through is
 * on; otherwise the controller polls for a new key or touch and hides the overlay.
 */
#include "frontend/options/CalloutOverlay.h"

#include "core/log/Logger.h"
#include "core/scene/ComponentUtils.h"
#include "data/LocalisationData.h"
#include "engine/ui/Input.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/Touchscreen.h"
#include "ui/controllers/IUIScreenManager.h"

namespace kiln {

KILN_FIELD_TABLE(CalloutOverlay, UIAnimatedView, KILN_FIELD(_mask))
KILN_FIELD_TABLE(CalloutOverlayController, UIOverlayController, KILN_FIELD(_viewObject),
                 KILN_FIELD(_addressableViewObject), KILN_FIELD(_loadOption), KILN_FIELD(_controlId),
                 KILN_FIELD(_passThroughEvents), KILN_FIELD(_findLast))

// ---------------------------------------------------------------------------
// The view

void CalloutOverlay::Setup(engine::RectTransform* targetControl) {
    // A null control also leaves the previous target in place, so mask and target stay matched.
    if (targetControl == nullptr) return;
    if (engine::RectTransform* mask = _mask.Get()) {
        mask->SetPivot(targetControl->pivot());
        mask->SetPosition(targetControl->position());
        const engine::Rect rect = targetControl->rect();
        mask->SetSizeDelta({rect.width, rect.height});
    }
    mTarget = targetControl->gameObject();
}

// Forwards an event to the target's own handlers of the given type, provided pass-through is on
// and the pointer lies inside the mask. Handlers that are inactive or disabled components are
// skipped, because calling them directly bypasses any such check.
template <typename THandler, typename TCall>
void CalloutOverlay::PassOn(engine::PointerEventData& data, TCall call) {
    if (!mPassthroughInput) return;
    engine::GameObject* target = mTarget.Get();
    const engine::RectTransform* mask = _mask.Get();
    if (target == nullptr || mask == nullptr) return;
    if (!engine::RectTransformUtility::RectangleContainsScreenPoint(*mask, data.position)) return;
    for (THandler* handler : target->GetComponents<THandler>()) {
        auto* component = dynamic_cast<engine::Component*>(handler);
        if (component != nullptr && !component->isActiveAndEnabled()) continue;
        call(*handler);
    }
}

void CalloutOverlay::OnPointerClick(engine::PointerEventData& data) {
    PassOn<engine::IPointerClickHandler>(data, [&](engine::IPointerClickHandler& h) { h.OnPointerClick(data); });
}

void CalloutOverlay::OnPointerDown(engine::PointerEventData& data) {
    PassOn<engine::IPointerDownHandler>(data, [&](engine::IPointerDownHandler& h) { h.OnPointerDown(data); });
}

void CalloutOverlay::OnPointerUp(engine::PointerEventData& data) {
    PassOn<engine::IPointerUpHandler>(data, [&](engine::IPointerUpHandler& h) { h.OnPointerUp(data); });
}

// ---------------------------------------------------------------------------
// The controller

void CalloutOverlayController::OnBeforeTransitionIn() {
    PersistentOverlayBaseController<CalloutOverlay>::OnBeforeTransitionIn();
    // The opener's id wins over the configured one; if both are empty, no search runs and the mask
    // is not moved.
    const std::string id = !ControlId.empty() ? ControlId : _controlId;
    CalloutOverlay* view = View();
    if (!id.empty()) {
        engine::Transform* root = SearchRoot.Get();
        if (root == nullptr && ScreenManager() != nullptr) root = ScreenManager()->RootViewTransform();
        engine::GameObject* found = nullptr;
        if (root != nullptr) {
            found = _findLast ? ComponentUtils::FindLastInChildren(root->gameObject(), id)
                              : ComponentUtils::FindFirstInChildren(root->gameObject(), id);
        }
        // An object whose transform is not a RectTransform has no rect to copy, so it ends in the
        // same warning as a missing one.
        auto* rect = found != nullptr ? dynamic_cast<engine::RectTransform*>(found->transform()) : nullptr;
        if (rect == nullptr) {
            Logger::LogWarning(std::string(NoControlWarning) + id);
        } else if (view != nullptr) {
            view->Setup(rect);
        }
    }
    if (view != nullptr && Localisation != nullptr) {
        Localisation->LocaliseTransformHeirarchy(*view->transform(), false);
    }
}

void CalloutOverlayController::OnTransitionInComplete() {
    // Set only once the transition in is complete, so a new view, whose flag starts false,
    // forwards nothing while it animates in.
    if (CalloutOverlay* view = View()) view->EnableInputPassthrough(_passThroughEvents);
}

void CalloutOverlayController::OnUpdate() {
    if (_passThroughEvents || ScreenManager() == nullptr) return;
    bool pressed = engine::Input::anyKeyDown();
    for (int i = 0; !pressed && i < engine::Touchscreen::touchCount(); ++i) {
        // Only a touch that began this frame counts, so a finger already resting on the screen
        // does not close the overlay.
        pressed = engine::Touchscreen::GetTouch(i).phase == engine::TouchPhase::Began;
    }
    if (pressed) ScreenManager()->HideOverlay(*this);
}

void CalloutOverlayController::OnBeforeTransitionOut() {
    // Resetting both makes the next showing fall back to the configured id and the root view
    // unless its opener sets them again.
    SearchRoot = nullptr;
    ControlId.clear();
}

}  // namespace kiln
