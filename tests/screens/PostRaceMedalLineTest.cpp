/*
 * Checks which flags the post-race medal line shows for the raced ghost and for the record, using
 * a real ghost recorder on a track with no car. The fixture sets the record to 55000 and fills the
 * data the controller reads; a test then stores a run, sets a ghost where it needs one, and calls
 * SetupView, which writes the flags into the view. Data and view are shared, so each SetupView
 * call has to replace what the one before it left.
 */
#include <gtest/gtest.h>

#include "engine/assets/AssetSystem.h"
#include "physics/PhysicsSimulation.h"
#include "race/RaceConfig.h"
#include "vehicles/VehicleLoader.h"
#include "race/ghosts/Ghost.h"
#include "race/ghosts/GhostRecorder.h"
#include "screens/postrace/PostRaceRoot.h"
#include "screens/postrace/ProgressionLines.h"
#include "tests/screens/PostRaceFixture.h"
#include "ui/views/UIView.h"

namespace kiln::test {
namespace {

// The campaign track with its record at 55 000 (gold 57 000) and a race whose
// first replay target holds a ghost.
class PostRaceMedalLineTest : public PostRaceTest {
protected:
    PostRaceMedalLineTest() {
        TitleData::GhostData legend;
        legend.Id = "legend";
        legend.Name = "Legend";
        legend.Time = 55000;
        legend.StatisticName = Track;
        std::vector<TitleData::GhostData> ghosts{legend};
        // Puts the record on the fixture's track, where it takes the place of the fastest time on
        // the line, ahead of gold at 57000.
        title.FindTrack(Track)->SetGhostData("", &ghosts);
        raceObject = engine::GameObject::Create("Race");
        recorder = raceObject->AddComponent<GhostRecorder>();
        recorder->_initialPropPoolSize = 0;
        // One entry without a vehicle is enough for the recorder to be loaded; the ghost is then
        // set on target 0.
        Vehicle* noCar[] = {nullptr};
        recorder->OnRaceLoaded(physics, nullptr, config, std::span<Vehicle* const>(noCar, 1), {}, nullptr);
        data.Title = &title;
        data.Menu = &menu;
        data.PlayerId = "me";
        data.PlayerDisplayName = "Me";
        data.Ghosts = recorder;
        view = MakeViewOf<PostRaceProgressionLineView>("MedalLine");
    }
    // Runs before the members go, so the recorder is destroyed while the physics and config it was
    // loaded with still exist.
    ~PostRaceMedalLineTest() override { engine::Object::DestroyImmediate(raceObject); }

    // Reuses the one ghost member and passes its address, so each call changes the ghost the
    // recorder holds.
    void RaceGhost(const std::string& owner, std::int32_t time) {
        ghost.Id = owner;
        ghost.Name = owner;
        ghost.Time = time;
        ghost.Frames.resize(2);
        recorder->SetReplayGhost(0, &ghost, nullptr, "", time);
    }

    PhysicsSimulation physics;
    RaceConfig config;
    Ghost ghost;
    engine::GameObject* raceObject = nullptr;
    GhostRecorder* recorder = nullptr;
    PostRaceData data;
    PostRaceProgressionLineView* view = nullptr;
};

TEST_F(PostRaceMedalLineTest, TheRacedGhostShowsOnlyBetweenTheRecordAndGoldAndNotTheOwnOne) {
    struct Case {
        const char* owner;
        std::int32_t ghostTime;
        std::int32_t run;
        bool shown;
    };
    // The ghost has to lie between the record at 55000 and gold at 57000, and the run itself has
    // to reach gold. 56000 with a run of 56500 meets both; a run of 58500 fails the second,
    // whatever the ghost's time.
    const Case cases[] = {
        {"rival", 56000, 56500, true},
        {"me", 56000, 56500, false},      // the player's own ghost
        {"rival", 57500, 56500, false},   // not faster than gold
        {"rival", 54000, 56500, false},   // faster than the record
        {"rival", 56000, 58500, false},   // the run is outside record mode
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.owner) + " " + std::to_string(c.ghostTime) + " " + std::to_string(c.run));
        FinishRun(c.run);
        RaceGhost(c.owner, c.ghostTime);
        PostRaceProgressionLineController::SetupView(*view, data);
        EXPECT_EQ(view->GhostFlag.Shown(), c.shown);
        if (!c.shown) continue;
        EXPECT_EQ(view->GhostFlag.Time, c.ghostTime);
        EXPECT_EQ(view->GhostFlag.DriverName, c.owner);
        // In the faster half between gold and the record it points back.
        EXPECT_EQ(view->GhostFlag.Direction, FlagDirection::Backwards);
        EXPECT_FLOAT_EQ(view->GhostFlag.X, view->GetXOffsetForTime(c.ghostTime));
    }
}

TEST_F(PostRaceMedalLineTest, TheRecordFlagNamesThePlayerWhoseBestBeatTheRecord) {
    FinishRun(54000, RaceType::Campaign, 54500);  // both faster than the track record
    PostRaceProgressionLineController::SetupView(*view, data);
    ASSERT_TRUE(view->WorldRecordFlag.Shown());
    // The flag carries the stored best of 54500 and not the new run of 54000, as the best alone
    // already beats the record of 55000.
    EXPECT_EQ(view->WorldRecordFlag.Time, 54500);
    EXPECT_EQ(view->WorldRecordFlag.DriverName, "Me");
    EXPECT_EQ(view->WorldRecordFlag._playable.Current, "State_TrackLegend");
    EXPECT_GT(view->TrackLegendsMinWidth, 0.0f);
    // Without a race scene there is no ghost.
    data.Ghosts = nullptr;
    // A second pass over the same view, so it also shows that SetupView copes with a missing
    // recorder by leaving the ghost flag hidden.
    PostRaceProgressionLineController::SetupView(*view, data);
    EXPECT_FALSE(view->GhostFlag.Shown());
}

TEST_F(PostRaceMedalLineTest, TheMedalLineLoadsFromContent) {
    RegisterUIViewComponents();
    RegisterPostRaceTypes();
    engine::AssetSystem assets(KILN_CONTENT_DIR);
    auto handle = assets.LoadAssetAsync<PostRaceProgressionLineController>("UI/PostRace/PostRaceProgressionLine");
    PostRaceProgressionLineController* loaded = handle.WaitForCompletion();
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(loaded->_viewObject);
    // The cast gives null for a view of another class, so this checks the type of the authored
    // view and not only that one is set.
    EXPECT_NE(dynamic_cast<PostRaceProgressionLineView*>(loaded->_viewObject.Get()), nullptr);
}

}  // namespace
}  // namespace kiln::test
