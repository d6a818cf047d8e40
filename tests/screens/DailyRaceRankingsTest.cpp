/*
 * Checks the daily race's track screen: the player count text, the threshold rows, the ranked rows
 * and the place given to the player's own time. The fixture gives track d1 a table of percentile
 * times and puts the rows under one parent, because their sibling order is part of what is tested.
 * A test sets ghosts and a result, then calls Enter and reads the rows and the controller's ranked
 * list. The same controller is entered again for each case of a table, so each entry must replace
 * what the one before it showed.
 */
#include <gtest/gtest.h>

#include "data/MenuState.h"
#include "screens/events/DailyRaceRankings.h"
#include "tests/screens/EventsTestSupport.h"

namespace kiln::test {
namespace {

class DailyRaceRankingsTest : public EventsWidgetTest {
protected:
    DailyRaceRankingsTest() {
        // Percentile i needs 50 000 + 100 i ms: rating 80 is 52 000, rating 70 53 000.
        TitleData::StatisticData statistic;
        statistic.Name = "d1";
        statistic.Size = 1500;
        statistic.Percentiles = std::vector<std::int32_t>();
        // By the two times above, rating r reads index 100 - r. The table therefore runs from
        // 50000 at index 0 to 59900 at index 99.
        for (int i = 0; i < 100; ++i) statistic.Percentiles->push_back(50000 + 100 * i);
        title->FindTrack("d1")->SetStatisticData(&statistic);
        menu.SelectionState.SelectedTrack = "d1";

        engine::GameObject* object = engine::GameObject::Create<engine::RectTransform>("TrackInfo");
        view = object->AddComponent<DailyRaceTrackInfoView>();
        content = engine::GameObject::Create<engine::RectTransform>("Content");
        content->transform()->SetParent(object->transform());
        // Creation order sets the starting sibling order under content: ranked rows at 0 to 4,
        // thresholds at 5 to 15 and the player row last. The expected sibling index of the player
        // row counts on this.
        for (int i = 0; i < 5; ++i) view->_recordPanels.push_back(Row("Rank" + std::to_string(i)));
        for (int i = 0; i < 11; ++i) view->_panels.push_back(Row("Threshold" + std::to_string(i)));
        view->_playerPanel = Row("Player");
        engine::GameObject* count = engine::GameObject::Create("Count");
        // Attached to the view's object and not to content, so that the text takes no place among
        // the rows.
        count->transform()->SetParent(object->transform());
        view->_totalPlayersText = count->AddComponent<LocalisedText>();

        screen.Sources.Title = title.get();
        screen.Sources.Player = &player;
        screen.Sources.Menu = &menu;
        screen.Sources.PlayerId = "me";
        screen.RaceLoaded = [] { return false; };
        screen.SetupInstance(screens, view);
    }

    // Needs content to exist already. Each row gets its own reward text, which Reward reads later.
    SkillRatingStackerPanel* Row(const std::string& rowName) {
        engine::GameObject* row = engine::GameObject::Create<engine::RectTransform>(rowName);
        row->transform()->SetParent(content->transform());
        auto* panel = row->AddComponent<SkillRatingStackerPanel>();
        engine::GameObject* reward = engine::GameObject::Create("Reward");
        reward->transform()->SetParent(row->transform());
        panel->_rewardText = reward->AddComponent<LocalisedText>();
        return panel;
    }
    // Goes in and straight out again, so a test can enter repeatedly. The rows and the ranked list
    // are read after the screen has been left.
    void Enter() {
        screen.BeforeTransitionIn();
        screen.BeforeTransitionOut();
    }
    // Reads the first text parameter without a check, so it may only be used on rows whose reward
    // has been filled in.
    static float Reward(const SkillRatingStackerPanel& row) { return (*row._rewardText->Parameters())[0]; }

    std::unique_ptr<TitleData> title = EventTitle();
    PlayerData player;
    MenuState menu;
    NoScreenManager screens;
    engine::GameObject* content = nullptr;
    DailyRaceTrackInfoView* view = nullptr;
    DailyRaceTrackInfoController screen;
};

TEST_F(DailyRaceRankingsTest, PlayerCountText) {
    // Whole thousands are shown, so 1500 gives 1. Exactly 1000 still takes the less-than wording,
    // and 5000000, which would be 5000 thousands, is held at 999.
    const std::pair<int, std::pair<const char*, float>> cases[] = {
        {1500, {"NUMBER_X_THOUSAND", 1.0f}},
        {1000, {"NUMBER_LESS_THAN_X_THOUSAND", 1.0f}},
        {5000000, {"NUMBER_X_THOUSAND", 999.0f}},
    };
    for (const auto& [players, expected] : cases) {
        view->Setup(engine::DateTime(2030, 1, 1), players, 0.0f);
        EXPECT_EQ(view->_totalPlayersText->StringId(), expected.first) << players;
        EXPECT_EQ((*view->_totalPlayersText->Parameters())[0], expected.second) << players;
    }
}

TEST_F(DailyRaceRankingsTest, APersonalBestBetweenThresholdsTakesItsPlaceWithTheLowerBucketsReward) {
    // 52500 ms lies between the 52000 needed for rating 80 and the 53000 needed for 70. The row
    // therefore goes after the 80 row and before the 70 row, and its rating of 75 earns the lower
    // bucket's reward.
    SetResult(player, "d1", 52500, 75);
    Enter();
    const SkillRatingStackerPanel& own = *view->_playerPanel;
    EXPECT_EQ(own.Time, 52500);
    // Panel index 4: after the ranked rows and the legend, 90 and 80 rows.
    EXPECT_EQ(own.transform()->GetSiblingIndex(), 5 + 3);
    EXPECT_EQ(Reward(own), 80.0f);  // the 70 to 79 bucket
    // No ranked players: the legend row shows the top time with the top rewards.
    EXPECT_EQ(view->_panels[0]->Time, 50000);
    EXPECT_EQ(Reward(*view->_panels[0]), 100.0f + 25.0f);  // both in one currency: one sum
    EXPECT_EQ(view->_panels[2]->Time, 52000);
    // 70000 is beyond 59900, the last time in the percentile table, so this row's time does not
    // come from that table.
    EXPECT_EQ(view->_panels[10]->Time, 70000);  // the qualifying row
    EXPECT_TRUE(screen.RankedPlayers().empty());
}

TEST_F(DailyRaceRankingsTest, RankedEntriesAndThePlayersOwnPlace) {
    struct Case {
        const char* why;
        std::int32_t personalBest, rating;
        std::vector<std::tuple<std::string, std::int32_t, std::int32_t>> ghosts;
        std::vector<std::string> expectedNames;  // the ranked rows in order
        // A board entry keeps its position counted from 0. INT32_MAX marks an entry made from the
        // player's own result, which places it after board entries with an equal time: at 50000
        // each, "a" stays ahead of "Me".
        int ownServerRank;                       // -1: not ranked
    };
    const Case cases[] = {
        {"rated 92 and not on the board: added by time", 50500, 92, {{"a", 50000, 99}, {"b", 51000, 95}},
         {"a", "Me", "b"}, INT32_MAX},
        {"second on the board with the same best: keeps the board's rank", 51000, 95,
         {{"a", 50000, 99}, {"me", 51000, 95}, {"c", 51000, 94}}, {"a", "Me", "c"}, 1},
        {"a new faster best: sorted by it, last among equal times", 50000, 98,
         {{"a", 50000, 99}, {"me", 51000, 95}}, {"a", "Me"}, INT32_MAX},
        {"below the top ten ratings: not listed", 60000, 60, {{"a", 50000, 99}}, {"a"}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        SetGhosts(*title, "d1", c.ghosts);
        SetResult(player, "d1", c.personalBest, c.rating);
        Enter();
        std::vector<std::string> names;
        // Stays -1 when no entry belongs to the player, which matches the value the table uses for
        // not ranked.
        int ownRank = -1;
        for (const auto& entry : screen.RankedPlayers()) {
            names.push_back(entry.IsPlayer ? "Me" : entry.DisplayName);
            if (entry.IsPlayer) ownRank = entry.ServerRank;
        }
        EXPECT_EQ(names, c.expectedNames);
        EXPECT_EQ(ownRank, c.ownServerRank);
        const bool ranked = c.ownServerRank != -1;
        // A ranked player's own row is among the ranked rows and the player row is hidden.
        EXPECT_EQ(view->_playerPanel->Time, ranked ? -1 : c.personalBest);
        bool ownedRow = false;
        for (const auto& row : view->_recordPanels) ownedRow = ownedRow || row->PlayerOwned;
        EXPECT_EQ(ownedRow, ranked);
        // Rank rewards are stored last rank first.
        EXPECT_EQ(view->_recordPanels[0]->Time, 50000);
    }
}

// No result is set here. The player row must be hidden by its inactive object as well as by the -1
// time, while the threshold rows are still filled from the percentiles.
TEST_F(DailyRaceRankingsTest, NoTimeLeavesThePlayerRowHidden) {
    Enter();
    EXPECT_EQ(view->_playerPanel->Time, -1);
    EXPECT_FALSE(view->_playerPanel->gameObject()->activeSelf());
    EXPECT_EQ(view->_panels[0]->Time, 50000);
}

}  // namespace
}  // namespace kiln::test
