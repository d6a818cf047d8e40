// The track builder over the game's segment library, the environment and
// terrain, and the dressing rules of placed segments.

#include <gtest/gtest.h>

#include "engine/loop/Engine.h"
#include "engine/log/LogCapture.h"
#include "engine/math/Quaternion.h"
#include "engine/rendering/MeshFilter.h"
#include "tracks/Track.h"
#include "tracks/authoring/SegmentLibrary.h"
#include "tracks/authoring/TrackBuilder.h"

namespace kiln::test {
namespace {

using engine::LogType;
using engine::Matrix4x4;
using engine::Quaternion;
using engine::Vector3;
using IT = BuiltTrack::IssueTypes;

// Each test builds tracks from the real segment library through a builder and its data, held on
// one object. The tests change the data, call Build and inspect the BuiltTrack and the log that
// result.
class TrackBuilderTest : public ::testing::Test {
protected:
    void SetUp() override {
        library = SegmentLibrary::Build();
        // The database is filled from the library made in the line above, so the order of the two
        // is fixed.
        SegmentLibrary::BuildDatabase(library);
        engine::GameObject* tool = engine::GameObject::Create("Authoring");
        engine::GameObject* holder = engine::GameObject::Create("Builder");
        // The builder sits under a parent because the built track is created under that parent
        // too, where a later test looks for it by name.
        holder->transform()->SetParent(tool->transform(), false);
        builder = holder->AddComponent<TrackBuilder>();
        data = holder->AddComponent<TrackData>();
        builder->TrackData = data;
        data->Data.SegmentLibId = SegmentLibrary::LibraryName;
        data->Data.StartPosition = {0, 0, 0};
    }
    // The instance is a static pointer. Left set, it would refer to objects of an engine that is
    // destroyed with this fixture.
    void TearDown() override { TrackEditorDB::Instance = nullptr; }

    // Replaces the whole list of segments. Other data, such as the environment, stays as the test
    // set it, which matters to tests that build more than once.
    void Lay(std::initializer_list<const char*> ids) {
        data->Data.Segments.clear();
        for (const char* id : ids) {
            TrackData::SerializedData::SegmentData s;
            s.SegmentId = id;
            data->Data.Segments.push_back(s);
        }
    }
    // The result is fetched from the builder after each run. A pointer obtained from an earlier
    // run must not be used any more, so tests that build again assign the new one over it.
    BuiltTrack* Build() {
        builder->BuildTrack(*library, nullptr);
        return builder->BuiltTrack.Get();
    }

    engine::Engine engine;
    TrackSegmentLibrary* library = nullptr;
    TrackBuilder* builder = nullptr;
    TrackData* data = nullptr;
};

// A track without any fault: a straight start, a magnetic piece, one flat and one banked quarter
// turn, a slope and a finish line. The tests that follow depart from it one rule at a time.
TEST_F(TrackBuilderTest, GoodTrackJoinsItsSplinePiecesAndFindsItsGrid) {
    data->Data.EnvironmentId = "usa_day";
    Lay({"start_line_1x2", "straight_1x2", "magnetic_straight_1x2", "corner_left_r3", "bank_in_right",
         "banked_corner_right_r3", "bank_out_right", "slope_up_1x4", "straight_1x1", "finish_line_1x2"});
    engine::LogCapture log;
    BuiltTrack* built = Build();
    ASSERT_NE(built, nullptr);
    EXPECT_TRUE(built->Built);
    EXPECT_FALSE(built->FoundFatalIssues);
    // Goes through the issue flags one by one, so that a failure prints the number of the flag
    // that was set.
    for (int i = 0; i < BuiltTrack::IssueTypesCount; ++i) EXPECT_FALSE(built->IssueList[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(log.Count(LogType::Warning), 0);
    ASSERT_EQ(built->Segments.size(), 10u);
    for (TrackSegment* s : built->Segments) EXPECT_EQ(s->State, TrackSegment::States::Placed) << s->gameObject()->name();
    Track* track = built->GetComponent<Track>();
    ASSERT_NE(track, nullptr);
    // One start line brings six grid places; with two start lines a later test expects twelve.
    EXPECT_EQ(track->StartGrid.size(), 6u);
    ASSERT_NE(track->NavigationSpline.Get(), nullptr);
    // One point per join: straights have 2 points, quarter turns 3.
    const auto& points = track->NavigationSpline->GetPoints();
    // Neighbours share the point at their join, so ten pieces of two points need 10 + 1. The two
    // quarter turns add one middle point each, which makes 13.
    EXPECT_EQ(points.size(), 10u + 1u + 2u);
    // The magnetic piece colours its own points and the joint before it.
    EXPECT_EQ(points[2].color, BuiltTrack::ColorCodeMagnetic);
    // Point 1 lies between the start line and the straight, 2 between the straight and the
    // magnetic piece, 3 between the magnetic piece and the corner, and 4 is the middle of the
    // corner. The colour therefore covers 2 and 3 and spreads no further.
    EXPECT_EQ(points[3].color, BuiltTrack::ColorCodeMagnetic);
    EXPECT_EQ(points[1].color, BuiltTrack::ColorCodeNormal);
    EXPECT_EQ(points[4].color, BuiltTrack::ColorCodeNormal);
    // The start cursor stands on the back edge of the start cell, facing +z;
    // the first segment's entry meets it.
    EXPECT_TRUE(TrackSegment::IsEqual(points[0].position, Vector3(32, 0, 0)));
    // After the slope the road is one vertical cell up: the supports show.
    TrackSegment* high = built->Segments[8];
    // Segment 8 is the short straight straight after the slope, at index 7.
    EXPECT_TRUE(high->IsPlacedAsElevated(*built));
    EXPECT_TRUE(FindByName(high->gameObject(), "elevated")->activeSelf());
    EXPECT_FALSE(FindByName(high->gameObject(), "ground")->activeSelf());
    // The environment bounds the reset volume and moved its walls.
    EXPECT_GT(track->ResetVolume.Size().x, 4000.0f);
    engine::GameObject* env = FindByName(built->gameObject(), "usa_day");
    ASSERT_NE(env, nullptr);
    EXPECT_TRUE(env->activeInHierarchy());
    // Ground tiles whose middle the road covers are switched off, those away from it stay.
    engine::Transform* tiles = env->GetComponent<TrackEnvironment>()->GroundTiles.Get();
    int off = 0;
    for (int i = 0; i < tiles->childCount(); ++i) {
        engine::Transform* tile = tiles->GetChild(i);
        // The height is set to 0, so the ground-level cell is asked. A tile below a raised stretch
        // of road is not covered in this sense and stays visible.
        const bool covered = built->HasFlagWorldSpace({tile->position().x, 0, tile->position().z},
                                                      BuiltTrack::CellFlagToInt(BuiltTrack::CellFlags::Track));
        EXPECT_EQ(tile->gameObject()->activeSelf(), !covered) << tile->gameObject()->name();
        off += covered ? 1 : 0;
    }
    // Guards the loop above, which would also pass if no tile were covered at all.
    EXPECT_GT(off, 0);
}

TEST_F(TrackBuilderTest, AJumpGapFlagsItsHazardCellAndItsNeighboursShowTheirLines) {
    // The slope lifts the road by one level, so the gap has a ground below it to put the hazard
    // on, and the drop brings the road down again.
    Lay({"start_line_1x2", "slope_up_1x4", "straight_1x1", "gap_drop_1x1", "straight_1x2", "finish_line_1x2"});
    engine::LogCapture log;
    BuiltTrack* built = Build();
    // FoundIssues is the wider of the two flags: it is checked here instead of the fatal one, so
    // that not even a warning is allowed.
    EXPECT_FALSE(built->FoundIssues);
    EXPECT_EQ(log.Count(LogType::Warning), 0);
    TrackSegment* gap = built->Segments[3];
    EXPECT_TRUE(gap->IsPlacedAsElevated(*built));
    // The hazard piece under the gap is moved to the ground and flags its cell.
    engine::GameObject* hazard = FindByName(gap->gameObject(), "hazard_gap");
    EXPECT_TRUE(hazard->activeSelf());
    // The gap segment itself is raised, so its hazard piece would hang in the air if it were not
    // moved down.
    EXPECT_EQ(hazard->transform()->position().y, 0.0f);
    const Cell cell = built->WorldToCell(hazard->transform()->position());
    // Both flags belong to the same column: the hazard at level 0, where the piece lies, and the
    // gap at level 1, where the road is interrupted.
    EXPECT_TRUE(built->HasFlag(cell.x, 0, cell.z, BuiltTrack::CellFlags::HazardX));
    EXPECT_TRUE(built->HasFlag(cell.x, 1, cell.z, BuiltTrack::CellFlags::Gap));
    // Jump lines before the gap, landing lines after it, nowhere else.
    EXPECT_TRUE(FindByName(built->Segments[2]->gameObject(), "gap_jump_lines")->activeSelf());
    EXPECT_FALSE(FindByName(built->Segments[2]->gameObject(), "gap_landing_lines")->activeSelf());
    EXPECT_TRUE(FindByName(built->Segments[4]->gameObject(), "gap_landing_lines")->activeSelf());
    EXPECT_FALSE(FindByName(built->Segments[4]->gameObject(), "gap_jump_lines")->activeSelf());
    // The road after the drop is back on the ground.
    EXPECT_TRUE(built->Segments[4]->IsPlacedAsGround(*built));
}

TEST_F(TrackBuilderTest, UnknownThirdSegmentIsFatalAndStopsBeforeTheSpline) {
    Lay({"start_line_1x2", "straight_1x2", "no_such_piece", "finish_line_1x2"});
    engine::LogCapture log;
    BuiltTrack* built = Build();
    // The two segments before the unknown one stay placed; the unknown one and those after it are
    // not.
    EXPECT_EQ(built->Segments.size(), 2u);
    EXPECT_TRUE(log.Contains(LogType::Error, "ERROR: track segment not found: no_such_piece"));
    EXPECT_TRUE(log.Contains(LogType::Error, "*** Aborting track building ***"));
    EXPECT_TRUE(built->IssueList[static_cast<std::size_t>(IT::InvalidSegment)]);
    // The finish line is in the list but is never reached, so it is reported as missing on top of
    // the invalid segment.
    EXPECT_TRUE(built->IssueList[static_cast<std::size_t>(IT::MissingFinishLine)]);
    EXPECT_TRUE(built->FoundFatalIssues);
    // Built says that the run came to its end, not that the track is usable. A caller has to look
    // at the fatal flag as well.
    EXPECT_TRUE(built->Built);
    // Both ways of finding the spline are tried: the track does not refer to one, and no object of
    // that name is left behind.
    EXPECT_EQ(built->GetComponent<Track>()->NavigationSpline.Get(), nullptr);
    EXPECT_EQ(FindByName(built->gameObject(), "NavigationSpline"), nullptr);
    // Dressings still ran on the placed segments.
    EXPECT_TRUE(FindByName(built->Segments[0]->gameObject(), "ground")->activeSelf());
}

TEST_F(TrackBuilderTest, IssuesOfJoinsLinesEnvironmentsAndModes) {
    // A flat exit into a banked entry, no start line, a colliding return.
    Lay({"straight_1x1", "banked_corner_left_r3"});
    engine::LogCapture log;
    BuiltTrack* built = Build();
    EXPECT_TRUE(log.Contains(LogType::Warning,
                             "WARNING: mismatched segment join: straight_1x1 -> banked_corner_left_r3 (Flat != Banked_15_Left)"));
    EXPECT_TRUE(built->IssueList[static_cast<std::size_t>(IT::MismatchedSegment)]);
    // The mismatch is marked on the later of the two segments, which is still placed. The build
    // goes on and even gets its spline.
    EXPECT_EQ(built->Segments[1]->State, TrackSegment::States::Warning);
    EXPECT_TRUE(built->IssueList[static_cast<std::size_t>(IT::MissingStartLine)]);
    EXPECT_FALSE(built->FoundFatalIssues);  // neither is fatal
    EXPECT_NE(built->GetComponent<Track>()->NavigationSpline.Get(), nullptr);

    // Four small left corners come back round onto the first one.
    Lay({"start_line_1x2", "corner_left_r1", "corner_left_r1", "corner_left_r1", "corner_left_r1", "corner_left_r1"});
    // The capture lives through the whole test, so it is emptied before each build. Otherwise a
    // message of an earlier section could satisfy a later check.
    log.Clear();
    built = Build();
    EXPECT_TRUE(log.Contains(LogType::Warning, "WARNING: colliding segment: corner_left_r1"));
    EXPECT_TRUE(built->IssueList[static_cast<std::size_t>(IT::CollidingSegment)]);

    // An unknown environment is logged as a warning and yet counts as fatal: the spline is not
    // made, although the two segments are in order.
    data->Data.EnvironmentId = "moon";
    Lay({"start_line_1x2", "finish_line_1x2"});
    log.Clear();
    built = Build();
    EXPECT_TRUE(log.Contains(LogType::Warning, "WARNING: invalid track environment: moon"));
    EXPECT_TRUE(built->FoundFatalIssues);
    EXPECT_EQ(built->GetComponent<Track>()->NavigationSpline.Get(), nullptr);

    // The environment stays in the data between builds. Without this reset the fatal issue of the
    // section above would return and hide what is tested next.
    data->Data.EnvironmentId.reset();
    Lay({"start_line_1x2", "start_line_1x2", "finish_line_1x2", "finish_line_1x2"});
    log.Clear();
    built = Build();
    EXPECT_TRUE(log.Contains(LogType::Warning, "WARNING: multiple start lines in track"));
    EXPECT_TRUE(log.Contains(LogType::Warning, "WARNING: multiple finish lines in track"));
    // Each start line contributes its six places: 2 * 6 = 12.
    EXPECT_EQ(built->GetComponent<Track>()->StartGrid.size(), 12u);
    // After several builds the name still leads to the current track, so no older one stands
    // before it under the parent.
    EXPECT_EQ(FindByName(builder->transform()->parent()->gameObject(), "BuiltTrack"), built->gameObject());

    // This mode fails at the first segment, which leaves no segment placed. The list of the
    // section above is still laid, so its start line is the piece that the message names. The mode
    // stays set on the builder, hence its place at the end.
    builder->BuildMode = TrackBuilder::BuildModes::LinkedCopy;
    log.Clear();
    built = Build();
    EXPECT_TRUE(log.Contains(LogType::Error, "ERROR: failed to create track segment: start_line_1x2"));
    EXPECT_TRUE(built->Segments.empty());
}

TEST(TrackBuilderSnap, QuarterTurnsAndQuarterCellsHalvesToEven) {
    struct Case {
        float Yaw;
        Vector3 Position;
        float SnappedYaw;
        Vector3 Snapped;
        bool RotationWarning, PositionWarning;
    };
    // With cells of 64, horizontal positions snap to steps of 16, heights to steps of 2 and turns
    // to steps of 90 degrees. An error of 0.05 passes silently while one of 0.2 sets the warning,
    // for angles and positions alike. Ties go to the even step, so 135 and 225 degrees both end at
    // 180; rounding halves upwards would send the second to 270.
    const Case cases[] = {
        {89.95f, {16.05f, 0, 0}, 90.0f, {16, 0, 0}, false, false},
        {89.8f, {16.2f, 0, 0}, 90.0f, {16, 0, 0}, true, true},
        {0.0f, {40.0f, 5.0f, 56.0f}, 0.0f, {32, 4, 64}, false, true},   // 2.5 -> 2, 2.5 -> 2, 3.5 -> 4
        {135.0f, {0, 0, 0}, 180.0f, {0, 0, 0}, true, false},            // 1.5 turns -> 2
        {225.0f, {0, 0, 0}, 180.0f, {0, 0, 0}, true, false},            // 2.5 turns -> 2
    };
    for (const Case& c : cases) {
        // The placement goes in as a matrix, so the yaw has to be recovered from it, which is why
        // it is compared with a tolerance.
        const TrackBuilder::Snap snap = TrackBuilder::SnapPlacement(
            Matrix4x4::TRS(c.Position, Quaternion::Euler(0, c.Yaw, 0), Vector3::One()), 64.0f);
        EXPECT_NEAR(snap.Yaw, c.SnappedYaw, 1e-3f) << c.Yaw;
        EXPECT_TRUE(TrackSegment::IsEqual(snap.Position, c.Snapped)) << c.Yaw;
        EXPECT_EQ(snap.InaccurateRotation, c.RotationWarning) << c.Yaw;
        EXPECT_EQ(snap.InaccuratePosition, c.PositionWarning) << c.Yaw;
    }
    const TrackBuilder::Snap off =
        TrackBuilder::SnapPlacement(Matrix4x4::TRS({16.2f, 0, 0}, Quaternion::Identity(), Vector3::One()), 64.0f);
    // The offset leads from the given position to the snapped one: 16 - 16.2 = -0.20. The sign
    // matters to whoever applies it.
    EXPECT_EQ(VectorText(off.Offset), "(-0.20, 0.00, 0.00)");
}

TEST(TrackEnvironmentTerrain, NoiseFlagsBoundsAndVolumes) {
    engine::Engine engine;
    // Gradient noise vanishes at whole-numbered points, which becomes 0.5 once the result is moved
    // to the range 0 to 1. The points include negative coordinates and both sides of 256, where a
    // table of 256 entries wraps round.
    for (Vector3 p : {Vector3(0, 0, 0), Vector3(3, -7, 12), Vector3(-1, 255, 256)}) {
        EXPECT_FLOAT_EQ(Perlin::PerlinNoise(p.x, p.y, p.z), 0.5f);
    }
    EXPECT_NE(Perlin::PerlinNoise(0.3f, 0.7f, 0.1f), 0.5f);
    auto* env = engine::GameObject::Create("env")->AddComponent<TrackEnvironment>();
    // No heights have been made yet, and a tile asked for in that state counts as land.
    EXPECT_EQ(env->GetTerrainTile(5, 5), TrackEnvironment::TerrainTiles::Land);
    for (Vector3 p : {Vector3(100, 0, 100), Vector3(300, 50, 200)}) {
        engine::GameObject* point = engine::GameObject::Create("bound");
        point->transform()->SetPosition(p);
        env->ResetVolumeBounds.emplace_back(point->transform());
    }
    const engine::Bounds bounds = env->CalculateResetBounds();
    // The bounds start at the origin and grow to take in the points. The minimum is therefore (0,
    // 0, 0), not the (100, 0, 100) of the nearer point.
    EXPECT_TRUE(TrackSegment::IsEqual(bounds.Min(), Vector3(0, 0, 0)));
    EXPECT_TRUE(TrackSegment::IsEqual(bounds.Max(), Vector3(300, 50, 200)));

    // One Elevation1 cell: its neighbours get pillars of 16 cells (steps 8).
    env->m_Heights.assign(4096, 0.0f);
    // With these levels a height of 0 is land, nothing is low enough for water, and the 0.9 set
    // below lies above the last level, in Elevation1.
    env->LevelWater = -1.0f, env->LevelLand = 0.5f, env->LevelElevation0 = 0.8f;
    // The heights form a 64 x 64 grid stored row by row, at x + 64 * z. Grid cell (10, 10) is
    // track cell (-22, -22), since the track's cells count from the middle, 32 further on.
    env->m_Heights[10 + 64 * 10] = 0.9f;
    auto* built = engine::GameObject::Create("BuiltTrack")->AddComponent<BuiltTrack>();
    // Two volumes over the same cells: the free one (priority 1) is applied last.
    for (auto [type, priority] : {std::pair{TrackVolume::VolumeTypes::UnOccupied, 1}, std::pair{TrackVolume::VolumeTypes::Occupied, 0}}) {
        engine::GameObject* o = engine::GameObject::Create("volume");
        o->transform()->SetParent(env->transform(), false);
        // -480 / 64 = -7.5, which puts both volumes in the middle of cell -8, the one checked at
        // the end.
        o->transform()->SetPosition({-480, 0, -480});
        auto* volume = o->AddComponent<TrackVolume>();
        volume->VolumeType = type;
        volume->Priority = priority;
    }
    env->ApplyFlags(*built);
    // The pillar fills levels 0 to 15 of the cell next to the peak. Level 16 above it is free, and
    // so is the cell two steps away, even at the ground.
    EXPECT_TRUE(built->HasFlag(10 - 32 + 1, 15, 10 - 32, BuiltTrack::CellFlags::Occupied));
    EXPECT_FALSE(built->HasFlag(10 - 32 + 1, 16, 10 - 32, BuiltTrack::CellFlags::Occupied));
    EXPECT_FALSE(built->HasFlag(10 - 32 + 2, 0, 10 - 32, BuiltTrack::CellFlags::Occupied));
    EXPECT_FALSE(built->HasFlag(-8, 0, -8, BuiltTrack::CellFlags::Occupied));
}

TEST(TrackEnvironmentTerrain, TilePatterns) {
    engine::Engine engine;
    engine::GameObject* root = SegmentLibrary::BuildEnvironment("usa_day");
    auto* env = root->GetComponent<TrackEnvironment>();
    // The true includes inactive objects in the search, so the tile library is found even when it
    // is switched off.
    auto* tiles = root->GetComponentInChildren<TrackEnvironmentLibrary>(true);
    // Hand-made heights: cell (5, 5) is Elevation0 with Elevation1 at -x, -z
    // and the corner; a water cell with land on its -z side.
    env->LevelWater = 0.1f, env->LevelLand = 0.5f, env->LevelElevation0 = 0.8f;
    // Collects the tiles that stand in one grid cell, with their name, height and yaw. The middle
    // of cell 20, for example, is at (20 - 32 + 0.5) * 64 = -736, and a tile within 1 unit of it
    // in x and z belongs to the cell.
    auto tilesAt = [&](int x, int z) {
        std::vector<std::pair<std::string, Vector3>> found;
        engine::Transform* terrain = env->TrackTerrain.Get();
        const Vector3 centre((static_cast<float>(x - 32) + 0.5f) * 64.0f, 0, (static_cast<float>(z - 32) + 0.5f) * 64.0f);
        for (int i = 0; i < terrain->childCount(); ++i) {
            engine::Transform* t = terrain->GetChild(i);
            if (std::abs(t->position().x - centre.x) < 1 && std::abs(t->position().z - centre.z) < 1) {
                found.emplace_back(t->gameObject()->name(), Vector3(t->position().y, t->localEulerAngles().y, 0));
            }
        }
        return found;
    };
    // Generate once for the log line and the tile objects, then classify our own heights.
    engine::LogCapture log;
    env->GenerateTerrain({0.5f, 0.5f, 0.5f}, 1.0f, nullptr);
    EXPECT_EQ(log.Lines().size(), 1u);
    // rfind with position 0 can match at the very start alone, which makes it a test for a prefix.
    EXPECT_EQ(log.Lines()[0].Message.rfind("minP: ", 0), 0u);
    EXPECT_EQ(env->TrackTerrain->childCount(), 0);  // no library, no tiles
    env->GenerateTerrain({0.5f, 0.5f, 0.5f}, 1.0f, tiles);
    // 64 * 64 = 4096. The call before it, without a library, left no tiles, so these all come from
    // the second run.
    EXPECT_EQ(env->TrackTerrain->childCount(), 4096);  // land everywhere: one tile a cell
    const auto land = tilesAt(20, 20);
    // The next line reads the first entry, so an empty result has to stop the test.
    ASSERT_EQ(land.size(), 1u);
    EXPECT_EQ(land[0].first, "terrain_land");
}

// An empty subclass gives the dressing tests a suite name of their own on the same fixture.
class SegmentDressingTest : public TrackBuilderTest {};

TEST_F(SegmentDressingTest, DefaultsExplicitChoicesAndPromotion) {
    Lay({"start_line_1x2", "straight_1x2", "corner_left_r2", "straight_1x1", "finish_line_1x2"});
    data->Data.Segments[1].SegmentVersion = 1;
    // Each entry names a piece and says whether to show it. The last one names a piece that the
    // segment does not have, and the build has to carry on regardless.
    data->Data.Segments[1].Dressings = {{std::string("barrier_standard"), false}, {std::string("boost_pad"), true},
                                        {std::string("not_a_piece"), true}};
    BuiltTrack* built = Build();
    ASSERT_EQ(built->Segments.size(), 5u);
    // Reads the piece's own switch, not that of its parents. A name that is not found fails the
    // test and counts as hidden, so a misspelt piece cannot pass as one that is correctly hidden.
    auto shown = [&](int segment, const char* piece) {
        engine::GameObject* o = FindByName(built->Segments[static_cast<std::size_t>(segment)]->gameObject(), piece);
        EXPECT_NE(o, nullptr) << piece;
        return o != nullptr && o->activeSelf();
    };
    // No choices: the one ambient default, the newer supports' parent rules,
    // the gameplay defaults; other ambient and gameplay pieces hidden.
    EXPECT_TRUE(shown(0, "barrier_standard"));
    EXPECT_FALSE(shown(0, "trees_overhead"));
    EXPECT_TRUE(shown(0, "default_centre_marks"));
    EXPECT_FALSE(shown(0, "boost_pad"));
    // Explicit choices.
    EXPECT_FALSE(shown(1, "barrier_standard"));
    EXPECT_TRUE(shown(1, "boost_pad"));
    // The left corner promotes its left arrow over the barrier.
    const auto defaults = built->Segments[2]->FindAmbientDefaultDressings();
    // The arrow moves to the front of the defaults and takes the barrier's place, so that one
    // ambient piece is shown. The track gives this segment no choices, otherwise those would
    // decide.
    EXPECT_EQ(defaults.front(), "standard_arrow_left");
    EXPECT_TRUE(shown(2, "standard_arrow_left"));
    EXPECT_FALSE(shown(2, "standard_arrow_right"));
    EXPECT_FALSE(shown(2, "barrier_standard"));
    // The first segment shows landing lines, the last its jump lines; the
    // middle ones neither.
    EXPECT_FALSE(shown(3, "gap_landing_lines"));
    EXPECT_FALSE(shown(1, "gap_jump_lines"));
    // A corner warning before the left corner: single sign, left arrow only.
    EXPECT_TRUE(shown(1, "corner_warning_single"));
    // Segment 1 has explicit choices, yet the warning appears: it depends on the corner that
    // follows, not on the list. Segment 3 comes after the corner and shows none.
    EXPECT_TRUE(shown(1, "dress_corner_warning_left"));
    EXPECT_FALSE(shown(1, "dress_corner_warning_right"));
    EXPECT_FALSE(shown(3, "corner_warning_single"));
    // On the ground: ground pieces, no supports.
    EXPECT_TRUE(shown(0, "ground"));
    EXPECT_FALSE(shown(0, "elevated"));
}

TEST_F(SegmentDressingTest, ClassificationByName) {
    // The name ends in left, which decides between the two arrows below: the left one becomes the
    // default, the right one a plain ambient piece.
    engine::GameObject* root = engine::GameObject::Create("seg_left");
    auto* segment = root->AddComponent<TrackSegment>();
    auto child = [](engine::GameObject* parent, const char* name) {
        engine::GameObject* o = engine::GameObject::Create(name);
        o->transform()->SetParent(parent->transform(), false);
        return o;
    };
    // The same kind of name means different things by place. A tunnel piece inside this container
    // keeps its tunnel type, while the one directly under the root is for use outside tunnels.
    engine::GameObject* dressing = child(root, "dressing");
    child(dressing, "tunnel_entry");                  // stays a tunnel entry
    child(root, "tunnel_exit");                       // outside a tunnel
    child(root, "my_jump_lines_piece");               // contains: jump lines
    child(root, "elevated_extra");                    // not exact: nothing
    engine::GameObject* elevated = child(root, "elevated");
    engine::GameObject* elevatedDress = child(elevated, "dress");
    // The lamp becomes a default of the newer kind because it sits in a dress container within
    // elevated. The container itself yields no entry.
    child(elevatedDress, "lamp");                     // under a newer parent
    child(dressing, "standard_arrow_left");
    child(dressing, "standard_arrow_right");
    child(dressing, "wall_exit");                     // reserved
    using DT = TrackSegment::DressingTypes;
    std::vector<std::pair<DT, std::string>> got;
    for (const auto& [type, piece] : segment->FindDressings()) got.emplace_back(type, piece->name());
    // The order is part of the expectation: depth first, a parent before its children, siblings as
    // they were added. The arrows therefore come before tunnel_exit although they were created
    // later.
    const std::vector<std::pair<DT, std::string>> expected = {
        {DT::ShowTunnelEntry, "tunnel_entry"},      {DT::AmbientDefault, "standard_arrow_left"},
        {DT::Ambient, "standard_arrow_right"},      {DT::ShowOutsideTunnelExit, "tunnel_exit"},
        {DT::ShowJumpLines, "my_jump_lines_piece"}, {DT::ShowElevated, "elevated"},
        {DT::AmbientDefaultNewer, "lamp"}};
    EXPECT_EQ(got, expected);
}

TEST(MeshOperationTest, FlipsOnceOnACopy) {
    engine::Engine engine;
    auto mesh = std::make_shared<engine::Mesh>(std::vector<Vector3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, std::vector<int>{0, 1, 2});
    // The flip turns (u, v) into (1 - u, 1 - v), so (1, 0.25) becomes (0, 0.75), and a u of 0.5
    // stays where it is.
    const std::vector<engine::Vector2> uv = {{0.0f, 0.0f}, {1.0f, 0.25f}, {0.5f, 1.0f}};
    mesh->SetUVs(0, uv);
    engine::GameObject* o = engine::GameObject::Create("piece");
    auto* filter = o->AddComponent<engine::MeshFilter>();
    filter->SetSharedMesh(mesh);
    auto* op = o->AddComponent<MeshOperation>();
    op->Operations = {MeshOperation::Ops::FlipTexUVCoords};
    op->OnTrackBuild();
    // A second flip would undo the first and bring u back to 1, so the operation has to remember
    // that it has been applied.
    op->OnTrackBuild();
    EXPECT_EQ(mesh->uv()[1].x, 1.0f);  // the shared mesh is untouched
    EXPECT_EQ(filter->sharedMesh()->uv()[1].x, 0.0f);
    EXPECT_EQ(filter->sharedMesh()->uv()[1].y, 0.75f);
    EXPECT_EQ(filter->sharedMesh()->uv()[2].x, 0.5f);
    // The copy keeps the name of the mesh it was made from, so the name does not tell the two
    // apart.
    EXPECT_EQ(filter->sharedMesh()->name(), mesh->name());

    engine::LogCapture log;
    engine::GameObject* bare = engine::GameObject::Create("bare");
    auto* none = bare->AddComponent<MeshOperation>();
    none->ApplyTime = MeshOperation::ApplyTimes::AtStart;
    none->OnTrackBuild();  // not its time
    EXPECT_FALSE(none->Applied());
    // The direct call does not wait for the set time. With no mesh on the object it logs a warning
    // that names the object, and nothing is thrown.
    none->ApplyMeshOperation();
    EXPECT_TRUE(log.Contains(LogType::Warning, "WARNING: failed to find a mesh to apply MeshOperation to (bare)"));
}

}  // namespace
}  // namespace kiln::test
