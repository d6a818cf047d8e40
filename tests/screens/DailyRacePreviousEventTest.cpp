/*
 * Checks two things: the screen for the last finished daily race, and the state that decides
 * whether a race can be run again. The fixture builds the view and its rows by hand and connects
 * them to one controller; a test then sets the ghosts and the player's result and calls
 * BeforeTransitionIn, which fills the rows from them. Both parts depend on the server clock, which
 * is set through a static call on TitleData and so is shared by the whole process.
 */
#include <gtest/gtest.h>

#include "screens/events/DailyRacePreviousEvent.h"
#include "tests/screens/EventsTestSupport.h"

namespace kiln::test {
namespace {

class DailyRacePreviousEventTest : public EventsWidgetTest {
protected:
    DailyRacePreviousEventTest() {
        // The daily race on d1 is the last one finished.
        TitleData::SetServerClock([] { return engine::DateTime(2020, 1, 3, 0, 0, 0, engine::DateTimeKind::Utc); });
        engine::GameObject* object = engine::GameObject::Create<engine::RectTransform>("PreviousEvent");
        view = object->AddComponent<DailyRacePreviousEventView>();
        view->_playablesController = Player(object, {"State_HasTime", "State_NoTime"});
        for (int i = 0; i < 5; ++i) view->_rankStackerPanels.push_back(Row("Rank" + std::to_string(i)));
        view->_playerPanel = Row("Player");
        screen.Sources.Title = title.get();
        screen.Sources.Player = &player;
        screen.Sources.PlayerId = "me";
        screen.SetupInstance(screens, view);
    }
    // Clears the shared clock, because the fixed date would otherwise carry over into whichever
    // test runs next.
    ~DailyRacePreviousEventTest() override { TitleData::SetServerClock(nullptr); }

    // Parents the row to the view, so view must be assigned before the first call, as the
    // constructor does.
    SkillRatingStackerPanel* Row(const std::string& rowName) {
        engine::GameObject* row = engine::GameObject::Create<engine::RectTransform>(rowName);
        row->transform()->SetParent(view->transform());
        return row->AddComponent<SkillRatingStackerPanel>();
    }

    std::unique_ptr<TitleData> title = EventTitle();
    PlayerData player;
    NoScreenManager screens;
    DailyRacePreviousEventView* view = nullptr;
    DailyRacePreviousEventController screen;
};

TEST_F(DailyRacePreviousEventTest, FewerRankedGhostsThanPrizesLeaveHiddenRows) {
    ASSERT_NE(title->PreviousDailyRaceScheduleItem(), nullptr);
    const std::string track = title->PreviousDailyRaceScheduleItem()->TrackId();
    SetGhosts(*title, track, {{"a", 50000, 99}, {"b", 51000, 95}});
    // "me" is not among the ghosts, so this result has to appear in the separate player row.
    SetResult(player, track, 60000, 60);
    screen.BeforeTransitionIn();
    EXPECT_EQ(view->_rankStackerPanels[0]->Time, 50000);
    EXPECT_EQ(view->_rankStackerPanels[1]->Time, 51000);
    // Two ghosts for five rows leave rows 2 to 4 over. A time of -1 marks a row without an entry.
    for (int i = 2; i < 5; ++i) EXPECT_EQ(view->_rankStackerPanels[static_cast<std::size_t>(i)]->Time, -1);
    EXPECT_EQ(view->_playerPanel->Time, 60000);
    EXPECT_TRUE(screen.PlayerCompeted());
    EXPECT_EQ(view->_playablesController->ActiveClipName(), "State_HasTime");

    // The player among the ranked rows: no separate row.
    SetGhosts(*title, track, {{"a", 50000, 99}, {"me", 51000, 95}});
    SetResult(player, track, 51000, 95);
    screen.BeforeTransitionIn();
    EXPECT_TRUE(view->_rankStackerPanels[1]->PlayerOwned);
    EXPECT_EQ(view->_playerPanel->Time, -1);
    EXPECT_TRUE(screen.PlayerCompeted());

    // No time at all.
    player.MutableTrackResults().clear();
    SetGhosts(*title, track, {{"a", 50000, 99}});
    screen.BeforeTransitionIn();
    EXPECT_FALSE(screen.PlayerCompeted());
    EXPECT_EQ(view->_playablesController->ActiveClipName(), "State_NoTime");
}

TEST_F(DailyRacePreviousEventTest, RaceAgainLocksOnceTheEventIsOver) {
    engine::GameObject* object = engine::GameObject::Create("RaceAgain");
    DailyRaceAgainState state;
    state._dailyRacePlayablesController = Player(object, {"State_DailyRace", "State_DailyRaceEnded"});
    auto* button = object->AddComponent<PlayablesButton>();
    // Only a Locked entry is added, yet Default is expected while the race runs, so that name
    // needs no entry here.
    button->_buttonStates.push_back({"Locked", "Idle", "Pressed", "Disabled", "Selected", "Highlighted"});
    state._raceAgainButton = button;

    const engine::DateTime during(2020, 1, 1, 18, 0, 0, engine::DateTimeKind::Utc);
    // CanRaceAgain takes no time argument, so the clock must be set before it is called.
    // TimeRemaining gets the same moment passed in, which keeps the two answers consistent.
    TitleData::SetServerClock([during] { return during; });
    EXPECT_TRUE(DailyRaceAgainState::CanRaceAgain(*title, "d1"));
    state.SetupDailyRaceState(DailyRaceAgainState::TimeRemaining(*title, "d1", during));
    EXPECT_EQ(state._dailyRacePlayablesController->ActiveClipName(), "State_DailyRace");
    EXPECT_EQ(button->ActiveState(), "Default");

    // 18:00 on 1 January was inside the event and 01:00 on 2 January is past it, so the end lies
    // between the two moments tested.
    const engine::DateTime after(2020, 1, 2, 1, 0, 0, engine::DateTimeKind::Utc);
    TitleData::SetServerClock([after] { return after; });
    EXPECT_FALSE(DailyRaceAgainState::CanRaceAgain(*title, "d1"));
    state.SetupDailyRaceState(DailyRaceAgainState::TimeRemaining(*title, "d1", after));
    EXPECT_EQ(state._dailyRacePlayablesController->ActiveClipName(), "State_DailyRaceEnded");
    EXPECT_EQ(button->ActiveState(), "Locked");
}

}  // namespace
}  // namespace kiln::test
