/*
 * Drives the leaderboard controller and its view with a fetch that the test answers by hand. The
 * fixture builds the view from bare objects and replaces the controller's Fetch with one that
 * records the request and keeps the callback. A test sets the toggle, calls BeforeTransitionIn to
 * cause the first request, then hands rows or a failure to Answer and reads the outcome from the
 * controller's results, the view's scroll target and the name of the active clip. Until Answer is
 * called the request stays open, which is how the loading state can be observed.
 */
#include <gtest/gtest.h>

#include "frontend/menu/MenuEvents.h"
#include "screens/events/Leaderboard.h"
#include "tests/screens/EventsTestSupport.h"

namespace kiln::test {
namespace {

class LeaderboardTest : public EventsWidgetTest {
protected:
    // The view's player and toggle, the sources and the fetch are all in place before
    // SetupInstance joins the controller to the view.
    LeaderboardTest() {
        engine::GameObject* object = engine::GameObject::Create<engine::RectTransform>("Leaderboard");
        view = object->AddComponent<LeaderboardView>();
        // These clip names are what State() returns, so the state checks in the tests compare
        // against this list.
        view->_primaryWindowPlayable = Player(object, {"State_Error", "State_Loading", "State_Default",
                                                       "State_AccountConnect", "Transition_LoadingToDefault"});
        engine::GameObject* toggleObject = engine::GameObject::Create("Toggle");
        toggleObject->transform()->SetParent(object->transform());
        toggle = toggleObject->AddComponent<AnimatedToggle>();
        view->DisplayToggle = toggle;
        screen.Sources.Title = title.get();
        screen.Sources.PlayerId = "me";
        // Nothing is answered here: the callback is parked in `pending` until Answer runs it. The
        // row limit of 50 is checked on each request, whichever test caused it.
        screen.Fetch = [this](LeaderboardController::Request request, const std::string&, std::int32_t maxResults,
                              PlayFabLeaderboardManager::LeaderboardCallback onComplete) {
            requests.push_back(request);
            EXPECT_EQ(maxResults, 50);
            pending = std::move(onComplete);
        };
        screen.SetupInstance(screens, view);
    }

    static std::unique_ptr<TitleData> Title() {
        return EventTitle("RM", [](TitleData::Fields& fields) {
            TitleData::TitleParameters parameters;
            // The same id that Board gives its benchmark row, which is what makes that row the
            // reference account.
            parameters.BenchmarkId = "benchmark";
            fields.Parameters = parameters;
        });
    }

    // A board of `count` rows from `first`, with the player and the reference account at the given rows.
    static PlayFabLeaderboardManager::Entries Board(int first, int count, int playerRow, int benchmarkRow) {
        PlayFabLeaderboardManager::Entries entries;
        for (int i = 0; i < count; ++i) {
            backend::PlayerLeaderboardEntry entry;
            // Position starts at `first`, while the player and benchmark rows are counted from
            // zero: Board(100, 51, 11, 3) puts "me" at position 111.
            entry.Position = first + i;
            // A row number of -1 matches no index, so it leaves that account off the board.
            entry.PlayFabId = i == playerRow ? "me" : i == benchmarkRow ? "benchmark" : "p" + std::to_string(i);
            entry.DisplayName = entry.PlayFabId;
            // Scores fall by one per row, so a row can be recognised by its value: row 2 has 9998.
            entry.StatValue = 10000 - i;
            entries.push_back(entry);
        }
        return entries;
    }
    void Answer(const std::optional<PlayFabLeaderboardManager::Entries>& entries) {
        ASSERT_TRUE(pending);
        // The callback is moved out and `pending` cleared before the call. If the callback started
        // another fetch, clearing afterwards would throw away the new request's callback.
        auto callback = std::move(pending);
        pending = nullptr;
        callback(entries);
    }
    std::string State() { return view->_primaryWindowPlayable->ActiveClipName(); }

    // Owned here while the controller's sources hold a bare pointer to it. Being declared before
    // `screen`, it is destroyed after it.
    std::unique_ptr<TitleData> title = Title();
    NoScreenManager screens;
    LeaderboardView* view = nullptr;
    AnimatedToggle* toggle = nullptr;
    LeaderboardController screen;
    std::vector<LeaderboardController::Request> requests;
    PlayFabLeaderboardManager::LeaderboardCallback pending;
};

TEST_F(LeaderboardTest, AroundThePlayerSkipsTheReferenceAccountAndScrollsToThePlayer) {
    toggle->SetInitialState(false);  // around the player
    screen.BeforeTransitionIn();
    EXPECT_EQ(requests, std::vector<LeaderboardController::Request>{LeaderboardController::Request::WorldAroundPlayer});
    EXPECT_EQ(State(), "State_Loading");
    // The first request is still unanswered, so this call must not add a second.
    screen.FetchLeaderboard();  // one request at a time
    EXPECT_EQ(requests.size(), 1u);

    // The reference account at row 3 is left out, so the player at row 11 is shown row 10 of 50.
    Answer(Board(100, 51, 11, 3));
    // 51 rows came in and the reference account was dropped, which leaves 50.
    ASSERT_EQ(screen.CellCount(), 50);
    EXPECT_EQ(State(), "Transition_LoadingToDefault");
    ASSERT_TRUE(view->ScrollTarget().has_value());
    // The scroll position is measured from the bottom: 1 - 10 / 50 = 0.8 for shown row 10 of 50.
    // Counting the dropped account would give another value.
    EXPECT_FLOAT_EQ(*view->ScrollTarget(), 0.8f);
    EXPECT_TRUE(screen.ActiveResults()[10]->IsExpanded);
    EXPECT_EQ(screen.ActiveResults()[10]->Id(), "me");
}

TEST_F(LeaderboardTest, TheTopViewExpandsTheLeaderAndAPlayerOffTheBoardIsNotHighlighted) {
    toggle->SetInitialState(true);
    screen.BeforeTransitionIn();
    EXPECT_EQ(requests, std::vector<LeaderboardController::Request>{LeaderboardController::Request::WorldTop});
    Answer(Board(0, 5, -1, -1));
    // With the player off the board there is no row to scroll to.
    EXPECT_FALSE(view->ScrollTarget().has_value());
    EXPECT_TRUE(screen.ActiveResults()[0]->IsExpanded);

    engine::GameObject* cellObject = engine::GameObject::Create<engine::RectTransform>("Cell");
    auto* row = cellObject->AddComponent<LeaderboardEntryWidget>();
    auto* cell = dynamic_cast<engine::RectTransform*>(cellObject->transform());
    ASSERT_NE(cell, nullptr);
    std::vector<std::string> states;
    // One cell is refreshed for four rows in turn, so each refresh must replace the state left by
    // the row before. Row 0 is the leader, then odd rows are "Alt" and even rows "Default".
    for (int i = 0; i < 4; ++i) {
        view->RefreshCell(*cell, i, *screen.ActiveResults()[static_cast<std::size_t>(i)]);
        states.push_back(row->ButtonState());
    }
    EXPECT_EQ(states, (std::vector<std::string>{"Leader", "Alt", "Default", "Alt"}));

    // An empty answer, or a failed one, shows the error state with no rows.
    screen.FetchLeaderboard();
    // The only row is the reference account, so the answer isn't empty until that row has been
    // left out.
    Answer(Board(0, 1, -1, 0));
    EXPECT_EQ(screen.CellCount(), 0);
    EXPECT_EQ(State(), "State_Error");
    screen.FetchLeaderboard();
    Answer(std::nullopt);
    EXPECT_EQ(State(), "State_Error");
}

TEST_F(LeaderboardTest, ThePlayersRowAndTheLeadersRow) {
    toggle->SetInitialState(false);
    screen.BeforeTransitionIn();
    // The player is at row 4, an even row that would otherwise show "Default", so "Player" can
    // only come from the row's owner.
    Answer(Board(0, 6, 4, -1));
    engine::GameObject* cellObject = engine::GameObject::Create<engine::RectTransform>("Cell");
    auto* row = cellObject->AddComponent<LeaderboardEntryWidget>();
    auto* cell = dynamic_cast<engine::RectTransform*>(cellObject->transform());
    view->RefreshCell(*cell, 4, *screen.ActiveResults()[4]);
    EXPECT_EQ(row->ButtonState(), "Player");
    // The same cell goes from the player's row to the leader's, and nothing of the "Player" state
    // may remain.
    view->RefreshCell(*cell, 0, *screen.ActiveResults()[0]);
    EXPECT_EQ(row->ButtonState(), "Leader");
}

// A row's profile button reaches the menu root as its show-profile event,
// carrying a copy of the row: it stays whole after the board's rows go back
// to the pool on leaving.
TEST_F(LeaderboardTest, AProfilePressPostsTheRowsPlayerToTheMenuRoot) {
    EventHost host;
    std::vector<XPLeaderboardResult> shown;
    host.AddEventHandler<ShowProfileEvent>([&shown](const ShowProfileEvent& e) { shown.push_back(e.DisplayResult); });
    // Joins the controller to the host that holds the handler, before the screen comes in and a
    // profile can be pressed.
    host.Adopt(screens, screen, view);
    toggle->SetInitialState(true);
    screen.BeforeTransitionIn();
    Answer(Board(0, 4, -1, -1));
    screen.OnShowPlayerProfile(2);
    screen.OnShowPlayerProfile(7);  // past the rows: nothing
    screen.BeforeTransitionOut();
    screen.TransitionOutComplete();
    EXPECT_EQ(screen.CellCount(), 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Id(), "p2");
    EXPECT_EQ(shown[0].StatValue(), 9998);
}

TEST_F(LeaderboardTest, FriendsNeedAnAccount) {
    screen.BeforeTransitionIn();
    // Forgets the request made on entry, so that the checks below count only what the buttons
    // cause.
    requests.clear();
    // Closes the open request first. Otherwise the one-at-a-time rule alone would keep the friends
    // button from fetching.
    Answer(Board(0, 2, 0, -1));
    screen.OnFriendsButtonPressed();
    EXPECT_TRUE(requests.empty());  // no account: no fetch
    EXPECT_EQ(State(), "State_AccountConnect");
    // The friends side stays selected although nothing was fetched for it.
    EXPECT_TRUE(screen.ShowingFriends());
    screen.OnWorldButtonPressed();
    EXPECT_EQ(requests.size(), 1u);
}

}  // namespace
}  // namespace kiln::test
