/*
 * Completes tutorial steps through TutorialHelpers and checks the three places a step leaves its
 * mark: the player's completed set, the events sent and the funnel index in the menu state. The
 * fixture wires these up as targets, with a lambda that collects event bodies and a serializer
 * that counts saves. A further test goes through PlayerDataTutorialSteps, which is given just the
 * player data.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/MenuState.h"
#include "data/TutorialHelpers.h"
#include "engine/log/LogCapture.h"
#include "core/records/Serializer.h"
#include "race/modes/RaceModeServices.h"

namespace kiln {
namespace {

using Tutorials = PlayerData::Tutorials;

// Counts saves of the menu state.
class CountingSerializer : public Serializer {
public:
    bool Serialize(Serializable&) override {
        ++saves;
        return true;
    }
    bool Deserialize(Serializable&) override { return false; }
    int saves = 0;
};

class TutorialStepsTest : public ::testing::Test {
protected:
    TutorialStepsTest() {
        menu.SetSerializer(serializer);
        // Funnel() reads through GameSummary unchecked, so it has to exist before a test starts.
        menu.GameSummary.emplace();
        targets.Player = &player;
        targets.Menu = &menu;
        targets.SendEvent = [this](const std::string& eventName, const engine::Json& body) {
            EXPECT_EQ(eventName, "player_tutorial_step");
            // Kept as dumped text, so the tests compare whole bodies, key order included.
            events.push_back(body.dump());
        };
    }
    std::int32_t Funnel() const { return menu.GameSummary->Tutorials.HighestFunnelIndex; }

    engine::LogCapture log;
    PlayerData player;
    std::shared_ptr<CountingSerializer> serializer = std::make_shared<CountingSerializer>();
    MenuState menu;
    TutorialHelpers::Targets targets;
    std::vector<std::string> events;
};

TEST_F(TutorialStepsTest, SkippedStepsAreReportedFirstAndTheFunnelTakesTheLastNewStep) {
    TutorialHelpers::CompleteTutorialStep(targets, Tutorials::Introduction, {Tutorials::Tiering});
    // The skipped step goes first, with index 0 and the Skipped flag; the completed one follows
    // with index 1, where the funnel ends up. Two steps cost one save.
    EXPECT_EQ(events, (std::vector<std::string>{R"({"Id":"Tiering","Index":0,"Skipped":true,"Version":5})",
                                                R"({"Id":"Introduction","Index":1,"Version":5})"}));
    EXPECT_TRUE(player.HasCompletedTutorial(Tutorials::Tiering));
    EXPECT_TRUE(player.HasCompletedTutorial(Tutorials::Introduction));
    EXPECT_EQ(Funnel(), 1);
    EXPECT_EQ(serializer->saves, 1);

    // Again: nothing is sent and the funnel stays.
    events.clear();
    TutorialHelpers::CompleteTutorialStep(targets, Tutorials::Introduction, {Tutorials::Tiering});
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(Funnel(), 1);
    EXPECT_EQ(serializer->saves, 1);
}

TEST_F(TutorialStepsTest, RestartReportsTenButIsNoFunnelStep) {
    TutorialHelpers::CompleteTutorialStep(targets, Tutorials::Restart);
    EXPECT_EQ(events, (std::vector<std::string>{R"({"Id":"Restart","Index":10,"Version":5})"}));
    // The event carries index 10, yet the funnel stays at -1 and nothing is saved.
    EXPECT_EQ(Funnel(), -1);
    EXPECT_EQ(serializer->saves, 0);
    EXPECT_EQ(TutorialHelpers::GetFunnelIndexForTutorial(Tutorials::Restart), -1);
    EXPECT_EQ(TutorialHelpers::GetFunnelIndexForTutorial(Tutorials::Daily_Race_Rewards), 9);
}

TEST_F(TutorialStepsTest, AnEarlierStepDoneLateDoesNotLowerTheFunnel) {
    TutorialHelpers::CompleteTutorialStep(targets, Tutorials::DriverName);
    ASSERT_EQ(Funnel(), 4);
    TutorialHelpers::CompleteTutorialStep(targets, Tutorials::Race_Complete);
    // The late step is still reported, as the second event; just the funnel keeps its higher
    // value, 4.
    EXPECT_EQ(events.size(), 2u);
    EXPECT_EQ(Funnel(), 4);
}

TEST_F(TutorialStepsTest, TheRaceModesRecordStepsThroughTheHelper) {
    PlayerDataTutorialSteps steps(player);
    steps.Complete(Tutorials::Introduction, {Tutorials::Tiering});
    // Tiering was passed as a skipped step and counts as complete too.
    EXPECT_TRUE(steps.IsComplete(Tutorials::Tiering));
    EXPECT_TRUE(steps.IsComplete(Tutorials::Introduction));
    EXPECT_FALSE(steps.IsComplete(Tutorials::Restart));
}

}  // namespace
}  // namespace kiln
