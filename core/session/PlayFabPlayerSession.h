#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/client/PlayFabBaseModels.h"
#include "backend/client/PlayFabCloudScriptModels.h"
#include "backend/client/PlayFabError.h"
#include "core/app/ApplicationServices.h"
#include "core/backend/PlayFabFunctionRequestWrapper.h"
#include "core/leaderboards/PlayFabLeaderboardManager.h"
#include "core/profile/PlayFabPlayerProfile.h"
#include "core/session/PlayFabAuthenticationHelper.h"
#include "core/store/PlayFabStoreManager.h"
#include "engine/json/Json.h"
#include "engine/routines/Routine.h"
#include "engine/time/DateTime.h"

namespace kiln {

// The signed-in player: id, session ticket, how the player signed in, the
// heartbeat that proves this device holds the session, and the per-login data
// (databases and saved records of the per-login data manager, whose instances
// the session makes; the log-out destroys them). The profile, leaderboard
// cache, store and data manager belong to the application and outlive the
// session; the session only refers to them.
//
// Shared ownership: a heartbeat routine and a release in flight hold the
// session, so an answer that comes after log-out lands on a live object and
// reaches nothing else. Make it with std::make_shared. Main thread only.
class PlayFabPlayerSession final : public std::enable_shared_from_this<PlayFabPlayerSession> {
public:
    // Also the wire value of the heartbeat answer.
    enum class HeartbeatResult : int {
        Invalid = 0,
        Valid = 1,
        DeviceError = 2,
        VersionError = 3,
        NotAuthenticated = 5,
        ConnectionError = 6,
    };
    using ReleaseCallback = std::function<void(bool released)>;

    static constexpr const char* HeartbeatFunctionName = "Heartbeat";
    static constexpr const char* ReleaseHeartbeatFunctionName = "ReleaseHeartbeat";

    // Makes the heartbeat parameter record and the two function wrappers (as
    // the player the client library has signed in now), then the per-login
    // data manager's instances. `entity` is the player's entity, kept so the
    // client library can be put back on this player.
    PlayFabPlayerSession(std::string id, std::string sessionTicket, kiln::Authenticator authenticator,
                         std::optional<std::string> deviceId, int clientVersion, backend::EntityKey entity,
                         std::shared_ptr<IDataManager> playerData, std::shared_ptr<IPlayerProfile> profile,
                         std::shared_ptr<ILeaderboardManager> leaderboardManager,
                         std::shared_ptr<IStoreManager> storeManager);
    ~PlayFabPlayerSession();
    PlayFabPlayerSession(const PlayFabPlayerSession&) = delete;
    PlayFabPlayerSession& operator=(const PlayFabPlayerSession&) = delete;

    // ---- Heartbeat state ----
    HeartbeatResult LatestHeartbeatResult() const { return mLatestHeartbeatResult; }
    // The result object of the last successful heartbeat, unchanged; none after a failed one.
    const std::optional<engine::Json>& HeartbeatResultCustomData() const { return mHeartbeatResultCustomData; }
    engine::DateTime HeartbeatExpireTime() const { return mHeartbeatExpireTime; }

    // ---- The player ----
    const std::string& Id() const { return mId; }
    // The application's objects; null where the application holds another
    // implementation of their interface (a test's stand-in).
    PlayFabPlayerProfile* Profile() const { return dynamic_cast<PlayFabPlayerProfile*>(mProfile.get()); }
    PlayFabLeaderboardManager* LeaderboardManager() const {
        return dynamic_cast<PlayFabLeaderboardManager*>(mLeaderboardManager.get());
    }
    PlayFabStoreManager* StoreManager() const { return dynamic_cast<PlayFabStoreManager*>(mStoreManager.get()); }
    const std::string& SessionTicket() const { return mSessionTicket; }
    kiln::Authenticator Authenticator() const { return mAuthenticator; }
    const std::optional<std::string>& DeviceId() const { return mDeviceId; }
    int ClientVersion() const { return mClientVersion; }
    const backend::EntityKey& Entity() const { return mEntity; }
    // {"SessionTicket", "DeviceId", "ClientVersion"}: what both functions are sent.
    const engine::Json& HeartbeatParameters() const { return mHeartbeatParameters; }

    // A later login of the same player: the new ticket, also in the heartbeat parameters.
    void RenewSessionTicket(const std::string& sessionTicket);

    // The per-frame step: the per-login data manager's.
    void Update();

    // The per-login data manager's instance of exactly class T, or null.
    template <typename T>
    T* GetDatabase() const {
        return FindInstance<T>();
    }
    template <typename T>
    T* GetSerializable() const {
        return FindInstance<T>();
    }

    // One heartbeat call; while one runs, waits for it and reads nothing.
    engine::Routine SendHeartbeat();
    // Hands the heartbeat back when it is Valid: callbacks of one frame share
    // one request and hear its outcome in the order they came. Otherwise the
    // callback hears false at once and nothing is sent.
    void ReleaseHeartbeat(ReleaseCallback callback = nullptr);

    // Reads a heartbeat answer's result text: one of the six names, exactly,
    // or the decimal number of one of them. None for anything else.
    static std::optional<HeartbeatResult> ParseHeartbeatResult(const std::string& text);
    // Reads "UTCExpireTime": ISO 8601, converted to UTC when it has a zone
    // and taken as UTC when it has none. None when it does not parse.
    static std::optional<engine::DateTime> ParseExpireTime(const std::string& text);

private:
    template <typename T>
    T* FindInstance() const {
        return mPlayerData ? dynamic_cast<T*>(mPlayerData->FindInstance(typeid(T))) : nullptr;
    }

    static engine::Routine RunHeartbeat(std::shared_ptr<PlayFabPlayerSession> self);
    void ApplyHeartbeatResult(const engine::Json& functionResult);
    void ApplyHeartbeatFailure(const backend::PlayFabError& error);
    void OnReleaseFinished(bool released);

    HeartbeatResult mLatestHeartbeatResult = HeartbeatResult::Invalid;
    std::optional<engine::Json> mHeartbeatResultCustomData;
    engine::DateTime mHeartbeatExpireTime;
    std::string mId;
    std::shared_ptr<IPlayerProfile> mProfile;
    std::shared_ptr<ILeaderboardManager> mLeaderboardManager;
    std::shared_ptr<IStoreManager> mStoreManager;
    std::string mSessionTicket;
    kiln::Authenticator mAuthenticator;
    std::optional<std::string> mDeviceId;
    int mClientVersion;
    backend::EntityKey mEntity;
    std::shared_ptr<IDataManager> mPlayerData;
    engine::Json mHeartbeatParameters;
    std::unique_ptr<PlayFabFunctionRequestWrapper> mHeartbeatWrapper;
    std::unique_ptr<PlayFabFunctionRequestWrapper> mReleaseWrapper;
    std::vector<ReleaseCallback> mReleaseCallbacks;
};

}  // namespace kiln
