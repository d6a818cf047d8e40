/*
 * Keeps a signed-in player's session state and its heartbeat with the service. One set of
 * parameters feeds two function requests, one that renews the heartbeat and one that releases it,
 * and their outcomes are folded into the latest result, its expiry time and the raw reply. Both
 * paths call shared_from_this, so the session must be owned by a shared_ptr before a heartbeat is
 * sent or a valid one released. Overlapping calls join the request in flight instead of starting a
 * second one.
 */
#include "core/session/PlayFabPlayerSession.h"

#include <array>
#include <utility>

#include "core/backend/PlayFabErrorHelper.h"
#include "engine/loop/Engine.h"
#include "engine/loop/Time.h"

namespace kiln {

namespace {

struct NamedResult {
    const char* Name;
    PlayFabPlayerSession::HeartbeatResult Value;
};

// Each row carries its own value, so row order does not matter. A new enum value needs a row here
// and a larger array size, or its replies are read as Invalid.
constexpr std::array<NamedResult, 6> kHeartbeatResults{{
    {"Invalid", PlayFabPlayerSession::HeartbeatResult::Invalid},
    {"Valid", PlayFabPlayerSession::HeartbeatResult::Valid},
    {"DeviceError", PlayFabPlayerSession::HeartbeatResult::DeviceError},
    {"VersionError", PlayFabPlayerSession::HeartbeatResult::VersionError},
    {"NotAuthenticated", PlayFabPlayerSession::HeartbeatResult::NotAuthenticated},
    {"ConnectionError", PlayFabPlayerSession::HeartbeatResult::ConnectionError},
}};

}  // namespace

// The expiry starts at the current time, so a new session holds no heartbeat time in advance.
PlayFabPlayerSession::PlayFabPlayerSession(std::string id, std::string sessionTicket,
                                           kiln::Authenticator authenticator, std::optional<std::string> deviceId,
                                           int clientVersion, backend::EntityKey entity,
                                           std::shared_ptr<IDataManager> playerData,
                                           std::shared_ptr<IPlayerProfile> profile,
                                           std::shared_ptr<ILeaderboardManager> leaderboardManager,
                                           std::shared_ptr<IStoreManager> storeManager)
    : mHeartbeatExpireTime(engine::DateTime::UtcNow()),
      mId(std::move(id)),
      mProfile(std::move(profile)),
      mLeaderboardManager(std::move(leaderboardManager)),
      mStoreManager(std::move(storeManager)),
      mSessionTicket(std::move(sessionTicket)),
      mAuthenticator(authenticator),
      mDeviceId(std::move(deviceId)),
      mClientVersion(clientVersion),
      mEntity(std::move(entity)),
      mPlayerData(std::move(playerData)) {
    mHeartbeatParameters = engine::Json::object();
    mHeartbeatParameters["SessionTicket"] = mSessionTicket;
    // An absent device id is sent as JSON null, so the key is present either way.
    mHeartbeatParameters["DeviceId"] = mDeviceId ? engine::Json(*mDeviceId) : engine::Json();
    mHeartbeatParameters["ClientVersion"] = mClientVersion;
    mHeartbeatWrapper =
        std::make_unique<PlayFabFunctionRequestWrapper>(HeartbeatFunctionName, mHeartbeatParameters, false);
    mReleaseWrapper =
        std::make_unique<PlayFabFunctionRequestWrapper>(ReleaseHeartbeatFunctionName, mHeartbeatParameters, false);
    if (mPlayerData) {
        mPlayerData->CreateInstances();
    }
}

PlayFabPlayerSession::~PlayFabPlayerSession() = default;

// The ticket lives in the field, in the shared parameters and in both requests. All are refreshed
// together; otherwise a later heartbeat or release would still carry the old ticket.
void PlayFabPlayerSession::RenewSessionTicket(const std::string& sessionTicket) {
    mSessionTicket = sessionTicket;
    mHeartbeatParameters["SessionTicket"] = sessionTicket;
    mHeartbeatWrapper->Request().FunctionParameter = mHeartbeatParameters;
    mReleaseWrapper->Request().FunctionParameter = mHeartbeatParameters;
}

void PlayFabPlayerSession::Update() {
    if (mPlayerData) {
        // Unscaled time keeps the player data advancing at real speed when game time is slowed or
        // paused.
        mPlayerData->Update(engine::Time::unscaledDeltaTime());
    }
}

// ---- Heartbeat ----

engine::Routine PlayFabPlayerSession::SendHeartbeat() { return RunHeartbeat(shared_from_this()); }

// Takes the shared_ptr by value so that the coroutine's own copy keeps the session, and the
// wrapper referenced below, alive across each suspension.
engine::Routine PlayFabPlayerSession::RunHeartbeat(std::shared_ptr<PlayFabPlayerSession> self) {
    PlayFabFunctionRequestWrapper& wrapper = *self->mHeartbeatWrapper;
    if (wrapper.IsRunning()) {
        // The call in flight records its own result.
        while (wrapper.IsRunning()) {
            co_await engine::WaitForNextFrame{};
        }
        co_return;
    }
    co_await wrapper.Run();
    // A run that ends with neither success nor an error leaves the previous heartbeat state
    // untouched.
    if (wrapper.Success()) {
        self->ApplyHeartbeatResult(wrapper.Result()->FunctionResult);
    } else if (wrapper.Error().has_value()) {
        self->ApplyHeartbeatFailure(*wrapper.Error());
    }
}

// Accepts a value's exact name or its decimal number as text. Matching is case-sensitive, so
// "valid" gives nullopt, as does a number outside the table.
std::optional<PlayFabPlayerSession::HeartbeatResult> PlayFabPlayerSession::ParseHeartbeatResult(
    const std::string& text) {
    for (const NamedResult& named : kHeartbeatResults) {
        if (text == named.Name || text == std::to_string(static_cast<int>(named.Value))) {
            return named.Value;
        }
    }
    return std::nullopt;
}

std::optional<engine::DateTime> PlayFabPlayerSession::ParseExpireTime(const std::string& text) {
    const std::optional<engine::DateTime> parsed = engine::DateTime::TryParse(text);
    if (!parsed) {
        return std::nullopt;
    }
    // Parse gives a zoned text as a UTC instant and a zone-less one as its
    // clock reading, which the service writes in UTC.
    return engine::DateTime(parsed->Ticks(), engine::DateTimeKind::Utc);
}

void PlayFabPlayerSession::ApplyHeartbeatResult(const engine::Json& functionResult) {
    std::optional<HeartbeatResult> result;
    if (functionResult.is_object()) {
        const auto found = functionResult.find("HeartbeatResult");
        if (found != functionResult.end() && found->is_string()) {
            result = ParseHeartbeatResult(found->get<std::string>());
        }
    }
    // Set before the reply's expiry is read, so a missing, empty or unreadable time means expired
    // now instead of keeping the previous heartbeat's expiry.
    mHeartbeatExpireTime = engine::DateTime::UtcNow();
    if (result) {
        mLatestHeartbeatResult = *result;
        const auto expiry = functionResult.find("UTCExpireTime");
        if (expiry != functionResult.end() && expiry->is_string() && !expiry->get<std::string>().empty()) {
            if (std::optional<engine::DateTime> expireTime = ParseExpireTime(expiry->get<std::string>())) {
                mHeartbeatExpireTime = *expireTime;
            }
        }
    } else {
        mLatestHeartbeatResult = HeartbeatResult::Invalid;
    }
    // The whole reply is kept, even when its result could not be read and was recorded as Invalid.
    mHeartbeatResultCustomData = functionResult;
}

void PlayFabPlayerSession::ApplyHeartbeatFailure(const backend::PlayFabError& error) {
    mHeartbeatResultCustomData.reset();
    mHeartbeatExpireTime = engine::DateTime::UtcNow();
    // Tested first, so an error that both checks accept counts as NotAuthenticated.
    if (PlayFabErrorHelper::IsAuthenticationError(error)) {
        mLatestHeartbeatResult = HeartbeatResult::NotAuthenticated;
    } else if (PlayFabErrorHelper::IsLocalConnectionError(error)) {
        mLatestHeartbeatResult = HeartbeatResult::ConnectionError;
    } else {
        mLatestHeartbeatResult = HeartbeatResult::Invalid;
    }
}

// ---- Release ----

void PlayFabPlayerSession::ReleaseHeartbeat(ReleaseCallback callback) {
    // Without a valid heartbeat nothing is sent, and the callback hears false inside this call.
    if (mLatestHeartbeatResult != HeartbeatResult::Valid) {
        if (callback) {
            callback(false);
        }
        return;
    }
    // Queued before the running check, so a caller arriving during a release is answered when that
    // release ends.
    if (callback) {
        mReleaseCallbacks.push_back(std::move(callback));
    }
    if (mReleaseWrapper->IsRunning()) {
        return;
    }
    // The callbacks hold the session: the release may end after log-out.
    std::shared_ptr<PlayFabPlayerSession> self = shared_from_this();
    mReleaseWrapper->RunAsync(
        [self](const std::shared_ptr<const backend::ExecuteFunctionResult>&) { self->OnReleaseFinished(true); },
        [self](const backend::PlayFabError&) { self->OnReleaseFinished(false); });
}

void PlayFabPlayerSession::OnReleaseFinished(bool released) {
    // A failed release leaves the result and expiry as they were, so a heartbeat still marked
    // Valid can be released again later.
    if (released) {
        mLatestHeartbeatResult = HeartbeatResult::Invalid;
        mHeartbeatExpireTime = engine::DateTime::UtcNow();
    }
    // The list is emptied before the calls, so a callback that queues another one does not alter
    // the vector being walked, and none is called twice.
    std::vector<ReleaseCallback> callbacks = std::exchange(mReleaseCallbacks, {});
    for (const ReleaseCallback& callback : callbacks) {
        callback(released);
    }
    // The wrapper is still inside its own call: the session, which may now
    // be held only by that call's callbacks, goes in a later pump.
    engine::Engine::Current().dispatcher().Post([keep = shared_from_this()] {});
}

}  // namespace kiln
