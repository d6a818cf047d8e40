#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "backend/client/PlayFabClientAPI.h"
#include "backend/client/PlayFabClientModels.h"
#include "core/app/ApplicationEvent.h"
#include "core/app/ApplicationServices.h"
#include "core/backend/PlayFabAPIRequestWrapper.h"
#include "core/session/PlayFabAuthenticationHelper.h"
#include "core/session/PlayFabPlayerSession.h"
#include "engine/containers/OrderedMap.h"
#include "engine/fields/FieldTable.h"
#include "engine/json/Json.h"
#include "engine/log/Log.h"
#include "engine/scene/Component.h"
#include "engine/tasks/LockFreeStack.h"
#include "engine/tasks/WorkerPool.h"
#include "engine/time/DateTime.h"

namespace backend {
class PlayFabCloudScriptAPI;
}

namespace kiln {

// The root object of the running game, on the scene object made from the
// "Application" template; it survives every scene change. It owns the
// services, starts them in a fixed order, steps them once per frame in a
// fixed order, hands the engine's application events to its subscribers and
// then to the screen manager, keeps the registry in which other code finds
// shared objects, and sends error reports and player events to the back end.
//
// Everything runs on the main thread, except HandleException (the log
// callback), which any thread may run, several at once.
class KilnApplication final : public engine::Component {
public:
    // A captured error line and how many times it was seen. Travels to the
    // service as {"Error": text, "InstanceCount": number}. Log threads raise
    // InstanceCount while the record is stacked: read and raise it through
    // engine::Interlocked only.
    struct PlayStreamError : engine::Reflected {
        KILN_REFLECT(PlayStreamError)
        std::string Error;
        std::int32_t InstanceCount = 1;
    };

    // A player event waiting to be sent. PlayerId is the player who was
    // signed in when it was queued; it is sent only under that player.
    struct PlayStreamEvent {
        std::string EventName;
        engine::Json Body;
        std::string PlayerId;
    };

    using WriteEventRequest =
        PlayFabAPIRequestWrapper<backend::WriteClientPlayerEventRequest, backend::WriteEventResponse>;
    using ServerTimeRequest = PlayFabAPIRequestWrapper<backend::GetTimeRequest, backend::GetTimeResult>;
    using LoginSuccessCallback = std::function<void(const std::shared_ptr<PlayFabPlayerSession>& session)>;
    using LoginFailureCallback =
        std::function<void(AuthenticationErrorCode code, const std::optional<backend::PlayFabError>& error)>;

    static constexpr float SendEventFrequency = 0.5f;    // real seconds between player events
    static constexpr float ErrorReportFrequency = 2.0f;  // real seconds between error reports
    static constexpr std::string_view ErrorEventName = "player_error_report";
    // Screen event posted when a heartbeat is not valid.
    static constexpr std::string_view ApplicationReauthenticateEvent = "ApplicationReauthenticate";

    // ---- Set on the template before start-up (the editor's fields) ----
    std::shared_ptr<IDataManager> _playerData;  // its instances live for one login
    // The profile, leaderboard cache and store manager (PlayFabPlayerProfile,
    // PlayFabLeaderboardManager, PlayFabStoreManager, or a test's stand-ins);
    // every session refers to them, and log-out clears the first two.
    std::shared_ptr<IPlayerProfile> _playerProfile;
    std::shared_ptr<ILeaderboardManager> _leaderboardManager;
    std::shared_ptr<IStoreManager> _storeManager;
    float _heartbeatIntervalSeconds = 120.0f;
    float _serverTimeIntervalSeconds = 120.0f;
    float _serverTimeRetryIntervalSeconds = 2.0f;
    int _clientVersion = 1;
    bool _errorsAsPlaystreamEvents = false;
    int _targetFrameRate = 30;
    std::shared_ptr<IScreenManager> _screenManager;
    std::shared_ptr<IResourceManager> _resourceManager;
    std::shared_ptr<IDataManager> _applicationData;
    std::vector<std::shared_ptr<IManagedDatabaseConnection>> _managedDatabaseConnections;
    // Registered under their names at start-up.
    std::vector<std::shared_ptr<engine::Object>> _applicationObjects;
    // The back-end client library. Without one no session can begin and
    // nothing is sent. Start-up installs it (with its cloud-script side) as
    // the game's client library (PlayFabClientLibrary) for the object's life.
    std::shared_ptr<backend::PlayFabClientAPI> _playFabClient;
    // Any unset service is skipped wherever it would be called.

    // Set by screens to hold back the per-login data step, the heartbeat and
    // the server-time loop.
    bool PauseAutomatedSyncs = false;

    KilnApplication();
    // Copies the template's fields above; a copy has not started.
    KilnApplication(const KilnApplication& other);
    ~KilnApplication() override;
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<KilnApplication>(*this); }

    // ---- Read by other code ----
    IScreenManager* ScreenManager() const { return _screenManager.get(); }
    IResourceManager* Resources() const { return _resourceManager.get(); }
    int ClientVersion() const { return _clientVersion; }
    bool Authenticated() const { return mPlayerSession != nullptr; }
    // Null while signed out.
    const std::shared_ptr<PlayFabPlayerSession>& PlayerSession() const { return mPlayerSession; }
    // True while a login request is out.
    bool IsAuthenticating() const { return mIsAuthenticating; }
    // The server clock, class-wide; the smallest date until it is synced.
    // Safe from any thread (the error capture stamps lines with it).
    static engine::DateTime UTCServerTime();
    bool ServerTimeValid() const { return mServerTimeValid; }
    // None when the device could not tell it.
    const std::optional<std::string>& DeviceId() const { return mDeviceId; }
    bool IsInitialized() const { return mIsInitialized; }
    // Exposed to other code; nothing fills it.
    const std::map<std::string, std::string>& CommandLineArgs() const { return mCommandLineArgs; }
    const std::vector<char>& CommandLineSeperators() const { return mCommandLineSeperators; }
    // Set by a resume while signed in: the heartbeat loop sends at once.
    bool HeartbeatImmediately() const { return mHeartbeatImmediately; }

    // ---- Registry: shared objects that other code owns ----
    // std::invalid_argument for a key that is present (the registry is then
    // unchanged) or a null object.
    void AddObject(const std::string& key, engine::Object* object);
    // An absent key is ignored.
    void RemoveObject(const std::string& key);
    // Null when the key is absent or its object is destroyed.
    engine::Object* GetObject(const std::string& key) const;
    bool HasObject(const std::string& key) const;
    bool TryGetObject(const std::string& key, engine::Object*& object) const;

    // The first live object, in registration order, whose runtime type is
    // exactly T: a class derived from T does not match, nor does a base of T.
    template <typename T>
    T* GetObject() const;
    template <typename T>
    bool HasObject() const {
        return GetObject<T>() != nullptr;
    }
    template <typename T>
    bool TryGetObject(T*& object) const {
        object = GetObject<T>();
        return object != nullptr;
    }

    // ---- Application data ----
    // The application data manager's record or database under `key` (null
    // when absent; std::invalid_argument when the key is of the other kind),
    // and the first whose class is exactly T.
    Serializable* GetSerializable(const std::string& key) const;
    Database* GetDatabase(const std::string& key) const;
    template <typename T>
    T* GetSerializable() const {
        return FindApplicationData<T>();
    }
    template <typename T>
    T* GetDatabase() const {
        return FindApplicationData<T>();
    }
    // The worker threads on which bindings decode fetched data; made on first
    // use and kept for the object's life, longer than the data managers'
    // instances, which the object destroys before it goes.
    engine::WorkerPool& DecodePool();
    static constexpr int DecodeThreadCount = 2;

    // ---- Application events ----
    // Subscribers are not owned: unsubscribe before going away.
    // std::invalid_argument for null.
    void Subscribe(IApplicationEventSubscriber* subscriber);
    void Unsubscribe(IApplicationEventSubscriber* subscriber);
    // Quit asks the engine to end the application and does nothing else
    // (the engine's quit notification does the rest). Any other event goes to
    // every subscriber in subscription order, then to the screen manager.
    void PostEvent(ApplicationEvent applicationEvent);

    // ---- Player events and error reports ----
    // Queues a player event while a player is signed in; without one it is
    // dropped with a warning. The body is copied; it must be a JSON object
    // or null (std::invalid_argument otherwise).
    void SendEvent(const std::string& eventName, const engine::Json& body);
    // Whether queued player events remain, or one is on its way.
    bool PlayerEventsPending() const {
        return !mPlayStreamEventStack.empty() || (mPlayerEventWrapper && mPlayerEventWrapper->IsRunning());
    }
    // Sends the newest captured error when signed in and no report is on its way.
    void SendErrorReport();
    // The log callback: captures error and exception lines once error
    // capture is on. Any thread.
    void HandleException(std::string_view message, std::string_view stackTrace, engine::LogType logType);

    // ---- Login and log-out ----
    // One login at a time: while one is out, the failure callback hears
    // AuthenticationInProgress at once and the login in flight keeps its
    // callbacks. A login with no session makes one; one of the same player
    // renews the session's ticket; one of another player fails with
    // PlayFabIdError, keeps the session and puts the client library back on
    // the session's player. A refused login (or a failed argument check,
    // inside the call) is PlayFabError with the service's error. After any
    // success the server-time loop and the player-event routine run.
    // Callbacks may be empty. std::logic_error before start-up or without a
    // client library.
    void Login(const std::string& email, const std::string& password, LoginSuccessCallback onSuccess,
               LoginFailureCallback onFailure);
    void Login(const std::optional<std::string>& customId, bool createAccount, Authenticator authenticator,
               LoginSuccessCallback onSuccess, LoginFailureCallback onFailure);
    // With DeviceId; only the authenticator Device is meant here.
    void Login(bool createAccount, Authenticator authenticator, LoginSuccessCallback onSuccess,
               LoginFailureCallback onFailure);
    // Device: links or unlinks DeviceId on the signed-in account; any other
    // authenticator does nothing and calls nothing.
    void LinkAuthenticator(Authenticator authenticator, bool forceLink, std::function<void()> onSuccess,
                           backend::ErrorCallback onFailure);
    void UnlinkAuthenticator(Authenticator authenticator, std::function<void()> onSuccess,
                             backend::ErrorCallback onFailure);
    // Stops the server-time, player-event and heartbeat loops, releases the
    // heartbeat, drops the session, destroys the per-login data, clears the
    // profile and the leaderboard cache and signs the client library out.
    // A login still out is abandoned: its answer changes nothing. Queued
    // player events stay, for this player only.
    void Logout();

    // ---- Heartbeat and server clock ----
    // Starts the heartbeat loop unless it runs: a heartbeat, then (unless
    // it is Valid) the screen event "ApplicationReauthenticate", then a wait
    // of _heartbeatIntervalSeconds of real time, cut short by a resume.
    void BeginScheduledHeartbeat();
    // One server-time request (waits for the one out, if any). Needs a session.
    engine::Routine SyncServerTime();
    // What a successful server-time request applies: the clock takes the
    // service's time and from now on advances by real time each frame.
    void ApplyServerTime(engine::DateTime serverTime);

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationFocus(bool focused) override;
    void OnApplicationQuit() override;
    void OnDestroy() override;

private:
    using ErrorStack = engine::LockFreeStack<std::shared_ptr<PlayStreamError>>;

    static void SetUTCServerTime(engine::DateTime time);

    template <typename T>
    T* FindApplicationData() const {
        return _applicationData ? dynamic_cast<T*>(_applicationData->FindInstance(typeid(T))) : nullptr;
    }

    bool BeginLogin(LoginSuccessCallback& onSuccess, LoginFailureCallback& onFailure);
    PlayFabAuthenticationHelper::LoginSuccess LoginSuccessHandler();
    PlayFabAuthenticationHelper::Failure LoginFailureHandler();
    void OnLoginSuccess(const backend::LoginResult& result);
    void OnLoginFailure(const backend::PlayFabError& error);
    void ClearLoginState();
    void BeginPlayerSession(const backend::LoginResult& result);
    void StartSessionLoops();
    void MakeSessionWrappers();
    engine::Routine HeartbeatLoop();
    engine::Routine ServerTimeLoop();

    void NotifySubscribers(ApplicationEvent applicationEvent);
    void StartBackEnd();
    void StartErrorCapture();
    void StopErrorCapture();
    void OnErrorReportFailed(const backend::PlayFabError& error);
    void AdvanceServerClock();

    engine::Routine EarlyUpdateRoutine();
    engine::Routine ErrorReportRoutine();
    engine::Routine PlayerEventRoutine();

    engine::OrderedMap<std::string, engine::Ref<engine::Object>> mObjects;
    std::vector<IApplicationEventSubscriber*> mEventSubscribers;

    // Error capture: the stack exists from start-up while capture is on;
    // log threads reach it only while the listener is registered.
    std::unique_ptr<ErrorStack> mErrorStack;
    int mLogListenerId = 0;
    std::unique_ptr<WriteEventRequest> mErrorEventWrapper;
    std::shared_ptr<PlayStreamError> mErrorInFlight;  // the record the current report carries

    std::vector<PlayStreamEvent> mPlayStreamEventStack;  // newest last
    // The wrappers the session loops run are made again at log-out: a loop
    // stopped inside a run leaves its wrapper running for good, and its late
    // answer then lands on the old one. The server-time request routine
    // holds its wrapper, since others may run it.
    std::unique_ptr<WriteEventRequest> mPlayerEventWrapper;
    std::shared_ptr<ServerTimeRequest> mServerTimeWrapper;

    engine::RoutineHandle mEarlyUpdateRoutine;
    engine::RoutineHandle mErrorReportRoutine;
    engine::RoutineHandle mPlayerEventRoutine;
    engine::RoutineHandle mHeartbeatRoutine;
    engine::RoutineHandle mServerTimeRoutine;

    std::unique_ptr<backend::PlayFabCloudScriptAPI> mCloudScript;
    bool mInstalledClientLibrary = false;

    // Login state. The generation tells a login's answer from that of a
    // login the log-out abandoned.
    bool mIsAuthenticating = false;
    LoginSuccessCallback mPendingLoginSuccess;
    LoginFailureCallback mPendingLoginFailure;
    std::uint64_t mLoginGeneration = 0;
    // Held weakly by the answers of the client library, which may outlive this object.
    std::shared_ptr<bool> mLife = std::make_shared<bool>(true);

    std::shared_ptr<PlayFabPlayerSession> mPlayerSession;
    bool mHeartbeatImmediately = false;
    bool mServerTimeValid = false;
    // Real time since start-up at the last sync or advance, in whole
    // milliseconds, so that the clock's steps add up to the real time passed.
    std::int64_t mLastTime = 0;

    std::optional<std::string> mDeviceId;
    bool mIsInitialized = false;
    std::map<std::string, std::string> mCommandLineArgs;
    std::vector<char> mCommandLineSeperators{' '};
    std::unique_ptr<engine::WorkerPool> mDecodePool;

    // UTCServerTime packed as ticks << 2 | kind, so log threads read it whole.
    static std::atomic<std::uint64_t> sUTCServerTime;
};

template <typename T>
T* KilnApplication::GetObject() const {
    for (const auto& [key, object] : mObjects) {
        engine::Object* live = object.Get();
        if (live != nullptr && typeid(*live) == typeid(T)) {
            return dynamic_cast<T*>(live);
        }
    }
    return nullptr;
}

}  // namespace kiln
