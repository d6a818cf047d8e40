/*
 * Sets up three reward splash controllers from one set of data, adopts a view for each of them and
 * for the queue under the same templates transform, and gives the queue the addresses of the
 * three. Those addresses point into this object, so it has to outlive the queue's use.
 */
#include "screens/postrace/RewardSplashScreens.h"

#include "screens/MenuScreens.h"

namespace kiln {

RewardSplashScreens::RewardSplashScreens(const RewardSplashData& data, engine::Transform* templates) {
    mTier.SetName("TierUnlockRewardSplash");
    mTier.Data = data;
    AdoptMenuView<TierUnlockRewardSplashView>(mTier, "UI/PostRace/TierUnlockRewardSplashView", templates);
    mLevel.SetName("LevelUpRewardSplash");
    mLevel.Data = data;
    AdoptMenuView<LevelUpRewardSplashView>(mLevel, "UI/PostRace/LevelUpRewardSplashView", templates);
    mItem.SetName("VisualCustomisationRewardSplash");
    mItem.Data = data;
    AdoptMenuView<VisualCustomisationRewardSplashView>(mItem, "UI/PostRace/VisualCustomisationRewardSplashView",
                                                       templates);
    mQueue.SetName("RewardSplash");
    mQueue._tierUnlockSplashController = &mTier;
    mQueue._levelUpSplashController = &mLevel;
    mQueue._visualCustomisationRewardSplashController = &mItem;
    AdoptMenuView<UIAnimatedView>(mQueue, "UI/PostRace/RewardSplashView", templates);
}

RewardSplashTransition RewardSplashScreens::TransitionOver(const std::string& focusTag) {
    RewardSplashTransition request;
    // No from-controller: the asking screen goes under the queue in its own parent's stack.
    static_cast<UITransitionProperties&>(request) =
        UITransitionProperties::PushToChild(nullptr, &mQueue, nullptr, focusTag, nullptr);
    // The transition has a typed ToController beside the one in its base properties. The
    // assignment above fills only the base part, and SplashTarget looks at this one first.
    request.ToController = &mQueue;
    return request;
}

}  // namespace kiln
