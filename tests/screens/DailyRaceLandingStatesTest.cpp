#include <gtest/gtest.h>

#include "data/MenuState.h"
#include "screens/events/DailyRaceLanding.h"
#include "tests/screens/EventsTestSupport.h"

namespace kiln::test {
namespace {

// An empty target for transitions; the tests only compare its address with the pending
// transition's controller.
class Dialog : public UIViewControllerOf<UIView, UIViewController> {};

// The landing screen's buttons and prompts on a fixed title, without a back end.
class DailyRaceLandingStatesTest : public EventsWidgetTest {
protected:
    DailyRaceLandingStatesTest() {
        menu.SetSerializer(saves);
        engine::GameObject* object = engine::GameObject::Create<engine::RectTransform>("DailyRaceLanding");
        view = object->AddComponent<DailyRaceLandingView>();
        view->_dailyRaceButtonWidget = Widget(object, "DailyRaceButton");
        view->_proCupButtonWidget = Widget(object, "ProCupButton");
        view->_previousDailyRaceButtonWidget = Widget(object, "PreviousDailyRaceButton");
        view->_previousProCupButtonWidget = Widget(object, "PreviousProCupButton");
        screen.Sources.Title = title.get();
        screen.Sources.Player = &player;
        screen.Sources.Menu = &menu;
        screen._previousEventTransition.ToController = &previousEvent;
        screen._accountRequiredDialogTransition.ToController = &accountRequired;
        screen.SetupInstance(screens, view);
    }
    // Without this reset, later tests in the same process would still read the last date given to
    // At.
    ~DailyRaceLandingStatesTest() override { TitleData::SetServerClock(nullptr); }

    static DailyRaceModeButtonWidget* Widget(engine::GameObject* parent, const std::string& widgetName) {
        engine::GameObject* object = engine::GameObject::Create<engine::RectTransform>(widgetName);
        object->transform()->SetParent(parent->transform());
        return object->AddComponent<DailyRaceModeButtonWidget>();
    }
    // The closure keeps its own copy of the date, so time stands still until the next call.
    void At(engine::DateTime now) {
        TitleData::SetServerClock([now] { return now; });
    }

    // A daily race that ended on 2 January with its rewards claimable from the 3rd.
    std::unique_ptr<TitleData> title = EventTitle("RM", [](TitleData::Fields& fields) {
        // Moving the claim start opens a gap after the race's end: at noon on 2 January the race
        // is over but not yet claimable, at midnight on the 3rd it is.
        for (auto& [id, entry] : *fields.DailyRaceSchedule) entry.RewardClaimStartDateUTC = "2020-01-03T00:00:00Z";
    });
    PlayerData player;
    MenuState menu;
    // Shared with the menu state so that a test can read the save count after the screen has
    // acted.
    std::shared_ptr<CountingSerializer> saves = std::make_shared<CountingSerializer>(true);
    NoScreenManager screens;
    Dialog previousEvent;
    Dialog accountRequired;
    DailyRaceLandingView* view = nullptr;
    // Declared last and so destroyed first, while the dialogs, menu, player and title it points to
    // still exist.
    DailyRaceLandingController screen;
};

TEST_F(DailyRaceLandingStatesTest, ThePreviousEventIsLockedUntilItsRewardsCanBeClaimed) {
    At(engine::DateTime(2020, 1, 2, 12, 0, 0, engine::DateTimeKind::Utc));
    screen.BeforeTransitionIn();
    // The previous pair shows the entry of its category; no current event runs.
    const DailyRaceModeButtonWidget& previous = *(title->PreviousDailyRaceScheduleItem()->Category() ==
                                                          LimitedSeriesType::ProCup
                                                      ? view->_previousProCupButtonWidget
                                                      : view->_previousDailyRaceButtonWidget);
    EXPECT_EQ(previous.ButtonState(), "LockedPrize");
    EXPECT_EQ(view->_dailyRaceButtonWidget->ButtonState(), "Locked");
    // Selecting the locked event must leave no transition behind, not merely show a locked button.
    screen.OnPreviousEventSelected();
    EXPECT_FALSE(screen.PendingTransition().has_value());

    // From the claim start the standings open, for the event's track.
    screen.BeforeTransitionOut();
    // This is the exact claim start, so the check covers the boundary: the start instant itself
    // already counts as open.
    At(engine::DateTime(2020, 1, 3, 0, 0, 0, engine::DateTimeKind::Utc));
    screen.BeforeTransitionIn();
    EXPECT_NE(previous.ButtonState(), "LockedPrize");
    EXPECT_NE(previous.ButtonState(), "Prize");  // the landing never offers a prize on its buttons
    screen.OnPreviousEventSelected();
    ASSERT_TRUE(screen.PendingTransition().has_value());
    EXPECT_EQ(screen.PendingTransition()->ToController.Get(), &previousEvent);
    EXPECT_EQ(menu.SelectionState.SelectedTrack, title->PreviousDailyRaceScheduleItem()->TrackId());
    EXPECT_EQ(menu.SelectionState.SelectedRaceType, RaceType::Daily);
}

TEST_F(DailyRaceLandingStatesTest, ACashPrizeWithoutAnAccountAsksForOneAndSavesThatItAsked) {
    At(engine::DateTime(2020, 1, 3, 0, 0, 0, engine::DateTimeKind::Utc));
    // Raises the request for a cash prize prompt. The evaluation below must consume it, which is
    // why the second evaluation finds nothing to ask.
    menu.ShowRMPrizeConfirmation = true;
    screen.BeforeTransitionIn();
    screen.EvaluateRewardContactDialogs();
    ASSERT_TRUE(screen.PendingTransition().has_value());
    EXPECT_EQ(screen.PendingTransition()->ToController.Get(), &accountRequired);
    EXPECT_FALSE(menu.ShowRMPrizeConfirmation);
    EXPECT_TRUE(menu.SeenAccountPromptReminder);
    EXPECT_EQ(saves->Saves, 1);
    // Nothing more to ask.
    screen.ClearTransitions();
    screen.EvaluateRewardContactDialogs();
    EXPECT_FALSE(screen.PendingTransition().has_value());
}

TEST_F(DailyRaceLandingStatesTest, ClaimableRewardsWithoutATimeOnTheTrackStartNoClaim) {
    // The date alone would allow a claim, so the missing track time is what holds it back here.
    At(engine::DateTime(2020, 1, 3, 0, 0, 0, engine::DateTimeKind::Utc));
    screen.BeforeTransitionIn();
    EXPECT_FALSE(screen.EvaluateRewardClaim());
    EXPECT_FALSE(screen.IsClaimingRewards());
}

}  // namespace
}  // namespace kiln::test
