// The committed track content is exactly what the generator writes (and, for
// the tracks authored as track data files, what the track builder makes of
// them), both are deterministic, and a scene that lacks a piece a race needs
// is refused with a message naming the scene and the piece.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "core/scene/ComponentUtils.h"
#include "engine/assets/AssetSystem.h"
#include "engine/log/LogCapture.h"
#include "engine/loop/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/storage/Files.h"
#include "tracks/TrackComponents.h"
#include "tracks/TrackGenerator.h"
#include "engine/rendering/RenderSettings.h"
#include "tracks/TrackLighting.h"
#include "tracks/TrackScene.h"
#include "tracks/authoring/TrackExport.h"

namespace kiln::test {
namespace {

namespace fs = std::filesystem;

// Parses the title data afresh on each call. SpecsFromTitleData reports unusable data with
// std::invalid_argument, which is not caught here and so fails the calling test.
std::vector<TrackSpec> Specs() {
    return TrackGenerator::SpecsFromTitleData(engine::ReadFileText(fs::path(KILN_CONTENT_DIR) / "backend/TitleData.json"));
}

fs::path TrackDataFolder() { return fs::path(KILN_CONTENT_DIR) / TrackSceneBuilder::DataFolder; }

// Compares in both directions. The first pass takes what the generator makes and looks for it on
// disk; the second walks the disk and looks for each file among the generated paths, which catches
// leftovers such as the scene of a track since removed from the title data.
TEST(GeneratedContent, TheCommittedFilesAreTheGeneratorsOutputAndNothingElse) {
    std::set<std::string> generated;
    std::vector<GeneratedFile> files = TrackGenerator::SharedFiles();
    engine::Engine engine;
    engine::LogCapture capture;
    // One builder serves all authored tracks in turn. Being declared after the engine, it is
    // destroyed before it.
    TrackSceneBuilder builder;
    int built = 0;
    for (const TrackSpec& spec : Specs()) {
        const fs::path data = TrackSceneBuilder::DataFile(TrackDataFolder(), spec);
        // The presence of a data file alone decides the route: with one the track builder makes
        // the track, without one the generator does. Both results go through
        // TrackGenerator::Files, so the comparison below treats them alike.
        const bool authored = fs::exists(data);
        built += authored ? 1 : 0;
        for (GeneratedFile& file : TrackGenerator::Files(authored ? builder.Build(data, spec) : TrackGenerator::Build(spec))) {
            files.push_back(std::move(file));
        }
    }
    // Every campaign and daily track is authored; the tutorial is generated.
    EXPECT_EQ(built, 18);
    {
        for (const GeneratedFile& file : files) {
            SCOPED_TRACE(file.Path);
            generated.insert(file.Path);
            const fs::path path = fs::path(KILN_CONTENT_DIR) / file.Path;
            // A missing file ends the test here, so the read below never meets an absent path and
            // the folder walk is not reached.
            ASSERT_TRUE(fs::exists(path)) << "missing: run kiln-trackgen and kiln-trackbuild";
            // Comparing inside EXPECT_TRUE reports the hint and the traced path on a mismatch,
            // without printing the file contents.
            EXPECT_TRUE(engine::ReadFileBytes(path) == file.Bytes) << "differs: run kiln-trackgen and kiln-trackbuild";
        }
    }
    // Stray files are looked for in these two folders. A generated file that lies elsewhere is
    // covered by the first pass alone.
    for (const char* folder : {TrackGenerator::SceneFolder, TrackGenerator::DataFolder}) {
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(KILN_CONTENT_DIR) / folder)) {
            if (!entry.is_regular_file()) continue;
            // The lookup works on text, so the path has to take the form of GeneratedFile::Path:
            // relative to the content folder. generic_string gives forward slashes whatever the
            // platform's separator is.
            const std::string path = fs::relative(entry.path(), KILN_CONTENT_DIR).generic_string();
            EXPECT_TRUE(generated.count(path) == 1) << path << " is not the generator's";
        }
    }
}

// Build and Files both run twice, so a result that varies from run to run in either stage shows as
// a difference. The first spec goes through the generator here even if it has a data file.
TEST(GeneratedContent, TheSameSpecGivesTheSameBytes) {
    const TrackSpec spec = Specs().front();
    const std::vector<GeneratedFile> first = TrackGenerator::Files(TrackGenerator::Build(spec));
    const std::vector<GeneratedFile> second = TrackGenerator::Files(TrackGenerator::Build(spec));
    // The loop indexes both lists by the size of the first, so unequal sizes have to stop the
    // test.
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].Path, second[i].Path);
        EXPECT_TRUE(first[i].Bytes == second[i].Bytes) << first[i].Path;
    }
}

// The same builder makes each track twice in a row. State left over from the first build that
// leaked into the second would therefore show as differing bytes.
TEST(GeneratedContent, BuildingADataFileTwiceGivesTheSameBytes) {
    engine::Engine engine;
    engine::LogCapture capture;
    TrackSceneBuilder builder;
    for (const TrackSpec& spec : Specs()) {
        if (spec.SceneName != "usa_hard_02" && spec.SceneName != "alpine_medium_01") continue;
        const fs::path data = TrackSceneBuilder::DataFile(TrackDataFolder(), spec);
        const std::vector<GeneratedFile> first = TrackGenerator::Files(builder.Build(data, spec));
        const std::vector<GeneratedFile> second = TrackGenerator::Files(builder.Build(data, spec));
        ASSERT_EQ(first.size(), second.size());
        for (std::size_t i = 0; i < first.size(); ++i) {
            EXPECT_EQ(first[i].Path, second[i].Path);
            EXPECT_TRUE(first[i].Bytes == second[i].Bytes) << first[i].Path;
        }
    }
}

TEST(GeneratedContent, EveryTitleDataSceneIsGeneratedOnceWithinTheLimits) {
    const std::vector<TrackSpec> specs = Specs();
    std::set<std::string> scenes;
    for (const TrackSpec& spec : specs) {
        // insert reports false for an address already in the set, so a duplicate fails. The
        // address is what must be unique, not the scene name: usa_easy_01 exists under both
        // Campaign and Daily.
        EXPECT_TRUE(scenes.insert(TrackGenerator::SceneAddress(spec)).second);
        EXPECT_TRUE(spec.RaceType == "Tutorial" || spec.RaceType == "Campaign" || spec.RaceType == "Daily");
        // The comparison is strict: a gold time equal to the qualifying time fails too.
        EXPECT_GT(spec.QualifyingTime, spec.GoldTime);
    }
    // The tutorial, 15 campaign tracks and the three daily scenes.
    EXPECT_EQ(specs.size(), 19u);
    EXPECT_TRUE(scenes.count("Assets/Scenes/Tracks/Tutorial/tutorial"));
    EXPECT_TRUE(scenes.count("Assets/Scenes/Tracks/Daily/usa_hard_01"));
}

TEST(GeneratedContent, TitleDataThatCannotNameATrackIsRefused) {
    // The value of TrackData is itself JSON held in a string, hence the escaped quotes. The key t
    // is the track's name, which the third message repeats. In the last case the gold time of
    // 50000 is above the qualifying time of 40000, while the messages require it to be below.
    const struct {
        const char* json;
        const char* message;
    } cases[] = {
        {R"({})", "no \"TrackData\""},
        {R"({"TrackData": "{}"})", "names no track"},
        {R"({"TrackData": "{\"t\": {\"RaceType\": \"Campaign\", \"TierId\": \"x\", \"QualifyingTime\": 60000, \"MedalTimes\": [50000]}}"})",
         "track t has no SceneName"},
        {R"({"TrackData": "{\"t\": {\"RaceType\": \"Campaign\", \"SceneName\": \"../x\", \"TierId\": \"x\", \"QualifyingTime\": 60000, \"MedalTimes\": [50000]}}"})",
         "cannot name a scene file"},
        {R"({"TrackData": "{\"t\": {\"RaceType\": \"Campaign\", \"SceneName\": \"x\", \"TierId\": \"x\", \"QualifyingTime\": 40000, \"MedalTimes\": [50000]}}"})",
         "below the qualifying time"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        try {
            // Reaching the next line means that nothing was thrown. An exception of another type
            // passes the handler and fails the test as well.
            TrackGenerator::SpecsFromTitleData(c.json);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

// A loaded generated scene with one piece taken away at a time.
TEST(TrackSceneCheck, AScenelackingAPieceIsRefusedNamingTheSceneAndThePiece) {
    RegisterTrackComponents();
    engine::LogCapture capture;
    const std::string address = "Assets/Scenes/Tracks/Campaign/usa_easy_01";
    // Each case pairs the words expected at the end of the message with the change that provokes
    // them. The road is merely switched off, not destroyed, so an inactive road has to count as
    // missing collision.
    const struct {
        const char* piece;
        std::function<void(Track&)> remove;
    } cases[] = {
        {"navigation spline", [](Track& t) { t.NavigationSpline = nullptr; }},
        {"start grid", [](Track& t) { t.StartGrid.clear(); }},
        {"finish line",
         [](Track& t) { engine::Object::DestroyImmediate(ComponentUtils::FindFirstInChildren(t.gameObject(), "FinishLine")); }},
        {"road collision", [](Track& t) { ComponentUtils::FindFirstInChildren(t.gameObject(), "Road")->SetActive(false); }},
        {"Track root", [](Track& t) { engine::Object::DestroyImmediate(t.gameObject()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.piece);
        // A new engine and a newly loaded scene for each case keep one removal from affecting the
        // next.
        engine::Engine engine;
        engine::AssetSystem assets(KILN_CONTENT_DIR);
        auto scene = assets.LoadSceneAsync(address);
        scene.WaitForCompletion();
        ASSERT_EQ(scene.Status(), engine::AsyncOperationStatus::Succeeded);
        // A TrackSceneError here is not caught and fails the test, so the refusal further down can
        // come from the removal alone.
        Track& track = RequireTrackScene(address);  // whole, it passes
        // The last case destroys the object that holds this Track, so the reference must not be
        // used after this call. No frame runs before the second check, which is why the removals
        // have to take effect at once.
        c.remove(track);
        try {
            RequireTrackScene(address);
            ADD_FAILURE() << "accepted";
        } catch (const TrackSceneError& error) {
            EXPECT_EQ(std::string(error.what()), "Track scene '" + address + "': no " + c.piece);
        }
    }
}

}  // namespace
}  // namespace kiln::test

namespace kiln::test {
namespace {

TEST(GeneratedContent, AGeneratedSceneCarriesItsInitialisedLighting) {
    RegisterTrackComponents();
    engine::LogCapture capture;
    engine::Engine engine;
    // Render settings are static and outlive the engine. Without a reset, the probe and reflection
    // checks below could pass on values that an earlier test had set.
    engine::RenderSettings::Reset();
    engine::AssetSystem assets(KILN_CONTENT_DIR);
    auto scene = assets.LoadSceneAsync("Assets/Scenes/Tracks/Daily/usa_easy_01");
    scene.WaitForCompletion();
    ASSERT_EQ(scene.Status(), engine::AsyncOperationStatus::Succeeded);
    auto* lighting = engine::Object::FindObjectOfType<TrackLighting>();
    ASSERT_NE(lighting, nullptr);
    ASSERT_NE(lighting->TunnelAmbientLightingSetup(), nullptr);
    EXPECT_TRUE(lighting->mDrivingLightsAlwaysOn);  // dusk
    // Loading the scene brings in the lighting component; this call is what the checks of the
    // probe, the reflection and the volume weight rely on. It is made by hand because no race is
    // loaded here.
    lighting->OnRaceLoaded({});
    // A default-constructed probe stands for no ambient light having been set.
    EXPECT_NE(engine::RenderSettings::ambientProbe(), engine::SphericalHarmonicsL2());
    ASSERT_NE(engine::RenderSettings::customReflection(), nullptr);
    EXPECT_EQ(engine::RenderSettings::customReflection()->name(), "DuskReflection");
    EXPECT_EQ(lighting->_GlobalVolume->weight, 1.0f);
    EXPECT_EQ(lighting->_TunnelVolume->gameObject()->name(), "Tunnel Volume");
    engine::RenderSettings::Reset();
}

}  // namespace
}  // namespace kiln::test

namespace kiln::test {
namespace {

TEST(TrackSceneCheck, ABrokenRoadHierarchyFileLeavesTheSceneWithoutRoadCollision) {
    RegisterTrackComponents();
    engine::LogCapture capture;
    engine::Engine engine;
    // The asset system is rooted in the fixtures instead of the content folder, so the short
    // address Broken resolves there.
    engine::AssetSystem assets(std::filesystem::path(KILN_FIXTURES_DIR) / "tracks");
    auto scene = assets.LoadSceneAsync("Broken");
    scene.WaitForCompletion();
    // The load itself succeeds although a component of the scene fails while waking up. The load
    // status is therefore no proof of a usable track, and RequireTrackScene has to be asked.
    ASSERT_EQ(scene.Status(), engine::AsyncOperationStatus::Succeeded);
    // The shape's wake-up refuses the file (logged) and the check names what is missing.
    EXPECT_GE(capture.Count(engine::LogType::Exception), 1);
    try {
        RequireTrackScene("Broken");
        ADD_FAILURE() << "accepted";
    } catch (const TrackSceneError& error) {
        EXPECT_EQ(std::string(error.what()), "Track scene 'Broken': no road collision");
    }
}

}  // namespace
}  // namespace kiln::test
