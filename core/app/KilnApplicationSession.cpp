// The application object's part of the online session: login and log-out,
// the heartbeat loop and the server clock.

#include <stdexcept>
#include <utility>

#include "core/app/KilnApplication.h"
#include "core/backend/PlayFabClientLibrary.h"
#include "core/log/Logger.h"
#include "engine/loop/Time.h"
#include "engine/time/TimeSpan.h"

namespace kiln {

// Dereferences _playFabClient, so a client library must be set by the time this runs. Each call
// makes new objects rather than resetting the old ones: SyncServerTime compares pointers to tell
// whether its request still belongs to the current session.
void KilnApplication::MakeSessionWrappers() {
    mServerTimeWrapper = std::make_shared<ServerTimeRequest>(
        backend::BindOperation(*_playFabClient, &backend::PlayFabClientAPI::GetTime), backend::GetTimeRequest{});
    backend::WriteClientPlayerEventRequest playerEvent;
    playerEvent.Body = engine::Json::object();
    mPlayerEventWrapper = std::make_unique<WriteEventRequest>(
        backend::BindOperation(*_playFabClient, &backend::PlayFabClientAPI::WritePlayerEvent),
        std::move(playerEvent));
}

// ---- Login ----

bool KilnApplication::BeginLogin(LoginSuccessCallback& onSuccess, LoginFailureCallback& onFailure) {
    // Thrown before the callbacks are moved or any login state changes, so the caller can catch it
    // and try again later.
    if (!mIsInitialized || !_playFabClient) {
        throw std::logic_error("Login: the application has not started, or has no back-end client");
    }
    // The refusal runs inside the caller's Login call and leaves the pending callbacks, the flag
    // and the generation as the login in flight set them.
    if (mIsAuthenticating) {
        if (onFailure) {
            onFailure(AuthenticationErrorCode::AuthenticationInProgress, std::nullopt);
        }
        return false;
    }
    // All of this state must be in place before the helper is called, because a failed argument
    // check is answered inside that call and the answer looks for the flag and the pending
    // callbacks.
    mIsAuthenticating = true;
    mPendingLoginSuccess = std::move(onSuccess);
    mPendingLoginFailure = std::move(onFailure);
    // Raised before the handlers are built, since they copy the value. If this login becomes 5 and
    // a log-out raises the count to 6, its late answer still carries 5 and no longer matches, even
    // when a newer login is out as 7.
    ++mLoginGeneration;
    return true;
}

// An answer counts only for the login that is out now: the object may be
// gone, or a log-out may have abandoned the login it answers.
PlayFabAuthenticationHelper::LoginSuccess KilnApplication::LoginSuccessHandler() {
    // The captured pointer to this object may dangle by the time the answer comes, so the handler
    // tests the weak reference before it touches a member.
    return [this, life = std::weak_ptr<bool>(mLife),
            generation = mLoginGeneration](const std::shared_ptr<const backend::LoginResult>& result) {
        if (life.expired()) {
            return;
        }
        // Both tests count: after a log-out the flag is down, but a newer login raises it again,
        // and then the generation alone shows that this answer is stale.
        if (!mIsAuthenticating || generation != mLoginGeneration) {
            // The library signed this answer's player in: put it back.
            if (mPlayerSession) {
                _playFabClient->ResumeSession(mPlayerSession->Id(), mPlayerSession->SessionTicket(),
                                              mPlayerSession->Entity());
            } else {
                // With no session to go back to, the library is left signed out, in step with
                // Authenticated() returning false.
                _playFabClient->ForgetAllCredentials();
            }
            return;
        }
        OnLoginSuccess(*result);
    };
}

// A stale failure is dropped without a callback and, unlike a stale success, without touching the
// client library.
PlayFabAuthenticationHelper::Failure KilnApplication::LoginFailureHandler() {
    return [this, life = std::weak_ptr<bool>(mLife), generation = mLoginGeneration](const backend::PlayFabError& error) {
        if (!life.expired() && mIsAuthenticating && generation == mLoginGeneration) {
            OnLoginFailure(error);
        }
    };
}

void KilnApplication::Login(const std::string& email, const std::string& password, LoginSuccessCallback onSuccess,
                            LoginFailureCallback onFailure) {
    if (BeginLogin(onSuccess, onFailure)) {
        PlayFabAuthenticationHelper::LoginWithEmail(email, password, LoginSuccessHandler(), LoginFailureHandler(),
                                                    Authenticator::PlayFab);
    }
}

void KilnApplication::Login(const std::optional<std::string>& customId, bool createAccount,
                            Authenticator authenticator, LoginSuccessCallback onSuccess,
                            LoginFailureCallback onFailure) {
    if (BeginLogin(onSuccess, onFailure)) {
        PlayFabAuthenticationHelper::LoginWithCustomID(customId, createAccount, LoginSuccessHandler(),
                                                       LoginFailureHandler(), authenticator);
    }
}

// The authenticator argument is ignored; Device is passed on whatever the caller gives.
void KilnApplication::Login(bool createAccount, Authenticator /*authenticator*/, LoginSuccessCallback onSuccess,
                            LoginFailureCallback onFailure) {
    if (BeginLogin(onSuccess, onFailure)) {
        PlayFabAuthenticationHelper::LoginWithPlatformId(mDeviceId, createAccount, LoginSuccessHandler(),
                                                         LoginFailureHandler(), Authenticator::Device);
    }
}

// Makes a session, refuses another player or renews the ticket, then clears the login state and
// calls back last. By then the flag is down, so a callback may itself start a new login. Moving
// the callbacks out first keeps ClearLoginState from wiping them.
void KilnApplication::OnLoginSuccess(const backend::LoginResult& result) {
    LoginSuccessCallback onSuccess = std::move(mPendingLoginSuccess);
    LoginFailureCallback onFailure = std::move(mPendingLoginFailure);
    bool refused = false;
    if (!mPlayerSession) {
        BeginPlayerSession(result);
    } else if (result.PlayFabId != mPlayerSession->Id()) {
        // The service signed the other player in and the library now holds
        // that player; the session stays, so the library goes back to it, or
        // every later call would write the other player's account.
        _playFabClient->ResumeSession(mPlayerSession->Id(), mPlayerSession->SessionTicket(), mPlayerSession->Entity());
        refused = true;
    } else {
        // The session object stays the same, so code that already holds it goes on with the new
        // ticket.
        mPlayerSession->RenewSessionTicket(result.SessionTicket);
    }
    // Also reached after a refusal, where the kept session still needs its loops; those already
    // running are left alone.
    StartSessionLoops();
    ClearLoginState();
    if (refused) {
        if (onFailure) {
            onFailure(AuthenticationErrorCode::PlayFabIdError, std::nullopt);
        }
    } else if (onSuccess) {
        // The local copy keeps the session alive through the callback, even if the callback logs
        // out and so resets mPlayerSession.
        const std::shared_ptr<PlayFabPlayerSession> session = mPlayerSession;
        onSuccess(session);
    }
}

void KilnApplication::OnLoginFailure(const backend::PlayFabError& error) {
    LoginFailureCallback onFailure = std::move(mPendingLoginFailure);
    ClearLoginState();
    if (onFailure) {
        onFailure(AuthenticationErrorCode::PlayFabError, error);
    }
}

// Assigning null matters even after the callbacks were moved out, because a moved-from
// std::function is in an unspecified state. For an abandoned login it also frees whatever the
// callbacks captured.
void KilnApplication::ClearLoginState() {
    mIsAuthenticating = false;
    mPendingLoginSuccess = nullptr;
    mPendingLoginFailure = nullptr;
}

void KilnApplication::BeginPlayerSession(const backend::LoginResult& result) {
    // The pointer form of any_cast gives null for an empty or differently typed value instead of
    // throwing; the session then counts as a Device login.
    const Authenticator* authenticator = std::any_cast<Authenticator>(&result.CustomData);
    mPlayerSession = std::make_shared<PlayFabPlayerSession>(
        result.PlayFabId, result.SessionTicket, authenticator ? *authenticator : Authenticator::Device, mDeviceId,
        _clientVersion, result.Entity, _playerData, _playerProfile, _leaderboardManager, _storeManager);
    // Events queued under another player must not reach this player's account.
    const std::string& playerId = mPlayerSession->Id();
    // With events queued by A, B and A, a login of B keeps one and drops two. A player who logs
    // back in keeps all of their own.
    const auto dropped = std::erase_if(mPlayStreamEventStack,
                                       [&playerId](const PlayStreamEvent& queued) { return queued.PlayerId != playerId; });
    if (dropped > 0) {
        Logger::LogWarning("Dropped {0} player events queued by another player.", {dropped});
    }
}

// The heartbeat loop is not among these; it starts through BeginScheduledHeartbeat.
void KilnApplication::StartSessionLoops() {
    if (!mServerTimeRoutine.IsRunning()) {
        mServerTimeRoutine = StartRoutine(ServerTimeLoop());
    }
    if (!mPlayerEventRoutine.IsRunning()) {
        mPlayerEventRoutine = StartRoutine(PlayerEventRoutine());
    }
}

void KilnApplication::LinkAuthenticator(Authenticator authenticator, bool forceLink, std::function<void()> onSuccess,
                                        backend::ErrorCallback onFailure) {
    if (authenticator == Authenticator::Device) {
        PlayFabAuthenticationHelper::LinkDeviceId(mDeviceId, forceLink, std::move(onSuccess), std::move(onFailure));
    }
}

void KilnApplication::UnlinkAuthenticator(Authenticator authenticator, std::function<void()> onSuccess,
                                          backend::ErrorCallback onFailure) {
    if (authenticator == Authenticator::Device) {
        PlayFabAuthenticationHelper::UnlinkDeviceId(mDeviceId, std::move(onSuccess), std::move(onFailure));
    }
}

// ---- Log-out ----

void KilnApplication::Logout() {
    if (!mPlayerSession) {
        Logger::LogError("Attempting to Logout of unauthenticated session.");
        return;
    }
    mServerTimeValid = false;
    SetUTCServerTime(engine::DateTime::MinValue);
    // The loops stop before the wrappers and the session they use are replaced. Emptied handles
    // let the next login start fresh loops.
    for (engine::RoutineHandle* routine : {&mServerTimeRoutine, &mPlayerEventRoutine, &mHeartbeatRoutine}) {
        StopRoutine(*routine);
        *routine = {};
    }
    MakeSessionWrappers();
    // The release ends in the background on the old session, which it holds.
    mPlayerSession->ReleaseHeartbeat();
    mPlayerSession.reset();
    ClearLoginState();
    ++mLoginGeneration;
    if (_playerData) {
        _playerData->DestroyInstances();
    }
    if (_playerProfile) {
        _playerProfile->Clear();
    }
    if (_leaderboardManager) {
        _leaderboardManager->ClearCaches();
    }
    PlayFabAuthenticationHelper::Logout();
}

// ---- Heartbeat ----

void KilnApplication::BeginScheduledHeartbeat() {
    if (!mHeartbeatRoutine.IsRunning()) {
        mHeartbeatRoutine = StartRoutine(HeartbeatLoop());
    }
}

// Has no exit of its own; Logout ends it through its handle.
engine::Routine KilnApplication::HeartbeatLoop() {
    for (;;) {
        // Lowered before sending, not after, so a resume that arrives while the heartbeat is out
        // still cuts the following wait short.
        mHeartbeatImmediately = false;
        while (PauseAutomatedSyncs) {
            co_await engine::WaitForNextFrame{};
        }
        // The copy keeps this session alive across the suspension below. Without a session the
        // loop idles a frame at a time.
        const std::shared_ptr<PlayFabPlayerSession> session = mPlayerSession;
        if (!session) {
            co_await engine::WaitForNextFrame{};
            continue;
        }
        co_await session->SendHeartbeat();
        // Checked again because a screen may have paused the syncs while the request was out; this
        // holds back the reauthentication event too.
        while (PauseAutomatedSyncs) {
            co_await engine::WaitForNextFrame{};
        }
        if (session->LatestHeartbeatResult() == PlayFabPlayerSession::HeartbeatResult::Valid) {
            Logger::Log("Heartbeat acquired.");
        } else if (_screenManager) {
            _screenManager->PostCustomEvent(std::string(ApplicationReauthenticateEvent));
        }
        // Counted in unscaled frame time, so game speed does not alter it: 120 seconds at 30
        // frames per second is about 3600 passes. An interval of zero or less skips the wait.
        float remaining = _heartbeatIntervalSeconds;
        while (remaining > 0.0f && !mHeartbeatImmediately) {
            remaining -= engine::Time::unscaledDeltaTime();
            co_await engine::WaitForNextFrame{};
        }
    }
}

// ---- Server clock ----

engine::Routine KilnApplication::SyncServerTime() {
    if (!mPlayerSession) {
        Logger::LogError("Cannot sync server time without valid Authentication.");
        co_return;
    }
    // Logout may replace the member while this routine is suspended; the copy keeps the request
    // alive until it ends.
    const std::shared_ptr<ServerTimeRequest> wrapper = mServerTimeWrapper;
    // A second caller shares the request already out and applies nothing itself; that is left to
    // the routine that ran it.
    if (wrapper->IsRunning()) {
        while (wrapper->IsRunning()) {
            co_await engine::WaitForNextFrame{};
        }
        co_return;
    }
    co_await wrapper->Run();
    // A request of a session that has ended since applies nothing.
    if (wrapper->Success() && wrapper == mServerTimeWrapper) {
        ApplyServerTime(wrapper->Result()->Time);
    }
}

engine::Routine KilnApplication::ServerTimeLoop() {
    for (;;) {
        while (PauseAutomatedSyncs) {
            co_await engine::WaitForNextFrame{};
        }
        co_await SyncServerTime();
        while (PauseAutomatedSyncs) {
            co_await engine::WaitForNextFrame{};
        }
        // The flag alone is not enough: it stays true from an earlier sync, so a later failure
        // shows only in the wrapper. Either case retries after the short interval.
        if (!mServerTimeValid || !mServerTimeWrapper->Success()) {
            co_await engine::WaitForSecondsRealtime{_serverTimeRetryIntervalSeconds};
            continue;
        }
        // Measured on the server clock, which moves on each frame: synced at 12:00:00 with 120
        // seconds, the next request goes out at 12:02:00. A sync run by other code that shifts the
        // clock shifts this wait with it.
        const engine::DateTime next =
            UTCServerTime() + engine::TimeSpan::FromSeconds(static_cast<double>(_serverTimeIntervalSeconds));
        while (UTCServerTime() < next) {
            co_await engine::WaitForNextFrame{};
        }
    }
}

}  // namespace kiln
