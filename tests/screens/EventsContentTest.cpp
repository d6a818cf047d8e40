#include <gtest/gtest.h>

#include <filesystem>

#include "screens/events/Challenges.h"
#include "screens/events/DailyRaceLanding.h"
#include "screens/events/Leaderboard.h"
#include "screens/events/ModeButtonWidgets.h"
#include "screens/events/EventsRegistration.h"
#include "tests/support/AssetTestTypes.h"
#include "ui/sequences/PlayablesController.h"
#include "ui/views/UIView.h"
#include "ui/widgets/WidgetTypes.h"

namespace kiln::test {
namespace {

class EventsContentTest : public AssetTest {
protected:
    EventsContentTest() : AssetTest(std::filesystem::path(KILN_CONTENT_DIR)) {
        RegisterUIViewComponents();
        RegisterWidgetTypes();
        RegisterPlayablesComponents();
        RegisterEventsTypes();
    }
};

TEST_F(EventsContentTest, TheLandingViewBindsItsFourEventButtons) {
    auto handle = assetSystem->LoadAssetAsync<DailyRaceLandingView>("UI/Events/DailyRaceLanding");
    DailyRaceLandingView* view = handle.WaitForCompletion();
    ASSERT_NE(view, nullptr) << ::testing::PrintToString(Reports());
    EXPECT_TRUE(Reports().empty()) << ::testing::PrintToString(Reports());
    for (const auto* widget : {&view->_dailyRaceButtonWidget, &view->_proCupButtonWidget,
                               &view->_previousDailyRaceButtonWidget, &view->_previousProCupButtonWidget}) {
        ASSERT_TRUE(*widget);
        const DailyRaceModeButtonWidget& shown = **widget;
        EXPECT_TRUE(shown.Button && shown._currentStandingsWiget && shown._nextDailyTimeText &&
                    shown._tierDifficultyWidget && shown._trackNameText)
            << shown.gameObject()->name();
        EXPECT_EQ(shown.Button->_buttonStates.size(), 6u);
    }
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
    const auto* card = view->_trackGroupPrefab->GetComponent<ChallengeTrackGroupWidget>();
    ASSERT_NE(card, nullptr);
    for (const auto* slot : {&card->_trackDistanceChallengeWidget, &card->_goldMedalChallengeWidget,
                             &card->_silverMedalChallengeWidget, &card->_bronzeMedalChallengeWidget}) {
        ASSERT_TRUE(*slot);
        EXPECT_TRUE((*slot)->_progressionSlider && (*slot)->_rewardText);
        EXPECT_NE((*slot)->gameObject()->GetComponent<PlayablesButton>(), nullptr);
    }
}

TEST_F(EventsContentTest, TheLeaderboardViewHasItsListButtonsAndRowTemplate) {
    auto handle = assetSystem->LoadAssetAsync<LeaderboardView>("UI/Events/LeaderboardView");
    LeaderboardView* view = handle.WaitForCompletion();
    ASSERT_NE(view, nullptr) << ::testing::PrintToString(Reports());
    EXPECT_TRUE(Reports().empty()) << ::testing::PrintToString(Reports());
    ASSERT_TRUE(view->ScrollRect && view->FriendsButton && view->WorldButton && view->DisplayToggle);
    EXPECT_EQ(view->WorldButton->gameObject()->name(), "WorldButton");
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
    ASSERT_TRUE(leagueWidget != nullptr && dailyWidget != nullptr) << ::testing::PrintToString(Reports());
    EXPECT_TRUE(Reports().empty()) << ::testing::PrintToString(Reports());
    EXPECT_TRUE(leagueWidget->_bronzeMedalSlider && leagueWidget->_goldMedalCountText && leagueWidget->_challengeCountText);
    EXPECT_FALSE(leagueWidget->Button);
    EXPECT_TRUE(dailyWidget->_currentStandingsWiget && dailyWidget->_nextDailyTimeText && dailyWidget->_tierDifficultyWidget);
    EXPECT_FALSE(dailyWidget->Button);
}

}  // namespace
}  // namespace kiln::test
