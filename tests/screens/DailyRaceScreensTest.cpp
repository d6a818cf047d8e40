// The daily race's preview and race-again screens on a fixed title whose
// daily race runs on "d1" until midnight.

#include <gtest/gtest.h>

#include <string>

#include "data/MenuState.h"
#include "frontend/menu/screens/MenuScreenServices.h"
#include "screens/events/DailyRaceScreens.h"
#include "tests/screens/EventsTestSupport.h"

namespace kiln::test {
namespace {

// An empty controller that serves only as the target of the event-finished transition, so the test
// can compare its address.
class Dialog : public UIViewControllerOf<UIView, UIViewController> {};

class DailyRaceScreensTest : public EventsWidgetTest {
protected:
    DailyRaceScreensTest() {
        menu.SetSerializer(std::make_shared<CountingSerializer>(true));
        // Noon on 28 December is halfway through the one-day event set up in title below.
        At(engine::DateTime(2026, 12, 28, 12, 0, 0, engine::DateTimeKind::Utc));
    }
    // The clock is shared by the process, so it is cleared to keep this date out of later tests.
    ~DailyRaceScreensTest() override { TitleData::SetServerClock(nullptr); }

    // The lambda captures now by value, because it is called long after this function has
    // returned.
    static void At(engine::DateTime now) {
        TitleData::SetServerClock([now] { return now; });
    }
    // Warnings of posts that found no screen above to take them: the screens here stand alone.
    int Posts() const {
        // Matches on the wording of the log line, adding 1 for each line that contains it. If that
        // wording changes the count stays 0 and the expectations of 1 fail. The lines are not
        // cleared in between, so the result is a running total.
        int posts = 0;
        for (const auto& line : capture.Lines()) posts += line.Message.find("without a parent") != std::string::npos;
        return posts;
    }

    // Copies the event_daily entry, moves the copy to 28 December 2026 and stores it as event_now.
    // Since running is a copy, event_daily keeps its own dates, and both entries name the same
    // track.
    std::unique_ptr<TitleData> title = EventTitle("RM", [](TitleData::Fields& fields) {
        TitleData::DailyRaceScheduleData running = (*fields.DailyRaceSchedule)["event_daily"];
        running.StartDateUTC = "2026-12-28T00:00:00Z";
        running.EndDateUTC = "2026-12-29T00:00:00Z";
        running.RewardClaimStartDateUTC = "2026-12-29T00:00:00Z";
        fields.DailyRaceSchedule->insert_or_assign("event_now", running);
    });
    PlayerData player;
    MenuState menu;
    NoScreenManager screens;
};

TEST_F(DailyRaceScreensTest, ThePreviewLeavesWhenNoEventRunsOnItsTrackAndRacesTheDailyOtherwise) {
    MenuScreenServices services;
    services.Title = title.get();
    services.Player = &player;
    services.Menu = &menu;
    // Declared outside the loop because each screen's transition holds its address.
    Dialog finished;
    struct Case {
        const char* track;
        bool leaves;
    };
    // The copied event runs on d1, so the preview stays there and posts the daily race. On p1 no
    // daily race is running, so it must leave for the notice.
    for (const Case& c : {Case{"d1", false}, Case{"p1", true}}) {
        SCOPED_TRACE(c.track);
        menu.SelectionState.SelectedTrack = c.track;
        engine::GameObject* object = engine::GameObject::Create<engine::RectTransform>("Preview");
        auto* view = object->AddComponent<PreviewRaceView>();
        DailyRacePreviewRaceController screen;
        screen.Services = &services;
        // The last check of the leaving case expects going back to appear as a pending transition
        // of type Back.
        screen.SetBackHandler(BackHandlerType::Transition);
        screen.Sources.Title = title.get();
        screen.Sources.Player = &player;
        screen.Sources.Menu = &menu;
        screen._eventFinishedTransition.ToController = &finished;
        screen._eventFinishedTransition.FocusTag = "EventFinished";
        screen.SetupInstance(screens, view);
        screen.BeforeTransitionIn();
        screen.TransitionInComplete();
        // Has to be an assertion: the branch below dereferences the pending transition, which is
        // only valid when one exists.
        ASSERT_EQ(screen.PendingTransition().has_value(), c.leaves);
        if (c.leaves) {
            EXPECT_EQ(screen.PendingTransition()->ToController.Get(), &finished);
            // Back from the notice, the preview goes back too.
            screen.ClearTransitions();
            // The tag is the FocusTag given to the transition above, which ties the lost focus to
            // the notice. The three calls follow the order of a notice opening and closing. The
            // pending transition was cleared first, so the Back found afterwards must come from
            // the regained focus.
            screen.FocusLost(false, "EventFinished");
            screen.BeforeFocusRegained();
            screen.FocusRegained();
            ASSERT_TRUE(screen.PendingTransition().has_value());
            EXPECT_EQ(screen.PendingTransition()->TransitionType, UITransitionType::Back);
        } else {
            EXPECT_EQ(screen.PostedEvent().EventId, LoadRaceEvent::Event::DailyRace);
        }
        // The screen is left before its view's object is destroyed, since the controller still
        // refers to that view.
        screen.BeforeTransitionOut();
        engine::Object::DestroyImmediate(object);
    }
}

TEST_F(DailyRaceScreensTest, RaceAgainShowsTheTimeLeftAndLocksOnceTheEventIsOver) {
    // The session is optional, so it must be created before Start can be called through it. It
    // records a daily race on d1, the race that would be run again.
    menu.ActiveRaceSession.emplace();
    menu.ActiveRaceSession->Start("d1", RaceType::Daily, -1);
    engine::GameObject* object = engine::GameObject::Create<engine::RectTransform>("RaceAgain");
    auto* view = object->AddComponent<DailyRaceRaceAgainView>();
    DailyRaceRaceAgainController screen;
    screen.Data.Title = title.get();
    screen.Data.Player = &player;
    screen.Data.Menu = &menu;
    screen.SetupInstance(screens, view);

    screen.BeforeTransitionIn();
    EXPECT_EQ(view->_dailyRacePlayablesController.Current, "State_DailyRace");
    EXPECT_EQ(view->RaceAgainButtonState, "Default");
    // The press posts an event, and with no parent screen to take it the post leaves one warning,
    // which Posts counts.
    screen.OnRaceAgain();
    EXPECT_EQ(Posts(), 1);

    // Past midnight the race is over: the button locks and a press does nothing.
    At(engine::DateTime(2026, 12, 29, 0, 0, 1, engine::DateTimeKind::Utc));
    // Moving the clock does not touch the view by itself; entering again makes the controller work
    // out the state anew.
    screen.BeforeTransitionIn();
    EXPECT_EQ(view->_dailyRacePlayablesController.Current, "State_DailyRaceEnded");
    EXPECT_EQ(view->RaceAgainButtonState, "Locked");
    screen.OnRaceAgain();
    // Still 1 in total, so the press on the locked button added no post.
    EXPECT_EQ(Posts(), 1);
    engine::Object::DestroyImmediate(object);
}

}  // namespace
}  // namespace kiln::test
