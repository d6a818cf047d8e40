#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <filesystem>
#include <memory>
#include <optional>

#include "backend/client/GhostWebTransport.h"
#include "backend/client/PlayFabClientAPI.h"
#include "backend/client/PlayFabInProcessTransport.h"
#include "engine/assets/AssetSystem.h"
#include "engine/audio/SoundEngine.h"
#include "engine/loop/Engine.h"
#include "engine/loop/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/storage/Files.h"
#include "engine/storage/PersistentData.h"
#include "race/HeadlessRace.h"
#include "race/Player.h"
#include "race/RaceBehaviour.h"
#include "race/RaceComponents.h"
#include "race/RaceLoader.h"
#include "race/RaceManager.h"
#include "race/RaceRegistration.h"
#include "race/RaceRunner.h"
#include "race/controls/ControlScheme.h"
#include "race/controls/ScriptedDriverInputBinding.h"
#include "race/ghosts/GhostFileService.h"
#include "race/ghosts/GhostInputDriver.h"
#include "race/ghosts/GhostLapWatch.h"
#include "race/ghosts/GhostRecorder.h"
#include "service/BackendService.h"
#include "tracks/TrackComponents.h"
#include "vehicles/VehicleComponents.h"
#include "vehicles/VehicleController.h"
#include "vehicles/VehicleLoader.h"

namespace kiln {
namespace {

// One lap of `kiln race` on a fresh engine: the content's track and car
// through the race loader, driven by the scripted driver or, given a ghost,
// by its recorded inputs (`--driver ghost FILE`), raced against a rival
// ghost on a ghost car when one is given. The accepted recording comes back
// with the runner's result.
struct KilnRaceLapOptions {
    const Ghost* Inputs = nullptr;
    const Ghost* Rival = nullptr;
    std::string PlayerId = "kiln-headless";
};

struct KilnRaceLap {
    RaceRunner::Result Result;
    Ghost Recording;
    GhostLapWatch::Lap Rival;
    // Race steps whose steering, throttle or brake was off the file's grid
    // (a value the file cannot hold exactly).
    int OffGridSteps = 0;
};

bool OnGrid(float value) { return Ghost::FromSByte(Ghost::ToSByte(value)) == value; }

KilnRaceLap DriveKilnRaceLap(const char* trackName, const KilnRaceLapOptions& options = {}) {
    const Ghost* inputs = options.Inputs;
    engine::Engine engine;
    engine::AssetSystem assets{KILN_CONTENT_DIR};
    engine::Time::SetFixedDeltaTime(RaceComponents::FixedStep);
    if (!engine::SoundEngine::IsInitialized()) engine::SoundEngine::Initialize();
    RegisterVehicleComponents();
    RegisterRaceComponents();
    RegisterTrackComponents();
    const std::filesystem::path content(KILN_CONTENT_DIR);
    const HeadlessTrackInfo track = HeadlessTrackInfo::Find(content / "backend" / "TitleData.json", trackName);
    auto vehicleLoader = assets.LoadAssetAsync<VehicleLoader>("Data/VehicleLoader");
    EXPECT_NE(vehicleLoader.WaitForCompletion(), nullptr);
    auto config = RaceConfig::CreateDefaultConfig(track.Id, track.SceneName, DefaultVehicleSetup(content, track.VehicleId),
                                                  track.RaceType, options.PlayerId, "Player");
    if (options.Rival != nullptr) {
        config->Ghosts = std::vector<RaceConfig::GhostConfig>{
            RaceConfig::GhostConfig{DefaultVehicleSetup(content, track.VehicleId), {}, std::nullopt, false}};
    }
    RaceLoader* loader = RaceLoader::Create();
    loader->Load(config, vehicleLoader.Result());
    RaceComponents& race = RunRaceLoad(engine, *loader, RaceRunner::DefaultFrameTime);
    engine::Object::Destroy(loader->gameObject());

    std::unique_ptr<ScriptedDriverInputBinding> scripted;
    std::optional<GhostInputDriver> ghostDriver;
    if (inputs != nullptr) {
        ghostDriver.emplace(race, *inputs);
    } else {
        scripted = std::make_unique<ScriptedDriverInputBinding>(*race.LocalPlayer()->Vehicle, *race.Track());
        race.LocalPlayer()->Behaviour()->ControlScheme->AddInputBinding(scripted.get());
    }
    KilnRaceLap lap;
    const VehicleController& car = *race.LocalPlayer()->Controller();
    const std::uint64_t probe = race.PhysicsSimulation().PostTransformUpdateEventHandlers.Subscribe([&] {
        if (race.RaceManager->Stage != RaceManager::RaceStage::Race) return;
        if (OnGrid(car.SteeringAngle) && OnGrid(car.ThrottlePosition) && OnGrid(car.BrakePosition)) return;
        ++lap.OffGridSteps;
    });
    if (options.Rival != nullptr) race.GhostRecorder->SetReplayGhost(0, options.Rival);
    GhostLapWatch rival(race);
    RaceRunner runner(engine, race);
    lap.Result = runner.Run(300.0f);
    race.PhysicsSimulation().PostTransformUpdateEventHandlers.Unsubscribe(probe);
    if (options.Rival != nullptr) lap.Rival = rival.Laps().at(0);
    lap.Recording = *race.GhostRecorder->GetRecordingTarget(0)->LastRecording;
    return lap;
}

// A scripted lap's steering is off the file's grid (the driver's own
// values, and the control scheme's build-up toward them), so its replay is a
// slightly different lap. The replay's own inputs lie on the grid: recorded,
// written to a file, read back and replayed input-only, that lap ends at its
// recorded finish time in the same bits.
TEST(KilnRaceGhostsTest, ALapWhoseInputsLieOnTheGridReplaysFromItsFileBitForBit) {
    const KilnRaceLap scripted = DriveKilnRaceLap("usa_easy_01");
    ASSERT_TRUE(scripted.Result.Finished);
    const KilnRaceLap recorded = DriveKilnRaceLap("usa_easy_01", {.Inputs = &scripted.Recording});
    ASSERT_TRUE(recorded.Result.Finished);
    EXPECT_EQ(recorded.OffGridSteps, 0);
    ASSERT_EQ(recorded.Recording.Time, recorded.Result.FinishTime);

    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("kiln-input-replay-" + std::to_string(::getpid()) + ".bytes");
    const auto bytes = GhostFileService::SerializeToBytes(recorded.Recording);
    ASSERT_TRUE(bytes.has_value());
    engine::WriteFileAtomic(file, *bytes);
    const std::unique_ptr<Ghost> read = GhostFileService::LoadGhostFromStream(engine::ReadFileBytes(file));
    std::filesystem::remove(file);
    ASSERT_NE(read, nullptr);

    const KilnRaceLap replayed = DriveKilnRaceLap("usa_easy_01", {.Inputs = read.get()});
    ASSERT_TRUE(replayed.Result.Finished);
    EXPECT_EQ(replayed.Result.FinishTime, read->Time);
    EXPECT_EQ(replayed.Result.Steps, recorded.Result.Steps);
    EXPECT_EQ(replayed.Result.Splits, recorded.Result.Splits);
    // The step that crosses the finish (and the rest of its frame) runs on
    // inputs past the recording's last frame, taken a step late: the scripted
    // lap's for the recorded lap, the last frame held for a replay. The end
    // state is compared with the same recording replayed from memory.
    const KilnRaceLap fromMemory = DriveKilnRaceLap("usa_easy_01", {.Inputs = &recorded.Recording});
    EXPECT_EQ(replayed.Result.StateHash, fromMemory.Result.StateHash);
    ASSERT_EQ(replayed.Recording.Length(), recorded.Recording.Length());
    for (int i = 0; i < recorded.Recording.Length(); ++i) {
        const GhostFrame& x = recorded.Recording.Frames[static_cast<std::size_t>(i)];
        const GhostFrame& y = replayed.Recording.Frames[static_cast<std::size_t>(i)];
        ASSERT_EQ(std::memcmp(&x.Position, &y.Position, sizeof x.Position), 0) << i;
        ASSERT_EQ(std::memcmp(&x.Rotation, &y.Rotation, sizeof x.Rotation), 0) << i;
        ASSERT_EQ(std::memcmp(&x.Speed, &y.Speed, sizeof x.Speed), 0) << i;
    }
}

// The embedded back end and its ghost web service, seeded from the game's
// content, as `kiln race --player` runs them; each step of a test brings its
// own engine, as each run of the command does.
class KilnRaceGhostServiceTest : public ::testing::Test {
protected:
    static constexpr const char* Base = "http://127.0.0.1/";

    struct Host : engine::Component {
        std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<Host>(*this); }
    };
    struct Account {
        std::string PlayerId;
        std::string Ticket;
    };

    KilnRaceGhostServiceTest()
        : folder(std::filesystem::temp_directory_path() / ("kiln-race-ghosts-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        backend::BackendServiceSettings settings;
        settings.DatabasePath = (folder / "backend.sqlite3").string();
        settings.ContentFolder = std::filesystem::path(KILN_CONTENT_DIR) / "backend";
        service = std::make_unique<backend::BackendService>(settings);
        files = std::make_unique<engine::PersistentData>(folder);
    }
    ~KilnRaceGhostServiceTest() override {
        service.reset();
        std::filesystem::remove_all(folder);
    }

    static void Pump(engine::Engine& engine, const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            engine.RunFrame(1.0f / 30.0f, 1.0f / 30.0f, 0);
            if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(done()) << "no answer";
    }

    Account SignIn(engine::Engine& engine, const std::string& customId) {
        backend::PlayFabClientAPI client(
            engine.dispatcher(), std::make_unique<backend::PlayFabInProcessTransport>(engine.dispatcher(), *service), "kiln");
        backend::LoginWithCustomIDRequest login;
        login.CreateAccount = true;
        login.CustomId = customId;
        login.TitleId = "kiln";
        std::shared_ptr<const backend::LoginResult> result;
        bool failed = false;
        client.LoginWithCustomID(
            login, [&](std::shared_ptr<const backend::LoginResult> r) { result = std::move(r); },
            [&](const backend::PlayFabError&) { failed = true; });
        Pump(engine, [&] { return result != nullptr || failed; });
        EXPECT_NE(result, nullptr);
        return result ? Account{result->PlayFabId, result->SessionTicket} : Account{};
    }

    std::unique_ptr<GhostFileService> Ghosts(engine::Component& host, backend::IGhostWebTransport& web,
                                             const Account& account) {
        GhostFileService::Environment environment;
        environment.Files = files.get();
        environment.RoutineHost = engine::Ref<engine::Component>(&host);
        environment.TitleId = "kiln";
        environment.PlayerId = account.PlayerId;
        environment.SessionTicket = account.Ticket;
        environment.ConnectionString = Base;
        environment.Web = &web;
        return std::make_unique<GhostFileService>(environment);
    }

    std::filesystem::path folder;
    std::unique_ptr<backend::BackendService> service;
    std::unique_ptr<engine::PersistentData> files;
};

TEST_F(KilnRaceGhostServiceTest, AnHonestKilnRaceLapIsAcceptedAndRacedFromAnotherAccount) {
    Account alice;
    Account bob;
    {
        engine::Engine engine;
        alice = SignIn(engine, "alice");
        bob = SignIn(engine, "bob");
    }
    ASSERT_FALSE(alice.PlayerId.empty());
    ASSERT_FALSE(bob.PlayerId.empty());
    const KilnRaceLap honest = DriveKilnRaceLap("usa_easy_01", {.PlayerId = alice.PlayerId});
    ASSERT_TRUE(honest.Result.Finished);
    const Ghost& lap = honest.Recording;
    ASSERT_EQ(lap.Time, honest.Result.FinishTime);

    std::unique_ptr<Ghost> downloaded;
    {
        engine::Engine engine;
        Host* host = engine::GameObject::Create("Application")->AddComponent<Host>();
        backend::GhostInProcessTransport web(
            engine.dispatcher(), Base,
            [this](const backend::GhostEndpointRequest& request) -> std::optional<backend::GhostEndpointReply> {
                backend::GhostServiceReply reply = service->ProcessGhost(
                    backend::GhostRequest{request.Method, request.Path, request.Headers, request.Body});
                if (!reply.Reply) return std::nullopt;
                return backend::GhostEndpointReply{reply.Reply->Status, std::move(reply.Reply->Body)};
            });
        // Alice keeps her lap and sends it for verification.
        std::unique_ptr<GhostFileService> aliceGhosts = Ghosts(*host, web, alice);
        ASSERT_TRUE(aliceGhosts->SaveGhost(lap));
        std::optional<GhostFileService::GhostUploadResult> upload;
        aliceGhosts->SyncIndividualGhost(lap.TrackId, alice.PlayerId, lap.Time,
                                         [&](GhostFileService::GhostUploadResult r) { upload = r; });
        Pump(engine, [&] { return upload.has_value(); });
        ASSERT_EQ(upload, GhostFileService::GhostUploadResult::Success);
        // Bob fetches her verified lap.
        std::unique_ptr<GhostFileService> bobGhosts = Ghosts(*host, web, bob);
        std::optional<bool> loaded;
        bobGhosts->DownloadPlayerGhost(lap.TrackId, alice.PlayerId, lap.Time, [&](bool ok) { loaded = ok; });
        Pump(engine, [&] { return loaded.has_value(); });
        ASSERT_EQ(loaded, true);
        ASSERT_EQ(bobGhosts->LoadedGhosts().size(), 1u);
        downloaded = std::make_unique<Ghost>(*bobGhosts->LoadedGhosts()[0]->Ghost);
    }
    EXPECT_EQ(downloaded->Id, alice.PlayerId);
    EXPECT_EQ(downloaded->Length(), lap.Length());

    // Bob races it: the ghost car ends its replay at the file's time, and
    // leaves Bob's own lap as it was.
    const KilnRaceLap race = DriveKilnRaceLap("usa_easy_01", {.Rival = downloaded.get(), .PlayerId = bob.PlayerId});
    ASSERT_TRUE(race.Result.Finished);
    EXPECT_EQ(race.Result.FinishTime, honest.Result.FinishTime);
    EXPECT_NEAR(race.Rival.Ended, downloaded->Time, 20);
}

}  // namespace
}  // namespace kiln
