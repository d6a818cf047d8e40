#include <gtest/gtest.h>

#include "race/Player.h"
#include "race/ghosts/GhostLapWatch.h"
#include "race/ghosts/GhostRecorder.h"
#include "tests/race/RaceFixture.h"

namespace kiln {
namespace {

class GhostLapWatchTest : public ::testing::Test {
protected:
    GhostLapWatchTest() {
        race.AddGhostCar();
        race.Load();
        race.FullThrottle();
        race.race->StartRace();
        for (int i = 0; i < 2000 && !player().Finished; ++i) race.Frame(1.0f / 30.0f);
        EXPECT_TRUE(player().Finished);
        race.race->FinishRace();
        lap = *race.Recorder().GetRecordingTarget(0)->LastRecording;
        race.race->ResetRace();
    }

    Player& player() { return *race.manager->Players()[0]; }

    // Races the lap's ghost, stretched to finish at targetTime, until the race ends.
    GhostLapWatch::Lap Race(std::int32_t targetTime, bool playerDrives) {
        race.Recorder().SetReplayGhost(0, &lap, nullptr, "", targetTime);
        GhostLapWatch watch(*race.race);
        race.binding.T = playerDrives ? 1.0f : 0.0f;
        race.race->StartRace();
        for (int i = 0; i < 2000; ++i) {
            race.Frame(1.0f / 30.0f);
            if (playerDrives ? player().Finished : watch.Laps()[0].Ended >= 0 && watch.Laps()[0].Crossed >= 0) break;
        }
        // As the race-mode screen ends the race once the player is over the line.
        if (playerDrives) race.race->FinishRace();
        EXPECT_EQ(watch.Laps().size(), 1u);
        return watch.Laps()[0];
    }

    test::RaceFixture race;
    Ghost lap;
};

TEST_F(GhostLapWatchTest, AGhostThatRunsOutEndsAtItsTimeAndItsCarCrossesTheLine) {
    const GhostLapWatch::Lap ghost = Race(lap.Time, false);
    // The race clock is read after every step, so within a step or two of the file's time.
    EXPECT_NEAR(ghost.Ended, lap.Time, 20);
    EXPECT_NEAR(ghost.Crossed, lap.Time, 20);
    EXPECT_EQ(ghost.StoppedAt, -1);
}

// The recorder stops every replay when the player finishes: a ghost still on
// its lap then has not ended it.
TEST_F(GhostLapWatchTest, AGhostStillOnItsLapWhenThePlayerFinishesHasNotEndedIt) {
    const GhostLapWatch::Lap ghost = Race(lap.Time * 2, true);
    ASSERT_TRUE(player().Finished);
    EXPECT_EQ(ghost.Ended, -1);
    EXPECT_EQ(ghost.Crossed, -1);
    EXPECT_GT(ghost.StoppedAt, 0);
    EXPECT_LT(ghost.StoppedAt, lap.Time);
}

}  // namespace
}  // namespace kiln
