#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "backend/client/PlayFabClientAPI.h"
#include "core/backend/PlayFabDataDatabaseConnection.h"
#include "core/leaderboards/PlayFabLeaderboardManager.h"
#include "core/profile/PlayFabPlayerProfile.h"
#include "core/storage/DataManager.h"
#include "core/store/PlayFabStoreManager.h"

namespace kiln {

class KilnApplication;

// The back-end objects that the "Application" template hands the application
// object, made in code until the template is authored: the client library,
// the back-end data connection (driven by the application each frame), the
// per-login data manager, the profile, the leaderboard cache and the store.
class ApplicationTemplate {
public:
    // Makes the per-login databases once the application object exists,
    // since their bindings decode on its pool.
    using DatabaseFactory = std::function<std::vector<std::unique_ptr<DataManager::DatabaseDataStore>>(
        KilnApplication& application, const std::shared_ptr<PlayFabDataDatabaseConnection>& connection)>;

    // std::invalid_argument for a null client.
    ApplicationTemplate(std::shared_ptr<backend::PlayFabClientAPI> client, DatabaseFactory playerDatabases);

    // Sets the application's fields; before its start-up runs.
    void Configure(KilnApplication& application);

    const std::shared_ptr<backend::PlayFabClientAPI>& Client() const { return mClient; }
    const std::shared_ptr<PlayFabDataDatabaseConnection>& DataConnection() const { return mDataConnection; }
    DataManager& PlayerData() const { return *mPlayerData; }
    PlayFabPlayerProfile& Profile() const { return *mProfile; }
    PlayFabLeaderboardManager& Leaderboards() const { return *mLeaderboards; }
    PlayFabStoreManager& Store() const { return *mStore; }

private:
    std::shared_ptr<backend::PlayFabClientAPI> mClient;
    DatabaseFactory mPlayerDatabases;
    std::shared_ptr<PlayFabDataDatabaseConnection> mDataConnection;
    std::shared_ptr<DataManager> mPlayerData;
    std::shared_ptr<PlayFabPlayerProfile> mProfile;
    std::shared_ptr<PlayFabLeaderboardManager> mLeaderboards;
    std::shared_ptr<PlayFabStoreManager> mStore;
};

}  // namespace kiln
