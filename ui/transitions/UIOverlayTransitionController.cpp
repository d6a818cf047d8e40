/*
 * Drives one overlay through a show or a hide. Prepare picks the direction, StartTransition
 * notifies the overlay and begins the animation, and Update polls the subclass until it reports
 * the end, then completes the overlay's change. The overlay is listed with the modifier before a
 * show begins and taken off after a hide ends, so it keeps its place while it animates. Exceptions
 * are logged and end the transition instead of reaching the caller.
 */
#include "ui/transitions/UIOverlayTransitionController.h"

#include <stdexcept>

#include "core/log/Logger.h"
#include "ui/controllers/UIOverlayController.h"

namespace kiln {

KILN_FIELD_TABLE(UIOverlayTransitionController, engine::DataAsset)

using OverlayState = UIOverlayController::ViewState;
using State = UIOverlayTransitionController::TransitionState;

// Reset does not touch the parent id, so a clone that is reset and used again still names its
// template.
std::unique_ptr<UIOverlayTransitionController> UIOverlayTransitionController::Instantiate(
    const UIOverlayTransitionController& original) {
    std::unique_ptr<UIOverlayTransitionController> copy = engine::DataAsset::Instantiate(original);
    copy->mParentInstanceId = original.GetInstanceID();
    return copy;
}

bool UIOverlayTransitionController::Prepare(IUIOverlayControllerModifier& controllerModifier,
                                            UIOverlayController& overlay, bool show) {
    mControllerModifier = &controllerModifier;
    mOverlayController = &overlay;
    mTransitionState = show ? State::TransitionIn : State::TransitionOut;
    return true;
}

bool UIOverlayTransitionController::StartTransition() {
    try {
        UIOverlayController& overlay = *mOverlayController;
        // The early false returns below leave mTransitionState as Prepare set it, so a later call
        // takes the same branch again.
        const OverlayState state = overlay.State();
        if (mTransitionState == State::TransitionOut) {
            if (state == OverlayState::Hidden || state == OverlayState::TransitioningOut) {
                throw std::logic_error("Attempting to start an out transition on an overlay controller " +
                                       overlay.name() + " already transitioned out.");
            }
            if (state == OverlayState::TransitioningIn) {
                return false;  // hidden once it has focus
            }
            overlay.BeforeTransitionOut();
            mTransitionState = State::TransitionOut;
            OnBeginTransitionOut();
        } else if (mTransitionState == State::TransitionIn) {
            if (state == OverlayState::TransitioningIn || state == OverlayState::HasFocus) {
                throw std::logic_error("Attempting to start an in transition on an overlay controller " +
                                       overlay.name() + " already transitioned in.");
            }
            if (state == OverlayState::TransitioningOut) {
                return false;  // shown again once it is hidden
            }
            // Listed first, so that the overlay already has its place when the animation begins.
            mControllerModifier->InsertOverlay(overlay);
            overlay.BeforeTransitionIn();
            mTransitionState = State::TransitionIn;
            OnBeginTransitionIn();
        }
        return mTransitionState != State::None;
    } catch (const std::exception& exception) {
        Logger::LogException(exception);
        // Complete together with a true result means "started and already over": the next Update
        // returns true, and the failed request is not tried again.
        mTransitionState = State::Complete;
        return true;
    }
}

bool UIOverlayTransitionController::Update() {
    try {
        if (mTransitionState == State::TransitionOut) {
            // When the overlay is no longer TransitioningOut, its state is left as found and
            // RemoveOverlay is not called.
            if (mOverlayController->State() != OverlayState::TransitioningOut) {
                mTransitionState = State::Complete;  // changed by someone else
            } else if (OnUpdateTransitionOut()) {
                mOverlayController->TransitionOutComplete();
                mTransitionState = State::Complete;
                mControllerModifier->RemoveOverlay(*mOverlayController);
            }
        }
        if (mTransitionState == State::TransitionIn) {
            if (mOverlayController->State() != OverlayState::TransitioningIn) {
                mTransitionState = State::Complete;
            } else if (OnUpdateTransitionIn()) {
                mOverlayController->TransitionInComplete();
                mTransitionState = State::Complete;
            }
        }
    } catch (const std::exception& exception) {
        Logger::LogException(exception);
        mTransitionState = State::Complete;
    }
    return mTransitionState == State::Complete;
}

void UIOverlayTransitionController::Reset() {
    // The subclass clears its state first, while the overlay and modifier pointers are still set.
    OnReset();
    mControllerModifier = nullptr;
    mOverlayController = nullptr;
    mTransitionState = State::Complete;
}

}  // namespace kiln
