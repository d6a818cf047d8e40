/*
 * Runs named animation segments on views while controllers leave and arrive. When a phase begins,
 * the views concerned are gathered, their players are started, and those that accept the
 * transitioning segment go into a playing list; updates then drop the players that are done, and
 * the phase ends when the list is empty. Leaving and arriving sides keep separate lists, so both
 * can run at once when the leaving side is not waited for. The overlay variant follows the same
 * start-then-poll pattern with a single player. OnReset clears what a run leaves behind and must
 * come before the next run.
 */
#include "ui/transitions/AnimatedTransitionController.h"

#include "engine/scene/GameObject.h"
#include "ui/controllers/UIOverlayController.h"
#include "ui/controllers/UIViewController.h"
#include "ui/sequences/PlayablesController.h"
#include "ui/views/UIAnimatedView.h"
#include "ui/views/UIView.h"

namespace kiln {

// These tables name the settings to be saved; the view and player lists are run state and are not
// in them.
KILN_FIELD_TABLE(AnimatedTransitionController, UITransitionController, KILN_SAVED_FIELD(_waitForOutTransition),
                 KILN_SAVED_FIELD(_animateChildren), KILN_SAVED_FIELD(_orphanedState),
                 KILN_SAVED_FIELD(_transitioningInState), KILN_SAVED_FIELD(_hasFocusState),
                 KILN_SAVED_FIELD(_transitioningLosingFocusState), KILN_SAVED_FIELD(_lostFocusState),
                 KILN_SAVED_FIELD(_transitioningRegainingFocusState), KILN_SAVED_FIELD(_transitioningOutState))
KILN_FIELD_TABLE(AnimatedOverlayTransitionController, UIOverlayTransitionController, KILN_SAVED_FIELD(_hiddenState),
                 KILN_SAVED_FIELD(_transitioningInState), KILN_SAVED_FIELD(_hasFocusState),
                 KILN_SAVED_FIELD(_transitioningOutState))

PlayablesController* AnimatedPlayerOf(const UIView* view) {
    // A disabled view counts as having no player, so callers skip it and no phase waits for it.
    if (view == nullptr || !view->enabled()) {
        return nullptr;
    }
    const auto* animated = dynamic_cast<const IUIAnimatedView*>(view);
    return animated != nullptr ? animated->PlayablesController() : nullptr;
}

// A looping segment does not finish by itself, so it counts as done; otherwise a phase would wait
// for it forever.
bool AnimationDone(PlayablesController& player) { return player.IsFinished() || player.IsLooping(); }

void AnimatedTransitionController::OnReset() {
    mOutControllerViews.clear();
    mInactiveOutControllerViews.clear();
    mInControllerViews.clear();
    mInactiveInControllerViews.clear();
    mPlayingOutPlayablesControllers.clear();
    mPlayingInPlayablesControllers.clear();
}

// Sorts views into those that get the transitioning segment and those that just get the end
// segment. "Inactive" here means not animated, not disabled: an own view with three nested views
// gives 1 animated and 3 inactive by default, and 4 animated with _animateChildren set.
void AnimatedTransitionController::CollectControllerViews(UIViewController& controller, ViewList& animated,
                                                          ViewList& inactive) const {
    std::vector<UIViewController*> taken;
    if (ControllerIsCurrentRoot(controller)) {
        const ReadOnlyStackCollection& stacks = controller.Children();
        for (int index = 0; index < stacks.Count(); ++index) {
            for (UIViewController* child : stacks[index]) {
                taken.push_back(child);
            }
        }
    } else {
        taken.push_back(&controller);
    }
    for (UIViewController* each : taken) {
        UIView* own = each->View();
        if (own == nullptr) {
            continue;
        }
        for (UIView* view : own->gameObject()->GetComponentsInChildren<UIView>(true)) {
            if (_animateChildren || view == own) {
                animated.emplace_back(view);
            } else {
                inactive.emplace_back(view);
            }
        }
    }
}

void AnimatedTransitionController::PlayViews(const ViewList& views, const std::string& transitioningAnimationName,
                                             const std::string& finishedAnimationName, PlayerList& playing) {
    for (const engine::Ref<UIView>& view : views) {
        PlayablesController* player = AnimatedPlayerOf(view.Get());
        if (player == nullptr) {
            continue;
        }
        // An empty transitioning name skips TryPlay and falls through to the end segment, just as
        // a refused one does.
        if (!transitioningAnimationName.empty() && player->TryPlay(transitioningAnimationName)) {
            playing.emplace_back(player);
        } else if (!finishedAnimationName.empty()) {
            player->TryPlay(finishedAnimationName);
        }
    }
}

void AnimatedTransitionController::CollectOutControllerViews(const std::string& transitioningAnimationName,
                                                             const std::string& finishedAnimationName) {
    const int count = GetOutControllerCount();
    for (int index = 0; index < count; ++index) {
        if (UIViewController* controller = GetOutControllerAtIndex(index); controller != nullptr) {
            CollectControllerViews(*controller, mOutControllerViews, mInactiveOutControllerViews);
        }
    }
    // The inactive leaving views are not touched here; UpdateOutControllers gives them their end
    // segment once the last leaving player is done.
    PlayViews(mOutControllerViews, transitioningAnimationName, finishedAnimationName, mPlayingOutPlayablesControllers);
}

void AnimatedTransitionController::CollectInControllerViews(const std::string& transitioningAnimationName,
                                                            const std::string& finishedAnimationName) {
    if (UIViewController* controller = InController(); controller != nullptr) {
        CollectControllerViews(*controller, mInControllerViews, mInactiveInControllerViews);
    }
    PlayViews(mInControllerViews, transitioningAnimationName, finishedAnimationName, mPlayingInPlayablesControllers);
    // Unlike the leaving side, nested arriving views take their end segment at once, while the
    // controller's own view is still animating.
    FinaliseInactive(mInactiveInControllerViews, finishedAnimationName);
}

// Clearing the list makes this a one-time step, so UpdateOutControllers can call it again on later
// updates without restarting the segment.
void AnimatedTransitionController::FinaliseInactive(ViewList& views, const std::string& animationName) {
    if (!animationName.empty()) {
        for (const engine::Ref<UIView>& view : views) {
            if (PlayablesController* player = AnimatedPlayerOf(view.Get()); player != nullptr) {
                player->TryPlay(animationName);
            }
        }
    }
    views.clear();
}

void AnimatedTransitionController::UpdatePlayers(PlayerList& playing, const std::string& finishedAnimationName) {
    // Walks backwards so that an erase shifts just the entries already visited.
    for (std::size_t index = playing.size(); index-- > 0;) {
        PlayablesController* player = playing[index].Get();
        // A player destroyed meanwhile has nothing left to wait for.
        if (player == nullptr || AnimationDone(*player)) {
            if (player != nullptr && !finishedAnimationName.empty()) {
                player->TryPlay(finishedAnimationName);
            }
            playing.erase(playing.begin() + static_cast<std::ptrdiff_t>(index));
        }
    }
}

// Returns true on the first call if no leaving player accepted its transitioning segment.
bool AnimatedTransitionController::UpdateOutControllers(const std::string& finishedAnimationName) {
    UpdatePlayers(mPlayingOutPlayablesControllers, finishedAnimationName);
    if (mPlayingOutPlayablesControllers.empty()) {
        FinaliseInactive(mInactiveOutControllerViews, finishedAnimationName);
    }
    return mPlayingOutPlayablesControllers.empty();
}

// Without waiting, leaving players may still be running when the arriving phase starts, so they
// are advanced here too and the phase lasts until both lists are empty. With waiting, the leaving
// list was emptied before this phase began.
bool AnimatedTransitionController::UpdateInControllers() {
    if (!WaitForOutTransition()) {
        UpdateOutControllers(_orphanedState);
    }
    UpdatePlayers(mPlayingInPlayablesControllers, _hasFocusState);
    return mPlayingInPlayablesControllers.empty() && mPlayingOutPlayablesControllers.empty();
}

// Leaves mPlayablesController as it was when there is no player or the transitioning segment is
// refused. After OnReset that means null, and UpdatePlayer then ends the phase on its first call.
void AnimatedOverlayTransitionController::Begin(const std::string& transitioningAnimationName,
                                                const std::string& finishedAnimationName) {
    UIView* view = OverlayController()->View();
    UIView* component = view != nullptr ? view->gameObject()->GetComponent<UIView>() : nullptr;
    PlayablesController* player = AnimatedPlayerOf(component);
    if (player == nullptr) {
        return;
    }
    if (player->TryPlay(transitioningAnimationName)) {
        mPlayablesController = player;
    } else {
        player->TryPlay(finishedAnimationName);
    }
}

bool AnimatedOverlayTransitionController::UpdatePlayer(const std::string& finishedAnimationName) {
    if (!mPlayablesController) {
        return true;
    }
    PlayablesController& player = *mPlayablesController.Get();
    if (!AnimationDone(player)) {
        return false;
    }
    // A looping player passes the test on the first update, so its end segment is requested then.
    player.TryPlay(finishedAnimationName);
    return true;
}

}  // namespace kiln
