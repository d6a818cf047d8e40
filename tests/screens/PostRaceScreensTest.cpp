/*
 * Runs the screens that follow the results as a player would see them: the queue of reward
 * splashes, the race-again screen and the session summary. Controllers are created in code, given
 * views and data, launched, and moved on by simulated key presses while frames run. Waiting for a
 * condition with a frame limit replaces fixed delays, since focus changes and removals take effect
 * over several frames. Controllers are locals of their test, so the screens have to be let go
 * before they leave scope.
 */
#include <gtest/gtest.h>

#include "screens/postrace/RaceAgain.h"
#include "screens/postrace/RewardSplash.h"
#include "screens/postrace/SessionSummary.h"
#include "engine/assets/DataAsset.h"
#include "tests/screens/PostRaceFixture.h"

namespace kiln::test {
namespace {

class PostRaceScreensTest : public PostRaceTest {
protected:
    ~PostRaceScreensTest() override { ShutdownScreens(); }

    template <typename T>
    void Prepare(T& screen, const std::string& name) {
        screen.SetName(name);
        // Takes the view class from the return type of the screen's View(), so the same helper
        // serves controllers with different views.
        screen._viewObject = MakeViewOf<std::remove_pointer_t<decltype(screen.View())>>(name);
        screen._loadOption = UIViewCache::UIViewLoadOption::Global;
        engine::detail::EnableDataAsset(screen);
    }
    // Frames until `done` holds; false after the limit.
    bool Until(const std::function<bool()>& done, int limit = 60) {
        for (int i = 0; i < limit && !done(); ++i) Frame();
        return done();
    }
};

TEST_F(PostRaceScreensTest, TheSplashQueueAnnouncesTierLevelAndItemsInOrderOneKeyAtATime) {
    RewardSplashController queue;
    TierUnlockRewardSplashController tier;
    LevelUpRewardSplashController level;
    VisualCustomisationRewardSplashController item;
    Prepare(queue, "RewardSplash");
    Prepare(tier, "TierSplash");
    Prepare(level, "LevelSplash");
    Prepare(item, "ItemSplash");
    queue._tierUnlockSplashController = &tier;
    queue._levelUpSplashController = &level;
    queue._visualCustomisationRewardSplashController = &item;
    // One tier, one level and two items make four announcements, shown in that order although a
    // single item controller serves both items.
    queue.TierId = "usa_easy";
    queue.Level = 3;
    queue.VisualCustomisationItemIds = {"item_a", "item_b"};
    tier.Data.Title = &title;
    level.Data.Title = &title;
    std::vector<std::string> items;
    ScreensGuard guard{this};

    Launch(queue, nullptr);
    ASSERT_TRUE(Until([&] { return tier.HasFocus(); }));
    // The level splash is not attached yet: splashes are shown one after another, not stacked.
    EXPECT_TRUE(level.Orphaned());
    // A key while the shown splash has focus moves on.
    engine::Input::PressKey(engine::KeyCode::Space);
    ASSERT_TRUE(Until([&] { return level.HasFocus(); }));
    EXPECT_TRUE(tier.Orphaned());  // replaced by the level up at once
    EXPECT_EQ(level.View()->LevelText, 3);
    EXPECT_EQ(level.View()->CurrencyText, 25);
    for (int i = 0; i < 2; ++i) {
        engine::Input::PressKey(engine::KeyCode::Space);
        // Both items use the same controller, so focus alone cannot tell them apart. In the second
        // pass this holds "item_a", and the wait ends when the id has changed to "item_b" and
        // focus is back.
        const std::string before = item.ItemId;
        // The next item follows in a later frame than the removal.
        ASSERT_TRUE(Until([&] { return item.HasFocus() && item.ItemId != before; })) << i;
        items.push_back(item.ItemId);
    }
    EXPECT_EQ(items, (std::vector<std::string>{"item_a", "item_b"}));
    engine::Input::PressKey(engine::KeyCode::Space);
    ASSERT_TRUE(Until([&] { return queue.Leaving(); }));
    // The queue may start leaving before the last splash is fully removed, so a splash on its way
    // out is accepted too.
    EXPECT_TRUE(item.Orphaned() || item.OrphanedOrTransitioningOut());
    // The ids are used up as the items are shown, so nothing is left to announce again.
    EXPECT_TRUE(queue.VisualCustomisationItemIds.empty());
}

TEST_F(PostRaceScreensTest, AnEmptySplashQueueGoesBackInItsFirstFrame) {
    RewardSplashController queue;
    Prepare(queue, "RewardSplash");
    ScreensGuard guard{this};
    Launch(queue, nullptr);
    EXPECT_EQ(queue.Children().Count(), 0);
    // The limit of two frames is the point of the check: with nothing to show, the queue must not
    // linger.
    EXPECT_TRUE(Until([&] { return queue.Leaving(); }, 2));
}

TEST_F(PostRaceScreensTest, RaceAgainDrawsAttentionToTrainingFromTheSecondLapWithoutABest) {
    struct Case {
        std::int32_t laps;
        bool best;
        std::string state;
    };
    // Attention needs both conditions: at least two laps and no personal best. One lap is too few,
    // and a best in the second lap turns it off again.
    const Case cases[] = {{1, false, "Default"}, {2, false, "Attention"}, {2, true, "Default"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.laps);
        FinishRun(58000);
        // Set after the run is finished, so that these values are the ones the screen reads at
        // launch.
        menu.ActiveRaceSession->CompletedLaps = c.laps;
        menu.ActiveRaceSession->WasPBRun = c.best;
        CampaignRaceAgainController screen;
        Prepare(screen, "RaceAgain");
        screen.Data.Title = &title;
        screen.Data.Player = &player;
        screen.Data.Menu = &menu;
        screen._challengeConfirmDialogTransition.FocusTag = "confirm";
        ScreensGuard guard{this};
        Launch(screen, nullptr);
        EXPECT_EQ(screen.View()->TrainingCenterButtonState, c.state);
        // No challenge of this track is open: the timeline shows and leaving asks nothing.
        EXPECT_EQ(screen.View()->_playablesController.Current, "State_Timeline");
        EXPECT_EQ(screen.View()->_campaignPlayablesController.Current, "State_Default");
        EXPECT_FALSE(screen.PromptOnExit());
        screen.OnEndSession();
        // The confirm exit has a tag and could be requested, but with no open challenge ending the
        // session asks for no transition.
        EXPECT_FALSE(screen.PendingTransition());
        ShutdownScreens();
        engine::Object::DestroyImmediate(viewRoot);
        engine::Object::DestroyImmediate(applicationObject);
        // Each pass starts afresh. The screens are shut down before the objects below them are
        // destroyed, and the pointers are cleared so that the next pass does not use destroyed
        // objects.
        viewRoot = nullptr;
        applicationObject = nullptr;
    }
}

}  // namespace
}  // namespace kiln::test

namespace kiln::test {
namespace {

TEST_F(PostRaceScreensTest, TheSessionSummaryRunsTheTallyThenTheRewardsThenShowsItsClaim) {
    FinishRun(57500);
    // The claim set-up's snapshot: a first finish with silver and bronze.
    menu.UnseenRewards.InitialTrackTime = -1;
    menu.UnseenRewards.NewTrackTime = 57500;
    menu.UnseenRewards.InitialXP = 0;
    // The earned points are the difference between the two snapshots: 55 - 0 = 55, the figure the
    // reward summary must report.
    menu.UnseenRewards.NewXP = 55;
    menu.UnseenRewards.InitialRewardedPlayerLevel = 1;

    PostSessionController session;
    SessionTallyController tally;
    RewardSummaryController summary;
    Prepare(session, "PostSession");
    Prepare(tally, "SessionTally");
    Prepare(summary, "RewardSummary");
    // The session and its two children each keep their own data, so all three are pointed at the
    // same title, menu and player.
    for (PostRaceData* data : {&session.Data, &tally.Data, &summary.Data}) {
        data->Title = &title;
        data->Menu = &menu;
        data->Player = &player;
    }
    session._sessionTallyController = &tally;
    session._rewardSummaryController = &summary;
    ScreensGuard guard{this};
    Launch(session, nullptr);
    EXPECT_EQ(session.View()->_playablesController.Current, "State_Default");
    // Silver and bronze bring 10 and 20 between them, and the third slot stays 0 because that
    // medal was not reached.
    EXPECT_EQ(tally.Figures().MedalRewards, (std::array<std::int32_t, 3>{10, 20, 0}));
    EXPECT_EQ(tally.View()->_raceTimeLineItem._contentPlayablesController.Current, "State_FirstPersonalBest");
    EXPECT_EQ(summary.Figures().DriverPointsEarned, 55);

    // Any key skips each sequence; the tally's end starts the rewards, their end shows the claim.
    for (int i = 0; i < 4 && !session.ShowingClaimState(); ++i) {
        engine::Input::PressKey(engine::KeyCode::Space);
        // The result is ignored on purpose: one key may skip just one sequence. Up to four keys
        // are tried with at most 30 frames after each, and the assertion below decides.
        Until([&] { return session.ShowingClaimState(); }, 30);
    }
    ASSERT_TRUE(session.ShowingClaimState());
    // No tier unlock pending: the plain claim.
    EXPECT_EQ(session.View()->_playablesController.Current, "State_Claim");
    // Skipping the animation must still leave the counter on its final value.
    EXPECT_FLOAT_EQ(summary.View()->DriverPointsCounter, 55.0f);
}

}  // namespace
}  // namespace kiln::test
