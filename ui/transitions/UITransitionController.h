#pragma once

#include <memory>
#include <string>

#include "engine/assets/DataAsset.h"
#include "ui/controllers/HeirarchyModifiers.h"
#include "ui/transitions/IUITransitionController.h"
#include "ui/transitions/UITransitionProperties.h"

namespace kiln {

class IUIScreenManager;
class UIViewController;

// Carries out one screen request: works out which controllers leave, lose
// focus, regain focus or arrive, drives them through their life-cycle steps in
// a fixed order of phases, changes the hierarchy between the phases and waits
// in each phase until the kind's animation hook says it has ended.
//
// Templates are data assets; the screen manager only ever runs clones
// (Instantiate), pooled by the template's instance id. A clone keeps its own
// copy of the request, so the owner of the request may reuse its record while
// the transition runs.
class UITransitionController : public engine::DataAsset, public IUITransitionController {
    KILN_REFLECT(UITransitionController)

public:
    using UITransitionType = kiln::UITransitionType;

    enum class TransitionState {
        None = 0,  // never entered: a prepared clone waits in Complete
        TransitionOut = 1,
        Defocus = 2,
        StealFocus = 3,
        TransitionIn = 4,
        Focus = 5,
        Complete = 6,
    };

    // A clone of the template that remembers the template's instance id.
    static std::unique_ptr<UITransitionController> Instantiate(const UITransitionController& original);

    int ParentInstanceId() const override { return mParentInstanceId; }
    bool IsComplete() const override { return mTransitionState == TransitionState::Complete; }
    bool IsBlocking() const override { return mProperties.Block; }
    bool StartTransition() override;
    void Reset() override;
    bool Update() override;

    // Validates the request and works out the controllers and modifiers it
    // touches; false (logged) for an invalid request or a set-up that cannot
    // be made. `actingControllerHeirarchy` is null for the manager's own
    // named events.
    bool Prepare(IUIRootHeirachyModifier& rootHeirarchyModifier,
                 IUIViewControllerHeirarchyModifier* actingControllerHeirarchy,
                 const UITransitionProperties& transitionProperties);

    const UITransitionProperties& Properties() const { return mProperties; }
    UIViewController* InController() const { return mInController; }
    TransitionState State() const { return mTransitionState; }

protected:
    UITransitionController() = default;

    // False: each leaving phase ends after its first update, and the deferred
    // views are released only when the whole transition is complete.
    virtual bool WaitForOutTransition() const { return true; }
    virtual void OnReset() {}
    virtual void OnBeginDefocus() {}
    virtual void OnBeginTransitionOut() {}
    virtual void OnBeginRegainFocus() {}
    virtual void OnBeginTransitionIn() {}
    // Each is called once a frame while its phase runs; true when the phase's
    // animation has ended.
    virtual bool OnUpdateTransitionOut() = 0;
    virtual bool OnUpdateLosingFocus() = 0;
    virtual bool OnUpdateRegainingFocus() = 0;
    virtual bool OnUpdateTransitionIn() = 0;

    // The leaving controllers: the out stack's (0 is its top), else the one
    // out controller.
    int GetOutControllerCount() const;
    UIViewController* GetOutControllerAtIndex(int index) const;
    bool ControllerIsCurrentRoot(const UIViewController& controller) const;

private:
    void SetUp(IUIRootHeirachyModifier& rootHeirarchyModifier,
               IUIViewControllerHeirarchyModifier* actingControllerHeirarchy);
    void ReleaseDeferredViews();

    void BeginTransitionOut();
    void BeginDefocus(bool stolen);
    void FocusLostStep();
    void TransitionedOut();
    void BeginTransitionIn();
    void TransitionedIn();
    void BeginRegainFocus();
    void FocusRegainedStep();

    IUIScreenManager* mScreenManager = nullptr;
    UITransitionProperties mProperties;
    int mParentInstanceId = 0;
    UIViewControllerStack* mOutControllerStack = nullptr;
    UIViewController* mOutController = nullptr;
    UIViewController* mInController = nullptr;
    IUIRootHeirachyModifier* mRootHeirarchyModifier = nullptr;
    IUIViewControllerHeirarchyModifier* mActingControllerHeirarchy = nullptr;
    TransitionState mTransitionState = TransitionState::Complete;
};

std::string ToString(UITransitionController::TransitionState state);

}  // namespace kiln
