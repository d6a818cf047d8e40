/*
 * Loads the post-race reward panels and the item splash from the content folder and checks that
 * the references set in those assets resolve. Each load is waited for, the controller's view
 * object is cast to the expected view class, and only then are the parts of that view read.
 */
#include <gtest/gtest.h>

#include "engine/assets/AssetSystem.h"
#include "engine/log/LogCapture.h"
#include "engine/loop/Engine.h"
#include "screens/postrace/PostRaceRoot.h"
#include "screens/postrace/RewardSplash.h"
#include "screens/postrace/RewardWidgets.h"
#include "ui/views/UIView.h"

namespace kiln::test {
namespace {

// The authored reward screens load with their parts wired.
TEST(PostRaceContentTest, TheRewardPanelsAndTheItemSplashLoadWithTheirParts) {
    engine::LogCapture log;
    engine::Engine engine;
    RegisterUIViewComponents();
    RegisterPostRaceTypes();
    // The handles below are declared after the asset system and the engine, so they are released
    // before either goes.
    engine::AssetSystem assets(KILN_CONTENT_DIR);

    auto cash = assets.LoadAssetAsync<CashRewardViewController>("UI/PostRace/CashRewardPanel");
    ASSERT_NE(cash.WaitForCompletion(), nullptr);
    auto* cashView = dynamic_cast<CashRewardView*>(cash.Result()->_viewObject.Get());
    // The cast gives null for a view of another class, so this stops on a wrongly wired asset as
    // well as on an empty reference, before the parts are read.
    ASSERT_NE(cashView, nullptr);
    EXPECT_TRUE(cashView->_rewardThumbnail && cashView->_rewardText && cashView->_cashRewardText);

    auto plain = assets.LoadAssetAsync<RewardViewController>("UI/PostRace/RewardPanel");
    ASSERT_NE(plain.WaitForCompletion(), nullptr);
    auto* plainView = dynamic_cast<RewardView*>(plain.Result()->_viewObject.Get());
    ASSERT_NE(plainView, nullptr);
    EXPECT_TRUE(plainView->_rewardThumbnail && plainView->_rewardText);

    auto splash = assets.LoadAssetAsync<VisualCustomisationRewardSplashController>(
        "UI/PostRace/VisualCustomisationRewardSplash");
    ASSERT_NE(splash.WaitForCompletion(), nullptr);
    auto* splashView = dynamic_cast<VisualCustomisationRewardSplashView*>(splash.Result()->_viewObject.Get());
    ASSERT_NE(splashView, nullptr);
    EXPECT_TRUE(splashView->_imageLoadingWidget);
}

}  // namespace
}  // namespace kiln::test
