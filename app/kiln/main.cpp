#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "backend/client/PlayFabClientAPI.h"
#include "backend/client/PlayFabHttpTransport.h"
#include "backend/client/PlayFabInProcessTransport.h"
#include "app/kiln/RaceCommand.h"
#include "service/BackendService.h"
#include "core/app/ApplicationTemplate.h"
#include "core/app/Bootstrapper.h"
#include "core/app/BootRun.h"
#include "core/app/KilnApplication.h"
#include "core/backend/PlayFabDataDatabaseBinding.h"
#include "core/session/PlayFabPlayerSession.h"
#include "data/DatabaseResolver.h"
#include "data/Globals.h"
#include "data/PlayerData.h"
#include "data/PlayerDataBindings.h"
#include "data/TitleData.h"
#include "engine/assets/AssetSystem.h"
#include "engine/device/Device.h"
#include "engine/json/JsonObjectSerializer.h"
#include "engine/loop/Engine.h"
#include "engine/loop/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/storage/ContentLocation.h"
#include "engine/storage/PersistentData.h"
#include "ui/sequences/PlayablesController.h"
#include "ui/views/UIView.h"
#include "ui/views/UIViewComponent.h"

namespace {

constexpr const char* kTitleId = "kiln";
constexpr const char* kServiceDatabase = "kiln-backend.sqlite3";

// The persistent data folder: $XDG_DATA_HOME/kiln, else ~/.local/share/kiln.
std::string DefaultDataFolder() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
        return (std::filesystem::path(xdg) / "kiln").string();
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return (std::filesystem::path(home) / ".local" / "share" / "kiln").string();
    }
    return "kiln-data";
}

// The per-login databases: the title data, read whole through its binding,
// and the player's own data.
std::vector<std::unique_ptr<kiln::DataManager::DatabaseDataStore>> PlayerDatabases(
    kiln::KilnApplication& application, const std::shared_ptr<kiln::PlayFabDataDatabaseConnection>& connection) {
    auto binding = std::make_shared<kiln::PlayFabDataDatabaseBinding>(
        connection, kiln::TitleData::DataMappings(), application.DecodePool(),
        engine::Engine::Current().dispatcher());
    engine::JsonObjectSerializer::OverwriteFromJson({{"_name", std::string(kiln::Globals::TitleDataKey_All)}},
                                                    *binding);
    auto store = std::make_unique<kiln::DataManager::DatabaseDataStore>();
    store->_database = kiln::TitleData::Asset(connection, {binding});
    std::vector<std::unique_ptr<kiln::DataManager::DatabaseDataStore>> stores;
    stores.push_back(std::move(store));
    auto player = std::make_unique<kiln::DataManager::DatabaseDataStore>();
    player->_database =
        kiln::MakeBackEndPlayerData(connection, application.DecodePool(), engine::Engine::Current().dispatcher());
    stores.push_back(std::move(player));
    return stores;
}

// The boot's player-data step: refresh the player data, resolve it against
// the title once and say what it holds.
void RefreshPlayerData(kiln::KilnApplication& application, std::function<void(bool, std::string)> done) {
    const auto& session = application.PlayerSession();
    kiln::PlayerData* player = session ? session->GetDatabase<kiln::PlayerData>() : nullptr;
    if (player == nullptr) {
        done(false, "no player data in the session");
        return;
    }
    player->Refresh(std::nullopt, [&application, player, done = std::move(done)](bool success) {
        if (!success) {
            done(false, "the player data did not refresh");
            return;
        }
        // Resolved once for the report; the start-up flow keeps one for the login.
        const std::unique_ptr<kiln::DatabaseResolver> resolver = kiln::DatabaseResolver::CreateInstance(application);
        std::string line = std::to_string(player->TrackResults().size()) + " track results";
        for (const auto& [trackId, result] : player->TrackResults()) {
            line += ", " + trackId + " " + std::to_string(result->Time()) + " ms";
        }
        line += ", level " + std::to_string(player->Level()) + ", " + std::to_string(player->Points()) + " XP";
        for (const auto& [currencyId, currency] : player->Currencies()) {
            line += ", " + std::to_string(currency.Balance) + " " + currencyId;
        }
        if (resolver) {
            application.RemoveObject(std::string(kiln::DatabaseResolver::RegistryKey));
        }
        done(true, line);
    });
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"kiln: the game, headless. Boots against the embedded local back end (or a running kiln-backend), "
                 "logs in by device id, refreshes the game data, runs the heartbeat and the server clock, sends a "
                 "player event, then pauses, resumes, logs out and quits, one line per step."};
    std::string backendAddress;
    std::string dataFolder = DefaultDataFolder();
    std::string content;
    std::string deviceId = "kiln-headless";
    app.add_option("--backend", backendAddress,
                   "address of a running kiln-backend (http://127.0.0.1:8470); without it the service runs embedded");
    app.add_option("--data", dataFolder, "persistent data folder (the embedded service's database lives here)")
        ->capture_default_str();
    app.add_option("--content", content,
                   "content folder: templates by address, and the embedded service's seed under backend/ "
                   "(default: share/kiln/ of the install prefix, else the checkout the build came from)")
        ->check(CLI::ExistingDirectory);
    app.add_option("--device-id", deviceId, "the device id the game reads")->capture_default_str();
    kiln::RaceCommandOptions raceOptions;
    CLI::App* raceCommand = kiln::AddRaceCommand(app, raceOptions);
    CLI11_PARSE(app, argc, argv);
    if (content.empty()) {
        try {
            content = engine::LocateOwnContent(KILN_INSTALL_CONTENT_FROM_BIN, KILN_BUILD_TREE_CONTENT_DIR).string();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "kiln: %s\n", error.what());
            return 1;
        }
    }
    if (raceCommand->parsed()) {
        raceOptions.DataFolder = dataFolder;
        raceOptions.BackendAddress = backendAddress;
        return kiln::RunRaceCommand(raceOptions, content);
    }

    try {
        // The service outlives the engine, whose shut-down ends the client's calls.
        std::unique_ptr<backend::BackendService> service;
        const engine::PersistentData persistentData(dataFolder);
        if (backendAddress.empty()) {
            backend::BackendServiceSettings settings;
            settings.DatabasePath = persistentData.FullPath(kServiceDatabase).string();
            settings.ContentFolder = std::filesystem::path(content) / "backend";
            service = std::make_unique<backend::BackendService>(settings);
            std::printf("kiln: embedded back end (database %s)\n", settings.DatabasePath.c_str());
        } else {
            std::printf("kiln: back end at %s\n", backendAddress.c_str());
        }

        engine::Device::SetDeviceUniqueIdentifier(deviceId);
        engine::Engine engine;
        engine::Time::SetFixedDeltaTime(1.0f / 120.0f);
        std::unique_ptr<backend::IPlayFabTransport> transport;
        if (service) {
            transport = std::make_unique<backend::PlayFabInProcessTransport>(engine.dispatcher(), *service);
        } else {
            transport = std::make_unique<backend::PlayFabHttpTransport>(engine.dispatcher(), backendAddress);
        }
        kiln::ApplicationTemplate objects(
            std::make_shared<backend::PlayFabClientAPI>(engine.dispatcher(), std::move(transport), kTitleId),
            PlayerDatabases);
        kiln::TitleData::SetServerClock([] { return kiln::KilnApplication::UTCServerTime(); });

        engine::AssetSystem assets(content);
        // The component types the templates name.
        kiln::RegisterApplicationComponents();
        kiln::RegisterUIViewComponents();
        kiln::RegisterPlayablesComponents();

        // The first scene: the bootstrapper, set up before it wakes.
        engine::GameObject* bootstrap = engine::GameObject::Create("Bootstrapper");
        bootstrap->SetActive(false);
        auto* bootstrapper = bootstrap->AddComponent<kiln::Bootstrapper>();
        bootstrapper->_enableViewComponents = kiln::EnableViewComponents;
        bootstrapper->_configureApplication = [&objects](kiln::KilnApplication& application) {
            objects.Configure(application);
        };
        bootstrap->SetActive(true);

        kiln::BootRun::Setup setup;
        setup.Engine = &engine;
        setup.Application = [bootstrapper] { return bootstrapper->Application(); };
        setup.PlayerData = &objects.PlayerData();
        setup.Profile = &objects.Profile();
        setup.Store = &objects.Store();
        setup.RefreshPlayerData = RefreshPlayerData;
        setup.Report = [](const std::string& line) {
            std::printf("kiln: %s\n", line.c_str());
            std::fflush(stdout);
        };
        kiln::BootRun run(std::move(setup));
        const bool passed = run.Run();
        kiln::TitleData::SetServerClock(nullptr);
        if (!passed) {
            std::fprintf(stderr, "kiln: failed: %s\n", run.FailureReason().c_str());
            return 1;
        }
        std::printf("kiln: done\n");
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kiln: failed: %s\n", error.what());
        return 1;
    }
}
