// The menu's "ClaimRewards" and "ResolveGhosts" exits: the claim of what a
// race left owed, with its retry dialog, and the ghost-file resolution.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/assets/AssetSystem.h"
#include "frontend/SyncScreens.h"
#include "screens/MenuScreens.h"
#include "screens/postrace/PostRaceMenuScreens.h"
#include "screens/postrace/PostRaceRoot.h"
#include "tests/screens/PostRaceFixture.h"
#include "ui/dialogs/GenericDialogs.h"
#include "ui/views/UIView.h"

namespace kiln::test {
namespace {

// Puts the post-race menu screens together from the fixture's player, menu and title, and keeps
// the claim screen at hand because the test has to give it a fake back end before launching it.
class PostRaceMenuClaimTest : public PostRaceTest {
protected:
    PostRaceMenuClaimTest() {
        RegisterUIViewComponents();
        RegisterDeliveredMenuScreenTypes();
        MenuScreenContext context;
        context.Player = &player;
        context.Menu = &menu;
        context.Title = &title;
        context.PlayerId = "player-1";
        context.Templates = templates->transform();
        screens = MakePostRaceMenuScreens(context);
        // The cast gives null when the screen is absent or of another type, so a test must check
        // the pointer before using it.
        claim = dynamic_cast<ClaimRewardsDialogController*>(screens->Screen("ClaimRewards"));
    }
    // Runs before the members are destroyed, so the screens are shut down while the objects behind
    // them still exist.
    ~PostRaceMenuClaimTest() override { ShutdownScreens(); }

    bool Until(const std::function<bool()>& done, int limit = 60) {
        // The condition is tried before each frame, so one that already holds costs no frame, and
        // again after the last, so reaching it in frame 60 still counts.
        for (int i = 0; i < limit && !done(); ++i) Frame();
        return done();
    }

    engine::AssetSystem assets{KILN_CONTENT_DIR};
    std::unique_ptr<IMenuScreens> screens;
    ClaimRewardsDialogController* claim = nullptr;
};

TEST_F(PostRaceMenuClaimTest, TheMenuClaimsAnOwedRunAndRetriesOnlyWhatFailedFromItsDialog) {
    ASSERT_NE(claim, nullptr);
    EXPECT_NE(dynamic_cast<SyncDialogViewController*>(screens->Screen("ResolveGhosts")), nullptr);
    EXPECT_EQ(screens->Screen("Store"), nullptr);
    FinishRun(58000);
    AddCompletedChallenge("daily_gold");
    // The context above carried no back end or heartbeat, so both are set here, ahead of the
    // launch that starts the claim.
    claim->Services().BackEnd = &backEnd;
    claim->Services().Heartbeat = &heartbeat;
    ScreensGuard guard{this};
    Launch(*claim, nullptr);

    // The run's time and the completed challenge go out together.
    ASSERT_TRUE(Until([&] { return backEnd.Submits.size() == 1 && backEnd.Evaluations.size() == 1; }));
    EXPECT_EQ(backEnd.Submits[0].TrackId, Track);
    EXPECT_EQ(backEnd.Submits[0].FinishTime, 58000);
    EXPECT_EQ(backEnd.Evaluations[0].first, (std::vector<std::string>{"daily_gold"}));
    backEnd.AcceptLastSubmit();
    backEnd.Evaluations[0].second(false);

    // The evaluation failed: the retry dialog asks; confirming sends only the evaluation again.
    auto* dialog = dynamic_cast<ConfirmDialogController*>(claim->_retryDialogTransition.ToController.Get());
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(Until([&] { return dialog->HasFocus(); }));
    EXPECT_EQ(dialog->name(), "ClaimRewardsRetryDialog");
    dialog->View()->ConfirmButton->onClick.Invoke();
    ASSERT_TRUE(Until([&] { return backEnd.Evaluations.size() == 2; }));
    // Still one submission: the accepted time stays out of the retry.
    EXPECT_EQ(backEnd.Submits.size(), 1u);
    backEnd.Evaluations[1].second(true);
    // With both parts answered well the claim asks for a refresh of the player data, and it is
    // complete once that succeeds.
    ASSERT_TRUE(Until([&] { return backEnd.Refreshes.size() == 1; }));
    backEnd.Refreshes[0].second(true);
    EXPECT_EQ(claim->Result(), ClaimRewardsController::ResultStatus::Complete);
}

}  // namespace
}  // namespace kiln::test
