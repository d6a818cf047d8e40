#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "screens/postrace/OwedTrackResults.h"
#include "screens/postrace/ResultClaim.h"
#include "screens/postrace/PostRaceViews.h"

namespace backend {
class PlayFabClientAPI;
class PlayFabCloudScriptAPI;
}  // namespace backend

namespace engine {
class Component;
class Engine;
class GameObject;
class WorkerPool;
}  // namespace engine

namespace kiln {

class DatabaseResolver;
class LocalisationData;
class PlayFabDataDatabaseConnection;

// The game's texts from the content of the current asset system ("UI/Strings")
// with the title data's tables of that language; empty without an asset system.
std::unique_ptr<LocalisationData> LoadContentLocalisation(const TitleData* title);

// The signed-in player's data on the back end, as the menus would hold it:
// the player data over the back-end connection with its resolver, and the
// device's owed results. Pump runs frames (and the connection) until the
// condition holds or `seconds` of wall time passed.
class BackEndPlayer {
public:
    BackEndPlayer(engine::Engine& engine, backend::PlayFabClientAPI& client, TitleData& title, std::string playerId,
                  std::string deviceId, const std::filesystem::path& owedResultsFile);
    ~BackEndPlayer();
    BackEndPlayer(const BackEndPlayer&) = delete;
    BackEndPlayer& operator=(const BackEndPlayer&) = delete;

    PlayerData& Player() { return *mPlayer; }
    MenuState& Menu() { return *mMenu; }
    OwedTrackResults& Owed() { return mOwed; }
    DatabaseResolver* Resolver() { return mResolver.get(); }
    LocalisationData* Localisation() { return mLocalisation.get(); }
    engine::Component& RoutineHost() { return *mHost; }
    const std::string& PlayerId() const { return mPlayerId; }
    const std::string& DeviceId() const { return mDeviceId; }

    bool Pump(const std::function<bool()>& condition, float seconds = 30.0f);
    bool Refresh(const std::optional<std::vector<std::string>>& keys);
    // Sends what the device still owes; how many the back end accepted.
    int SubmitOwed();

private:
    engine::Engine& mEngine;
    std::unique_ptr<backend::PlayFabCloudScriptAPI> mCloudScript;
    std::unique_ptr<engine::WorkerPool> mPool;
    std::shared_ptr<PlayFabDataDatabaseConnection> mConnection;
    std::unique_ptr<PlayerData> mPlayer;
    std::unique_ptr<MenuState> mMenu;
    std::unique_ptr<LocalisationData> mLocalisation;
    std::unique_ptr<DatabaseResolver> mResolver;
    engine::GameObject* mHostObject = nullptr;
    engine::Component* mHost = nullptr;
    OwedTrackResults mOwed;
    std::string mPlayerId;
    std::string mDeviceId;
};

// What a headless post-race run showed, screen by screen.
struct HeadlessPostRaceResult {
    ResultClaim::ResultStatus Status = ResultClaim::ResultStatus::NoResult;
    std::vector<std::string> Lines;
    std::int32_t FinishTime = -1;
    Medal ResultMedal = Medal::None;
    std::int32_t ExperienceEarned = 0;
    std::int32_t Level = 0;
};

// The post-race flow without a display: the claim (submission, challenges,
// refresh) with the results, progression line, session tally, reward summary,
// reward splashes and race-again figures written as lines in the current
// language (data.Localisation, else the content's texts). `pump` runs frames
// until its condition holds.
HeadlessPostRaceResult RunHeadlessPostRace(ClaimServices& services, const PostRaceData& data,
                                           engine::Component& routineHost,
                                           const std::function<bool(const std::function<bool()>&)>& pump,
                                           const std::function<void(const std::string&)>& onLine);

}  // namespace kiln
