// After a race the session summary's reward summary hands its rewards to the
// authored splash queue, which announces them in order before the claim.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/resources/ResourceManager.h"
#include "data/Challenge.h"
#include "data/LocalisationData.h"
#include "engine/rendering/Texture2D.h"
#include "engine/assets/AssetSystem.h"
#include "race/ui/SubmitGhostScreen.h"
#include "screens/events/DailyRaceScreens.h"
#include "screens/postrace/ProgressionLines.h"
#include "screens/MenuScreens.h"
#include "screens/postrace/HeadlessPostRace.h"
#include "screens/postrace/PostRaceRoot.h"
#include "screens/postrace/RaceAgain.h"
#include "screens/postrace/RewardSplashScreens.h"
#include "screens/postrace/SessionSummary.h"
#include "tests/support/StoredPicture.h"
#include "tests/screens/CountingSerializer.h"
#include "tests/screens/PostRaceFixture.h"
#include "ui/views/UIView.h"
#include "vehicles/VehicleCustomisationData.h"

namespace kiln::test {
namespace {

class PostRaceSplashFlowTest : public PostRaceTest {
protected:
    PostRaceSplashFlowTest() {
        RegisterUIViewComponents();
        RegisterPostRaceTypes();
        VehicleCustomisationData::CustomisationItemData paint;
        paint.Category = VehicleCustomisationCategory::BodyPaint;
        engine::OrderedMap<std::string, VehicleCustomisationData::CustomisationItemData> items;
        items.insert_or_assign("paint_red", paint);
        catalogue.SetSourceData({}, std::move(items));
        catalogue.RebuildForTests();
        texts = LoadContentLocalisation(&title);
    }
    ~PostRaceSplashFlowTest() override { ShutdownScreens(); }

    template <typename TView, typename TController>
    TView* Adopt(TController& screen, const std::string& name, const std::string& address) {
        screen.SetName(name);
        return AdoptMenuView<TView>(screen, address, templates->transform());
    }
    std::string Logged() const {
        std::string lines;
        for (const engine::LogLine& line : log.Lines()) lines += line.Message + "\n";
        return lines;
    }
    bool Until(const std::function<bool()>& done, int limit = 120) {
        for (int i = 0; i < limit && !done(); ++i) Frame();
        return done();
    }

    engine::AssetSystem assets{KILN_CONTENT_DIR};
    VehicleCustomisationData catalogue;
    std::unique_ptr<LocalisationData> texts;
};

TEST_F(PostRaceSplashFlowTest, TheRewardsAreAnnouncedInTheQueuesOrderBeforeTheClaim) {
    FinishRun(57500);
    // A run that crosses into level 2, unlocks the next tier and an item.
    menu.UnseenRewards.InitialTrackTime = -1;
    menu.UnseenRewards.NewTrackTime = 57500;
    menu.UnseenRewards.InitialXP = 50;
    menu.UnseenRewards.NewXP = 160;
    menu.UnseenRewards.InitialRewardedPlayerLevel = 1;
    menu.UnseenRewards.UnlockedTierId = "usa_easy";
    menu.UnseenRewards.UnseenVisualCustomisationItemIds = {"paint_red"};

    PostSessionController session;
    SessionTallyController tally;
    RewardSummaryController summary;
    Adopt<PostSessionView>(session, "PostSession", "UI/PostRace/PostSessionView");
    Adopt<SessionTallyView>(tally, "SessionTally", "UI/PostRace/SessionTallyView");
    Adopt<RewardSummaryView>(summary, "RewardSummary", "UI/PostRace/RewardSummaryView");
    for (PostRaceData* data : {&session.Data, &tally.Data, &summary.Data}) {
        data->Title = &title;
        data->Menu = &menu;
        data->Player = &player;
        data->Localisation = texts.get();
    }
    summary.Customisation = &catalogue;
    auto saves = std::make_shared<CountingSerializer>();
    menu.SetSerializer(saves);
    session._sessionTallyController = &tally;
    session._rewardSummaryController = &summary;
    ScreensGuard guard{this};
    Launch(session, nullptr);
    ASSERT_TRUE(session.View()->ClaimButton && session.View()->SeeUnlocksButton);
    EXPECT_EQ(session.View()->_trackNameText->LocalisedString(), session.View()->TrackName);

    // Skip the tally and the summary; the queue then comes over the summary.
    for (int i = 0; i < 6 && summary.AuthoredSplashes() == nullptr; ++i) {
        engine::Input::PressKey(engine::KeyCode::Space);
        Until([&] { return summary.AuthoredSplashes() != nullptr; }, 30);
    }
    RewardSplashScreens* splashes = summary.AuthoredSplashes();
    ASSERT_NE(splashes, nullptr);
    ASSERT_TRUE(Until([&] { return splashes->TierUnlock().HasFocus(); })) << Logged();
    EXPECT_FALSE(session.ShowingClaimState());
    engine::Input::PressKey(engine::KeyCode::Space);
    ASSERT_TRUE(Until([&] { return splashes->LevelUp().HasFocus(); }));
    // The authored texts show the level and its bonus.
    const LevelUpRewardSplashView* level = splashes->LevelUp().View();
    EXPECT_EQ(level->_levelText->text(), "Level 2");
    EXPECT_EQ(level->_currencyText->text(), "+25 EC");
    engine::Input::PressKey(engine::KeyCode::Space);
    ASSERT_TRUE(Until([&] { return splashes->Item().HasFocus(); }));
    engine::Input::PressKey(engine::KeyCode::Space);

    // Back on the summary: the bonus is counted and the claim shows, with the unlocks.
    ASSERT_TRUE(Until([&] { return session.ShowingClaimState(); }));
    EXPECT_EQ(splashes->Queue().Shown(),
              (std::vector<std::string>{"TierUnlockRewardSplash usa_easy", "LevelUpRewardSplash 2",
                                        "VisualCustomisationRewardSplash paint_red"}));
    EXPECT_EQ(session.View()->_playablesController.Current, "State_SeeUnlocks");
    EXPECT_FLOAT_EQ(summary.View()->PremiumCurrencyCounter, 25.0f);

    // The tally's authored lines show what it counted: a first time on the
    // track is compared with the qualifying time.
    const SessionTallyView* lines = tally.View();
    const TallyFigures& counted = tally.Figures();
    const SessionTallyView::RaceTimeLineItem& raceTime = lines->_raceTimeLineItem;
    ASSERT_TRUE(raceTime._valueText && raceTime._timeText && raceTime._deltaTimeText && lines->_scrollRect);
    EXPECT_EQ(raceTime._timeText->TargetTimeSpan().Ticks(), engine::TimeSpan::FromMilliseconds(counted.NewTime).Ticks());
    EXPECT_EQ(raceTime._deltaTimeText->TargetTimeSpan().Ticks(),
              engine::TimeSpan::FromMilliseconds(counted.NewTime - counted.QualifyingTime).Ticks());
    EXPECT_EQ(raceTime._valueText->text(), "+" + std::to_string(counted.RaceTimePoints) + " XP");
    for (const auto& [line, medal] : {std::pair{&lines->_goldLineItem, Medal::Gold}, {&lines->_silverLineItem, Medal::Silver},
                                      {&lines->_bronzeLineItem, Medal::Bronze}}) {
        ASSERT_TRUE(line->_valueText) << MedalName(medal);
        EXPECT_EQ(line->_valueText->text(),
                  "+" + std::to_string(counted.MedalRewards[static_cast<std::size_t>(medal)]) + " XP")
            << MedalName(medal);
    }
    for (const SessionTallyView::ChallengeLineItem& line : lines->_challengeLineItems) {
        EXPECT_TRUE(line._valueText && line._challengeDescriptionText && line._medalGroup && line._trackGroup);
    }
    // The authored scroll view moves the lines' content and stands where the tally left it.
    ASSERT_TRUE(lines->_scrollRect->content);
    EXPECT_NEAR(lines->_scrollRect->verticalNormalizedPosition(), lines->ScrollPosition, 1e-4f);

    // The authored bar and counters end where the figures say: the run crossed
    // a level, so the progress bar restarted empty and the delta bar holds the
    // points into the new level; the bonus counts into the currency counter.
    const RewardSummaryView* shown = summary.View();
    const RewardSummaryFigures& figures = summary.Figures();
    ASSERT_TRUE(shown->_levelText && shown->_driverPointsCounterText && shown->_driverPointsEarnedText &&
                shown->_driverPointsProgressSlider && shown->_driverPointsDeltaSlider &&
                shown->_premiumCurrencyValueCounterText && shown->_premiumCurrencyEarnedText);
    const std::int32_t intoLevel = figures.DriverPointsPerLevel - figures.DriverPointsToNextLevel;
    EXPECT_EQ(shown->_levelText->text(), "Level " + std::to_string(figures.Level));
    EXPECT_FLOAT_EQ(shown->_driverPointsProgressSlider->value(), 0.0f);
    EXPECT_FLOAT_EQ(shown->_driverPointsDeltaSlider->value(),
                    static_cast<float>(intoLevel) / static_cast<float>(figures.DriverPointsPerLevel));
    EXPECT_FLOAT_EQ(shown->_driverPointsCounterText->Value(), static_cast<float>(intoLevel));
    EXPECT_TRUE(shown->_driverPointsEarnedText->gameObject()->activeSelf());
    EXPECT_EQ(shown->_driverPointsEarnedText->text(), "+" + std::to_string(figures.DriverPointsEarned) + " XP");
    // No challenge paid premium currency: its earned text stays off.
    EXPECT_FALSE(shown->_premiumCurrencyEarnedText->gameObject()->activeSelf());
    CounterText* currency = shown->_premiumCurrencyValueCounterText.Get();
    EXPECT_TRUE(currency->Counting());
    ASSERT_TRUE(Until([&] { return !currency->Counting(); }, 400));
    EXPECT_FLOAT_EQ(currency->Value(), static_cast<float>(figures.PremiumCurrency + figures.LevelUpRewardPremiumCurrency));
    // The unlocked item was recorded as unseen and the menu state saved.
    EXPECT_EQ(saves->Saves, 1);
}


// A claimed challenge is listed on its authored line with its reward, whose
// pictures the tally holds only while it shows them.
TEST_F(PostRaceSplashFlowTest, TheTallyListsAClaimedChallengeWithItsRewardsPictures) {
    FinishRun(57500);
    menu.UnseenRewards.InitialTrackTime = -1;
    menu.UnseenRewards.NewTrackTime = 57500;
    AddCompletedChallenge("c1");
    Challenge& challenge = *menu.Challenges.find("c1")->second;
    challenge.Reward().Set("EC", 15);
    menu.UnseenRewards.UnseenChallengeIds = {"c1"};
    ResourceManager resources;
    auto icon = std::make_unique<engine::Texture2D>("Icon_CurrencyEC_64", engine::RgbaImage{});
    resources.GetOrCreateResourceCollection("UI-Rewards/any")
        .Add("Icon_CurrencyEC_64", std::make_unique<StoredPicture>(icon.get()));

    SessionTallyController tally;
    Adopt<SessionTallyView>(tally, "SessionTally", "UI/PostRace/SessionTallyView");
    tally.Data.Title = &title;
    tally.Data.Menu = &menu;
    tally.Data.Localisation = texts.get();
    tally.Data.Resources = &resources;
    ScreensGuard guard{this};
    Launch(tally, nullptr);
    EXPECT_EQ(challenge.Reward().Icon(), icon.get());
    const SessionTallyView::ChallengeLineItem& line = tally.View()->_challengeLineItems[0];
    EXPECT_TRUE(line.ShouldAnimate);
    EXPECT_EQ(line.CurrencyId, "EC");
    // A challenge without a medal shows its track group.
    EXPECT_FALSE(line._medalGroup->activeSelf());
    EXPECT_TRUE(line._trackGroup->activeSelf());
    // The lines with nothing to list stay still.
    EXPECT_FALSE(tally.View()->_challengeLineItems[1].ShouldAnimate);

    ShutdownScreens();
    EXPECT_EQ(challenge.Reward().Icon(), nullptr);
}

// The race-again and level/tier views load with the parts their screens press and fill.
TEST_F(PostRaceSplashFlowTest, TheAuthoredRaceAgainAndSplashViewsCarryTheirParts) {
    CampaignRaceAgainController again;
    Adopt<CampaignRaceAgainView>(again, "RaceAgain", "UI/PostRace/CampaignRaceAgainView");
    const CampaignRaceAgainView* view = again._viewObject.Get();
    EXPECT_TRUE(view->RaceAgainButton && view->EndSessionButton && view->TrainingCenterButton && view->_trackNameText);
    DailyRaceRaceAgainController dailyAgain;
    Adopt<DailyRaceRaceAgainView>(dailyAgain, "DailyRaceAgain", "UI/PostRace/DailyRaceRaceAgainView");
    const DailyRaceRaceAgainView* daily = dailyAgain._viewObject.Get();
    EXPECT_TRUE(daily->RaceAgainButton && daily->EndSessionButton && daily->TrainingCenterButton && daily->_trackNameText);

    // The walks press the footer's and race-again screens' buttons by these names.
    SubmitGhostController footer;
    Adopt<SubmitGhostView>(footer, "SubmitGhost", "UI/PostRace/SubmitGhostView");
    const SubmitGhostView* sync = footer._viewObject.Get();
    const std::vector<std::pair<const engine::Button*, std::string>> named{
        {sync->SyncButtonRetry.Get(), "RetryButton"},   {sync->SyncButtonDiscard.Get(), "DiscardButton"},
        {sync->SyncButtonContinue.Get(), "ContinueButton"}, {daily->RaceAgainButton.Get(), "RaceAgainButton"},
        {daily->EndSessionButton.Get(), "EndSessionButton"}};
    for (const auto& [button, name] : named) {
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->gameObject()->name(), name);
    }

    // Both progression lines load as their views.
    PostRaceProgressionLineController medalLine;
    PostRaceSkillRatingProgressionLineController skillLine;
    EXPECT_NE(Adopt<PostRaceProgressionLineView>(medalLine, "ProgressionLine", "UI/PostRace/PostRaceProgressionLineView"),
              nullptr);
    EXPECT_FALSE(Adopt<PostRaceSkillRatingProgressionLineView>(skillLine, "SkillRatingLine",
                                                               "UI/PostRace/PostRaceSkillRatingProgressionLineView")
                     ->_timelineSegments.empty());

    RewardSplashData data;
    data.Title = &title;
    RewardSplashScreens splashes(data, templates->transform());
    const TierUnlockRewardSplashView* tier = splashes.TierUnlock()._viewObject.Get();
    EXPECT_TRUE(tier->_tierNameText && tier->_medalsEarnedText && tier->_difficultyWidget);
    for (const UIView* splash : {static_cast<const UIView*>(tier), static_cast<const UIView*>(splashes.LevelUp()._viewObject.Get()),
                                 static_cast<const UIView*>(splashes.Item()._viewObject.Get())}) {
        // A tap anywhere on a splash moves the queue on.
        bool tappable = false;
        for (const engine::Button* button : splash->gameObject()->GetComponentsInChildren<engine::Button>(true)) {
            tappable = tappable || button->gameObject()->name() == "ContinueButton";
        }
        EXPECT_TRUE(tappable) << splash->gameObject()->name();
    }
}

}  // namespace
}  // namespace kiln::test
