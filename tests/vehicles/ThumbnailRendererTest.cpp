/*
 * Drives a thumbnail renderer over the real content folder, with its pictures written to a
 * temporary folder, and checks the files, the cache and the notices that result. The fixture loads
 * the renderer and the vehicle loader as assets, fills a catalogue from the content data and
 * connects them. A test then starts a run with ProcessPlayerVehicleThumbnails and steps frames
 * until IsFinished, since a run is spread over frames. Clean-up is separate: it is started by its
 * own call and must be waited for before the folder is looked at.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/AssetSystem.h"
#include "engine/formats/Png.h"
#include "engine/json/ClientJsonPlugin.h"
#include "engine/json/Json.h"
#include "engine/storage/TextResources.h"
#include "tests/engine/SceneTestSupport.h"
#include "tests/engine/StorageTestSupport.h"
#include "vehicles/ThumbnailRenderer.h"
#include "race/RaceRegistration.h"
#include "vehicles/VehicleComponents.h"
#include "vehicles/VehicleCustomisationData.h"
#include "vehicles/VehicleLoader.h"

namespace kiln {
namespace {

namespace fs = std::filesystem;
using Catalogue = VehicleCustomisationData;

// Counts notices so that the tests can require exactly one for a whole run, however many cars it
// covers.
struct CountingSubscriber : IThumbnailRendererSubscriber {
    void OnThumbnailRenderCacheUpdated(ThumbnailRenderer&) override { ++Calls; }
    int Calls = 0;
};

// Members are destroyed in reverse order, so the handles go before the asset system they came
// from, and the temporary folder goes last.
class ThumbnailRendererTest : public engine::test::SceneTest {
protected:
    ThumbnailRendererTest() {
        RegisterVehicleComponents();
        RegisterRaceComponents();
        assets = std::make_unique<engine::AssetSystem>(KILN_CONTENT_DIR);
        // Both loads are started before either is waited for. Component types are registered
        // above, ahead of the first load.
        loaderHandle = assets->LoadAssetAsync<VehicleLoader>("Data/VehicleLoader");
        rendererHandle = assets->LoadAssetAsync<ThumbnailRenderer>("Data/ThumbnailRenderer");
        loader = loaderHandle.WaitForCompletion();
        renderer = rendererHandle.WaitForCompletion();
        const engine::TextResources resources(KILN_CONTENT_DIR);
        // The metadata is JSON held as a string inside JSON, so it is parsed twice: the outer
        // document here, then the string under "VehicleMetadata" into an ordered map keyed by
        // vehicle id.
        const engine::Json json = engine::ParseJson(resources.Load("Data/VehicleCustomisationData")->Text);
        catalogue.SetSourceData(
            engine::ClientJsonPlugin::DeserializeObject<engine::OrderedMap<std::string, Catalogue::CustomisationVehicleData>>(
                json.at("VehicleMetadata").get<std::string>()),
            {});
        catalogue.RebuildForTests();
        data = std::make_shared<engine::PersistentData>(folder.Path());
        renderer->Initialise(*loader, catalogue);
        renderer->SetPersistentData(data);
        renderer->SetUserPath("kiln-PLAYER1");
        renderer->Subscribe(subscriber);
    }
    ~ThumbnailRendererTest() override {
        // Unsubscribing comes first so that the unload cannot call the subscriber during teardown.
        // A run still going is then given up to five frames to wind down while the loader,
        // catalogue and assets are still alive.
        renderer->Unsubscribe(subscriber);
        renderer->UnloadVehicleThumbnails();
        for (int i = 0; i < 5 && !renderer->IsFinished(); ++i) Frame();
    }

    // The frame limit turns a run that never ends into a failure instead of a hang. A failed
    // ASSERT here returns only from this helper, so the calling test carries on.
    void RunUntilFinished(int maxFrames = 600) {
        for (int frame = 0; frame < maxFrames && !renderer->IsFinished(); ++frame) Frame();
        ASSERT_TRUE(renderer->IsFinished());
    }

    std::vector<std::string> Files() const { return data->ListFiles(renderer->CachePath(), "*"); }

    engine::TemporaryFolder folder;
    std::unique_ptr<engine::AssetSystem> assets;
    engine::AssetHandle<VehicleLoader> loaderHandle;
    engine::AssetHandle<ThumbnailRenderer> rendererHandle;
    VehicleLoader* loader = nullptr;
    ThumbnailRenderer* renderer = nullptr;
    Catalogue catalogue;
    std::shared_ptr<engine::PersistentData> data;
    CountingSubscriber subscriber;
};

TEST_F(ThumbnailRendererTest, EveryCarGetsAPictureFileNamedByItsSetupHash) {
    // With no callback, each car is drawn in its default setup, which is why the names below are
    // built from DefaultVehicleSetup.
    renderer->ProcessPlayerVehicleThumbnails(nullptr);
    EXPECT_FALSE(renderer->IsFinished());
    RunUntilFinished();
    EXPECT_EQ(subscriber.Calls, 1);
    const std::vector<std::string> files = Files();
    // The equal count, together with the name check for each car below, proves that the folder
    // holds no other files.
    ASSERT_EQ(files.size(), catalogue.Vehicles.size());
    for (const auto& [id, vehicle] : catalogue.Vehicles) {
        const ReadOnlyVehicleSetup& setup = vehicle->DefaultVehicleSetup();
        const std::string name = id + "=" + std::to_string(setup.GetHashCode()) + ".png";
        ASSERT_TRUE(data->FileExists(renderer->CachePath() + "/" + name)) << name;
        const engine::RgbaImage image = engine::DecodePng(data->ReadAllBytes(renderer->CachePath() + "/" + name));
        EXPECT_EQ(image.Width, 256);
        EXPECT_EQ(image.Height, 144);
        // The car fills the middle and leaves the corners clear.
        EXPECT_EQ(image.Pixels[3], 0) << id;
        int covered = 0;
        // Pixels are four bytes each with alpha last, so alpha values sit at 3, 7, 11 and so on.
        // Only fully opaque pixels are counted; blended edges are not.
        for (std::size_t at = 3; at < image.Pixels.size(); at += 4) covered += image.Pixels[at] == 255;
        // Of 256 * 144 = 36864 pixels, more than 3686 and fewer than 33177 must be opaque. An
        // empty picture fails the first bound and a filled background the second.
        EXPECT_GT(covered, 256 * 144 / 10) << id;
        EXPECT_LT(covered, 256 * 144 * 9 / 10) << id;
        EXPECT_NE(renderer->GetThumbnailForVehicleSetup(setup), nullptr);
    }
    // The loader left nothing behind, and the scene is gone.
    EXPECT_EQ(loader->LiveInstanceCount(), 0);
    EXPECT_FALSE(engine::SceneManager::GetSceneByName("ThumbnailScene").IsValid());
    EXPECT_EQ(Reports(), std::vector<std::string>{});

    // A second process finds the files and draws nothing.
    renderer->UnloadVehicleThumbnails();
    Frame();
    const int loadsBefore = loader->LiveInstanceCount();
    renderer->ProcessPlayerVehicleThumbnails(nullptr);
    RunUntilFinished();
    EXPECT_EQ(loader->LiveInstanceCount(), loadsBefore);
    EXPECT_FALSE(engine::SceneManager::GetSceneByName("ThumbnailScene").IsValid());
    // A run that finds all its pictures on disk still sends its notice.
    EXPECT_EQ(subscriber.Calls, 2);
}

TEST_F(ThumbnailRendererTest, ANewLookRendersASecondFileAndTheCleanUpKeepsTheNewest) {
    renderer->ProcessPlayerVehicleThumbnails(nullptr);
    RunUntilFinished();
    const ReadOnlyVehicleSetup& original = catalogue.Vehicles.at("reference_muscle")->DefaultVehicleSetup();
    EditableVehicleSetup repainted;
    repainted.ApplySetup(original);
    repainted.EquipItem(std::string("paint_green"), VehicleCustomisationCategory::BodyPaint);
    // The setup's hash is part of the file name, so the repainted car gets a file of its own
    // beside the original's.
    const ReadOnlyVehicleSetup look(repainted);
    EXPECT_EQ(renderer->GetThumbnailForVehicleSetup(look), nullptr);  // a different look
    // The callback gives a setup for one car only. The cars answered with nullopt keep their
    // default look and their existing files, so the folder grows by just one.
    renderer->ProcessPlayerVehicleThumbnails([&](const std::string& id, const std::string&) {
        return id == "reference_muscle" ? std::optional<ReadOnlyVehicleSetup>(look) : std::nullopt;
    });
    EXPECT_EQ(renderer->GetThumbnailForVehicleSetup(look), nullptr);  // while it is drawn
    RunUntilFinished();
    ASSERT_NE(renderer->GetThumbnailForVehicleSetup(look), nullptr);
    // The cache now holds the new look for this car, so the original is no longer found there even
    // though its file is still on disk.
    EXPECT_EQ(renderer->GetThumbnailForVehicleSetup(original), nullptr);
    ASSERT_EQ(Files().size(), catalogue.Vehicles.size() + 1);

    // The older file of the car goes; every other car keeps its one file.
    const std::string oldFile = renderer->CachePath() + "/reference_muscle=" + std::to_string(original.GetHashCode()) + ".png";
    const auto now = fs::last_write_time(data->FullPath(oldFile));
    // Both files were written moments apart, so the old one is set back an hour to leave no doubt
    // about which is newer.
    fs::last_write_time(data->FullPath(oldFile), now - std::chrono::hours(1));
    renderer->CleanupThumbnailDirectory();
    renderer->WaitForCleanup();
    EXPECT_FALSE(data->FileExists(oldFile));
    EXPECT_EQ(Files().size(), catalogue.Vehicles.size());
}

TEST_F(ThumbnailRendererTest, CleanUpKeysByTheNameBeforeEqualsOrDotAndBreaksTiesByListing) {
    const std::string folderPath = renderer->CachePath();
    const auto base = fs::file_time_type::clock::now();
    data->CreateDirectory(folderPath);
    // One byte of content is enough, as these files are told apart by name and time alone. Ages
    // are counted from a single base time, so the two car_b files get exactly equal times.
    const auto write = [&](const std::string& name, int ageHours) {
        data->WriteAllBytes(folderPath + "/" + name, std::vector<std::uint8_t>{1});
        const auto path = data->FullPath(folderPath + "/" + name);
        fs::last_write_time(path, base - std::chrono::hours(ageHours));
    };
    write("car_a=1.png", 2);
    write("car_a=2.png", 1);   // newer: kept
    write("car_b=5.png", 3);
    write("car_b=6.png", 3);   // same time, listed later: deleted
    write("car_c.png", 1);
    write("car_c=9.png", 2);   // keyed "car_c" too: older, deleted
    write("plain", 1);         // keyed by the whole name
    renderer->CleanupThumbnailDirectory();
    renderer->WaitForCleanup();
    // The seven files fall under four keys, car_a, car_b, car_c and plain, and one file is left
    // for each.
    EXPECT_EQ(Files(), (std::vector<std::string>{"car_a=2.png", "car_b=5.png", "car_c.png", "plain"}));
}

TEST_F(ThumbnailRendererTest, UnsafeNamesNeverBecomePathsAndDamagedFilesAreDrawnAgain) {
    // A user path that climbs out of its folder is refused: the cache path becomes empty and a
    // report is made. The good path is set again below so that the rest of the test has a folder
    // to use.
    renderer->SetUserPath("../other-player");
    EXPECT_TRUE(renderer->CachePath().empty());
    ASSERT_FALSE(Reports().empty());
    renderer->SetUserPath("kiln-PLAYER1");

    engine::OrderedMap<std::string, Catalogue::CustomisationVehicleData> cars;
    Catalogue::CustomisationVehicleData escape;
    escape.VehicleClassId = "muscle";
    // The id becomes part of the file name, so one containing path separators must get no cache
    // entry. The run still has to finish normally.
    cars.insert_or_assign("../../escape", escape);
    Catalogue hostile;
    hostile.SetSourceData(cars, {});
    hostile.RebuildForTests();
    renderer->Initialise(*loader, hostile);
    renderer->ProcessPlayerVehicleThumbnails(nullptr);
    RunUntilFinished();
    EXPECT_TRUE(renderer->Cache().empty());
    EXPECT_FALSE(fs::exists(folder.Path() / "escape=0.png"));

    // A damaged picture is not taken as good: it is drawn again.
    renderer->Initialise(*loader, catalogue);
    const ReadOnlyVehicleSetup& setup = catalogue.Vehicles.at("rally_fjord")->DefaultVehicleSetup();
    const std::string file = renderer->CachePath() + "/rally_fjord=" + std::to_string(setup.GetHashCode()) + ".png";
    data->CreateDirectory(renderer->CachePath());
    // The file has the right name for the setup, so a check by name alone would accept it. It
    // begins like a PNG but stops after six bytes, short even of the eight-byte signature, so only
    // reading it shows the damage.
    data->WriteAllBytes(file, std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', 0, 0});
    renderer->ProcessPlayerVehicleThumbnails(nullptr);
    RunUntilFinished();
    ASSERT_NE(renderer->GetThumbnailForVehicleSetup(setup), nullptr);
    EXPECT_EQ(engine::DecodePng(data->ReadAllBytes(file)).Width, 256);

    // Names keep a negative hash's minus sign.
    for (const auto& [id, entry] : renderer->Cache()) {
        // The hash is signed and written in plain decimal, so a hash of -5 gives "id=-5.png".
        EXPECT_EQ(entry->AssetPath(), renderer->CachePath() + "/" + id + "=" + std::to_string(entry->AssetHash()) + ".png");
    }
}

TEST_F(ThumbnailRendererTest, UnloadingWhileDrawingCancelsAndStillTellsSubscribers) {
    renderer->ProcessPlayerVehicleThumbnails(nullptr);
    // A few frames put the run under way, so the unload below interrupts work in progress rather
    // than a run that has not begun.
    for (int frame = 0; frame < 3; ++frame) Frame();
    renderer->ProcessPlayerVehicleThumbnails(nullptr);  // already running: nothing new starts
    renderer->UnloadVehicleThumbnails();
    RunUntilFinished();
    // Two calls to process and one cancel add up to a single notice: the second call joined the
    // run already going, and the cancelled run still reported its end.
    EXPECT_EQ(subscriber.Calls, 1);
    EXPECT_TRUE(renderer->Cache().empty());
    Frame();
    // A cancelled run must clear up as fully as a finished one, leaving no loaded car and no
    // thumbnail scene.
    EXPECT_EQ(loader->LiveInstanceCount(), 0);
    EXPECT_FALSE(engine::SceneManager::GetSceneByName("ThumbnailScene").IsValid());
}

}  // namespace
}  // namespace kiln
