#pragma once

#include <memory>

#include "engine/assets/DataAsset.h"
#include "ui/transitions/IUITransitionController.h"

namespace kiln {

class IUIScreenManager;
class UIOverlayController;

// What overlay transitions ask of the screen manager: the overlay list, which
// gives each overlay its sort priority.
class IUIOverlayControllerModifier {
public:
    virtual ~IUIOverlayControllerModifier() = default;
    virtual void InsertOverlay(UIOverlayController& overlay) = 0;
    virtual void RemoveOverlay(UIOverlayController& overlay) = 0;
    virtual IUIScreenManager& ScreenManager() const = 0;
};

// Shows or hides one overlay around the kind's animation. Never blocks screen
// transitions. A show or hide that finds the overlay in the middle of the
// opposite change does not start and is tried again at the next flush.
class UIOverlayTransitionController : public engine::DataAsset, public IUITransitionController {
    KILN_REFLECT(UIOverlayTransitionController)

public:
    enum class TransitionState { None = 0, TransitionOut = 1, TransitionIn = 2, Complete = 3 };

    static std::unique_ptr<UIOverlayTransitionController> Instantiate(const UIOverlayTransitionController& original);

    int ParentInstanceId() const override { return mParentInstanceId; }
    bool IsComplete() const override { return mTransitionState == TransitionState::Complete; }
    bool IsBlocking() const override { return false; }
    bool StartTransition() override;
    void Reset() override;
    bool Update() override;

    // Always true: show means in, otherwise out.
    bool Prepare(IUIOverlayControllerModifier& controllerModifier, UIOverlayController& overlay, bool show);

    UIOverlayController* OverlayController() const { return mOverlayController; }
    void SetOverlayController(UIOverlayController* overlay) { mOverlayController = overlay; }
    TransitionState State() const { return mTransitionState; }

protected:
    UIOverlayTransitionController() = default;

    virtual void OnReset() {}
    virtual void OnBeginTransitionIn() {}
    virtual void OnBeginTransitionOut() {}
    // True when the animation has ended.
    virtual bool OnUpdateTransitionOut() = 0;
    virtual bool OnUpdateTransitionIn() = 0;

private:
    IUIOverlayControllerModifier* mControllerModifier = nullptr;
    int mParentInstanceId = 0;
    TransitionState mTransitionState = TransitionState::Complete;
    UIOverlayController* mOverlayController = nullptr;
};

}  // namespace kiln
