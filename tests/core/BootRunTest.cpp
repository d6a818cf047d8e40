// The game's boot, end to end, against the local service in process: the
// calls the service saw, in order, and a second run on the same database.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "backend/client/PlayFabClientAPI.h"
#include "backend/client/PlayFabInProcessTransport.h"
#include "service/BackendService.h"
#include "core/app/ApplicationTemplate.h"
#include "core/app/BootRun.h"
#include "core/app/Bootstrapper.h"
#include "engine/assets/AssetSystem.h"
#include "core/app/KilnApplication.h"
#include "core/backend/PlayFabDataDatabaseBinding.h"
#include "data/Globals.h"
#include "data/TitleData.h"
#include "engine/device/Device.h"
#include "engine/json/Json.h"
#include "engine/json/JsonObjectSerializer.h"
#include "engine/log/LogCapture.h"
#include "engine/loop/Engine.h"
#include "engine/loop/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "tests/engine/StorageTestSupport.h"

namespace kiln::testing {
namespace {

// Hands every call to the service and notes its operation (or function) name.
class RecordingEndpoint : public backend::IPlayFabEndpoint {
public:
    // Keeps a reference and no ownership, so the service has to outlive the endpoint; Boot
    // declares the service first for that reason.
    explicit RecordingEndpoint(backend::BackendService& service) : mService(service) {}

    void HandleCall(const backend::PlayFabCall& call, Reply reply) override {
        // Takes what follows the last slash. A path without a slash is kept whole, because rfind
        // then gives npos and npos + 1 wraps round to 0.
        std::string name = call.Path.substr(call.Path.rfind('/') + 1);
        // Cloud functions all arrive under the same operation name, so the function's own name is
        // read from the body and appended, giving for example "ExecuteFunction:Heartbeat".
        if (name == "ExecuteFunction") {
            name += ":" + engine::ParseJson(call.Body).at("FunctionName").get<std::string>();
        }
        // Noted before the call is passed on, so a call that the service refuses is in the list as
        // well.
        Calls.push_back(name);
        mService.HandleCall(call, std::move(reply));
    }

    std::vector<std::string> Calls;

private:
    backend::BackendService& mService;
};

// Holds plain copies, so a test can read the result after Boot has torn down its engine and
// service.
struct RunOutcome {
    bool Passed = false;
    std::string Failure;
    std::vector<std::string> Lines;
    std::vector<std::string> Calls;
};

// Runs one whole boot with its own service, engine and application, and takes them all down again.
// Two runs given the same path share the database file, which is how a test plays a second start
// of the game. The first callback changes the settings, the second the finished service.
RunOutcome Boot(const std::filesystem::path& database,
               const std::function<void(backend::BackendServiceSettings&)>& configure = nullptr,
               const std::function<void(backend::BackendService&)>& prepare = nullptr) {
    RunOutcome outcome;
    backend::BackendServiceSettings settings;
    settings.DatabasePath = database.string();
    settings.ContentFolder = std::filesystem::path(KILN_CONTENT_DIR) / "backend";
    // Has to come before the service is built from these settings. The nullptr default makes an
    // empty function, which tests as false here.
    if (configure) {
        configure(settings);
    }
    backend::BackendService service(settings);
    // Needs a constructed service, yet must run before the first call, so that a fault set here
    // can hit the login.
    if (prepare) {
        prepare(service);
    }
    RecordingEndpoint endpoint(service);
    {
        // The inner block ends the engine, the application and the run while the endpoint and the
        // service are still alive; a call made during teardown would still have somewhere to go
        // and would be recorded.
        engine::Device::Reset();
        // A fixed identifier gives both runs the same device, and it shows up in the first
        // reported line.
        engine::Device::SetDeviceUniqueIdentifier("boot-device");
        engine::Engine engine;
        engine::Time::SetFixedDeltaTime(1.0f / 120.0f);
        // The client and its transport work through this engine's dispatcher, so these objects are
        // declared after the engine and destroyed before it.
        ApplicationTemplate objects(
            std::make_shared<backend::PlayFabClientAPI>(
                engine.dispatcher(), std::make_unique<backend::PlayFabInProcessTransport>(engine.dispatcher(), endpoint),
                "kiln"),
            [](KilnApplication& application, const std::shared_ptr<PlayFabDataDatabaseConnection>& connection) {
                // The binding is built inside the callback because the connection and the
                // application, with its decode pool, are handed over as the callback's arguments.
                auto binding = std::make_shared<PlayFabDataDatabaseBinding>(
                    connection, TitleData::DataMappings(), application.DecodePool(),
                    engine::Engine::Current().dispatcher());
                engine::JsonObjectSerializer::OverwriteFromJson(
                    {{"_name", std::string(Globals::TitleDataKey_All)}}, *binding);
                auto store = std::make_unique<DataManager::DatabaseDataStore>();
                store->_database = TitleData::Asset(connection, {binding});
                // The vector is filled by push_back because a unique_ptr cannot be copied out of
                // an initializer list.
                std::vector<std::unique_ptr<DataManager::DatabaseDataStore>> stores;
                stores.push_back(std::move(store));
                return stores;
            });
        // The first scene loads its templates by address, as the game does.
        engine::AssetSystem assets(std::filesystem::path(KILN_FIXTURES_DIR) / "boot");
        RegisterApplicationComponents();
        engine::GameObject* bootstrap = engine::GameObject::Create("Bootstrapper");
        // Left inactive until the configure callback is in place; activation further down wakes
        // the bootstrapper.
        bootstrap->SetActive(false);
        auto* bootstrapper = bootstrap->AddComponent<Bootstrapper>();
        bootstrapper->_configureApplication = [&objects](KilnApplication& application) {
            objects.Configure(application);
        };
        bootstrap->SetActive(true);
        BootRun::Setup setup;
        setup.Engine = &engine;
        // A callback and not a pointer, since the bootstrapper has no application to give until
        // some frames have run.
        setup.Application = [bootstrapper] { return bootstrapper->Application(); };
        setup.PlayerData = &objects.PlayerData();
        setup.Profile = &objects.Profile();
        setup.Store = &objects.Store();
        setup.Report = [&outcome](const std::string& line) { outcome.Lines.push_back(line); };
        BootRun run(std::move(setup));
        outcome.Passed = run.Run();
        outcome.Failure = run.FailureReason();
    }
    // The identifier set above is shared state and would otherwise carry over into whatever test
    // runs next in this process.
    engine::Device::Reset();
    engine::Log::SetFilter(engine::LogType::Info);  // the bootstrap let only errors through
    outcome.Calls = endpoint.Calls;
    return outcome;
}

TEST(BootRunTest, TheBootSequenceReachesTheServiceInOrderAndASecondRunFindsTheSameAccount) {
    engine::LogCapture log;
    engine::TemporaryFolder folder;
    const std::filesystem::path database = folder.Path() / "kiln-backend.sqlite3";

    const RunOutcome first = Boot(database);
    ASSERT_TRUE(first.Passed) << first.Failure;
    // The whole sequence is compared, so an added, missing or reordered call fails the test. Each
    // of the two heartbeats is followed by its release.
    EXPECT_EQ(first.Calls, (std::vector<std::string>{
                               "LoginWithCustomID",
                               "GetTime",
                               "GetTitleData",
                               "GetPlayerCombinedInfo",
                               "GetCatalogItems",
                               "ExecuteFunction:Heartbeat",
                               "WritePlayerEvent",
                               "ExecuteFunction:ReleaseHeartbeat",
                               "ExecuteFunction:Heartbeat",
                               "ExecuteFunction:ReleaseHeartbeat",
                           }));
    // An assertion that stops the test, because the lines below index into the list.
    ASSERT_EQ(first.Lines.size(), 12u);
    EXPECT_EQ(first.Lines[0], "application started (device boot-device)");
    // rfind with position 0 looks for the prefix at the start alone, so a result of 0 means
    // "starts with". The rest of the line, which names the player, is compared between the runs
    // below.
    EXPECT_EQ(first.Lines[1].rfind("logged in as ", 0), 0u);
    EXPECT_EQ(first.Lines.back(), "quit");

    const RunOutcome second = Boot(database);
    ASSERT_TRUE(second.Passed) << second.Failure;
    EXPECT_EQ(second.Lines[1], first.Lines[1]);  // the same player
    EXPECT_EQ(second.Calls, first.Calls);
}

// A step that fails ends the run with its reason; nothing after it is tried.
TEST(BootRunTest, AFailingStepEndsTheRunWithItsReason) {
    engine::LogCapture log;
    engine::TemporaryFolder folder;
    const std::filesystem::path database = folder.Path() / "kiln-backend.sqlite3";

    const RunOutcome refused = Boot(database, nullptr, [](backend::BackendService& service) {
        backend::InjectedFault fault;
        fault.HttpStatus = 403;
        fault.Error = backend::PlayFabErrorCode::AccountBanned;
        service.InjectFault("LoginWithCustomID", fault);
    });
    EXPECT_FALSE(refused.Passed);
    EXPECT_EQ(refused.Failure.rfind("login: PlayFabError AccountBanned", 0), 0u) << refused.Failure;
    // One entry: the refused login itself, with no GetTime after it.
    EXPECT_EQ(refused.Calls, std::vector<std::string>{"LoginWithCustomID"});

    // A new service on the same file, without the injected fault. The login passes this time and
    // the run gets as far as the heartbeat, the step after the catalogue, as the last reported
    // line shows.
    const RunOutcome tooOld =
        Boot(database, [](backend::BackendServiceSettings& settings) { settings.MinimumClientVersion = 2; });
    EXPECT_FALSE(tooOld.Passed);
    EXPECT_EQ(tooOld.Failure, "heartbeat: VersionError");
    // Every car and customisation item of content/backend/Catalog.json.
    EXPECT_EQ(tooOld.Lines.back(), "catalogue refreshed (31 items)");
}

}  // namespace
}  // namespace kiln::testing
