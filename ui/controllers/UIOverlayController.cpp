/*
 * Takes an overlay from insertion to removal: it obtains a view, sorts its canvas by priority,
 * moves through the four states and finally returns the view to the cache. The drivers set the
 * state without checking the previous one, so the caller must keep the order: add, transition in,
 * transition out, remove. The field tables and the registration of the concrete controller types
 * are here too.
 */
#include "ui/controllers/UIOverlayController.h"

#include "engine/fields/TypeRegistry.h"
#include "engine/loop/Time.h"
#include "ui/controllers/SwitchSceneControllers.h"
#include "ui/controllers/TabViewController.h"
#include "engine/ui/Canvas.h"
#include "ui/controllers/Guarded.h"
#include "ui/controllers/IUIScreenManager.h"
#include "ui/views/UIView.h"
#include "ui/views/UIViewCache.h"

namespace kiln {

// The view fields are declared in the template UIOverlayControllerOf, which has no table, so each
// concrete overlay lists them itself.
KILN_FIELD_TABLE(UIOverlayController, UIController)
KILN_FIELD_TABLE(TimedOverlayController, UIOverlayController, KILN_FIELD(_viewObject), KILN_FIELD(_addressableViewObject),
                 KILN_FIELD(_loadOption), KILN_FIELD(_showDuration))
KILN_FIELD_TABLE(PersistentOverlayController, UIOverlayController, KILN_FIELD(_viewObject),
                 KILN_FIELD(_addressableViewObject), KILN_FIELD(_loadOption))

void RegisterUIControllerTypes() {
    engine::TypeRegistry::Register<TimedOverlayController>();
    engine::TypeRegistry::Register<PersistentOverlayController>();
    engine::TypeRegistry::Register<TabViewController>();
    engine::TypeRegistry::Register<SwitchSceneController>();
    engine::TypeRegistry::Register<SwitchAddressableSceneController>();
}

using detail::Guarded;

std::string ToString(UIOverlayController::ViewState state) {
    switch (state) {
        case UIOverlayController::ViewState::Hidden: return "Hidden";
        case UIOverlayController::ViewState::TransitioningIn: return "TransitioningIn";
        case UIOverlayController::ViewState::HasFocus: return "HasFocus";
        case UIOverlayController::ViewState::TransitioningOut: return "TransitioningOut";
    }
    // Reached only for a value outside the enum; 7 would give "7".
    return std::to_string(static_cast<int>(state));
}

UIView* UIOverlayController::View() const { return mView.Get(); }

KilnApplication* UIOverlayController::Application() const {
    // Null before the overlay is added and after it is removed, because the manager pointer is
    // held only in between.
    return mScreenManager != nullptr ? mScreenManager->Application() : nullptr;
}

void UIOverlayController::OnAddedToHeirarchy(IUIScreenManager& screenManager, engine::Transform* viewParent,
                                             int viewPriority) {
    mScreenManager = &screenManager;
    mPriority = viewPriority;
    // A view still held from an earlier add is reused. When none can be had, mView stays null and
    // the overlay is added without one.
    if (!mView) {
        UIView* view = nullptr;
        Guarded([&] { view = InstanceView(screenManager, viewParent); });
        mView = view;
    }
    if (UIView* view = mView.Get(); view != nullptr && view->Canvas() != nullptr) {
        view->Canvas()->SetOverrideSorting(true);
        view->Canvas()->SetSortingOrder(mPriority);
    }
}

void UIOverlayController::OnRemovedFromHeirarchy() {
    if (UIView* view = mView.Get()) {
        if (view->Canvas() != nullptr) {
            // The sorting is undone before the release, so that the view does not go back to the
            // cache with this overlay's priority.
            view->Canvas()->SetOverrideSorting(false);
            view->Canvas()->SetSortingOrder(0);
        }
        if (mScreenManager != nullptr) {
            if (UIViewCache* cache = mScreenManager->GetUIViewCache()) {
                // Needs the manager and the view, so it must come before both are cleared below.
                // LoadOption names the scope the view was taken from.
                cache->ReleaseReference(LoadOption(), *view);
            }
        }
    }
    mState = ViewState::Hidden;
    mScreenManager = nullptr;
    mView = nullptr;
}

void UIOverlayController::BeforeTransitionIn() {
    // The state changes before the hook, here and in the other drivers, so an override sees the
    // new state.
    mState = ViewState::TransitioningIn;
    Guarded([&] { OnBeforeTransitionIn(); });
}

void UIOverlayController::TransitionInComplete() {
    mState = ViewState::HasFocus;
    Guarded([&] { OnTransitionInComplete(); });
}

void UIOverlayController::BeforeTransitionOut() {
    mState = ViewState::TransitioningOut;
    Guarded([&] { OnBeforeTransitionOut(); });
}

void UIOverlayController::TransitionOutComplete() {
    mState = ViewState::Hidden;
    Guarded([&] { OnTransitionOutComplete(); });
}

void UIOverlayController::Update() {
    // Timed overlays count only time spent in focus. With a duration of 2.0 and frames of 0.5
    // seconds, the fourth update reaches 2.0, which is not more than the limit, and the fifth
    // reaches 2.5 and asks to hide.
    if (mState == ViewState::HasFocus) {
        Guarded([&] { OnUpdate(); });
    }
}

namespace detail {
// Defined here so that the timed overlay template in the header does not need the engine's time
// header.
float ScaledFrameTime() { return engine::Time::deltaTime(); }
}  // namespace detail

}  // namespace kiln
