#pragma once

#include <string>
#include <vector>

#include "engine/scene/Object.h"
#include "ui/sequences/PlayablesController.h"
#include "ui/views/UIView.h"
#include "ui/transitions/UIOverlayTransitionController.h"
#include "ui/transitions/UITransitionController.h"

namespace kiln {

// Plays segments named after the controller states on the animated views of
// the leaving and arriving controllers and waits until each player is done
// (finished, or looping). A view without the named segment is put straight
// into its end segment and the phase does not wait for it.
class AnimatedTransitionController : public UITransitionController {
    KILN_REFLECT(AnimatedTransitionController)

public:
    AnimatedTransitionController() = default;

    bool _waitForOutTransition = true;
    // False: only each controller's own view animates; nested views get the
    // end segment.
    bool _animateChildren = false;
    std::string _orphanedState = "Orphaned";
    std::string _transitioningInState = "TransitioningIn";
    std::string _hasFocusState = "HasFocus";
    std::string _transitioningLosingFocusState = "TransitioningLosingFocus";
    std::string _lostFocusState = "LostFocus";
    std::string _transitioningRegainingFocusState = "TransitioningRegainingFocus";
    std::string _transitioningOutState = "TransitioningOut";

protected:
    bool WaitForOutTransition() const override { return _waitForOutTransition; }
    void OnReset() override;
    void OnBeginDefocus() override { CollectOutControllerViews(_transitioningLosingFocusState, _lostFocusState); }
    void OnBeginTransitionOut() override { CollectOutControllerViews(_transitioningOutState, _orphanedState); }
    void OnBeginRegainFocus() override { CollectInControllerViews(_transitioningRegainingFocusState, _hasFocusState); }
    void OnBeginTransitionIn() override { CollectInControllerViews(_transitioningInState, _hasFocusState); }
    bool OnUpdateLosingFocus() override { return UpdateOutControllers(_lostFocusState); }
    bool OnUpdateTransitionOut() override { return UpdateOutControllers(_orphanedState); }
    bool OnUpdateRegainingFocus() override { return UpdateInControllers(); }
    bool OnUpdateTransitionIn() override { return UpdateInControllers(); }

private:
    using ViewList = std::vector<engine::Ref<UIView>>;
    using PlayerList = std::vector<engine::Ref<PlayablesController>>;

    // The controllers whose views animate for `controller`: a current root's
    // child-stack controllers (each stack from the top down), else itself.
    void CollectControllerViews(UIViewController& controller, ViewList& animated, ViewList& inactive) const;
    void CollectOutControllerViews(const std::string& transitioningAnimationName,
                                   const std::string& finishedAnimationName);
    void CollectInControllerViews(const std::string& transitioningAnimationName,
                                  const std::string& finishedAnimationName);
    static void PlayViews(const ViewList& views, const std::string& transitioningAnimationName,
                          const std::string& finishedAnimationName, PlayerList& playing);
    static void FinaliseInactive(ViewList& views, const std::string& animationName);
    // Drops the players that are done, giving them the finished segment.
    static void UpdatePlayers(PlayerList& playing, const std::string& finishedAnimationName);
    bool UpdateOutControllers(const std::string& finishedAnimationName);
    bool UpdateInControllers();

    ViewList mOutControllerViews;
    ViewList mInactiveOutControllerViews;
    ViewList mInControllerViews;
    ViewList mInactiveInControllerViews;
    PlayerList mPlayingOutPlayablesControllers;
    PlayerList mPlayingInPlayablesControllers;
};

class AnimatedOverlayTransitionController : public UIOverlayTransitionController {
    KILN_REFLECT(AnimatedOverlayTransitionController)

public:
    AnimatedOverlayTransitionController() = default;

    std::string _hiddenState = "Hidden";
    std::string _transitioningInState = "TransitioningIn";
    std::string _hasFocusState = "HasFocus";
    std::string _transitioningOutState = "TransitioningOut";

protected:
    void OnReset() override { mPlayablesController = nullptr; }
    void OnBeginTransitionIn() override { Begin(_transitioningInState, _hasFocusState); }
    void OnBeginTransitionOut() override { Begin(_transitioningOutState, _hiddenState); }
    bool OnUpdateTransitionIn() override { return UpdatePlayer(_hasFocusState); }
    bool OnUpdateTransitionOut() override { return UpdatePlayer(_hiddenState); }

private:
    void Begin(const std::string& transitioningAnimationName, const std::string& finishedAnimationName);
    bool UpdatePlayer(const std::string& finishedAnimationName);

    engine::Ref<PlayablesController> mPlayablesController;
};

// The player of an enabled, animated view; null otherwise.
PlayablesController* AnimatedPlayerOf(const UIView* view);
// What every waiter of an animation tests: finished, or looping.
bool AnimationDone(PlayablesController& player);

}  // namespace kiln
