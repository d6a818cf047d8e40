/*
 * Checks how a claimed event's reward is found, worked out and shown. ClaimedEvent::Find looks up
 * the event together with the player's result, the amount types turn that into a rank and rewards,
 * and the pro cup splash passes the figures to one of two reward views. Given no stored claim, the
 * amounts follow from the title's rules and the ghosts; given one, they come from the claim. Ranks
 * count from 0 and -1 means no rank.
 */
#include <gtest/gtest.h>

#include "data/MenuState.h"
#include "screens/events/EventRewardSplashes.h"
#include "screens/events/EventSeams.h"
#include "tests/screens/EventsTestSupport.h"

namespace kiln::test {
namespace {

class RewardView : public UIViewControllerOf<UIView, UIViewController>, public ICurrencyRewardView {
public:
    // Joins the arguments into one string, so that a test can compare a whole call at once: "EC
    // 100 20" is currency, value and cash value.
    void SetCurrencyReward(const std::string& currencyId, int value, int cashValue) override {
        shown = currencyId + " " + std::to_string(value) + " " + std::to_string(cashValue);
    }
    std::string shown;
};

class EventRewardSplashesTest : public EventsWidgetTest {
protected:
    EventRewardSplashesTest() {
        // The player is second behind "leader" on both tracks.
        menu.SetSerializer(saves);
        // The results of 50000 used below fall between 49000 and 51000, which makes the player's
        // rank 1.
        for (const char* track : {"d1", "p1"}) SetGhosts(*title, track, {{"leader", 49000, 97}, {"other", 51000, 95}});
    }

    std::unique_ptr<TitleData> title = EventTitle();
    PlayerData player;
    MenuState menu;
    // Shared with menu, so the fixture can still read the number of saves after handing the
    // serializer over.
    std::shared_ptr<CountingSerializer> saves = std::make_shared<CountingSerializer>(true);
    NoScreenManager screens;
};

TEST_F(EventRewardSplashesTest, DailyAmountIsRatingRewardPlusRankReward) {
    // Rating 93 falls in tier 9, worth 100. Rank rewards run from the last rank to the first,
    // which puts rank 1 at index 3, worth 20.
    SetResult(player, "d1", 50000, 93);
    std::optional<ClaimedEvent> event = ClaimedEvent::Find(*title, player, "event_daily");
    ASSERT_TRUE(event.has_value());
    // The null claim makes For apply the title's rules; a claim passed here would take their
    // place.
    const DailyRaceRewardAmount amount = DailyRaceRewardAmount::For(*event, "me", nullptr);
    EXPECT_EQ(amount.Rank, 1);
    EXPECT_EQ(amount.Amount, 100 + 20);  // RewardTiers[9] + RankRewards[3]

    // Below the top ten ratings there is no rank.
    SetResult(player, "d1", 50000, 89);
    // Find is dereferenced directly, which relies on the result set just before. Rating 89 is one
    // below the ranked range and falls in tier 8, worth 90, with no rank reward added.
    const DailyRaceRewardAmount unranked = DailyRaceRewardAmount::For(*ClaimedEvent::Find(*title, player, "event_daily"), "me", nullptr);
    EXPECT_EQ(unranked.Rank, -1);
    EXPECT_EQ(unranked.Amount, 90);

    // No result on the track: nothing to show.
    EXPECT_FALSE(ClaimedEvent::Find(*title, player, "event_cup").has_value());
    EXPECT_FALSE(ClaimedEvent::Find(*title, player, "missing").has_value());
}

TEST_F(EventRewardSplashesTest, TheAmountsAreTheClaimsOwnNotTheRulesAppliedAgain) {
    // Since the claim the board moved: the rules would now give rank 1 and 120.
    SetResult(player, "d1", 50000, 93);
    std::optional<ClaimedEvent> event = ClaimedEvent::Find(*title, player, "event_daily");
    ASSERT_TRUE(event.has_value());
    // Each figure differs from what the rules would give: 80 + 30 = 110 against 120, rank 0
    // against 1, rating 97 against 93. A value taken from the wrong source would therefore show.
    PlayerData::ClaimedDailyReward paid;
    paid.CurrencyId = "EC";
    paid.RatingReward = 80;
    paid.RankCurrencyId = "EC";
    paid.RankReward = 30;
    paid.Rank = 0;
    paid.SkillRating = 97;
    const DailyRaceRewardAmount daily = DailyRaceRewardAmount::For(*event, "me", &paid);
    EXPECT_EQ(daily.Amount, 110);
    EXPECT_EQ(daily.Rank, 0);
    EXPECT_EQ(daily.SkillRating, 97);

    SetResult(player, "p1", 50000, 93);
    std::optional<ClaimedEvent> cup = ClaimedEvent::Find(*title, player, "event_cup");
    ASSERT_TRUE(cup.has_value());
    // The claim's rank reward must be in the cup's own rank currency. The pro cup keeps the two
    // rewards apart, where the daily amount above adds them.
    paid.RankCurrencyId = cup->Item->RankCurrencyId();
    const ProCupRewardAmount proCup = ProCupRewardAmount::For(*cup, "me", &paid);
    EXPECT_EQ(proCup.RatingReward, 80);
    EXPECT_EQ(proCup.RankReward, 30);
    EXPECT_EQ(proCup.Rank, 0);
}

TEST_F(EventRewardSplashesTest, ProCupChoosesTheCashViewForARealMoneyPrize) {
    engine::GameObject* object = engine::GameObject::Create<engine::RectTransform>("ProCupSplash");
    auto* view = object->AddComponent<DailyRaceProCupRewardSplashView>();
    RewardView reward;
    RewardView cash;
    DailyRaceProCupRewardSplashController splash;
    splash.Sources.Title = title.get();
    splash.Sources.Player = &player;
    splash.Sources.Menu = &menu;
    splash.Sources.PlayerId = "me";
    splash._rewardViewController = &reward;
    splash._cashRewardViewController = &cash;
    splash.SetupInstance(screens, view);

    SetResult(player, "p1", 50000, 93);
    // Names the event to look up, so it must be set before BeforeTransitionIn.
    splash.UniqueId = "event_cup";
    splash.BeforeTransitionIn();
    EXPECT_EQ(splash.ChosenRewardView(), &cash);
    EXPECT_EQ(cash.shown, "EC 100 20");
    EXPECT_TRUE(menu.ShowRMPrizeConfirmation);
    EXPECT_EQ(saves->Saves, 1);
    EXPECT_FALSE(view->Interactable());  // until the reward view has the focus

    // Outside the prizes: the reward view with the rating reward alone.
    menu.ShowRMPrizeConfirmation = false;
    // Rating 85 is outside the ranked range, so there is no rank reward: tier 8 pays 90 and the
    // cash value is 0.
    SetResult(player, "p1", 60000, 85);
    // Removes the transition left by the previous entry, so the next one starts without it.
    splash.ClearTransitions();
    splash.BeforeTransitionIn();
    EXPECT_EQ(splash.ChosenRewardView(), &reward);
    EXPECT_EQ(reward.shown, "EC 90 0");
    EXPECT_FALSE(menu.ShowRMPrizeConfirmation);

    // An event it cannot find opens no reward view and leaves the splash usable.
    splash.ClearTransitions();
    splash.UniqueId = "missing";
    splash.BeforeTransitionIn();
    EXPECT_EQ(splash.ChosenRewardView(), nullptr);
    EXPECT_TRUE(view->Interactable());
}

TEST_F(EventRewardSplashesTest, ProCupRankRewardInTheSameCurrencyIsAdded) {
    // Here the rank reward is in EC like the rating reward, so it is not cash and the two are
    // added. The new title replaces the one the constructor filled, so the ghosts have to be set
    // again.
    title = EventTitle("EC");
    SetGhosts(*title, "p1", {{"leader", 49000, 97}});
    SetResult(player, "p1", 50000, 93);
    const ProCupRewardAmount amount = ProCupRewardAmount::For(*ClaimedEvent::Find(*title, player, "event_cup"), "me", nullptr);
    EXPECT_FALSE(amount.IsCashPrize);
    EXPECT_EQ(amount.Rank, 1);
    EXPECT_EQ(amount.Value, 100 + 20);
}

}  // namespace
}  // namespace kiln::test
