/*
 * Loads the event screens' authored assets from the real content directory and checks that their
 * references arrive bound. Each test waits for the load, stops with the asset system's reports if
 * nothing came back, and expects no reports otherwise. The first four tests look only at the
 * structure of the loaded parts. The last two create live instances, fill them from a prepared
 * title, player or menu state, and read back what the widgets show.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "data/MenuState.h"
#include "race/modes/RaceOverview.h"
#include "race/ui/RaceHudRegistration.h"
#include "race/ui/RaceOverviewView.h"
#include "screens/events/Challenges.h"
#include "screens/events/DailyRaceLanding.h"
#include "screens/events/Leaderboard.h"
#include "screens/events/ModeButtonWidgets.h"
#include "screens/events/PlayerMedals.h"
#include "screens/events/EventsRegistration.h"
#include "tests/screens/EventsTestSupport.h"
#include "tests/support/AssetTestTypes.h"
#include "ui/sequences/PlayablesController.h"
#include "ui/views/UIView.h"
#include "ui/widgets/WidgetTypes.h"

namespace kiln::test {
namespace {

class EventsContentTest : public AssetTest {
protected:
    // The assets contain components of these types, so the types are registered before a test
    // loads anything. KILN_CONTENT_DIR must be defined by the build.
    EventsContentTest() : AssetTest(std::filesystem::path(KILN_CONTENT_DIR)) {
        RegisterUIViewComponents();
        RegisterWidgetTypes();
        RegisterPlayablesComponents();
        RegisterEventsTypes();
        RegisterRaceHudComponents();
    }
};

TEST_F(EventsContentTest, TheLandingViewBindsItsFourEventButtons) {
    auto handle = assetSystem->LoadAssetAsync<DailyRaceLandingView>("UI/Events/DailyRaceLanding");
    DailyRaceLandingView* view = handle.WaitForCompletion();
    // Stops before the null view is used and prints the reports, which give the reason for the
    // failed load.
    ASSERT_NE(view, nullptr) << ::testing::PrintToString(Reports());
    EXPECT_TRUE(Reports().empty()) << ::testing::PrintToString(Reports());
    // The list holds addresses, so the references are not copied into it. That is why two
    // dereferences are needed below: one for the address and one for the reference itself.
    for (const auto* widget : {&view->_dailyRaceButtonWidget, &view->_proCupButtonWidget,
                               &view->_previousDailyRaceButtonWidget, &view->_previousProCupButtonWidget}) {
        ASSERT_TRUE(*widget);
        const DailyRaceModeButtonWidget& shown = **widget;
        EXPECT_TRUE(shown.Button && shown._currentStandingsWiget && shown._nextDailyTimeText &&
                    shown._tierDifficultyWidget && shown._trackNameText)
            << shown.gameObject()->name();
        EXPECT_EQ(shown.Button->_buttonStates.size(), 6u);
    }
    // The loop above would pass even if two of the four widgets were swapped. Checking the
    // object's name proves that the accessor leads to the daily race button.
    EXPECT_EQ(view->DailyRaceButton()->gameObject()->name(), "DailyRaceButton");
}

TEST_F(EventsContentTest, TheChallengesViewHasItsCardTemplateAndPanels) {
    auto handle = assetSystem->LoadAssetAsync<ChallengesView>("UI/Events/ChallengesView");
    ChallengesView* view = handle.WaitForCompletion();
    ASSERT_NE(view, nullptr) << ::testing::PrintToString(Reports());
    EXPECT_TRUE(Reports().empty()) << ::testing::PrintToString(Reports());
    ASSERT_TRUE(view->_trackGroupPrefab && view->_trackGroupParent && view->_emptyGroup && view->_fullGroup);
    // The card stays a template: cards are made from it on demand.
    EXPECT_FALSE(view->_trackGroupPrefab->activeInHierarchy());
    // The card widget sits on the template object itself and is read there without making a card.
    const auto* card = view->_trackGroupPrefab->GetComponent<ChallengeTrackGroupWidget>();
    ASSERT_NE(card, nullptr);
    // The distance challenge and the three medal challenges share one widget layout, so one loop
    // checks all four slots.
    for (const auto* slot : {&card->_trackDistanceChallengeWidget, &card->_goldMedalChallengeWidget,
                             &card->_silverMedalChallengeWidget, &card->_bronzeMedalChallengeWidget}) {
        ASSERT_TRUE(*slot);
        EXPECT_TRUE((*slot)->_progressionSlider && (*slot)->_rewardText);
        // The button must be on the same object as the widget, because GetComponent does not look
        // at children.
        EXPECT_NE((*slot)->gameObject()->GetComponent<PlayablesButton>(), nullptr);
    }
}

TEST_F(EventsContentTest, TheLeaderboardViewHasItsListButtonsAndRowTemplate) {
    auto handle = assetSystem->LoadAssetAsync<LeaderboardView>("UI/Events/LeaderboardView");
    LeaderboardView* view = handle.WaitForCompletion();
    ASSERT_NE(view, nullptr) << ::testing::PrintToString(Reports());
    EXPECT_TRUE(Reports().empty()) << ::testing::PrintToString(Reports());
    ASSERT_TRUE(view->ScrollRect && view->FriendsButton && view->WorldButton && view->DisplayToggle);
    // Both list buttons being bound does not show that they are the right way round; the name
    // does.
    EXPECT_EQ(view->WorldButton->gameObject()->name(), "WorldButton");
    // Asserted before the next line follows the reference to look for the row widget.
    ASSERT_TRUE(view->ScrollRect->_cellTemplate);
    const auto* row = view->ScrollRect->_cellTemplate->GetComponent<LeaderboardEntryWidget>();
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->_profileButton && row->_rankText && row->_displayNameText && row->_xpText);
    EXPECT_EQ(row->_button->_buttonStates.size(), 4u);
}

TEST_F(EventsContentTest, TheLandingsModeButtonPartsLoadWithoutAButtonOfTheirOwn) {
    auto league = assetSystem->LoadAssetAsync<LeagueModeButtonWidget>("UI/Events/LeagueModeButton");
    const LeagueModeButtonWidget* leagueWidget = league.WaitForCompletion();
    auto daily = assetSystem->LoadAssetAsync<DailyRaceModeButtonWidget>("UI/Events/DailyRaceModeButton");
    const DailyRaceModeButtonWidget* dailyWidget = daily.WaitForCompletion();
    // Both loads have finished by this point, so the reports printed here and checked below cover
    // the two of them.
    ASSERT_TRUE(leagueWidget != nullptr && dailyWidget != nullptr) << ::testing::PrintToString(Reports());
    EXPECT_TRUE(Reports().empty()) << ::testing::PrintToString(Reports());
    EXPECT_TRUE(leagueWidget->_bronzeMedalSlider && leagueWidget->_goldMedalCountText && leagueWidget->_challengeCountText);
    // The landing page test above requires Button to be set on its widgets. The part loaded alone
    // has none, so the reference has to be supplied where the part is placed.
    EXPECT_FALSE(leagueWidget->Button);
    EXPECT_TRUE(dailyWidget->_currentStandingsWiget && dailyWidget->_nextDailyTimeText && dailyWidget->_tierDifficultyWidget);
    EXPECT_FALSE(dailyWidget->Button);
}

// The medals page's authored block is the campaign grid's region card with
// one tier card per tier and a badge per track: the page fills it, and the
// toggle switches every badge between medal and rating.
TEST_F(EventsContentTest, TheMedalsPageFillsItsAuthoredRegionBlocks) {
    // Creates an instance instead of only loading the asset, because the page is filled and
    // toggled below. The object is then read from the handle's result.
    auto handle = assetSystem->InstantiateAsync("UI/Events/PlayerMedalsView");
    handle.WaitForCompletion();
    ASSERT_NE(handle.Result(), nullptr) << ::testing::PrintToString(Reports());
    EXPECT_TRUE(Reports().empty()) << ::testing::PrintToString(Reports());
    auto* view = handle.Result()->GetComponent<PlayerMedalsView>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->_skillRatingToggle && view->_contentParent && view->_contentPrefab && view->_driverName &&
                view->_driverLevel);
    // The block is a template and stays inactive; the blocks on the page are counted separately
    // below.
    EXPECT_FALSE(view->_contentPrefab->activeInHierarchy());

    // Makes usa_t1 require ten medals. Looking the tier up with at throws if the title has no such
    // tier, so the setup cannot quietly change nothing.
    const std::unique_ptr<TitleData> title = EventTitle("RM", [](TitleData::Fields& fields) {
        fields.TierData.at("usa_t1").MedalLockType = Medal::Silver;
        fields.TierData.at("usa_t1").MedalLockCount = 10;
    });
    PlayerData player;
    // Each tier gets one track with a gold medal, a rating of 40 and no track lock. That is two
    // medals in all against the ten required, so usa_t1 must still show as locked. Each pass makes
    // a new result, because the map takes ownership of it.
    for (const char* tier : {"usa_t0", "usa_t1"}) {
        auto result = std::make_unique<PlayerData::TierResult>("usa", 1);
        result->Medals = {Medal::Gold};
        result->SkillRatings = {40};
        result->LockStates = {false};
        player.MutableTierResults().insert_or_assign(tier, std::move(result));
    }
    MenuState menu;
    menu.SetSerializer(std::make_shared<CountingSerializer>(true));
    NoScreenManager screens;
    PlayerMedalsController screen;
    screen.Sources.Title = title.get();
    screen.Sources.Player = &player;
    screen.Sources.Menu = &menu;
    screen.SetupInstance(screens, view);
    screen.BeforeTransitionIn();

    // Both tiers belong to the region usa, so they share one block.
    ASSERT_EQ(view->BlockCount(), 1u);
    // Passing true takes in inactive objects as well, so a hidden extra block would also break the
    // count of one.
    const auto regions = view->_contentParent->gameObject()->GetComponentsInChildren<RegionRatingWidget>(true);
    ASSERT_EQ(regions.size(), 1u);
    const RegionRatingWidget& region = *regions.front();
    EXPECT_EQ(region.RegionId(), "usa");
    // Guards the index below: entry 1 is the second tier, the one given the medal lock.
    ASSERT_GE(region.TierCount(), 2);
    ASSERT_TRUE(region.TierSetups()[1].has_value());
    EXPECT_TRUE(region.TierSetups()[1]->Locked);
    const auto cards = view->_contentParent->gameObject()->GetComponentsInChildren<TierRatingWidget>(true);
    ASSERT_GE(cards.size(), 2u);
    ASSERT_TRUE(cards[1]->_medalSlots.size() >= 1 && cards[1]->_medalSlots[0]);
    // Held by reference so that the same badge is read again after the toggle. The change must
    // therefore reach badges already on the page without the page being entered anew.
    const SkillRatingWidget& badge = *cards[1]->_medalSlots[0];
    EXPECT_EQ(badge.ShownState(), "State_Medal");
    // The second text parameter is the number of medals required, here the MedalLockCount of 10
    // set above.
    EXPECT_EQ(cards[1]->_medalLockText->Parameters()->at(1), 10.0f);

    screen.OnSkillRatingToggled(true);
    EXPECT_EQ(badge.ShownState(), "State_SkillRating");
    // The choice is also stored in the menu state and not just shown on the badges.
    EXPECT_TRUE(menu.ShowTrackSkillRating);
}

// The race overview's authored badge and challenge widget are the event
// widgets: the track's tier shows, and so does its open distance challenge.
TEST_F(EventsContentTest, TheRaceOverviewShowsTheTierBadgeAndTheTracksChallenge) {
    auto handle = assetSystem->InstantiateAsync("UI/Race/RaceOverviewView");
    handle.WaitForCompletion();
    ASSERT_NE(handle.Result(), nullptr) << ::testing::PrintToString(Reports());
    auto* view = handle.Result()->GetComponent<RaceOverviewView>();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->DifficultyWidget(), nullptr);
    // The accessor returns a more general type, and the cast gives null if the asset holds another
    // kind of widget. The assertion that follows therefore checks the type as well as the
    // presence.
    auto* challengeWidget = dynamic_cast<BasicChallengeRewardWidget*>(view->ChallengeWidget());
    ASSERT_NE(challengeWidget, nullptr);
    ASSERT_TRUE(challengeWidget->_descriptionText && challengeWidget->_progressionText &&
                challengeWidget->_progressionSlider && challengeWidget->_rewardText);

    // The challenge and its reward are joined by id: the reward names "km", the key the challenge
    // is stored under. Both keys are used again below to fetch the data.
    const std::unique_ptr<TitleData> title = EventTitle("RM", [](TitleData::Fields& fields) {
        TitleData::ChallengeData data;
        data.Function = "EventKilometers";
        data.Value = 20000;
        fields.ChallengeData.insert_or_assign("km", data);
        TitleData::ChallengeRewardData reward;
        reward.ChallengeId = "km";
        reward.PrizeStd = 30;
        fields.ChallengeRewardData.insert_or_assign("r_km", reward);
    });
    // Declared after title and so destroyed before it, which keeps the title alive as long as the
    // challenge that was given its track pointer.
    MenuState menu;
    Challenge::ChallengeState state;
    state.Id = "km";
    state.UniqueId = "km-1";
    state.TrackId = "usa_1";
    state.CurrentValue = 12345;
    auto challenge = std::make_unique<Challenge>(state);
    // Gives the challenge its target, reward and track, which its saved state names only by id.
    // The lookups with at throw if an entry is absent.
    challenge->SetData(0, false, *title->Challenges().at("km"), *title->ChallengeRewards().at("r_km"),
                       title->FindTrack("usa_1"));
    // The key repeats the state's UniqueId. The pointer is empty after the move, so the challenge
    // is reached through the overview from here on.
    menu.Challenges.insert_or_assign("km-1", std::move(challenge));

    // The track asked for is the one in the challenge's state, so the overview must both find the
    // track and offer this challenge.
    const RaceOverviewData overview = RaceOverviewData::Setup(*title, menu, "usa_1", RaceType::Campaign);
    ASSERT_TRUE(overview.Found);
    ASSERT_NE(overview.ShownChallenge, nullptr);
    // Drops earlier log lines, so that the error count below covers the call to Setup alone.
    capture.Clear();
    view->Setup(overview, false);
    auto* badge = dynamic_cast<TierDifficultyWidget*>(view->DifficultyWidget());
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->SelectedTier(), title->FindTrack("usa_1")->TierDifficulty());
    EXPECT_EQ(capture.Count(engine::LogType::Error), 0) << "every difficulty has its badge entry";
    EXPECT_TRUE(challengeWidget->gameObject()->activeSelf());
    EXPECT_EQ(challengeWidget->UniqueId(), "km-1");
    // The slider works in the challenge's raw units, so its maximum is the full 20000.
    EXPECT_EQ(challengeWidget->_progressionSlider->maxValue(), 20000.0f);
    // The text uses thousands with one decimal: 12345 becomes 12.345 and is shown as 12.3.
    EXPECT_EQ((*challengeWidget->_progressionText->Parameters())[0], 12.3f);
    EXPECT_EQ((*challengeWidget->_rewardText->Parameters())[0], 30.0f);
}

}  // namespace
}  // namespace kiln::test
