#pragma once

#include <string>

#include "screens/postrace/RewardSplash.h"

namespace engine {
class Transform;
}

namespace kiln {

// The splash queue a race's rewards are announced through, with its
// tier-unlock, level-up and customisation splashes, over the views authored
// under content/UI/PostRace (needs the current asset system and the
// registered post-race types). The event splashes stay the events area's.
class RewardSplashScreens {
public:
    // The view templates go under `templates` (inactive; the view cache copies them).
    RewardSplashScreens(const RewardSplashData& data, engine::Transform* templates);
    RewardSplashScreens(const RewardSplashScreens&) = delete;
    RewardSplashScreens& operator=(const RewardSplashScreens&) = delete;

    RewardSplashController& Queue() { return mQueue; }
    TierUnlockRewardSplashController& TierUnlock() { return mTier; }
    LevelUpRewardSplashController& LevelUp() { return mLevel; }
    VisualCustomisationRewardSplashController& Item() { return mItem; }

    // The way to the queue for the screen that asks: pushed over it in its
    // parent's stack, so it regains focus with `focusTag` when the queue is done.
    RewardSplashTransition TransitionOver(const std::string& focusTag);

private:
    RewardSplashController mQueue;
    TierUnlockRewardSplashController mTier;
    LevelUpRewardSplashController mLevel;
    VisualCustomisationRewardSplashController mItem;
};

}  // namespace kiln
