/*
 * Parses the command line and runs the headless game from start-up until its flow ends. A race is
 * handed over to RunRaceCommand at once; otherwise main picks an embedded service or a remote back
 * end, fills the game's settings with matching transports, and drives a StartupFlow over the
 * game's context. The state command runs the same flow in two parts, printing the player's lines
 * between them. Objects are declared in dependency order, service first and flow last, because
 * they are destroyed in reverse. Failures end as a message on stderr and exit code 1.
 */
#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/kiln/RaceCommand.h"
#include "app/kiln/StateCommand.h"
#include "backend/client/GhostWebTransport.h"
#include "backend/client/PlayFabHttpTransport.h"
#include "backend/client/PlayFabInProcessTransport.h"
#include "engine/storage/ContentLocation.h"
#include "engine/storage/PersistentData.h"
#include "frontend/CountingEndpoint.h"
#include "frontend/HeadlessGame.h"
#include "frontend/StartupFlow.h"
#include "screens/MenuScreens.h"
#include "service/BackendService.h"

namespace {

// File name inside the persistent data folder, so each --data folder has its own embedded
// database.
constexpr const char* kServiceDatabase = "kiln-backend.sqlite3";
// Used twice below, as the game's ghost address and as the transport's base. The two must be the
// same text, because GhostInProcessTransport refuses a URL that does not start with its base.
constexpr const char* kEmbeddedGhostBase = "http://127.0.0.1/";

// The persistent data folder: $XDG_DATA_HOME/kiln, else ~/.local/share/kiln.
std::string DefaultDataFolder() {
    // A variable that is set but empty counts as unset. With XDG_DATA_HOME=/data the result is
    // /data/kiln.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
        return (std::filesystem::path(xdg) / "kiln").string();
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return (std::filesystem::path(home) / ".local" / "share" / "kiln").string();
    }
    // With neither variable usable the folder is relative, so it depends on the directory the
    // program is started from.
    return "kiln-data";
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"kiln: the game, headless. Starts against the embedded local back end (or a running kiln-backend) "
                 "and plays the start-up screens: first-scene loading, login and game-data sync, on a first launch "
                 "the device tiering test and the tutorial race, then the main menu; one line per screen reached. "
                 "Without --script a default player starts a new game (or continues the device's account) and quits "
                 "at the main menu."};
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
    std::string scriptFile;
    app.add_option("--script", scriptFile,
                   "the player's presses: a text file of lines \"Screen Button\" (InitialAuthentication NewGame, "
                   "MainMenu LogOut, MainMenu Quit; in the menu the focused screen and a button it or the info bar "
                   "shows, by object name: GameModeSelect Store, Store Back; \"Wait FILE\" waits, the game running, until "
                   "FILE exists; '#' starts a comment)")
        ->check(CLI::ExistingFile);
    int retries = 3;
    app.add_option("--retries", retries, "how often the back end is tried again before the run gives up")
        ->check(CLI::Range(0, 1000))
        ->capture_default_str();
    float retryDelay = 5.0f;
    app.add_option("--retry-delay", retryDelay, "seconds between the first-launch login's attempts")
        ->check(CLI::Range(0.0f, 600.0f))
        ->capture_default_str();
    // The race options are bound to this object by reference, so it has to live until parsing is
    // over.
    kiln::RaceCommandOptions raceOptions;
    CLI::App* raceCommand = kiln::AddRaceCommand(app, raceOptions);
    CLI::App* stateCommand = app.add_subcommand(
        "state", "Logs in as the game does (a device that was logged out starts its game again with the same device "
                 "id), prints what the player has kept, one \"kiln state: key value\" line each (level, points, "
                 "balances, bought items, equipped cars and looks, each track's best time and medal with its local "
                 "ghost file, the challenge rewards), and quits at the main menu. Changes nothing.");
    // This macro returns from main by itself on a parse error or a help request, so the code below
    // sees only accepted options.
    CLI11_PARSE(app, argc, argv);
    // The lookup runs only when --content was not given, and before the race branch, since both
    // ways of running need a content folder.
    if (content.empty()) {
        try {
            content = engine::LocateOwnContent(KILN_INSTALL_CONTENT_FROM_BIN, KILN_BUILD_TREE_CONTENT_DIR).string();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "kiln: %s\n", error.what());
            return 1;
        }
    }
    if (raceCommand->parsed()) {
        // These two belong to the main app's options, not the race command's, so they are copied
        // over after parsing. The device id, the script and the retry settings are not passed on
        // to a race.
        raceOptions.DataFolder = dataFolder;
        raceOptions.BackendAddress = backendAddress;
        return kiln::RunRaceCommand(raceOptions, content);
    }

    // Unset means that no --script was given, which the flow can tell from a script file that
    // holds no steps.
    std::optional<std::vector<kiln::StartupFlow::ScriptStep>> script;
    // The state command needs the default player to reach the main menu, so a script is refused
    // before anything is started.
    if (stateCommand->parsed() && !scriptFile.empty()) {
        std::fprintf(stderr, "kiln state: takes no --script (it logs in as the default player)\n");
        return 1;
    }
    if (!scriptFile.empty()) {
        std::ifstream in(scriptFile, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        // The script is parsed before the service and the game exist, so a bad line ends the run
        // without opening the database.
        try {
            script = kiln::StartupFlow::ParseScript(text.str());
        } catch (const std::exception& error) {
            std::fprintf(stderr, "kiln: %s: %s\n", scriptFile.c_str(), error.what());
            return 1;
        }
    }

    try {
        // The service outlives the engine, whose shut-down ends the client's calls.
        std::unique_ptr<backend::BackendService> service;
        // Wraps the service by reference, so it is declared after it and destroyed before it. It
        // stays null with a remote back end, and the code below uses that to tell the two cases
        // apart.
        std::unique_ptr<kiln::CountingEndpoint> endpoint;
        const engine::PersistentData persistentData(dataFolder);
        if (backendAddress.empty()) {
            backend::BackendServiceSettings settings;
            settings.DatabasePath = persistentData.FullPath(kServiceDatabase).string();
            settings.ContentFolder = std::filesystem::path(content) / "backend";
            service = std::make_unique<backend::BackendService>(settings);
            endpoint = std::make_unique<kiln::CountingEndpoint>(*service);
            std::printf("kiln: embedded back end (database %s)\n", settings.DatabasePath.c_str());
        } else {
            std::printf("kiln: back end at %s\n", backendAddress.c_str());
        }

        kiln::HeadlessGame::Settings settings;
        settings.ContentFolder = content;
        settings.DataFolder = dataFolder;
        settings.DeviceId = deviceId;
        // Captures by reference: endpoint and backendAddress must outlive the game that calls
        // this. Whether calls stay in process is decided when the transport is made, by whether
        // the endpoint exists.
        settings.Transport = [&endpoint, &backendAddress](engine::MainThreadDispatcher& dispatcher)
            -> std::unique_ptr<backend::IPlayFabTransport> {
            if (endpoint) return std::make_unique<backend::PlayFabInProcessTransport>(dispatcher, *endpoint);
            return std::make_unique<backend::PlayFabHttpTransport>(dispatcher, backendAddress);
        };
        // Only the counting endpoint knows how many calls are in flight, so over HTTP this hook
        // stays unset.
        if (endpoint) settings.BackEndBusy = [&endpoint] { return endpoint->InFlight() > 0; };
        // The ghost routes of the same service: in process, or beside the back end's own.
        if (service) {
            settings.GhostServiceAddress = kEmbeddedGhostBase;
            // A plain pointer for the nested lambdas to copy. The service keeps its owner in main
            // and outlives the game, so the pointer stays valid for as long as they can run.
            backend::BackendService* ghosts = service.get();
            settings.GhostWeb = [ghosts](engine::MainThreadDispatcher& dispatcher)
                -> std::unique_ptr<backend::IGhostWebTransport> {
                return std::make_unique<backend::GhostInProcessTransport>(
                    dispatcher, kEmbeddedGhostBase,
                    [ghosts](const backend::GhostEndpointRequest& request) -> std::optional<backend::GhostEndpointReply> {
                        backend::GhostServiceReply reply = ghosts->ProcessGhost(
                            backend::GhostRequest{request.Method, request.Path, request.Headers, request.Body});
                        // An empty reply is passed on as no answer, which GhostInProcessTransport
                        // reports as a dropped connection and not as an HTTP status.
                        if (!reply.Reply) return std::nullopt;
                        return backend::GhostEndpointReply{reply.Reply->Status, std::move(reply.Reply->Body)};
                    });
            };
        } else {
            // A running back end serves the ghost routes at its own address, and GhostWeb is left
            // unset.
            settings.GhostServiceAddress = backendAddress;
        }
        // Declared after the service and the endpoint, so the game shuts down while both still
        // exist.
        kiln::HeadlessGame game(settings);
        // The screen types are registered and the factory is put into the context before the flow
        // is built on that context.
        kiln::RegisterDeliveredMenuScreenTypes();
        game.Context().MenuScreens = kiln::MakeMenuScreenFactory();
        kiln::StartupFlow::Options options;
        options.Script = std::move(script);
        options.MaximumRetries = retries;
        options.BackgroundWorkPending = [&game] { return game.BackgroundWorkPending(); };
        // In process every answer is waited for between frames; over HTTP a
        // short pause lets the answers come.
        if (endpoint) options.FramePause = std::chrono::microseconds(0);
        options.Report = [](const std::string& line) {
            std::printf("kiln: %s\n", line.c_str());
            // Stdout is fully buffered when it goes to a pipe or file, so each line is flushed to
            // let a watching process see a screen as soon as it is reached.
            std::fflush(stdout);
        };
        kiln::StartupFlow flow(game.Context(), options);
        // Set before the flow first runs, so that it already holds for the first log-in attempt.
        flow.Authentication().AutomaticRetryDelaySeconds = retryDelay;
        bool passed = true;
        if (stateCommand->parsed()) {
            // Stops at the main menu, where log-in and data sync are done and the player data can
            // be read. A failure skips the printing and falls through to the shared error branch
            // below.
            passed = flow.RunUntil("MainMenu");
            if (passed) {
                for (const std::string& line : kiln::PlayerStateLines(game.Context())) {
                    std::printf("kiln state: %s\n", line.c_str());
                }
                std::fflush(stdout);
            }
        }
        // For the state command this carries the same flow on from the main menu to its end;
        // otherwise it is the whole run.
        if (passed) passed = flow.Run();
        if (!passed) {
            std::fprintf(stderr, "kiln: failed: %s\n", flow.FailureReason().c_str());
            return 1;
        }
        std::printf("kiln: done\n");
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kiln: failed: %s\n", error.what());
        return 1;
    }
}
