/*
 * Builds one set of back-end objects around a single client and a single data connection, then
 * shares them with the application. Construction makes everything but the per-login databases,
 * which wait for Configure because their factory needs the application.
 */
#include "core/app/ApplicationTemplate.h"

#include <stdexcept>
#include <utility>

#include "core/app/KilnApplication.h"

namespace kiln {

ApplicationTemplate::ApplicationTemplate(std::shared_ptr<backend::PlayFabClientAPI> client,
                                         DatabaseFactory playerDatabases)
    : mClient(std::move(client)), mPlayerDatabases(std::move(playerDatabases)) {
    // Tested on the member, as the parameter is already moved from; the profile and store below
    // dereference it.
    if (!mClient) {
        throw std::invalid_argument("ApplicationTemplate: no client library");
    }
    mDataConnection = std::make_shared<PlayFabDataDatabaseConnection>();
    mPlayerData = std::make_shared<DataManager>();
    mProfile = std::make_shared<PlayFabPlayerProfile>(*mClient, mDataConnection);
    mLeaderboards = std::make_shared<PlayFabLeaderboardManager>(mDataConnection);
    mStore = std::make_shared<PlayFabStoreManager>(*mClient);
}

void ApplicationTemplate::Configure(KilnApplication& application) {
    // A second call keeps the databases already made; without a factory the list stays as it is.
    if (mPlayerDatabases && mPlayerData->_databases.empty()) {
        mPlayerData->_databases = mPlayerDatabases(application, mDataConnection);
    }
    application._playFabClient = mClient;
    application._playerData = mPlayerData;
    application._playerProfile = mProfile;
    application._leaderboardManager = mLeaderboards;
    application._storeManager = mStore;
    application._managedDatabaseConnections = {mDataConnection};
}

}  // namespace kiln
