/*
 * Adds the race subcommand and runs it without a window. With a mode set, RunModeRace follows that
 * mode's screens and can submit the result; otherwise RunRaceCommand loads a track, attaches a
 * driver and loops over laps. Both set up the engine and component types, load the scene through
 * RaceLoader, and turn exceptions into exit status 1. When a player is named, OnlineGhosts signs
 * in before the race loads. Its replies are picked up while frames run, so waiting for one goes
 * through RunUntil rather than blocking.
 */
#include "app/kiln/RaceCommand.h"

#include <chrono>
#include <cinttypes>
#include <thread>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "backend/client/GhostWebTransport.h"
#include "backend/client/PlayFabClientAPI.h"
#include "backend/client/PlayFabCloudScriptAPI.h"
#include "backend/client/PlayFabHttpTransport.h"
#include "backend/client/PlayFabInProcessTransport.h"
#include "core/backend/PlayFabClientLibrary.h"
#include "core/records/PlayFabSerializationHelper.h"
#include "engine/assets/AssetSystem.h"
#include "engine/json/ClientJsonPlugin.h"
#include "frontend/LoadRace.h"
#include "engine/network/HttpClient.h"
#include "engine/storage/Files.h"
#include "engine/storage/PersistentData.h"
#include "engine/text/NumberParse.h"
#include "race/Player.h"
#include "vehicles/VehicleController.h"
#include "race/ghosts/GhostFileService.h"
#include "race/ghosts/GhostInputDriver.h"
#include "race/ghosts/GhostLapWatch.h"
#include "race/ghosts/GhostRecorder.h"
#include "service/BackendService.h"
#include "engine/audio/SoundEngine.h"
#include "engine/loop/Engine.h"
#include "engine/loop/Time.h"
#include "race/HeadlessRace.h"
#include "race/RaceBehaviour.h"
#include "race/RaceComponents.h"
#include "race/RaceLoader.h"
#include "race/RaceRegistration.h"
#include "race/RaceRunner.h"
#include "data/MenuState.h"
#include "data/PlayerData.h"
#include "data/TitleData.h"
#include "engine/time/DateTime.h"
#include "race/controls/ControlScheme.h"
#include "race/controls/InputTable.h"
#include "race/modes/FTUERaceController.h"
#include "race/modes/GhostServiceRaceModeGhosts.h"
#include "race/modes/HeadlessModeRun.h"
#include "race/modes/RaceModeControllers.h"
#include "race/controls/ReplayInputBinding.h"
#include "race/controls/ScriptedDriverInputBinding.h"
#include "data/DatabaseResolver.h"
#include "screens/postrace/HeadlessPostRace.h"
#include "screens/race/HeadlessTimedRace.h"
#include "tracks/TrackComponents.h"
#include "vehicles/VehicleComponents.h"
#include "vehicles/VehicleLoader.h"

namespace kiln {

namespace {

constexpr const char* kTitleId = "kiln";
// Created in the data folder, so the in-process back end keeps its accounts and ghosts from one
// run to the next.
constexpr const char* kServiceDatabase = "kiln-backend.sqlite3";
// The in-process ghost service answers below this loopback base.
constexpr const char* kEmbeddedGhostBase = "http://127.0.0.1/";

std::string Seconds(std::int32_t milliseconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%d.%03d s", milliseconds / 1000, milliseconds % 1000);
    return text;
}

// Runs frames until done() holds; std::runtime_error naming what after
// maxFrames or a minute of wall time. The back end answers from its own
// thread, so a frame that finds nothing to do waits a millisecond for it.
void RunUntil(engine::Engine& engine, const std::function<bool()>& done, const char* what, int maxFrames = 3000) {
    // A steady clock, so setting the machine's time does not stretch or cut the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // The condition is tested before each frame, so a wait that is already satisfied runs none.
    // The default of 3000 frames is 100 simulated seconds.
    for (int i = 0; i < maxFrames && !done() && std::chrono::steady_clock::now() < deadline; ++i) {
        // Frames have to run while waiting, because the transports are built on the engine's
        // dispatcher. A plain sleep here would leave the replies undelivered.
        engine.RunFrame(1.0f / 30.0f, 1.0f / 30.0f, 0);
        if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Asks once more, so a reply that came in the very last frame still counts as success.
    if (!done()) throw std::runtime_error(std::string(what) + " did not finish");
}

// The player on the back end and the ghost service of that player.
class OnlineGhosts {
public:
    // The title data, when given, lets the service find the cars of ghosts' owners.
    OnlineGhosts(engine::Engine& engine, const RaceCommandOptions& options, const std::string& contentFolder,
                 const TitleData* title = nullptr)
        : mEngine(engine), mFiles(options.DataFolder) {
        std::unique_ptr<backend::IPlayFabTransport> transport;
        std::string ghostBase;
        // Without an address the back end runs inside this process, and both transports call it
        // directly. With one, both go over HTTP. The code after this branch is the same for
        // either.
        if (options.BackendAddress.empty()) {
            backend::BackendServiceSettings settings;
            settings.DatabasePath = mFiles.FullPath(kServiceDatabase).string();
            settings.ContentFolder = std::filesystem::path(contentFolder) / "backend";
            mService = std::make_unique<backend::BackendService>(settings);
            transport = std::make_unique<backend::PlayFabInProcessTransport>(engine.dispatcher(), *mService);
            // The handler below keeps this plain pointer. mService owns the object and is declared
            // before mWeb, so it outlives the transport holding the handler.
            backend::BackendService* service = mService.get();
            mWeb = std::make_unique<backend::GhostInProcessTransport>(
                engine.dispatcher(), kEmbeddedGhostBase,
                [service](const backend::GhostEndpointRequest& request) -> std::optional<backend::GhostEndpointReply> {
                    // Converts between the transport's request and reply types and the service's
                    // own. When the service has no reply for the request, that is passed on as
                    // nullopt.
                    backend::GhostServiceReply reply = service->ProcessGhost(
                        backend::GhostRequest{request.Method, request.Path, request.Headers, request.Body});
                    if (!reply.Reply) return std::nullopt;
                    return backend::GhostEndpointReply{reply.Reply->Status, std::move(reply.Reply->Body)};
                });
            ghostBase = kEmbeddedGhostBase;
        } else {
            transport = std::make_unique<backend::PlayFabHttpTransport>(engine.dispatcher(), options.BackendAddress);
            mHttp = std::make_unique<engine::HttpClient>(engine.dispatcher());
            mWeb = std::make_unique<backend::GhostHttpTransport>(*mHttp);
            ghostBase = options.BackendAddress;
            // Adds the closing slash when the address lacks one, so the base has the same form as
            // the embedded one.
            if (ghostBase.empty() || ghostBase.back() != '/') ghostBase += "/";
        }
        mClient = std::make_shared<backend::PlayFabClientAPI>(engine.dispatcher(), std::move(transport), kTitleId);

        backend::LoginWithCustomIDRequest login;
        // A custom id seen for the first time gets an account, so no separate registration is
        // needed.
        login.CreateAccount = true;
        login.CustomId = options.Player;
        login.TitleId = kTitleId;
        // The two callbacks fill in one of these two variables. Both are locals, so this function
        // has to stay in the wait below until one is set.
        std::shared_ptr<const backend::LoginResult> result;
        std::optional<std::string> failure;
        mClient->LoginWithCustomID(
            login, [&result](std::shared_ptr<const backend::LoginResult> r) { result = std::move(r); },
            [&failure](const backend::PlayFabError& error) { failure = error.ErrorMessage; });
        RunUntil(engine, [&] { return result || failure; }, "the log-in");
        // RunUntil has returned, so without a result there is a failure message, and it can be
        // dereferenced.
        if (!result) throw std::runtime_error("the log-in as " + options.Player + " failed: " + *failure);
        PlayerId = result->PlayFabId;

        // The environment points at mFiles and mWeb rather than owning them. Both are declared
        // before mHosted and so are still there while it is destroyed.
        GhostFileService::Environment environment;
        environment.Files = &mFiles;
        environment.TitleId = kTitleId;
        environment.PlayerId = PlayerId;
        environment.SessionTicket = result->SessionTicket;
        environment.ConnectionString = ghostBase;
        environment.Web = mWeb.get();
        environment.Title = title;
        mHosted = std::make_unique<HostedGhostFileService>(std::move(environment));
        Service = &mHosted->Service();
    }

    // The other player's verified ghost of that time; none when it did not come.
    const Ghost* Download(const std::string& trackId, const std::string& playerId, std::int32_t time) {
        // Empty means no answer yet, while false means the download failed. A plain bool could not
        // tell the two apart.
        std::optional<bool> loaded;
        Service->DownloadPlayerGhost(trackId, playerId, time, [&loaded](bool ok) { loaded = ok; });
        // 1800 frames are 60 simulated seconds at this frame rate, and RunUntil's minute of wall
        // time applies as well.
        RunUntil(mEngine, [&] { return loaded.has_value(); }, "the ghost download", 30 * 60);
        if (!*loaded) return nullptr;
        // The callback gives just success or failure, so the ghost is looked up among the loaded
        // ones by player, time and track. The pointer returned still belongs to the service's
        // handle.
        for (const auto& handle : Service->LoadedGhosts()) {
            if (handle->Id == playerId && handle->Time == time && handle->TrackId() == trackId) return handle->Ghost.get();
        }
        return nullptr;
    }

    // The upload works from the local store, so the lap is saved there first. If that fails the
    // back end is not contacted, and the caller gets MissingLocalFile.
    GhostFileService::GhostUploadResult Upload(const Ghost& lap) {
        if (!Service->SaveGhost(lap)) return GhostFileService::GhostUploadResult::MissingLocalFile;
        std::optional<GhostFileService::GhostUploadResult> result;
        // Names the saved lap by track, player id and time, the values it was stored with just
        // above.
        Service->SyncIndividualGhost(lap.TrackId, lap.Id, lap.Time,
                                     [&result](GhostFileService::GhostUploadResult r) { result = r; });
        RunUntil(mEngine, [&] { return result.has_value(); }, "the ghost upload", 30 * 60);
        return *result;
    }

    // The id the back end gave at log-in, not the custom id from the command line.
    std::string PlayerId;
    // Borrowed from mHosted, and valid as long as this object.
    GhostFileService* Service = nullptr;
    backend::PlayFabClientAPI& Client() { return *mClient; }

private:
    // The order of these members matters. They are destroyed from the last to the first, so the
    // ghost service goes before the client and transports, and those go before the HTTP client,
    // the in-process back end and the files.
    engine::Engine& mEngine;
    engine::PersistentData mFiles;
    std::unique_ptr<backend::BackendService> mService;
    // Set only when a back-end address is given, for GhostHttpTransport to work on.
    std::unique_ptr<engine::HttpClient> mHttp;
    std::unique_ptr<backend::IGhostWebTransport> mWeb;
    std::shared_ptr<backend::PlayFabClientAPI> mClient;
    std::unique_ptr<HostedGhostFileService> mHosted;
};

// A negative time stands for no time at all.
std::string TimeText(std::int32_t milliseconds) { return milliseconds < 0 ? std::string("none") : Seconds(milliseconds); }

// The track's statistics and rating ghosts as the back end has them now, as
// the menu fetches them when a track is picked. False when they did not come.
bool FetchTrackStatistics(engine::Engine& engine, TitleData& title, const std::string& trackId) {
    TitleData::FetchTrackStatisticsArguments arguments;
    arguments.TrackId = trackId;
    backend::ExecuteFunctionRequest request;
    // The request is made for the player signed in to the shared client library. RunModeRace
    // therefore calls this only once it has a BackEndPlayer.
    request.Entity = PlayFabClientLibrary::SignedInEntity();
    request.FunctionName = std::string(TitleData::FetchTrackStatistics_FunctionName);
    request.FunctionParameter = engine::ClientJsonPlugin::ToJson(arguments);
    // The outer optional says whether a reply has come, the inner one whether it held statistics.
    // Failures set just the outer one, which ends the wait.
    std::optional<std::optional<TitleData::TrackStatisticsResult>> answer;
    PlayFabClientLibrary::CloudScript().ExecuteFunction(
        request,
        [&answer](std::shared_ptr<const backend::ExecuteFunctionResult> result) {
            // A reply that cannot be read is turned into an empty answer here, so the exception
            // does not escape through the frame loop that runs this callback.
            try {
                answer = PlayFabSerializationHelper::DeserializeFunctionResult<
                    std::optional<TitleData::TrackStatisticsResult>>(*result);
            } catch (const std::exception&) {
                answer.emplace(std::nullopt);
            }
        },
        [&answer](const backend::PlayFabError&) { answer.emplace(std::nullopt); });
    RunUntil(engine, [&] { return answer.has_value(); }, "the track statistics");
    if (!*answer) return false;
    // The statistics are stored in the title data, where FetchRaceGhosts can read them, so this
    // has to come before the ghosts are fetched.
    title.OnTrackStatistics(std::move(*answer));
    return true;
}

// Fetches the ghosts a campaign or daily race wants, as the menu's load-race
// screen does, and waits for every download (the menu waits two seconds at
// most; a headless run has the time).
void FetchModeGhosts(engine::Engine& engine, GhostFileService& ghosts, const PlayerData& player, const TitleData& title,
                     const std::string& trackId, const std::string& playerId) {
    // Shared with the callbacks because they can outlive this function: RunUntil throws on a
    // timeout while downloads may still be open.
    auto pending = std::make_shared<int>(0);
    // The outer callback counts a download in, and the one it returns counts it out. Two downloads
    // take the count to 2 and then back to 0. The result is ignored, so a failed download does not
    // hold up the race.
    FetchRaceGhosts(ghosts, &player, &title, trackId, playerId, [pending] {
        ++*pending;
        return [pending](bool) { --*pending; };
    });
    // With nothing to download the count is still 0, and this returns without running a frame.
    RunUntil(engine, [&] { return *pending <= 0; }, "the ghost downloads", 30 * 60);
}

// The ghost on each ghost car, and where it finished its lap.
void PrintGhostsRaced(const char* prefix, GhostRecorder* recorder, GhostLapWatch& watch) {
    int raced = 0;
    // Entry i of the watch belongs to replay target i of the recorder. Without a recorder the loop
    // does not run, and the line saying none is printed.
    for (std::size_t i = 0; recorder != nullptr && i < watch.Laps().size(); ++i) {
        const GhostRecorder::ReplayTarget* target = recorder->GetReplayTarget(static_cast<int>(i));
        // A ghost car that was given no ghost is left out of the count.
        if (target == nullptr || target->Ghost == nullptr) continue;
        ++raced;
        const Ghost& ghost = *target->Ghost;
        const GhostLapWatch::Lap& lap = watch.Laps()[i];
        std::string line = std::string(prefix) + "ghost raced: " + target->Name + " (" + ghost.Id + ", its lap " +
                           Seconds(ghost.Time) + ", to finish at " + Seconds(target->TargetTime) + "): ";
        // Negative times mean the event did not happen. A lap that ended takes precedence over one
        // that was cut off, and a lap with neither is reported as not ended.
        if (lap.Ended >= 0) {
            line += "ended its lap at " + Seconds(lap.Ended);
        } else if (lap.StoppedAt >= 0) {
            line += "still on its lap (at " + Seconds(lap.StoppedAt) + " of it) when the race ended";
        } else {
            line += "did not end its lap";
        }
        // Added separately, since the car's crossing and the end of the ghost's lap are recorded
        // as two times.
        if (lap.Crossed >= 0) line += "; its car crossed the finish line at " + Seconds(lap.Crossed);
        std::printf("%s\n", line.c_str());
    }
    if (raced == 0) std::printf("%sghosts raced: none\n", prefix);
}

// The track a mode races: the tutorial track, today's daily race, or the named campaign track.
const TitleData::Track& ModeTrack(const ServedSeedTitleData& served, const RaceCommandOptions& options, RaceType mode,
                                  TitleData::Track& tutorialTrack) {
    const TitleData& title = *served.Title;
    // Returns a reference into the served title data or to the caller's tutorialTrack, so both
    // must live as long as the track is used.
    if (mode == RaceType::Daily) {
        if (!options.Track.empty()) throw std::runtime_error("--mode daily races today's daily track; it takes no --track");
        // Today is taken from the server clock, which RunModeRace has fixed before the title data
        // is loaded.
        const TitleData::DailyRaceScheduleItem* today = title.CurrentDailyRaceScheduleItem();
        if (today == nullptr) throw std::runtime_error("the served schedule names no daily race for today");
        const TitleData::Track* track = title.FindTrack(today->TrackId());
        if (track == nullptr) throw std::runtime_error("today's daily race " + today->TrackId() + " has no track data");
        return *track;
    }
    if (mode == RaceType::Tutorial) {
        // The title resolves no tutorial track; its record is the seed's.
        for (const auto& [id, record] : served.TrackRecords) {
            // Without --track the first tutorial record found is used; with it the id must match.
            if (record.RaceType == RaceType::Tutorial && (options.Track.empty() || options.Track == id)) {
                // The record is copied into the caller's object because there is no track in the
                // title data to refer to.
                tutorialTrack.SetData(record, id, -1, -1, -1);
                return tutorialTrack;
            }
        }
        throw std::runtime_error(options.Track.empty() ? std::string("the title data has no tutorial track")
                                                       : "\"" + options.Track + "\" is no tutorial track of the title data");
    }
    if (options.Track.empty()) throw std::runtime_error("--mode campaign needs --track (a campaign track id)");
    const TitleData::Track* track = title.FindTrack(options.Track);
    // An id is tried first, then a scene name. The scene search also compares the race type, since
    // a daily track can share a campaign track's scene.
    if (track == nullptr) {
        for (const auto& [id, candidate] : title.Tracks()) {
            if (candidate->SceneName() == options.Track && candidate->RaceType() == mode) {
                track = candidate.get();
                break;
            }
        }
    }
    // The id lookup does not look at the race type, so an id such as daily_1 gets this far in
    // campaign mode and is refused here.
    if (track == nullptr || track->RaceType() != mode) {
        throw std::runtime_error("\"" + options.Track + "\" is no campaign track of the title data");
    }
    return *track;
}

int RunModeRace(const RaceCommandOptions& options, const std::string& contentFolder) {
    try {
        // The parser checks options one at a time, so combinations that a mode cannot run are
        // refused here before anything is loaded.
        if (options.Driver != "scripted") throw std::runtime_error("--mode races with the scripted driver only");
        if (options.Laps != 1) throw std::runtime_error("--mode races one lap");
        // Anything but tutorial and daily becomes a campaign race. The parser's list of allowed
        // values is what keeps other words out.
        const RaceType mode = options.Mode == "tutorial" ? RaceType::Tutorial
                              : options.Mode == "daily"  ? RaceType::Daily
                                                         : RaceType::Campaign;
        // One instant for the whole run, so the schedule cannot roll over mid-race.
        const engine::DateTime now = engine::DateTime::UtcNow();
        // Set before the title data is loaded and the track chosen, since both depend on the time.
        // The instant is captured by value.
        TitleData::SetServerClock([now] { return now; });
        ServedSeedTitleData served = LoadServedSeedTitleData(contentFolder, now);
        TitleData* title = served.Title.get();
        // Holds the tutorial track when that mode is chosen. It lives in this scope because the
        // reference below may point at it.
        TitleData::Track tutorialTrack;
        const TitleData::Track& track = ModeTrack(served, options, mode, tutorialTrack);
        const TitleData::Region* region = title->FindRegion(track.RegionId());
        if (region == nullptr) throw std::runtime_error("track " + track.Id() + " has no region " + track.RegionId());

        engine::Engine engine;
        // Must be set before frames run, so that the race is simulated in its own fixed step from
        // the start.
        engine::Time::SetFixedDeltaTime(RaceComponents::FixedStep);
        engine::AssetSystem assets(contentFolder);
        if (!engine::SoundEngine::IsInitialized()) engine::SoundEngine::Initialize();
        RegisterVehicleComponents();
        RegisterRaceComponents();
        RegisterTrackComponents();
        RegisterRaceModeTypes();

        GhostChoicePlayer player{"kiln-headless", "Player"};
        // Offline, a new player on this device: no results, no tutorial steps done.
        PlayerData offlinePlayerData;
        MenuState offlineMenu;
        // The player's ghosts: on the back end with --player, else in the local data folder only.
        std::unique_ptr<OnlineGhosts> online;
        // With --player, the player's data comes from the back end, and the post-race flow submits to it.
        std::unique_ptr<BackEndPlayer> backEndPlayer;
        // The local service points at these files, so they are declared first and destroyed after
        // it.
        std::unique_ptr<engine::PersistentData> localFiles;
        std::unique_ptr<HostedGhostFileService> localService;
        GhostFileService* ghostFiles = nullptr;
        // There are three cases: with a player the ghosts are on the back end, with just a data
        // folder they are local, and with neither ghostFiles stays null and no ghosts are loaded
        // or kept.
        if (!options.Player.empty()) {
            online = std::make_unique<OnlineGhosts>(engine, options, contentFolder, title);
            std::printf("kiln race: signed in as %s (player id %s)\n", options.Player.c_str(), online->PlayerId.c_str());
            ghostFiles = online->Service;
            // The lap is the signed-in player's: their own ghost folder, their personal best.
            player = GhostChoicePlayer{online->PlayerId, options.Player};
            // The file of owed results carries the player id in its name, so players who share a
            // data folder do not submit each other's times.
            backEndPlayer = std::make_unique<BackEndPlayer>(
                engine, online->Client(), *title, online->PlayerId, "kiln-headless-device",
                std::filesystem::path(options.DataFolder) / OwedResultsFileName(online->PlayerId));
            // Times an earlier run could not hand over (back end down, killed before the reply).
            if (const std::size_t owed = backEndPlayer->Owed().Entries().size(); owed > 0) {
                // The number owed was read before submitting, so the line shows how many of the
                // original entries were accepted, such as 2 of 3.
                const int accepted = backEndPlayer->SubmitOwed();
                std::printf("kiln race: owed results: %d of %zu submitted\n", accepted, owed);
            }
        } else if (!options.DataFolder.empty()) {
            localFiles = std::make_unique<engine::PersistentData>(options.DataFolder);
            GhostFileService::Environment environment;
            // Without a Web transport or session ticket the service has only these local files to
            // work with.
            environment.Files = localFiles.get();
            environment.TitleId = kTitleId;
            environment.PlayerId = player.Id;
            localService = std::make_unique<HostedGhostFileService>(std::move(environment));
            ghostFiles = &localService->Service();
        }
        // Everything below uses these two references and need not ask again whether the run is
        // online.
        PlayerData& playerData = backEndPlayer ? backEndPlayer->Player() : offlinePlayerData;
        MenuState& menu = backEndPlayer ? backEndPlayer->Menu() : offlineMenu;
        PlayerDataTutorialSteps steps(playerData);
        const auto printLine = [](const std::string& line) {
            std::printf("kiln race: %s\n", line.c_str());
            std::fflush(stdout);
        };
        auto config = RaceConfig::CreateDefaultConfig(track.Id(), track.SceneName(),
                                                      DefaultVehicleSetup(contentFolder, region->DefaultVehicleId()),
                                                      track.RaceType(), player.Id, player.DisplayName);
        if (mode != RaceType::Tutorial) {
            // One ghost car, as the menu's preview screen asks for; the chosen
            // ghost's owner's car replaces it once that is known.
            RaceConfig::GhostConfig ghostCar;
            // The region's default car stands in until the ghost's owner is known. The entry has
            // to exist now, because the race is loaded with the ghost cars its config lists.
            ghostCar.VehicleSetup = DefaultVehicleSetup(contentFolder, region->DefaultVehicleId());
            config->Ghosts = std::vector<RaceConfig::GhostConfig>{ghostCar};
        }
        std::printf("kiln race: %s race, track %s (%s), car %s, driver scripted\n", options.Mode.c_str(),
                    track.Id().c_str(), RaceLoader::SceneAddress(*config).c_str(), region->DefaultVehicleId().c_str());
        std::fflush(stdout);
        // The tutorial does not fetch ghosts this way; it loads those of its track further down.
        const bool fetchGhosts = mode != RaceType::Tutorial && ghostFiles != nullptr;
        if (fetchGhosts) {
            // Missing statistics do not stop the run. Personal ghosts can still be raced, so this
            // is reported and the race goes on.
            if (backEndPlayer && !FetchTrackStatistics(engine, *title, track.Id())) {
                std::printf("kiln race: the track statistics did not come; no rating ghost is fetched\n");
            }
            FetchModeGhosts(engine, *ghostFiles, playerData, *title, track.Id(), player.Id);
            std::printf("kiln race: ghosts loaded for %s: %zu\n", track.Id().c_str(), ghostFiles->LoadedGhosts().size());
        }
        // The load is started for every mode, but only the tutorial waits for the settings and
        // fails without them.
        auto tutorialSettings = assets.LoadAssetAsync<FTUERaceSettings>("Race/FTUERace");
        if (mode == RaceType::Tutorial && tutorialSettings.WaitForCompletion() == nullptr) {
            throw std::runtime_error("the tutorial race settings Race/FTUERace did not load");
        }
        auto vehicleLoader = assets.LoadAssetAsync<VehicleLoader>("Data/VehicleLoader");
        if (vehicleLoader.WaitForCompletion() == nullptr) throw std::runtime_error("the car loader Data/VehicleLoader did not load");
        RaceLoader* loader = RaceLoader::Create();
        loader->Load(config, vehicleLoader.Result());
        RaceComponents& race = RunRaceLoad(engine, *loader, RaceRunner::DefaultFrameTime);
        // The loader has done its work once the race components are returned, so its object is
        // removed before the race runs.
        engine::Object::Destroy(loader->gameObject());


        // A lap that has not finished after three qualifying times is given up.
        const float limit = track.QualifyingTime() > 0 ? 3.0f * static_cast<float>(track.QualifyingTime()) / 1000.0f : 600.0f;
        // A qualifying time of 60000 ms gives a limit of 180 s, which is turned into frames. The
        // 3000 extra frames cover what runs outside the lap, such as the countdown and the
        // screens.
        const auto maxFrames = static_cast<std::int64_t>(limit / RaceRunner::DefaultFrameTime) + 3000;
        int status = 0;
        if (mode == RaceType::Tutorial) {
            ControlScheme* scheme = race.LocalPlayer()->Behaviour()->ControlScheme.Get();
            if (scheme == nullptr) throw std::runtime_error("the player's car has no control scheme");
            // The scripted driver steers through the same control scheme a player would use, so
            // the prompts and controls of the tutorial apply to it.
            ScriptedDriverInputBinding driver(*race.LocalPlayer()->Vehicle, *race.Track());
            scheme->AddInputBinding(&driver);
            // FetchModeGhosts was skipped for this mode, so the ghosts of its track are loaded
            // here.
            if (ghostFiles != nullptr) ghostFiles->LoadAllAvailableTrackGhosts(track.Id());
            GhostServiceRaceModeGhosts ghosts(race.GhostRecorder.Get(), ghostFiles);
            HeadlessRaceModeScreens screens;
            screens.Localisation = title;
            screens.TutorialTexts = tutorialSettings.Result();
            screens.OnLine = printLine;
            // A bundle of pointers to objects in this function. They must stay alive while the
            // controller uses them.
            RaceModeServices services;
            services.Race = &race;
            services.Menu = &menu;
            services.Title = title;
            services.Player = &playerData;
            services.TutorialSteps = &steps;
            services.Ghosts = &ghosts;
            services.Screens = &screens;
            services.SignedInPlayer = player;
            // The session is started before the controller is built on the same services.
            StartRaceSession(services, track.RaceType());
            FTUERaceController controller(services, screens, *tutorialSettings.Result());
            const HeadlessModeRunResult run =
                RunHeadlessTutorial(engine, controller, screens, steps, race, RaceRunner::DefaultFrameTime, maxFrames);
            // The controller counts the first start as well, so a run without a retry has a count
            // of 1 and prints 0 restarts.
            std::printf("kiln race: overview: tutorial %s, %s, %d restarts\n", run.Finished ? "complete" : "not complete",
                        TimeText(race.LocalPlayer()->FinishTime).c_str(), controller.Restarts() - 1);
            std::string done;
            if (const auto& completed = playerData.CompletedTutorials()) {
                // Collects the names marked complete, with a comma before all but the first.
                for (const auto& [name, complete] : *completed) {
                    if (complete) done += (done.empty() ? "" : ", ") + name;
                }
            }
            std::printf("kiln race: overview: tutorial steps complete: %s\n", done.empty() ? "none" : done.c_str());
            // The summary may be absent, in which case the figures are left out.
            if (menu.GameSummary) {
                const auto& t = menu.GameSummary->Tutorials;
                std::printf("kiln race: overview: tutorial figures: %d s, %d restarts, %d collisions, %d drift "
                            "collisions, %d drift frames, %d drift deceleration\n",
                            t.IntroRace_Duration, t.IntroRace_Restarts, t.IntroRace_Collisions,
                            t.IntroRace_PowerslideCollisions, t.IntroRace_DriftFrames,
                            t.IntroRace_TotalFrameDriftDeceleration);
            }
            // A tutorial that ran out of frames gives 2, which keeps it apart from the 1 of an
            // error.
            status = run.Finished ? 0 : 2;
        } else {
            HeadlessTimedRace::Setup setup;
            setup.Race = &race;
            setup.Menu = &menu;
            setup.Title = title;
            setup.Player = &playerData;
            setup.TutorialSteps = &steps;
            setup.Ghosts = ghostFiles;
            // Ghosts fetched above are already in the service, so the timed race is told not to
            // load them again.
            setup.LoadTrackGhosts = !fetchGhosts;
            setup.SignedInPlayer = player;
            setup.OnLine = printLine;
            HeadlessTimedRace timed(setup);
            // Created before the run so that it sees the ghosts' laps from the start.
            GhostLapWatch ghostLaps(race);
            const HeadlessModeRunResult run = RunHeadlessTimeTrial(engine, timed.Controller(), timed.Screens(),
                                                                   RaceRunner::DefaultFrameTime, maxFrames);
            for (const std::string& line : timed.Overview()) printLine(line);
            PrintGhostsRaced("kiln race: ", race.GhostRecorder.Get(), ghostLaps);
            std::fflush(stdout);
            const TimeTrialLapResult& lap = run.Lap;
            // Success takes both a run that reached its end and a lap with a real time. Anything
            // else is 2.
            status = run.Finished && lap.FinishTime > 0 ? 0 : 2;
            // The post-race screens need a back end to submit to, so an offline run ends with its
            // overview.
            if (backEndPlayer) {
                PostRaceHandOver handOver;
                handOver.Player = &playerData;
                handOver.Title = title;
                handOver.Menu = &menu;
                handOver.TutorialSteps = &steps;
                // A result the back end does not take is kept in this list, which is what
                // SubmitOwed works through at the start of the next run.
                handOver.Owed = &backEndPlayer->Owed();
                handOver.Resolver = backEndPlayer->Resolver();
                handOver.DeviceId = backEndPlayer->DeviceId();
                handOver.PlayerId = online->PlayerId;
                handOver.Ghosts = race.GhostRecorder.Get();
                handOver.Localisation = backEndPlayer->Localisation();
                PlayerDataResultBackEnd resultBackEnd(playerData);
                ClaimServices claim = handOver.Claim(resultBackEnd);
                const PostRaceData data = handOver.Data();
                // Within this block the name means the back-end player and hides the
                // GhostChoicePlayer of the same name outside. The callbacks below capture this
                // pointer.
                BackEndPlayer* player = backEndPlayer.get();
                const HeadlessPostRaceResult post = RunHeadlessPostRace(
                    claim, data, player->RoutineHost(),
                    [player](const std::function<bool()>& done) { return player->Pump(done, 30.0f); },
                    [](const std::string& line) {
                        std::printf("kiln race: %s\n", line.c_str());
                        std::fflush(stdout);
                    });
                // Complete and NoResult leave nothing to send. With any other status the result is
                // still owed.
                if (post.Status != ResultClaim::ResultStatus::Complete && post.Status != ResultClaim::ResultStatus::NoResult) {
                    std::printf("kiln race: post-race: the result is kept on this device and sent on the next run\n");
                    // Only a success is replaced, so an unfinished lap keeps its status of 2 even
                    // when the hand-over fails too.
                    if (status == 0) status = 3;
                }
            }
        }
        localService.reset();
        return status;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kiln race: failed: %s\n", error.what());
        return 1;
    }
}

}  // namespace

// The options are bound by reference, so the struct must live until the command line has been
// parsed. Values are checked one by one here; combinations are left to the functions that run the
// race.
CLI::App* AddRaceCommand(CLI::App& app, RaceCommandOptions& options) {
    CLI::App* race = app.add_subcommand(
        "race", "Loads a track scene and the player's car through the race loader, runs the countdown and the race "
                "in fixed steps as fast as the machine allows, and prints the finish time, the checkpoint splits, "
                "the steps taken and a hash of the final state.");
    race->add_option("--track", options.Track, "the track: a scene name as the title data gives it (usa_easy_01), or a track id (daily_1); needed unless --mode is daily or tutorial");
    // Takes one or two words: replay laps.txt sets the driver to replay and the file to laps.txt.
    // Whether the driver is known and has the file it needs is checked in RunRaceCommand.
    race->add_option_function<std::vector<std::string>>(
            "--driver",
            [&options](const std::vector<std::string>& values) {
                options.Driver = values[0];
                if (values.size() > 1) options.ReplayFile = values[1];
            },
            "who drives: \"scripted\" (the track's driving law), \"replay FILE\" (a table of inputs: one line "
            "\"time_ms steering throttle brake\" per change) or \"ghost FILE\" (the inputs a ghost file recorded, one "
            "frame per race step, fed to the car past its controls)")
        ->expected(1, 2);
    race->add_option("--laps", options.Laps, "how many laps to race, each from the start grid")
        ->check(CLI::Range(1, 1000))
        ->capture_default_str();
    race->add_option("--player", options.Player,
                     "log in to the back end with this custom id (made on first use), for the ghost service");
    race->add_flag("--upload-ghost", options.UploadGhost,
                   "record the first finished lap, keep it in the data folder and upload it for verification "
                   "(needs --player)");
    race->add_option("--save-ghost", options.SaveGhostFile, "also write the first finished lap to this ghost file");
    // Existence is checked while parsing; whether the file is a ghost of the right track is found
    // out later.
    race->add_option("--ghost-file", options.GhostFile, "race against the ghost in this file")
        ->check(CLI::ExistingFile);
    race->add_option("--race-ghost", options.RaceGhost,
                     "race against PLAYER_ID:TIME_MS, that player's verified ghost downloaded from the ghost service "
                     "(needs --player)");
    race->add_option("--ghost-mode", options.GhostMode,
                     "how the ghost is replayed: \"frame\" (recorded poses) or \"input\" (recorded inputs, the car "
                     "driven by physics)")
        ->check(CLI::IsMember({"frame", "input"}))
        ->capture_default_str();
    // Has no default, because an empty mode is what selects the plain lap run.
    race->add_option("--mode", options.Mode,
                     "race one lap as a mode's screen would, ending on its overview (with --player, a campaign or daily "
                     "lap goes on through the post-race screens: the result is submitted, the results, progression, "
                     "tally, reward and race-again figures printed; a result the back end did not take is kept in the "
                     "data folder, sent on the next run, and the exit status is 3): \"campaign\" (with --track), "
                     "\"daily\" (today's daily race of the served schedule) or \"tutorial\" (the first-time tutorial "
                     "race with its prompts)")
        ->check(CLI::IsMember({"campaign", "daily", "tutorial"}));
    return race;
}

// Checks the options and input files, sets up the race with its driver and optional ghost, then
// runs the laps. Returns 0 when every lap finished and a requested upload succeeded, 2 when one of
// these fell short, and 1 when an exception ended the run.
int RunRaceCommand(const RaceCommandOptions& options, const std::string& contentFolder) {
    if (!options.Mode.empty()) return RunModeRace(options, contentFolder);
    try {
        if (options.Track.empty()) throw std::runtime_error("--track is needed (a scene name or a track id)");
        if (options.Driver != "scripted" && options.Driver != "replay" && options.Driver != "ghost") {
            throw std::runtime_error("unknown driver \"" + options.Driver + "\" (scripted, replay FILE or ghost FILE)");
        }
        if ((options.Driver == "replay" || options.Driver == "ghost") && options.ReplayFile.empty()) {
            throw std::runtime_error("--driver " + options.Driver + " needs its file");
        }
        if (options.Driver == "scripted" && !options.ReplayFile.empty()) {
            throw std::runtime_error("--driver scripted takes no file");
        }
        // Both need a signed-in player. The upload further down relies on this check when it uses
        // online without a null test.
        if ((options.UploadGhost || !options.RaceGhost.empty()) && options.Player.empty()) {
            throw std::runtime_error("--upload-ghost and --race-ghost need --player");
        }
        if (!options.GhostFile.empty() && !options.RaceGhost.empty()) {
            throw std::runtime_error("--ghost-file and --race-ghost: one ghost at a time");
        }
        std::string rivalId;
        std::int32_t rivalTime = -1;
        if (!options.RaceGhost.empty()) {
            // Splits at the last colon, so an id may itself contain one: A1B2:83456 gives the id
            // A1B2 and the time 83456. A missing colon has to be tested first, since npos + 1
            // wraps to 0 and the whole text would be parsed as the time.
            const std::size_t colon = options.RaceGhost.rfind(':');
            if (colon == std::string::npos || colon == 0 ||
                engine::TryParseInt(options.RaceGhost.substr(colon + 1), rivalTime) != engine::ParseStatus::Ok ||
                rivalTime <= 0) {
                throw std::runtime_error("--race-ghost takes PLAYER_ID:TIME_MS, not \"" + options.RaceGhost + "\"");
            }
            rivalId = options.RaceGhost.substr(0, colon);
        }
        // Everything that can be refused is checked before the race loads.
        const HeadlessTrackInfo track =
            HeadlessTrackInfo::Find(std::filesystem::path(contentFolder) / "backend" / "TitleData.json", options.Track);
        // The table is read now, so a bad file ends the run before the slow part begins.
        std::optional<InputTable> inputs;
        if (options.Driver == "replay") inputs = InputTable::Load(options.ReplayFile);
        std::unique_ptr<Ghost> inputGhost;
        if (options.Driver == "ghost") {
            inputGhost = GhostFileService::LoadGhostFromStream(engine::ReadFileBytes(options.ReplayFile));
            // An empty recording has no inputs to drive with, so it is refused along with a file
            // that cannot be read.
            if (!inputGhost || inputGhost->Length() == 0) {
                throw std::runtime_error("the ghost file " + options.ReplayFile + " does not read or has no frames");
            }
            // Inputs recorded on another track would mean nothing here, so the ghost must belong
            // to this one.
            if (!GhostFileService::ValidateGhost(*inputGhost, track.Id)) {
                throw std::runtime_error("the ghost file " + options.ReplayFile + " is a lap of " + inputGhost->TrackId);
            }
        }

        engine::Engine engine;
        // A ghost's inputs are recorded one frame per race step, so the race has to run at this
        // same step for them to fit.
        engine::Time::SetFixedDeltaTime(RaceComponents::FixedStep);
        engine::AssetSystem assets(contentFolder);
        // The application would have started the sound engine; the cars post their sounds to it.
        if (!engine::SoundEngine::IsInitialized()) engine::SoundEngine::Initialize();
        RegisterVehicleComponents();
        RegisterRaceComponents();
        RegisterTrackComponents();

        std::unique_ptr<Ghost> fileGhost;
        if (!options.GhostFile.empty()) {
            fileGhost = GhostFileService::LoadGhostFromStream(engine::ReadFileBytes(options.GhostFile));
            if (!fileGhost) throw std::runtime_error("the ghost file " + options.GhostFile + " does not read");
            // A ghost to race against is held to the same track as well.
            if (!GhostFileService::ValidateGhost(*fileGhost, track.Id)) {
                throw std::runtime_error("the ghost file " + options.GhostFile + " is a lap of " + fileGhost->TrackId);
            }
        }
        std::unique_ptr<OnlineGhosts> online;
        if (!options.Player.empty()) {
            online = std::make_unique<OnlineGhosts>(engine, options, contentFolder);
            std::printf("kiln race: signed in as %s (player id %s)\n", options.Player.c_str(), online->PlayerId.c_str());
        }
        // Borrowed from fileGhost or, for a downloaded one, from the service inside online. Both
        // are locals that outlive the laps.
        const Ghost* ghost = fileGhost.get();
        if (!rivalId.empty()) {
            ghost = online->Download(track.Id, rivalId, rivalTime);
            if (ghost == nullptr) {
                throw std::runtime_error("no verified ghost of " + rivalId + " at " + std::to_string(rivalTime) +
                                         " ms on " + track.Id);
            }
            std::printf("kiln race: downloaded the ghost of %s (%s), %d frames\n", rivalId.c_str(),
                        Seconds(ghost->Time).c_str(), ghost->Length());
        }

        // Online the lap is driven under the back end's player id; offline a fixed name takes its
        // place.
        const std::string playerId = online ? online->PlayerId : "kiln-headless";
        auto config = RaceConfig::CreateDefaultConfig(track.Id, track.SceneName,
                                                      DefaultVehicleSetup(contentFolder, track.VehicleId),
                                                      track.RaceType, playerId, "Player");
        // The scene gets a ghost car only if the config lists one, so this must happen before the
        // race is loaded. The car is the track's default one.
        if (ghost != nullptr) {
            RaceConfig::GhostConfig ghostCar;
            ghostCar.VehicleSetup = DefaultVehicleSetup(contentFolder, track.VehicleId);
            config->Ghosts = std::vector<RaceConfig::GhostConfig>{ghostCar};
        }
        std::printf("kiln race: track %s (%s), car %s, driver %s\n", track.Id.c_str(),
                    RaceLoader::SceneAddress(*config).c_str(), track.VehicleId.c_str(), options.Driver.c_str());
        // Loading can take a while, so the line is pushed out first.
        std::fflush(stdout);
        auto vehicleLoader = assets.LoadAssetAsync<VehicleLoader>("Data/VehicleLoader");
        if (vehicleLoader.WaitForCompletion() == nullptr) throw std::runtime_error("the car loader Data/VehicleLoader did not load");
        RaceLoader* loader = RaceLoader::Create();
        loader->Load(config, vehicleLoader.Result());
        RaceComponents& race = RunRaceLoad(engine, *loader, RaceRunner::DefaultFrameTime);
        engine::Object::Destroy(loader->gameObject());

        ControlScheme* scheme = race.LocalPlayer()->Behaviour()->ControlScheme.Get();
        if (scheme == nullptr) throw std::runtime_error("the player's car has no control scheme");
        std::unique_ptr<IInputBinding> driver;
        std::unique_ptr<GhostInputDriver> ghostDriver;
        // A ghost's recorded inputs go to the car past its controls, so in this case driver stays
        // null and nothing is bound to the scheme.
        if (inputGhost) {
            ghostDriver = std::make_unique<GhostInputDriver>(race, *inputGhost);
        } else if (inputs) {
            // The binding asks for the race time through a function, so it follows the race clock
            // from lap to lap.
            driver = std::make_unique<ReplayInputBinding>(std::move(*inputs),
                                                          [&race] { return race.RaceManager->CurrentRaceTime(); });
        } else {
            driver = std::make_unique<ScriptedDriverInputBinding>(*race.LocalPlayer()->Vehicle, *race.Track());
        }
        if (driver) scheme->AddInputBinding(driver.get());

        GhostRecorder* recorder = race.GhostRecorder.Get();
        if (ghost != nullptr) {
            // Slot 0 is used below, so the loaded race must really have a ghost car. Failing here
            // is clearer than racing without the ghost that was asked for.
            if (recorder == nullptr || recorder->ReplayTargetCount() == 0) {
                throw std::runtime_error("the race has no ghost car to replay on");
            }
            // The playback mode is chosen before the ghost is attached.
            recorder->Mode = options.GhostMode == "input" ? GhostRecorder::PlaybackMode::Input
                                                          : GhostRecorder::PlaybackMode::Frame;
            recorder->SetReplayGhost(0, ghost);
        }
        GhostLapWatch ghostLaps(race);
        // Makes sure that saving and uploading happen for one lap, the first that qualifies.
        bool ghostHandled = false;

        RaceRunner runner(engine, race);
        // A lap that has not finished after three qualifying times is given up.
        const float limit = track.QualifyingTime > 0 ? 3.0f * static_cast<float>(track.QualifyingTime) / 1000.0f : 600.0f;
        // Counts laps that ran out of time and also a failed upload. Anything above 0 makes the
        // exit status 2.
        int unfinished = 0;
        for (int lap = 1; lap <= options.Laps; ++lap) {
            const RaceRunner::Result result = runner.Run(limit);
            std::printf("kiln race: lap %d: ", lap);
            if (result.Finished) {
                std::printf("finish %s (%d ms)", Seconds(result.FinishTime).c_str(), result.FinishTime);
            } else {
                // The run goes on with the next lap, so one failure does not hide the results of
                // the others.
                ++unfinished;
                std::printf("did not finish within %s", Seconds(static_cast<std::int32_t>(limit * 1000.0f)).c_str());
            }
            std::printf(", %" PRId64 " steps (%" PRId64 " in the countdown), %.3f s simulated\n", result.Steps,
                        result.CountdownSteps, result.SimulatedSeconds);
            std::printf("kiln race: lap %d: splits", lap);
            for (std::int32_t split : result.Splits) std::printf(" %s", Seconds(split).c_str());
            std::printf("%s\n", result.Splits.empty() ? " none" : "");
            // Printed with leading zeros to 16 digits, so the hashes of two runs can be compared
            // as text.
            std::printf("kiln race: lap %d: state hash %016" PRIx64 "\n", lap, result.StateHash);
            if (ghost != nullptr) {
                const std::string prefix = "kiln race: lap " + std::to_string(lap) + ": ";
                PrintGhostsRaced(prefix.c_str(), recorder, ghostLaps);
                // The watch is cleared after printing, so the next lap does not show this lap's
                // times.
                ghostLaps.Reset();
            }
            // Null when the race has no recorder or recording target, or when nothing has been
            // recorded yet.
            const Ghost* lapGhost = recorder != nullptr && recorder->RecordingTargetCount() > 0
                                        ? recorder->GetRecordingTarget(0)->LastRecording.get()
                                        : nullptr;
            // The time comparison ties the recording to the lap just run, since LastRecording
            // could be from an earlier one. If it does not match, a later lap can still be used.
            if (!ghostHandled && result.Finished && lapGhost != nullptr && lapGhost->Length() > 0 &&
                lapGhost->Time == result.FinishTime) {
                ghostHandled = true;
                if (!options.SaveGhostFile.empty()) {
                    const std::optional<std::vector<std::uint8_t>> bytes = GhostFileService::SerializeToBytes(*lapGhost);
                    if (!bytes) throw std::runtime_error("the lap's ghost could not be written");
                    engine::WriteFileAtomic(options.SaveGhostFile, *bytes);
                    std::printf("kiln race: lap %d: ghost written to %s (%d frames)\n", lap,
                                options.SaveGhostFile.c_str(), lapGhost->Length());
                }
                if (options.UploadGhost) {
                    const GhostFileService::GhostUploadResult upload = online->Upload(*lapGhost);
                    std::printf("kiln race: lap %d: ghost upload: %s (race it with --race-ghost %s:%d)\n", lap,
                                GhostUploadResultName(upload), online->PlayerId.c_str(), lapGhost->Time);
                    // The lap itself finished, but the run did not do what was asked, so this
                    // shows in the exit status.
                    if (upload != GhostFileService::GhostUploadResult::Success) ++unfinished;
                }
            }
            // Both times must be set. With gold at 50000 and qualifying at 60000, a lap of 55000
            // is between and one of 48000 is outside, although it is faster. This is information
            // and does not affect the status.
            if (result.Finished && track.GoldTime > 0 && track.QualifyingTime > 0) {
                const bool within = result.FinishTime >= track.GoldTime && result.FinishTime <= track.QualifyingTime;
                std::printf("kiln race: lap %d: %s gold %s and qualifying %s\n", lap, within ? "between" : "outside",
                            Seconds(track.GoldTime).c_str(), Seconds(track.QualifyingTime).c_str());
            }
            // Flushed after each lap, so progress can be followed through a pipe during a long
            // run.
            std::fflush(stdout);
        }
        scheme = nullptr;
        return unfinished == 0 ? 0 : 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kiln race: failed: %s\n", error.what());
        return 1;
    }
}

}  // namespace kiln
