/*
 * Runs the game's long-lived application object: it starts the services in a fixed order, steps
 * them each frame and passes pause, focus and quit on to subscribers and screens. Between server
 * answers it moves a server clock forward by real time. Player events and captured error lines are
 * stacked up as they come, and two routines send them to the backend one at a time, putting back
 * what failed in a retryable way. Log lines can arrive on other threads, so the clock is a single
 * atomic word and error counts change by interlocked operations.
 */
#include "core/app/KilnApplication.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "backend/client/PlayFabCloudScriptAPI.h"
#include "core/app/PlatformUtils.h"
#include "core/backend/PlayFabClientLibrary.h"
#include "core/backend/PlayFabErrorHelper.h"
#include "core/log/Logger.h"
#include "engine/device/Device.h"
#include "engine/json/ClientJsonPlugin.h"
#include "engine/loop/Application.h"
#include "engine/loop/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/tasks/Interlocked.h"
#include "engine/time/TimeSpan.h"
#include "engine/util/TypeName.h"

namespace kiln {

KILN_FIELD_TABLE(KilnApplication::PlayStreamError, engine::Reflected,
    KILN_FIELD(Error),
    KILN_FIELD(InstanceCount))

namespace {

// Error texts begin "[" + the round-trip time stamp + "] "; two errors are
// the same when they agree from here on.
constexpr std::size_t kErrorTextComparedFrom = 30;

// Lengths are compared first, so time stamps of different lengths make two texts differ. The min
// keeps the start within the text, since compare throws when it lies past the end: two texts of 12
// characters are compared from 12, as empty tails, and match.
bool SameErrorText(const std::string& stacked, const std::string& captured) {
    if (stacked.size() != captured.size()) {
        return false;
    }
    const std::size_t from = std::min(kErrorTextComparedFrom, captured.size());
    return stacked.compare(from, std::string::npos, captured, from, std::string::npos) == 0;
}

// typeid on a reference to a polymorphic object gives its dynamic type, so the warnings name the
// subscriber's own class and not the interface.
std::string SubscriberTypeName(const IApplicationEventSubscriber& subscriber) {
    return engine::TypeName(typeid(subscriber));
}

}  // namespace

// Static and atomic because HandleException stamps its lines with this clock on whichever thread
// logs.
std::atomic<std::uint64_t> KilnApplication::sUTCServerTime{0};

KilnApplication::KilnApplication() = default;

// Copies just the settings and service references. The registry, subscribers, session, stacks and
// routines start out fresh in the copy, so a new setting has to be added to this list by hand or
// copies will lack it.
KilnApplication::KilnApplication(const KilnApplication& other)
    : engine::Component(other),
      _playerData(other._playerData),
      _playerProfile(other._playerProfile),
      _leaderboardManager(other._leaderboardManager),
      _storeManager(other._storeManager),
      _heartbeatIntervalSeconds(other._heartbeatIntervalSeconds),
      _serverTimeIntervalSeconds(other._serverTimeIntervalSeconds),
      _serverTimeRetryIntervalSeconds(other._serverTimeRetryIntervalSeconds),
      _clientVersion(other._clientVersion),
      _errorsAsPlaystreamEvents(other._errorsAsPlaystreamEvents),
      _targetFrameRate(other._targetFrameRate),
      _screenManager(other._screenManager),
      _resourceManager(other._resourceManager),
      _applicationData(other._applicationData),
      _managedDatabaseConnections(other._managedDatabaseConnections),
      _applicationObjects(other._applicationObjects),
      _playFabClient(other._playFabClient) {}

// The data managers' instances hold bindings that decode on the pool, so they
// go first; the client library stops being the game's before it may go.
KilnApplication::~KilnApplication() {
    // The listener captures this object, so it has to go before anything HandleException uses.
    StopErrorCapture();
    // The player data's instances are made at login, so a session is the sign that they exist.
    // This must be tested before the session is reset below.
    if (mPlayerSession && _playerData) {
        _playerData->DestroyInstances();
    }
    mPlayerSession.reset();
    if (mIsInitialized && _applicationData) {
        _applicationData->DestroyInstances();
    }
    // Set only by the object that did the install, so a library installed by someone else stays in
    // place.
    if (mInstalledClientLibrary) {
        PlayFabClientLibrary::Uninstall();
    }
}

// ---- Application data ----

Serializable* KilnApplication::GetSerializable(const std::string& key) const {
    return _applicationData ? _applicationData->GetSerializable(key) : nullptr;
}

Database* KilnApplication::GetDatabase(const std::string& key) const {
    return _applicationData ? _applicationData->GetDatabase(key) : nullptr;
}

engine::WorkerPool& KilnApplication::DecodePool() {
    // Made on first use and without a lock, so the first call must not race with another.
    if (!mDecodePool) {
        mDecodePool = std::make_unique<engine::WorkerPool>(DecodeThreadCount);
    }
    return *mDecodePool;
}

// ---- Server clock ----

engine::DateTime KilnApplication::UTCServerTime() {
    // The low two bits hold the kind and the rest the ticks: ticks 10 with kind 1 is stored as 41,
    // and 41 >> 2 gives 10, 41 & 3 gives 1. Because both come from one load, a reader never pairs
    // the ticks of one time with the kind of another.
    const std::uint64_t packed = sUTCServerTime.load();
    return engine::DateTime(static_cast<std::int64_t>(packed >> 2), static_cast<engine::DateTimeKind>(packed & 3u));
}

void KilnApplication::SetUTCServerTime(engine::DateTime time) {
    // The shift drops the top two bits, so ticks must lie between 0 and 2^62 - 1, and the kind
    // between 0 and 3, to read back unchanged.
    sUTCServerTime.store(static_cast<std::uint64_t>(time.Ticks()) << 2 | static_cast<std::uint64_t>(time.Kind()));
}

void KilnApplication::ApplyServerTime(engine::DateTime serverTime) {
    SetUTCServerTime(serverTime);
    // The baseline is taken together with the new time; with an older one, the next advance would
    // add time that the server's answer already includes.
    mLastTime = std::llround(engine::Time::realtimeSinceStartup() * 1000.0);
    mServerTimeValid = true;
}

// Whole milliseconds of real time: rounding each frame's step on its own
// would lose up to half a millisecond a frame (a 30 Hz frame of 33.3 ms
// would count 33), so the clock steps from one rounded reading to the next.
void KilnApplication::AdvanceServerClock() {
    // Real times of 33.3, 66.7 and 100.0 ms read as 33, 67 and 100, so the steps are 33, 34 and 33
    // and add up to exactly 100.
    const std::int64_t now = std::llround(engine::Time::realtimeSinceStartup() * 1000.0);
    const std::int64_t elapsed = now - mLastTime;
    // The load and the store are two separate steps, so the clock must be written from one thread
    // only.
    SetUTCServerTime(UTCServerTime() + engine::TimeSpan(elapsed * engine::TimeSpan::TicksPerMillisecond));
    mLastTime = now;
}

// ---- Registry ----

void KilnApplication::AddObject(const std::string& key, engine::Object* object) {
    if (object == nullptr) {
        throw std::invalid_argument("AddObject: the object for key '" + key + "' is null");
    }
    // A key stays taken after its object is destroyed, since the registry holds only a Ref;
    // RemoveObject frees it for use again.
    if (mObjects.contains(key)) {
        throw std::invalid_argument("AddObject: an object is already registered under key '" + key + "'");
    }
    mObjects.insert_or_assign(key, engine::Ref<engine::Object>(object));
}

void KilnApplication::RemoveObject(const std::string& key) { mObjects.erase(key); }

engine::Object* KilnApplication::GetObject(const std::string& key) const {
    auto found = mObjects.find(key);
    // Null stands for both an unknown key and a registered object that has since been destroyed.
    return found == mObjects.end() ? nullptr : found->second.Get();
}

bool KilnApplication::HasObject(const std::string& key) const { return mObjects.contains(key); }

bool KilnApplication::TryGetObject(const std::string& key, engine::Object*& object) const {
    object = GetObject(key);
    // Tells whether the key is registered, so the result can be true with a null object when that
    // object has been destroyed.
    return HasObject(key);
}

// ---- Application events ----

void KilnApplication::Subscribe(IApplicationEventSubscriber* subscriber) {
    if (subscriber == nullptr) {
        throw std::invalid_argument("Subscribe: the subscriber is null");
    }
    // Refusing duplicates means that a subscriber is told once per event and that a single
    // Unsubscribe is enough.
    if (std::find(mEventSubscribers.begin(), mEventSubscribers.end(), subscriber) != mEventSubscribers.end()) {
        Logger::LogWarning("EventSubscribers already contains entry for " + SubscriberTypeName(*subscriber));
        return;
    }
    // Kept as a raw pointer, so a subscriber must unsubscribe before it is destroyed.
    mEventSubscribers.push_back(subscriber);
}

void KilnApplication::Unsubscribe(IApplicationEventSubscriber* subscriber) {
    if (subscriber == nullptr) {
        throw std::invalid_argument("Unsubscribe: the subscriber is null");
    }
    auto found = std::find(mEventSubscribers.begin(), mEventSubscribers.end(), subscriber);
    if (found == mEventSubscribers.end()) {
        Logger::LogWarning("No matching subscriber found for " + SubscriberTypeName(*subscriber));
        return;
    }
    mEventSubscribers.erase(found);
}

void KilnApplication::PostEvent(ApplicationEvent applicationEvent) {
    // Quit only asks the engine to stop here. Subscribers and screens hear of it from
    // OnApplicationQuit, so a quit that begins elsewhere reaches them in the same way.
    if (applicationEvent == ApplicationEvent::Quit) {
        engine::Application::Quit();
        return;
    }
    NotifySubscribers(applicationEvent);
    if (_screenManager) {
        _screenManager->HandleApplicationEvent(applicationEvent);
    }
}

// Over a copy, so a subscriber may subscribe or unsubscribe while it is told;
// one that was unsubscribed meanwhile is not told. A throw from one
// subscriber is logged and the others still hear the event.
void KilnApplication::NotifySubscribers(ApplicationEvent applicationEvent) {
    const std::vector<IApplicationEventSubscriber*> subscribers = mEventSubscribers;
    for (IApplicationEventSubscriber* subscriber : subscribers) {
        if (std::find(mEventSubscribers.begin(), mEventSubscribers.end(), subscriber) == mEventSubscribers.end()) {
            continue;
        }
        // Only exceptions derived from std::exception are held here; others leave the loop and
        // reach the caller.
        try {
            subscriber->OnApplicationEvent(applicationEvent);
        } catch (const std::exception& exception) {
            Logger::LogException(exception);
        }
    }
}

// ---- Life cycle ----

void KilnApplication::Awake() { engine::Object::DontDestroyOnLoad(gameObject()); }

void KilnApplication::Start() {
    engine::Application::SetTargetFrameRate(_targetFrameRate);
    for (const auto& asset : _applicationObjects) {
        if (!asset) {
            throw std::invalid_argument("KilnApplication: an entry of _applicationObjects is null");
        }
        // Registered under the asset's own name, so two entries with the same name make AddObject
        // throw and end the start-up here. This runs before the screen manager is initialized, so
        // the objects can be looked up from then on.
        AddObject(asset->name(), asset.get());
    }
    if (_resourceManager) {
        _resourceManager->Initialize();
    }
    if (_applicationData) {
        _applicationData->Initialize();
        // Instances are made before the screens start, so GetDatabase and GetSerializable can
        // already serve them.
        _applicationData->CreateInstances();
    }
    mCommandLineArgs.clear();
    if (_screenManager) {
        _screenManager->Initialize(*this, transform(), std::nullopt);
    }
    mEarlyUpdateRoutine = StartRoutine(EarlyUpdateRoutine());
    mDeviceId = PlatformUtils::GetDeviceId();
    StartBackEnd();
    // Set last: the destructor takes it as the sign that the application data has instances to
    // destroy.
    mIsInitialized = true;
}

void KilnApplication::StartBackEnd() {
    if (_playerData) {
        _playerData->Initialize();  // its instances are made at login
    }
    if (_storeManager) {
        _storeManager->Initialize();
    }
    if (_playerProfile) {
        _playerProfile->Initialize();
    }
    if (_playFabClient) {
        // An already installed library is left as it is, and the flag stays false so that the
        // destructor does not uninstall it.
        if (!PlayFabClientLibrary::IsInstalled()) {
            mCloudScript = std::make_unique<backend::PlayFabCloudScriptAPI>(*_playFabClient);
            PlayFabClientLibrary::Install(*_playFabClient, *mCloudScript);
            mInstalledClientLibrary = true;
        }
        // Error reports have a wrapper of their own, so a report need not wait for a player event
        // in progress. The event name is fixed here; SendErrorReport replaces only the body.
        backend::WriteClientPlayerEventRequest errorEvent;
        errorEvent.EventName = std::string(ErrorEventName);
        errorEvent.Body = engine::Json::object();
        mErrorEventWrapper = std::make_unique<WriteEventRequest>(
            backend::BindOperation(*_playFabClient, &backend::PlayFabClientAPI::WritePlayerEvent),
            std::move(errorEvent));
        // The server-time and player-event wrappers; the login handlers are
        // made per login, so that an abandoned login's answer is known.
        MakeSessionWrappers();
    }
    // Starting capture twice would add a second listener and replace the stack while the first is
    // in use.
    if (_errorsAsPlaystreamEvents && !mErrorReportRoutine.IsRunning()) {
        StartErrorCapture();
    }
}

void KilnApplication::Update() {
    if (_applicationData) {
        // Application data is stepped with unscaled time and the connections below with scaled
        // time, so at a time scale of 0 the connections are still called, but with a step of 0.
        _applicationData->Update(engine::Time::unscaledDeltaTime());
    }
    for (const auto& connection : _managedDatabaseConnections) {
        if (connection) {
            connection->ProcessRequests(engine::Time::deltaTime());
        }
    }
    if (mPlayerSession && !PauseAutomatedSyncs) {
        mPlayerSession->Update();
    }
    // Waits for a first server answer, as there is no baseline before it. Advancing ahead of the
    // screen manager lets screens read this frame's time.
    if (mServerTimeValid) {
        AdvanceServerClock();
    }
    if (_screenManager) {
        _screenManager->Update();
    }
}

engine::Routine KilnApplication::EarlyUpdateRoutine() {
    for (;;) {
        co_await engine::WaitForFixedUpdate{};
        if (_screenManager) {
            _screenManager->EarlyUpdate();
        }
        // Waiting for the end of the frame keeps this to one call a frame even when several fixed
        // steps run in it.
        co_await engine::WaitForEndOfFrame{};
    }
}

void KilnApplication::OnApplicationPause(bool paused) {
    if (paused) {
        PostEvent(ApplicationEvent::Pause);
        if (Authenticated()) {
            SendErrorReport();
            mPlayerSession->ReleaseHeartbeat();
        }
    } else {
        PostEvent(ApplicationEvent::Resume);
        if (Authenticated()) {
            // Only a request flag: nothing is sent from inside the resume callback.
            mHeartbeatImmediately = true;
        }
    }
}

void KilnApplication::OnApplicationFocus(bool focused) {
    PostEvent(focused ? ApplicationEvent::FocusGained : ApplicationEvent::FocusLost);
}

void KilnApplication::OnApplicationQuit() {
    // The report goes first, while the session and the error capture are both still in place.
    SendErrorReport();
    if (Authenticated()) {
        mPlayerSession->ReleaseHeartbeat();
    }
    // Stopped before subscribers hear of the quit, so errors logged during the shutdown are not
    // captured.
    StopErrorCapture();
    // Called directly because PostEvent would answer Quit by asking the engine to quit again, and
    // nobody would be told.
    NotifySubscribers(ApplicationEvent::Quit);
    if (_screenManager) {
        _screenManager->HandleApplicationEvent(ApplicationEvent::Quit);
        _screenManager->Shutdown();
    }
}

void KilnApplication::OnDestroy() {
    StopErrorCapture();
    // Shutdown may already have run in OnApplicationQuit, so it has to bear a second call.
    if (_screenManager) {
        _screenManager->Shutdown();
    }
}

// ---- Player events ----

void KilnApplication::SendEvent(const std::string& eventName, const engine::Json& body) {
    // Checked before the login test, so a wrong body throws even when logged out. A null body is
    // accepted as an event without data.
    if (!body.is_object() && !body.is_null()) {
        throw std::invalid_argument("SendEvent: the body of '" + eventName + "' is a JSON " +
                                    engine::JsonTypeName(body) + ", not an object");
    }
    if (!Authenticated()) {
        Logger::LogWarning("Attempted to Send Event while not authenticated.");
        return;
    }
    // Only stacked here, along with the id of the session it belongs to; PlayerEventRoutine does
    // the sending.
    mPlayStreamEventStack.push_back(PlayStreamEvent{eventName, body, mPlayerSession->Id()});
}

// Sends the newest event first: with A, B and C stacked, C goes out, then B, then A, and an event
// added in between goes ahead of those still waiting.
engine::Routine KilnApplication::PlayerEventRoutine() {
    for (;;) {
        if (mPlayStreamEventStack.empty()) {
            co_await engine::WaitForNextFrame{};
            continue;
        }
        // Someone else is using the wrapper, so its request must not be overwritten. Nothing is
        // popped on this pass; the stack is looked at again after the pause.
        if (mPlayerEventWrapper->IsRunning()) {
            while (mPlayerEventWrapper->IsRunning()) {
                co_await engine::WaitForNextFrame{};
            }
        } else {
            // Taken off the stack before the wait below, because SendEvent may push meanwhile,
            // which changes the back and can move the vector's storage.
            PlayStreamEvent sending = std::move(mPlayStreamEventStack.back());
            mPlayStreamEventStack.pop_back();
            backend::WriteClientPlayerEventRequest& request = mPlayerEventWrapper->Request();
            // Copied, not moved, since the event is needed whole if it has to go back on the
            // stack.
            request.EventName = sending.EventName;
            request.Body = sending.Body;
            co_await mPlayerEventWrapper->Run();
            const auto& error = mPlayerEventWrapper->Error();
            // An event that fails with an error that cannot be retried is dropped.
            if (!mPlayerEventWrapper->Success() && error && PlayFabErrorHelper::CanRetryError(*error)) {
                mPlayStreamEventStack.push_back(std::move(sending));  // the next one sent
            }
        }
        // Also spaces out retries, and runs on real time so that events still go out while the
        // game's time stands still.
        co_await engine::WaitForSecondsRealtime{SendEventFrequency};
    }
}

// ---- Error capture and reports ----

void KilnApplication::StartErrorCapture() {
    // The stack has to exist before the listener is added, as a line can arrive on another thread
    // at once.
    mErrorStack = std::make_unique<ErrorStack>();
    mLogListenerId = engine::Log::AddListener(
        [this](std::string_view message, std::string_view stackTrace, engine::LogType logType) {
            HandleException(message, stackTrace, logType);
        });
    mErrorReportRoutine = StartRoutine(ErrorReportRoutine());
}

// Once the listener is removed no log thread is inside HandleException, so
// the stack may go with the object.
void KilnApplication::StopErrorCapture() {
    if (mLogListenerId != 0) {
        // The exchange sets the id to 0, which stands for no listener, so the later calls from
        // OnDestroy and the destructor do nothing.
        engine::Log::RemoveListener(std::exchange(mLogListenerId, 0));
    }
}

// Runs on the thread that logged the line. Text already on the stack only raises a count, so a
// line repeated 100 times does not become 100 reports.
void KilnApplication::HandleException(std::string_view message, std::string_view stackTrace,
                                      engine::LogType logType) {
    ErrorStack* stack = mErrorStack.get();
    if (stack == nullptr || (logType != engine::LogType::Error && logType != engine::LogType::Exception)) {
        return;
    }
    std::string text;
    text.reserve(64 + message.size() + stackTrace.size());
    text += '[';
    text += UTCServerTime().ToRoundTripString();
    text += "] ";
    text += message;
    text += " | ";
    text += stackTrace;

    // Every matching record counts the line; the walk does not stop at the first.
    bool matched = false;
    stack->ForEach([&](const std::shared_ptr<PlayStreamError>& record) {
        if (SameErrorText(record->Error, text)) {
            engine::Interlocked::Increment(record->InstanceCount);
            matched = true;
        }
    });
    // The search and the push are not one step: two threads logging the same new text can both
    // find nothing and both push it. That is how the stack can come to hold several matching
    // records.
    if (!matched) {
        auto record = std::make_shared<PlayStreamError>();
        record->Error = std::move(text);
        stack->Push(std::move(record));
    }
}

engine::Routine KilnApplication::ErrorReportRoutine() {
    for (;;) {
        while (mErrorStack->Count() == 0) {
            co_await engine::WaitForNextFrame{};
        }
        // While logged out SendErrorReport returns without popping, so records stay on the stack
        // and are tried again after each pause.
        if (!mErrorEventWrapper || !mErrorEventWrapper->IsRunning()) {
            SendErrorReport();
        }
        while (mErrorEventWrapper && mErrorEventWrapper->IsRunning()) {
            co_await engine::WaitForNextFrame{};
        }
        co_await engine::WaitForSecondsRealtime{ErrorReportFrequency};
    }
}

// Sends at most one record per call, so three stacked records take three calls. The wrapper is
// read last in the test, and it must exist whenever a session is authenticated.
void KilnApplication::SendErrorReport() {
    if (!Authenticated() || !mErrorStack || mErrorStack->Count() == 0 || mErrorEventWrapper->IsRunning()) {
        return;
    }
    // The body belongs to the wrapper's request, so it may be rewritten only because the test
    // above found the wrapper idle.
    engine::Json& body = mErrorEventWrapper->Request().Body;
    body = engine::Json::object();
    mErrorInFlight.reset();
    // Counting and popping are separate steps on a shared stack, so an empty result is still
    // handled.
    std::optional<std::shared_ptr<PlayStreamError>> popped = mErrorStack->TryPop();
    if (!popped) {
        return;
    }
    // Kept so that a failed send can put back this same record. While it is off the stack, the
    // same line logged again starts a new record.
    mErrorInFlight = std::move(*popped);
    // A log thread that found the record before the pop may still raise its
    // count; the report carries the count read here.
    PlayStreamError sent;
    // The report is made from a private copy, so a count raised by a log thread cannot change
    // while it is being written out.
    sent.Error = mErrorInFlight->Error;
    sent.InstanceCount = engine::Interlocked::Read(mErrorInFlight->InstanceCount);
    body["Version"] = engine::Device::applicationVersion();
    body["Platform"] = static_cast<int>(engine::Device::platform());
    body["Error"] = engine::ClientJsonPlugin::ToJson(sent);
    mErrorEventWrapper->RunAsync(nullptr, [this](const backend::PlayFabError& error) { OnErrorReportFailed(error); });
}

// A retryable failure puts the record back, with its count, for a later pass.
void KilnApplication::OnErrorReportFailed(const backend::PlayFabError& error) {
    // Any other failure drops the record, so a report the server will not take is not sent
    // forever.
    if (PlayFabErrorHelper::CanRetryError(error) && mErrorInFlight && mErrorStack) {
        mErrorStack->Push(std::move(mErrorInFlight));
    }
    // After the move above the pointer is already null; this clears it for the dropped record.
    mErrorInFlight.reset();
}

}  // namespace kiln
