// A lap driven in a race, uploaded by one player to the embedded ghost web
// service, accepted, downloaded by another player and raced against.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "backend/client/GhostWebTransport.h"
#include "backend/client/PlayFabClientAPI.h"
#include "backend/client/PlayFabInProcessTransport.h"
#include "engine/storage/PersistentData.h"
#include "race/Player.h"
#include "race/ghosts/GhostFileService.h"
#include "race/ghosts/GhostRecorder.h"
#include "service/BackendService.h"
#include "tests/race/RaceFixture.h"

namespace kiln {
namespace {

using Result = GhostFileService::GhostUploadResult;
// Given both to the transport and to each account's ConnectionString, so that requests are built
// on the same root that the transport was set up with.
constexpr const char* Base = "http://127.0.0.1/";

// A component without behaviour of its own, there to serve as the RoutineHost of both accounts'
// ghost services.
struct Host : engine::Component {
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<Host>(*this); }
};

// Puts two accounts, one backend and one race into a single process. The race's engine also drives
// the network side: its dispatcher is handed to both transports, so answers arrive while Pump or
// the test runs frames. The accounts share one store of local files, as two players on one device
// would.
class GhostServiceRoundTripTest : public ::testing::Test {
protected:
    GhostServiceRoundTripTest() : folder(std::filesystem::temp_directory_path() / "kiln-ghost-round-trip") {
        // The folder name is fixed, so files left by a run that ended before its destructor would
        // otherwise be found again.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "seed");
        // The fixture's straight road as a campaign track of the title data.
        std::ofstream(folder / "seed" / "TitleData.json")
            << R"({"TrackData": "{\"test\":{\"RegionId\":\"r\",\"TierId\":\"t\",\"SceneName\":\"Test\",)"
               R"(\"RaceType\":\"Campaign\",\"QualifyingTime\":60000,\"MedalTimes\":[9000,8000,6000],)"
               R"(\"XPReward\":[1,2,3]}}"})";
        // The temporary stream above is closed at the end of its statement, so the seed is
        // complete on disk before the service is given the folder.
        backend::BackendServiceSettings settings;
        settings.ContentFolder = folder / "seed";
        service = std::make_unique<backend::BackendService>(settings);
        files = std::make_unique<engine::PersistentData>(folder / "data");
        host = engine::GameObject::Create("Application")->AddComponent<Host>();
        web = std::make_unique<backend::GhostInProcessTransport>(
            race.engine.dispatcher(), Base,
            [this](const backend::GhostEndpointRequest& request) -> std::optional<backend::GhostEndpointReply> {
                // The transport and the service have request types of their own, so the fields are
                // copied across one by one.
                backend::GhostServiceReply reply = service->ProcessGhost(
                    backend::GhostRequest{request.Method, request.Path, request.Headers, request.Body});
                // Having no reply is kept apart from a reply with an error status, and is passed
                // on as an empty optional.
                if (!reply.Reply) return std::nullopt;
                return backend::GhostEndpointReply{reply.Reply->Status, std::move(reply.Reply->Body)};
            });
    }
    ~GhostServiceRoundTripTest() override {
        // The transport's callback uses the service, so the transport goes first. The folder is
        // removed after the service that was given it.
        web.reset();
        service.reset();
        std::filesystem::remove_all(folder);
    }

    // Runs engine frames until the condition holds, for at most 30 seconds of real time. On a
    // timeout the fatal assertion leaves just this function, so callers still check the result
    // themselves before using it.
    void Pump(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            race.engine.RunFrame(1.0f / 30.0f, 1.0f / 30.0f, 0);
            // Gives other threads a moment to work, but skips the wait once the answer is there.
            if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(done()) << "no answer";
    }

    // Logs in by custom id and gives that player's ghost service.
    std::unique_ptr<GhostFileService> SignIn(const std::string& customId) {
        auto client = std::make_shared<backend::PlayFabClientAPI>(
            race.engine.dispatcher(), std::make_unique<backend::PlayFabInProcessTransport>(race.engine.dispatcher(), *service),
            "kiln");
        // Keeps the client alive after this function has returned.
        clients.push_back(client);
        backend::LoginWithCustomIDRequest login;
        // The custom ids are new to the service, so the first login has to create the account.
        login.CreateAccount = true;
        login.CustomId = customId;
        login.TitleId = "kiln";
        std::shared_ptr<const backend::LoginResult> result;
        bool failed = false;
        // The callbacks write to locals by reference, which works because the function stays in
        // Pump until one of them has run.
        client->LoginWithCustomID(
            login, [&](std::shared_ptr<const backend::LoginResult> r) { result = std::move(r); },
            [&](const backend::PlayFabError&) { failed = true; });
        // Waiting for either outcome makes a refused login fail at once rather than after the 30
        // seconds.
        Pump([&] { return result != nullptr || failed; });
        EXPECT_NE(result, nullptr);
        // A fatal assertion can't be used in a function that returns a value, so null is returned
        // and the test asserts on it.
        if (!result) return nullptr;
        GhostFileService::Environment environment;
        environment.Files = files.get();
        environment.RoutineHost = host;
        environment.TitleId = "kiln";
        environment.PlayerId = result->PlayFabId;
        environment.SessionTicket = result->SessionTicket;
        environment.ConnectionString = Base;
        environment.Web = web.get();
        return std::make_unique<GhostFileService>(environment);
    }

    test::RaceFixture race;
    std::filesystem::path folder;
    std::unique_ptr<backend::BackendService> service;
    std::unique_ptr<engine::PersistentData> files;
    Host* host = nullptr;
    std::unique_ptr<backend::GhostInProcessTransport> web;
    std::vector<std::shared_ptr<backend::PlayFabClientAPI>> clients;
};

TEST_F(GhostServiceRoundTripTest, AnUploadedLapIsAcceptedAndRacedFromAnotherAccount) {
    // The car that will replay Bob's download is added before the race is loaded.
    race.AddGhostCar();
    std::unique_ptr<GhostFileService> alice = SignIn("alice");
    ASSERT_NE(alice, nullptr);
    // Set before loading, so that the lap is recorded under Alice's account id, the id it is later
    // uploaded and downloaded by.
    race.config->Players[0].Id = alice->Env().PlayerId;
    race.Load();

    // Alice's lap, kept on her device and sent for verification.
    race.FullThrottle();
    race.race->StartRace();
    Player& player = *race.manager->Players()[0];
    // At most 2000 frames of 1/30 s, about 67 seconds of race time, so a car that gets stuck fails
    // the test instead of hanging it.
    for (int i = 0; i < 2000 && !player.Finished; ++i) race.Frame(1.0f / 30.0f);
    ASSERT_TRUE(player.Finished);
    race.race->FinishRace();
    // A copy, because the race is reset and driven again below while this lap is still being
    // compared.
    const Ghost lap = *race.Recorder().GetRecordingTarget(0)->LastRecording;
    // Saving comes before the upload, which is given just a track, an id and a time and takes the
    // lap from the local file.
    ASSERT_TRUE(alice->SaveGhost(lap));
    std::optional<Result> upload;
    alice->SyncIndividualGhost("test", lap.Id, lap.Time, [&](Result r) { upload = r; });
    Pump([&] { return upload.has_value(); });
    EXPECT_EQ(upload, Result::Success);

    // The single upload's run ends a frame after its answer.
    for (int i = 0; i < 3; ++i) race.engine.RunFrame(1.0f / 30.0f, 1.0f / 30.0f, 0);
    // Another player's lap under Alice's own name is never sent as hers.
    Ghost forged = lap;
    forged.Id = "someone-else";
    // The extra 10 ms give the forged lap a path of its own, so the file of the accepted lap isn't
    // overwritten.
    forged.Time = lap.Time + 10;
    const std::string own = alice->LocalGhostPath("test", alice->Env().PlayerId, forged.Time);
    // The path names Alice while the content names someone else. The upload must notice the
    // mismatch, answer as if there were no file, and delete it.
    files->WriteAllBytes(own, *GhostFileService::SerializeToBytes(forged));
    std::optional<Result> refused;
    alice->SyncIndividualGhost("test", alice->Env().PlayerId, forged.Time, [&](Result r) { refused = r; });
    Pump([&] { return refused.has_value(); });
    EXPECT_EQ(refused, Result::MissingLocalFile);
    EXPECT_FALSE(files->FileExists(own));

    // Bob downloads Alice's verified lap and races it.
    std::unique_ptr<GhostFileService> bob = SignIn("bob");
    ASSERT_NE(bob, nullptr);
    std::optional<bool> loaded;
    bob->DownloadPlayerGhost("test", alice->Env().PlayerId, lap.Time, [&](bool ok) { loaded = ok; });
    Pump([&] { return loaded.has_value(); });
    ASSERT_EQ(loaded, true);
    ASSERT_EQ(bob->LoadedGhosts().size(), 1u);
    // A reference into Bob's loaded list. The recorder is given its address below, so Bob's
    // service has to stay alive for the whole replay.
    const Ghost& downloaded = *bob->LoadedGhosts()[0]->Ghost;
    EXPECT_EQ(downloaded.Length(), lap.Length());
    EXPECT_EQ(downloaded.Id, alice->Env().PlayerId);

    race.race->ResetRace();
    race.Recorder().SetReplayGhost(0, &downloaded);
    race.binding.T = 0.0f;
    race.race->StartRace();
    GhostRecorder::ReplayTarget& target = *race.Recorder().GetReplayTarget(0);
    // Stays at -1 while the ghost is still replaying, and then takes the race time of the first
    // frame that finds the target inactive.
    std::int32_t ended = -1;
    for (int i = 0; i < 2000 && ended < 0; ++i) {
        race.Frame(1.0f / 30.0f);
        if (!target.Active) ended = race.manager->CurrentRaceTime();
    }
    // The end is noticed on whole frames, so it may be off by one frame of 33.3 ms, with 10 ms
    // more to spare.
    EXPECT_NEAR(ended, lap.Time, 1000.0f / 30.0f + 10.0f);
}

}  // namespace
}  // namespace kiln
