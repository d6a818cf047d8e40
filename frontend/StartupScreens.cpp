/*
 * Takes the player from the first scene to the main menu and out again through log-out, each
 * screen being a controller that asks for its successor with a transition. Sign-in leads to a
 * heartbeat, a server-time sync and a data sync that is polled frame by frame; the player's
 * objects are then set up and a performance tier chosen, which decides between the tutorial path
 * and the menu. The controllers share one StartupContext, whose resolver and ghost service are
 * made after sign-in and dropped at log-out. Long work runs as coroutines on the application and
 * reports back through flags that the updates read.
 */
#include "frontend/StartupScreens.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <utility>

#include "backend/client/PlayFabClientModels.h"
#include "core/app/KilnApplication.h"
#include "core/backend/PlayFabErrorHelper.h"
#include "core/log/Logger.h"
#include "core/profile/PlayFabPlayerProfile.h"
#include "core/resources/AddressableAssetResourceInterface.h"
#include "core/resources/ResourceManager.h"
#include "core/store/PlayFabStoreManager.h"
#include "data/ApplicationState.h"
#include "data/DatabaseResolver.h"
#include "data/FontManager.h"
#include "data/Globals.h"
#include "data/LocalisationData.h"
#include "data/MenuState.h"
#include "data/NotificationScheduler.h"
#include "data/PlayerData.h"
#include "data/ProfanityData.h"
#include "data/TitleData.h"
#include "engine/assets/AssetSystem.h"
#include "engine/audio/SoundEngine.h"
#include "engine/device/Device.h"
#include "engine/device/InstallAttribution.h"
#include "engine/loop/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Object.h"
#include "engine/storage/PersistentData.h"
#include "engine/storage/SettingsStore.h"
#include "engine/text/Format.h"
#include "frontend/TutorialRace.h"
#include "frontend/menu/MenuSession.h"
#include "ui/screens/UIScreenManager.h"
#include "race/ghosts/GhostFileService.h"
#include "race/Player.h"
#include "race/RaceComponents.h"
#include "race/RaceConfig.h"
#include "race/RaceLoader.h"
#include "race/RaceManager.h"
#include "race/cameras/CameraManager.h"
#include "race/cameras/ThirdPersonCameraController.h"
#include "race/ghosts/GhostFileService.h"
#include "race/ghosts/GhostRecorder.h"
#include "ui/audio/WwiseSoundManager.h"
#include "ui/widgets/LocalisedText.h"
#include "ui/widgets/WidgetTypes.h"
#include "engine/scene/ComponentRegistry.h"
#include "vehicles/PerformanceSettings.h"
#include "vehicles/ThumbnailRenderer.h"
#include "vehicles/VehicleCustomisationData.h"
#include "vehicles/VehicleLoader.h"

namespace kiln {

namespace {

using HeartbeatResult = PlayFabPlayerSession::HeartbeatResult;

// The race is looked up under this name and cast each time it is needed, never cached, because
// LoadMainMenuController removes and destroys it between visits.
constexpr std::string_view RaceComponentsKey = "RaceComponents";

// A version-4 UUID in its 36-character lower-case form, from the system's
// random source (the id stands for an account, so it must not be guessable).
std::string NewRandomUuid() {
    // Each call of the source yields a wider number, of which only the low 8 bits are kept, so 16
    // calls fill the 16 bytes.
    std::random_device source;
    std::array<unsigned char, 16> bytes{};
    for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(source() & 0xFF);
    // The high half of byte 6 carries the UUID version, so it is forced to 4 and the low half
    // stays random: 0xA7 becomes 0x47.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    // The top two bits of byte 8 carry the UUID variant and must be binary 10: 0xFF becomes 0xBF
    // and 0x12 becomes 0x92.
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    std::string text;
    static constexpr char Hex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // A dash goes before bytes 4, 6, 8 and 10, which splits the 32 hex digits into groups of
        // 8, 4, 4, 4 and 12.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += Hex[bytes[i] >> 4];
        text += Hex[bytes[i] & 0x0F];
    }
    return text;
}

// An HTTP code of 0 is taken as no answer from the service, and so is a missing error. Callers use
// this to tell a refusal, which is final, from a lost connection, and may dereference the error
// once it has returned true.
bool ServiceAnswered(const std::optional<backend::PlayFabError>& error) { return error && error->HttpCode != 0; }

}  // namespace

StartupContext::StartupContext() = default;
StartupContext::~StartupContext() = default;

// Undoes what SetUpPlayer did for the ghost service. The player data holds a subscription to the
// service, so that has to end before the object is destroyed. A second call finds no service and
// returns, and without a session there is nothing to unsubscribe from.
void StartupContext::DropGhostFiles() {
    if (!GhostFiles) return;
    const std::shared_ptr<PlayFabPlayerSession> session =
        Application != nullptr ? Application->PlayerSession() : std::shared_ptr<PlayFabPlayerSession>();
    if (auto* player = session ? session->GetDatabase<PlayerData>() : nullptr) player->Unsubscribe(*GhostFiles);
    GhostFiles.reset();
}

// Without localisation data the id itself is returned, so headless runs still get a text that can
// be reported and compared.
std::string StartupScreen::Localise(std::string_view stringId) const {
    if (mContext.Localisation == nullptr) return std::string(stringId);
    return mContext.Localisation->GetLocalisedText(stringId, true);
}

// ---- First-scene loading ----

void InitialLoadController::OnBeforeTransitionIn() {
    // Both flags are cleared on every entry, so a second visit warms up again and may switch
    // screens again.
    mAssetsLoaded = false;
    mSwitched = false;
}

void InitialLoadController::OnTransitionInComplete() {
    if (mContext.Application != nullptr) mContext.Application->StartRoutine(WarmUp());
}

// Counts each load in mPendingLoadOperations before starting it and lets its callback count down,
// then waits for zero. Banks load only after the sound engine reports that it is ready, so their
// loads join whatever textures and catalogue work is still running.
engine::Routine InitialLoadController::WarmUp() {
    KilnApplication* application = mContext.Application;
    if (engine::AssetSystem::HasCurrent()) {
        const std::shared_ptr<engine::IAsyncOperation> unused = engine::AssetSystem::Current().UnloadUnusedAssetsAsync();
        if (!unused->IsDone()) co_await engine::WaitForOperation(unused);
    } else {
        // With no asset system the routine still gives up one frame, so the rest of the warm-up
        // runs after the frame that started it.
        co_await engine::WaitForNextFrame{};
    }
    if (mContext.Sound != nullptr) mContext.Sound->Initialise(*application);
    // Has to come before the first load is counted; a reset further down would forget loads that
    // are already running.
    mPendingLoadOperations = 0;
    auto* resources = dynamic_cast<ResourceManager*>(application->Resources());
    auto* sprites = resources != nullptr ? resources->GetInterface<AddressableAssetResourceInterface>() : nullptr;
    for (const std::string& key : TextureResourceKeys) {
        // Counted before the load starts, since a callback may come at once. The count then goes
        // from 1 back to 0 and not from 0 to -1, which would let the final wait end too early.
        ++mPendingLoadOperations;
        if (sprites != nullptr) {
            // The callback holds a bare pointer to this controller, which must therefore outlive
            // every load started here.
            application->StartRoutine(sprites->LoadAll<engine::Texture2D>(
                key, [this](const engine::OrderedMap<std::string, engine::Texture2D*>&) { --mPendingLoadOperations; }));
        } else {
            --mPendingLoadOperations;  // no resource system: nothing to wait for
        }
    }
    ++mPendingLoadOperations;
    if (mContext.Catalogue != nullptr) {
        // The result of the refresh is ignored: a failed refresh counts as finished too, so it
        // can't hold up the start.
        mContext.Catalogue->Refresh(std::nullopt, [this](bool) { --mPendingLoadOperations; });
    } else {
        --mPendingLoadOperations;
    }
    if (auto* notifications = application->GetObject<NotificationScheduler>()) notifications->Initialise(*application);
    if (auto* attribution = application->GetComponentInChildren<engine::InstallAttribution>(true)) {
        attribution->SetEnabled(true);
    }
    auto* thumbnails = application->GetObject<ThumbnailRenderer>();
    if (thumbnails != nullptr && mContext.Vehicles != nullptr && mContext.Catalogue != nullptr) {
        thumbnails->Initialise(*mContext.Vehicles, *mContext.Catalogue);
    }
    // There is no time limit on this wait. Until the sound engine is initialised no bank is
    // requested and the screen stays.
    co_await engine::WaitUntil([] { return engine::SoundEngine::IsInitialized(); });
    for (std::string_view bank : {Globals::SoundBank_Application, Globals::SoundBank_Music}) {
        ++mPendingLoadOperations;
        if (mContext.Sound != nullptr) {
            mContext.Sound->LoadBank(std::string(bank), [this] { --mPendingLoadOperations; });
        } else {
            --mPendingLoadOperations;
        }
    }
    // One wait covers textures, catalogue and banks together, because all of them use the same
    // counter.
    co_await engine::WaitUntil([this] { return mPendingLoadOperations <= 0; });
    mAssetsLoaded = true;
}

void InitialLoadController::OnUpdate(float, float) {
    // The scene switch: the start-up scene has nothing to load, so it ends
    // as soon as the warm-up has finished.
    if (mAssetsLoaded && !mSwitched) {
        // Set before the transition is requested, so that updates arriving while the screen is
        // still leaving don't request it again.
        mSwitched = true;
        TransitionTo(NextScreen);
    }
}

// Applies the device's saved settings at the last moment before the next screen shows. The
// settings are loaded first, since language, units and volumes below are all read from them.
void InitialLoadController::OnBeforeTransitionOut() {
    if (mContext.Profanity != nullptr) mContext.Profanity->Deserialize("Profanity");
    ApplicationState* settings = mContext.DeviceSettings;
    if (settings != nullptr && mContext.Application != nullptr) {
        settings->LoadOrReset(ApplicationState::FileNameFor(mContext.Application->DeviceId().value_or("")));
    }
    if (mContext.Localisation != nullptr) {
        if (auto* fonts = mContext.Application != nullptr ? mContext.Application->GetObject<FontManager>() : nullptr) {
            // The font manager subscribes before SetLanguage runs, so that it is already listening
            // when the language is chosen.
            mContext.Localisation->Subscribe(*fonts);
        }
        std::string language;
        // A language saved on the device wins. A missing or empty one falls back to the culture
        // the device reports, and if that is empty too the localisation keeps the language it has.
        if (settings != nullptr && settings->Language && !settings->Language->empty()) {
            language = *settings->Language;
        } else {
            language = engine::Device::currentCultureName();
        }
        if (!language.empty()) mContext.Localisation->SetLanguage(language);
        // Units are passed on only when the player has chosen them; otherwise the localisation's
        // own choice stands.
        if (settings != nullptr && settings->HasSetPreferredUnits) mContext.Localisation->SetUnits(settings->Units);
    }
    if (settings != nullptr) {
        // The volumes are set before the menu music starts at the end of this method, so that the
        // music begins at the saved level.
        engine::SoundEngine::SetRTPCValue(Globals::Volume_Master, settings->Volume);
        engine::SoundEngine::SetRTPCValue(Globals::Volume_SFX, settings->SFXVolume);
        engine::SoundEngine::SetRTPCValue(Globals::Volume_Music, settings->MusicVolume);
    }
    if (mContext.Sound != nullptr) mContext.Sound->PlayMenuMusic();
}

// ---- Authentication ----

AuthenticationController::AuthenticationController(StartupContext& context)
    : StartupControllerOf(context), mLife(std::make_shared<AuthenticationController*>(this)) {}

// Service callbacks and coroutines hold mLife weakly and look through it at this pointer. Writing
// null tells even one that has already locked the cell that the controller is gone.
AuthenticationController::~AuthenticationController() { *mLife = nullptr; }

// Clears any wait left over from an earlier visit and stops the automated syncs. They stay paused
// until OnTransitionOutComplete, so that they don't run alongside the sign-in.
void AuthenticationController::OnBeforeTransitionIn() {
    mDataTimeout = 0.0f;
    mWaitForPlayerDataAndEnter = false;
    if (mContext.Application != nullptr) mContext.Application->PauseAutomatedSyncs = true;
}

// Takes off the bindings made in OnTransitionInComplete before the screen starts to leave, so that
// a press during the transition starts nothing.
void AuthenticationController::OnBeforeTransitionOut() {
    ShowConnectedState();
    mRetry.Unbind();
    mNewGame.Unbind();
    mDevice.Unbind();
    mPlayFab.Unbind();
}

// The state is kept even when there is no view, which is what lets Buttons and Describe work
// headless. With a view, the state is read back after showing, so mShown holds what the view could
// really display.
void AuthenticationController::Show(const LoginView::State& state) {
    mShown = state;
    if (LoginView* view = View()) {
        view->Show(state);
        // A button the view lacks is never offered.
        mShown = view->Shown();
    }
}

void AuthenticationController::OnTransitionInComplete() {
    LoginView* view = View();
    if (view == nullptr) return;
    // The bindings are made only once the screen is fully in. New game and device share one
    // handler, since both are a device login and differ only in the button that is shown.
    mRetry.Bind(view->RetryButton.Get(), [this] { OnRetryPressed(); });
    mNewGame.Bind(view->NewGameButton.Get(), [this] { OnLoginDevicePressed(); });
    mDevice.Bind(view->DeviceButton.Get(), [this] { OnLoginDevicePressed(); });
    mPlayFab.Bind(view->PlayFabButton.Get(), [this] { OnLoginPlayFabPressed(); });
    // A state may have been chosen while the screen was still coming in, so the last one is
    // applied again now.
    view->Show(mShown);
}

void AuthenticationController::OnTransitionOutComplete() {
    if (mContext.Application != nullptr) mContext.Application->PauseAutomatedSyncs = false;
}

// Lists the button names a script or the default player may use at this moment. Press checks
// against the same list, so a button that isn't listed can't be pressed.
std::vector<std::string> AuthenticationController::Buttons() const {
    std::vector<std::string> buttons;
    // Only while it has focus: a dialog over it takes the presses.
    if (View() != nullptr && !HasFocus()) return buttons;
    if (mShown.Retry) buttons.emplace_back("Retry");
    if (mShown.NewGame) buttons.emplace_back("NewGame");
    if (mShown.Device) buttons.emplace_back("Device");
    if (mShown.PlayFab) buttons.emplace_back("PlayFab");
    return buttons;
}

bool AuthenticationController::Press(std::string_view button) {
    const std::vector<std::string> offered = Buttons();
    // Refusing names that aren't offered is also what allows the last branch of each choice below
    // to stand for "PlayFab" without testing for it.
    if (std::find(offered.begin(), offered.end(), button) == offered.end()) return false;
    // Through the view's own button when the screen is shown.
    if (LoginView* view = View()) {
        engine::Button* pressed = button == "Retry"     ? view->RetryButton.Get()
                                  : button == "NewGame" ? view->NewGameButton.Get()
                                  : button == "Device"  ? view->DeviceButton.Get()
                                                        : view->PlayFabButton.Get();
        if (pressed != nullptr) {
            // Going through the button's own click event runs the same bound handler as a real
            // press. The direct calls below serve runs without a view or without that button.
            pressed->onClick.Invoke();
            return true;
        }
    }
    if (button == "Retry") {
        OnRetryPressed();
    } else if (button == "NewGame" || button == "Device") {
        OnLoginDevicePressed();
    } else {
        OnLoginPlayFabPressed();
    }
    return true;
}

// Builds the text that stands for the screen's state: the segment, then the error in quotes if one
// is shown with a text. Segment Login with error Offline gives: Login "Offline".
std::string AuthenticationController::Describe() const {
    std::string line = mShown.Segment;
    if (mShown.ErrorShown && !mShown.ErrorText.empty()) line += " \"" + mShown.ErrorText + "\"";
    return line;
}

void AuthenticationController::OnLoginDevicePressed() {
    ShowConnectingState();
    KilnApplication* application = mContext.Application;
    // When a session already exists no new login is made; the flow goes straight on to the
    // heartbeat.
    if (application->Authenticated()) {
        OnLoginComplete(application->PlayerSession());
        return;
    }
    LoginDevice();
}

// The answer may come after this screen has been destroyed, so the callbacks carry only the weak
// handle and do nothing once it is gone or null.
void AuthenticationController::LoginDevice() {
    const std::weak_ptr<AuthenticationController*> life = mLife;
    mContext.Application->Login(
        true, Authenticator::Device,
        [life](const std::shared_ptr<PlayFabPlayerSession>& session) {
            if (const auto self = life.lock(); self && *self) (*self)->OnLoginComplete(session);
        },
        [life](AuthenticationErrorCode code, const std::optional<backend::PlayFabError>& error) {
            if (const auto self = life.lock(); self && *self) (*self)->OnLoginFailed(code, error);
        });
}

// Works like LoginDevice but reports failures to OnLoginCustomIdFailed, which can also forget the
// stored id.
void AuthenticationController::LoginCustomId(const std::string& customId) {
    const std::weak_ptr<AuthenticationController*> life = mLife;
    mContext.Application->Login(
        std::optional<std::string>(customId), false, Authenticator::PlayFab,
        [life](const std::shared_ptr<PlayFabPlayerSession>& session) {
            if (const auto self = life.lock(); self && *self) (*self)->OnLoginComplete(session);
        },
        [life](AuthenticationErrorCode code, const std::optional<backend::PlayFabError>& error) {
            if (const auto self = life.lock(); self && *self) (*self)->OnLoginCustomIdFailed(code, error);
        });
}

// Tries the cheapest way in first: an existing session, then the custom id saved by an earlier
// sign-in, and only then the login dialog. The saved id is written by OnUpdate after a successful
// sign-in and deleted at log-out.
void AuthenticationController::OnLoginPlayFabPressed() {
    ShowConnectingState();
    KilnApplication* application = mContext.Application;
    if (application->Authenticated()) {
        OnLoginComplete(application->PlayerSession());
        return;
    }
    const std::string customId = mContext.Settings ? mContext.Settings->GetString(CustomIdKey) : std::string();
    if (customId.empty()) {
        if (_loginWithPlayFabTransition.ToController) {
            Transition(_loginWithPlayFabTransition);
        } else {
            // No dialog to sign in with: the login state returns.
            ShowLoginState(IsNewGame, {});
        }
        return;
    }
    LoginCustomId(customId);
}

void AuthenticationController::OnFocusRegained(const std::string& focusTag) {
    // Only the return from the login dialog matters here. The empty tag is turned away first,
    // since it would otherwise match a transition whose tag was never set.
    if (focusTag.empty() || focusTag != _loginWithPlayFabTransition.FocusTag) return;
    // The dialog hands back no result of its own; whether a session exists now tells a completed
    // sign-in from a cancelled one.
    if (mContext.Application->Authenticated()) {
        OnLoginComplete(mContext.Application->PlayerSession());
    } else {
        ShowLoginState(IsNewGame, {});
    }
}

// Common end of every successful login and of a retry with a live session. It remembers the login
// method for the next start and then has the session checked by a heartbeat.
void AuthenticationController::OnLoginComplete(const std::shared_ptr<PlayFabPlayerSession>& session) {
    if (!session) return;
    ApplicationState* settings = mContext.DeviceSettings;
    const auto method = static_cast<std::int32_t>(session->Authenticator());
    // Settings are written to storage only when the method has changed, so repeated logins with
    // the same method cause no writes.
    if (settings != nullptr && settings->PreferredAuthenticator != method) {
        settings->PreferredAuthenticator = method;
        settings->Serialize();
    }
    // On the application object, so that it runs on when the screen changes.
    mContext.Application->StartRoutine(HeartbeatRoutine(session));
}

// The session is taken by value, so the coroutine's own copy keeps it alive across each wait, even
// if the application drops its session meanwhile.
engine::Routine AuthenticationController::HeartbeatRoutine(std::shared_ptr<PlayFabPlayerSession> session) {
    const std::weak_ptr<AuthenticationController*> life = mLife;
    co_await session->SendHeartbeat();
    const auto self = life.lock();
    // The controller may have been destroyed during the wait, so no member may be touched before
    // this test. The same holds after each later wait.
    if (!self || *self == nullptr) co_return;
    HeartbeatResult result = session->LatestHeartbeatResult();
    if (FirstRetryAutomatically && result == HeartbeatResult::NotAuthenticated) {
        FirstRetryAutomatically = false;
        OnRetryPressed();
    }
    if (result == HeartbeatResult::Valid) {
        KilnApplication* application = mContext.Application;
        co_await application->SyncServerTime();
        // Here self still keeps the cell alive, so the lock succeeds; it is the null written by
        // the destructor that ends the routine.
        if (!life.lock() || *life.lock() == nullptr) co_return;
        // GameDataIsReady also demands a valid server time. Stopping here shows the connection
        // error at once, where a data sync would have had to run into its timeout.
        if (application->ServerTimeValid()) {
            StartGameDataSync();
        } else {
            ShowRetryState(Localise(ConnectionErrorStringId));
        }
        co_return;
    }
    // HeartbeatErrorMessage returns nothing only for Valid, which has returned above, so the
    // optional can be dereferenced.
    ShowRetryState(*HeartbeatErrorMessage(result, session->HeartbeatExpireTime(), KilnApplication::UTCServerTime()));
}

std::string AuthenticationController::FormatMinutesSeconds(engine::TimeSpan span) {
    char text[16];
    // Both parts are padded to two digits and lose their sign: 1 minute 5 seconds, or minus that,
    // gives 01:05. The text with its terminator fits the 16 characters, since neither part exceeds
    // 59.
    std::snprintf(text, sizeof text, "%02d:%02d", std::abs(span.Minutes()), std::abs(span.Seconds()));
    return text;
}

// Turns a heartbeat result into the text for the retry state, with no text for a valid one. Only
// the message about another device has a placeholder, which takes the time left until the other
// session expires.
std::optional<std::string> AuthenticationController::HeartbeatErrorMessage(HeartbeatResult result,
                                                                           engine::DateTime expiry,
                                                                           engine::DateTime now) const {
    switch (result) {
        case HeartbeatResult::Valid: return std::nullopt;
        case HeartbeatResult::DeviceError: {
            const std::string format = Localise(PlayingAnotherDeviceStringId);
            const engine::CultureInfo& culture = mContext.Localisation ? mContext.Localisation->CurrentCulture()
                                                                       : engine::CultureInfo::InvariantCulture();
            try {
                return engine::Format(culture, format, FormatMinutesSeconds(expiry - now));
            } catch (const std::exception&) {
                return format;  // a translation with a broken pattern still shows
            }
        }
        case HeartbeatResult::VersionError: return Localise(ClientVersionMismatchStringId);
        case HeartbeatResult::NotAuthenticated: return Localise(NotAuthenticatedStringId);
        case HeartbeatResult::Invalid:
        // These two leave the switch and get the general connection text below.
        case HeartbeatResult::ConnectionError: break;
    }
    return Localise(ConnectionErrorStringId);
}

// Picks the step to repeat. A session the service no longer accepts logs in again by its own
// method, a running data sync is started afresh, a missing session goes back to the login buttons,
// and anything else repeats the heartbeat.
void AuthenticationController::OnRetryPressed() {
    ShowConnectingState();
    KilnApplication* application = mContext.Application;
    const std::shared_ptr<PlayFabPlayerSession>& session = application->PlayerSession();
    // This test comes first because repeating the data sync or the heartbeat would be pointless on
    // a session that is no longer authenticated.
    if (session && session->LatestHeartbeatResult() == HeartbeatResult::NotAuthenticated) {
        if (session->Authenticator() != Authenticator::PlayFab) {
            LoginDevice();
        } else {
            PlayFabPlayerProfile* profile = session->Profile();
            LoginCustomId(profile ? profile->CustomId().value_or("") : "");
        }
        return;
    }
    // Holds only while data is still being waited for. A timeout clears the flag, so a retry after
    // one goes through the heartbeat again before any data is requested.
    if (mWaitForPlayerDataAndEnter) {
        StartGameDataSync();
        return;
    }
    if (!session) {
        // Nothing to retry on: the login state returns.
        ShowLoginState(IsNewGame, Localise(ConnectionErrorStringId));
        return;
    }
    OnLoginComplete(session);
}

// Chooses the message for a failed login. The connection text is the default; only an answer from
// the service can say that the account is banned, and an id error gets its own text.
void AuthenticationController::OnLoginFailed(AuthenticationErrorCode code,
                                             const std::optional<backend::PlayFabError>& error) {
    std::string_view id = ConnectionErrorStringId;
    // ServiceAnswered is tested before the error is read, because the optional may be empty.
    if (code == AuthenticationErrorCode::PlayFabError && ServiceAnswered(error) &&
        error->Error == backend::PlayFabErrorCode::AccountBanned) {
        id = BannedUserErrorStringId;
    } else if (code == AuthenticationErrorCode::PlayFabIdError) {
        id = InvalidUserErrorStringId;
    }
    ShowLoginErrorMessage(id);
}

// Forgets the stored id only when the id itself was at fault or the service answered with an
// error. After a lost connection the id stays, so that the next attempt needs no dialog.
void AuthenticationController::OnLoginCustomIdFailed(AuthenticationErrorCode code,
                                                     const std::optional<backend::PlayFabError>& error) {
    if (mContext.Settings != nullptr &&
        (code == AuthenticationErrorCode::PlayFabIdError ||
         (code == AuthenticationErrorCode::PlayFabError && ServiceAnswered(error)))) {
        mContext.Settings->Delete(CustomIdKey);
        mContext.Settings->Flush();
    }
    // The id is deleted before the message is shown, so a press of the button that follows already
    // takes the dialog route.
    OnLoginFailed(code, error);
}

// A string id takes precedence and is localised; the plain message is used only when the id is
// empty. With a session the player gets the retry state, without one the login buttons, since
// there would be nothing to retry on.
void AuthenticationController::ShowLoginErrorMessage(std::string_view stringId, const std::string& message) {
    const std::string text = stringId.empty() ? message : Localise(stringId);
    if (mContext.Application->Authenticated()) {
        ShowRetryState(text);
    } else {
        ShowLoginState(IsNewGame, text);
    }
}

// Starts the refreshes without waiting for them. Setting the flag at the end makes OnUpdate ask
// GameDataIsReady each frame until everything has arrived or the time is up.
void AuthenticationController::StartGameDataSync() {
    const std::shared_ptr<PlayFabPlayerSession>& session = mContext.Application->PlayerSession();
    if (session) {
        if (PlayFabPlayerProfile* profile = session->Profile()) profile->Refresh();
        if (auto* title = session->GetDatabase<TitleData>()) title->Refresh(mTitleDataRefreshKeys);
        if (auto* player = session->GetDatabase<PlayerData>()) player->Refresh();
    }
    if (auto* store = dynamic_cast<PlayFabStoreManager*>(mContext.Application->_storeManager.get())) {
        // The catalogue and the store are fetched only if the copies at hand aren't valid, so a
        // retry doesn't load them again.
        if (!store->IsCatalogValid()) store->RefreshCatalog();
        const std::string storeId(Globals::StoreId_VisualCustomisation);
        if (!store->HasValidStore(storeId)) store->RefreshStore(storeId);
    }
    // Each sync, including one started by a retry, gets the full time limit.
    mDataTimeout = 0.0f;
    mWaitForPlayerDataAndEnter = true;
}

// Everything SetUpPlayer and the later screens read must be valid: profile, title data, player
// data, server time, and the catalogue if there is a PlayFab store. The customisation store is
// requested by the sync but not waited for here. A function set in the context replaces the whole
// test.
bool AuthenticationController::GameDataIsReady() const {
    if (mContext.GameDataIsReady) return mContext.GameDataIsReady();
    KilnApplication* application = mContext.Application;
    const std::shared_ptr<PlayFabPlayerSession>& session = application->PlayerSession();
    if (!session) return false;
    auto* store = dynamic_cast<PlayFabStoreManager*>(application->_storeManager.get());
    if (store != nullptr && !store->IsCatalogValid()) return false;
    PlayFabPlayerProfile* profile = session->Profile();
    if (profile == nullptr || !profile->IsValid()) return false;
    const auto* title = session->GetDatabase<TitleData>();
    const auto* player = session->GetDatabase<PlayerData>();
    if (title == nullptr || !title->IsValid() || player == nullptr || !player->IsValid()) return false;
    return application->ServerTimeValid();
}

void AuthenticationController::OnUpdate(float, float unscaledDeltaTime) {
    if (!mWaitForPlayerDataAndEnter) return;
    const float before = mDataTimeout;
    // Uses unscaled time, so a changed or stopped game time doesn't alter the limit.
    mDataTimeout += unscaledDeltaTime;
    if (!GameDataIsReady()) {
        const auto limit = static_cast<float>(_dataTimeoutSeconds);
        // Fires only in the frame that crosses the limit. With a limit of 30, a step from 29.99 to
        // 30.02 shows the timeout, while one from 30.02 to 30.05 doesn't.
        if (mDataTimeout > limit && before <= limit) {
            mWaitForPlayerDataAndEnter = false;
            ShowRetryState(Localise(TimeOutStringId));
        }
        return;
    }
    const std::shared_ptr<PlayFabPlayerSession>& session = mContext.Application->PlayerSession();
    // After a PlayFab sign-in the account's custom id is stored on the device, so that
    // OnLoginPlayFabPressed can log in without the dialog next time. Device logins need no stored
    // id.
    if (session && session->Authenticator() == Authenticator::PlayFab) {
        PlayFabPlayerProfile* profile = session->Profile();
        std::string customId = profile ? profile->CustomId().value_or("") : "";
        if (customId.empty()) {
            customId = NewRandomUuid();
            // The answer to the link is not waited for. If the service later refuses the id at
            // login, OnLoginCustomIdFailed deletes it and the dialog is offered again.
            PlayFabAuthenticationHelper::LinkCustomID(customId, true, nullptr, nullptr);
        }
        if (mContext.Settings != nullptr) {
            mContext.Settings->SetString(CustomIdKey, customId);
            mContext.Settings->Flush();
        }
        const auto* player = session->GetDatabase<PlayerData>();
        const std::optional<std::string> email = profile ? profile->AccountEmail() : std::nullopt;
        // The contact address is filled from the account's only when the player has none, so an
        // existing one is never replaced. An email can only have come from a profile, so the
        // profile used below is not null.
        if (player != nullptr && (!player->ContactEmail() || player->ContactEmail()->empty()) && email &&
            !email->empty()) {
            profile->AddOrUpdateContactEmail(*email, nullptr, nullptr);
        }
    }
    // Cleared before OnGameDataReady, so that the next update doesn't enter the game a second time
    // while the screen is leaving.
    mWaitForPlayerDataAndEnter = false;
    mContext.Application->BeginScheduledHeartbeat();
    OnGameDataReady();
}

// ---- Initial authentication ----

void InitialAuthenticationController::OnBeforeTransitionIn() {
    // The base resets the wait flag and timer, so it has to run before any of the logins below can
    // start a sync.
    AuthenticationController::OnBeforeTransitionIn();
    const std::int32_t preferred = mContext.DeviceSettings ? mContext.DeviceSettings->PreferredAuthenticator : -1;
    // A negative value means that no login method is remembered, which is also what
    // LogOutController writes. The probe then finds out whether the device has an account, and the
    // player chooses the button.
    if (preferred < 0) {
        mProbe = mContext.Application->StartRoutine(FirstLaunchProbe());
        return;
    }
    IsNewGame = false;
    ShowLoginState(false, {});
    // A remembered method logs in without a press. The login state is set just before, so that a
    // failure has the right buttons to come back to.
    if (preferred == static_cast<std::int32_t>(Authenticator::PlayFab)) {
        OnLoginPlayFabPressed();
    } else {
        OnLoginDevicePressed();
    }
}

// Asks the service whether this device already has an account, without creating a session, and
// then offers new game or continue accordingly. Each attempt sets mInitialLoginPending, waits for
// one of the two answer methods to clear it, and ends with a result or with the error overlay and
// another try.
engine::Routine InitialAuthenticationController::FirstLaunchProbe() {
    const std::weak_ptr<AuthenticationController*> life = mLife;
    ShowConnectingState();
    co_await engine::WaitForNextFrame{};
    mHasInitialLogInResult = false;
    // The loop sets no limit of its own: it ends only when there is a result or the controller is
    // gone.
    for (;;) {
        if (!life.lock() || *life.lock() == nullptr) co_return;
        if (mHasInitialLogInResult) {
            ShowLoginState(IsNewGame, {});
            co_return;
        }
        // Set before the request goes out; an answer that comes during the call would otherwise be
        // overwritten and the wait below would never end.
        mInitialLoginPending = true;
        ++mProbeAttempts;
        backend::GetPlayerCombinedInfoRequestParams parameters;
        // OnLoginSuccess judges by the player's user data, so the data has to be requested along
        // with the login.
        parameters.GetUserData = true;
        // Straight to the service: this makes no session.
        PlayFabAuthenticationHelper::LoginWithPlatformId(
            mContext.Application->DeviceId(), false,
            [life](const std::shared_ptr<const backend::LoginResult>& result) {
                if (const auto self = life.lock(); self && *self && result) {
                    // The cell stores a pointer to the base class. This routine took it from its
                    // own controller, so the cast down is valid.
                    static_cast<InitialAuthenticationController*>(*self)->OnLoginSuccess(*result);
                }
            },
            [life](const backend::PlayFabError& error) {
                if (const auto self = life.lock(); self && *self) {
                    static_cast<InitialAuthenticationController*>(*self)->OnLoginFailure(error);
                }
            },
            {}, parameters);
        // By reference: g++ 12 destroys objects captured in a co_await operand twice.
        co_await engine::WaitUntil([this, &life] { return life.expired() || !mInitialLoginPending; });
        if (mHasInitialLogInResult) continue;
        _genericErrorOverlayController.ErrorStringId = std::string(NetworkErrorStringId);
        _genericErrorOverlayController.Show(Localise(NetworkErrorStringId));
        co_await engine::WaitForSeconds{AutomaticRetryDelaySeconds};
    }
}

// An account that exists but has no user data still counts as a new game, because nothing was ever
// saved in it. If the answer carries no user data section at all, the player is treated as a
// returning one.
void InitialAuthenticationController::OnLoginSuccess(const backend::LoginResult& result) {
    IsNewGame = false;
    if (result.InfoResultPayload && result.InfoResultPayload->UserData) {
        IsNewGame = result.InfoResultPayload->UserData->empty();
    }
    mInitialLoginPending = false;
    mHasInitialLogInResult = true;
}

// A missing account is a proper result here and means a new game. An error that can be retried
// leaves mHasInitialLogInResult false, which sends the probe round again. Other errors end the
// probe as if the account existed, leaving the login itself to report what is wrong.
void InitialAuthenticationController::OnLoginFailure(const backend::PlayFabError& error) {
    mInitialLoginPending = false;
    if (error.Error == backend::PlayFabErrorCode::AccountNotFound) {
        IsNewGame = true;
        mHasInitialLogInResult = true;
        return;
    }
    Logger::LogError(error.GenerateErrorReport());
    if (PlayFabErrorHelper::CanRetryError(error)) return;
    IsNewGame = false;
    mHasInitialLogInResult = true;
}

void InitialAuthenticationController::OnUpdate(float deltaTime, float unscaledDeltaTime) {
    _genericErrorOverlayController.Update(deltaTime);
    // The base has to be called as well: its update is what waits for the game data.
    AuthenticationController::OnUpdate(deltaTime, unscaledDeltaTime);
}

std::string InitialAuthenticationController::Describe() const {
    std::string line = AuthenticationController::Describe();
    // Adding the overlay's text makes its coming and going a change of the description, even
    // though the state underneath stays the same.
    if (_genericErrorOverlayController.Shown()) line += " [overlay \"" + _genericErrorOverlayController.Text() + "\"]";
    return line;
}

void InitialAuthenticationController::OnGameDataReady() {
    // The player's objects must be in place before the tier is chosen, because ChooseTier ends by
    // leaving this screen.
    SetUpPlayer();
    ChooseTier();
}

// Runs once the data sync is complete and needs a session. It loads or creates what belongs to
// this one player, and LogOutController undoes the registrations made here.
void InitialAuthenticationController::SetUpPlayer() {
    KilnApplication* application = mContext.Application;
    const std::shared_ptr<PlayFabPlayerSession>& session = application->PlayerSession();
    if (auto* menuState = session->GetSerializable<MenuState>()) {
        // The file name contains title and player, so that several accounts on one device keep
        // separate menu states.
        menuState->Deserialize(MenuState::FileNameFor(mContext.TitleId, session->Id()));
        menuState->VerifyClientVersion(application->ClientVersion());
    }
    // Signing in again without a log-out finds the resolver still registered, and no second one is
    // made.
    if (!application->HasObject(std::string(DatabaseResolver::RegistryKey))) {
        // Registered by its maker; the run keeps it until log-out. It names
        // tracks and tiers in the device's texts, which the screens show.
        mContext.Resolver = DatabaseResolver::CreateInstance(*application, mContext.Localisation);
    }
    auto* player = session->GetDatabase<PlayerData>();
    if (auto* notifications = application->GetObject<NotificationScheduler>(); notifications && player) {
        player->Subscribe(*notifications);
        // The player data arrived before the scheduler subscribed, so it is handed over once by
        // hand; later refreshes come through the subscription.
        notifications->OnDatabaseRefresh(*player);
    }
    if (auto* thumbnails = application->GetObject<ThumbnailRenderer>()) {
        // The directory is set before the clean-up, which then works on this player's files. Title
        // T1 and player P9 give T1-P9.
        thumbnails->SetUserPath(mContext.TitleId + "-" + session->Id());
        thumbnails->CleanupThumbnailDirectory();
    }
    // One ghost service serves the whole login. It is kept if this method runs again and is made
    // anew only after DropGhostFiles.
    if (!mContext.GhostFiles && mContext.Files != nullptr && player != nullptr) {
        GhostFileService::Environment environment;
        environment.Files = mContext.Files;
        environment.RoutineHost = engine::Ref<engine::Component>(application);
        environment.TitleId = mContext.TitleId;
        environment.PlayerId = session->Id();
        environment.DeviceId = application->DeviceId().value_or("");
        environment.SessionTicket = session->SessionTicket();
        environment.ClientVersion = application->ClientVersion();
        environment.Player = player;
        environment.Title = session->GetDatabase<TitleData>();
        environment.Menu = session->GetSerializable<MenuState>();
        environment.Catalogue = mContext.Catalogue;
        // An address given in the context takes precedence over the built-in one.
        environment.ConnectionString =
            mContext.GhostServiceAddress.empty() ? Globals::ConnectionString() : mContext.GhostServiceAddress;
        environment.Web = mContext.GhostWeb;
        // After an upload run: the statistics again (the server may have
        // taken a time), and the cached experience boards are stale.
        if (DatabaseResolver* resolver = mContext.Resolver.get()) {
            environment.RefreshStatistics = [resolver] {
                resolver->QueuePlayerDataRefresh(std::string(Globals::PlayerDataKey_Statistics));
            };
            environment.PlayerDataRefreshPending = [resolver] { return resolver->PendingPlayerDataRefresh(); };
        }
        // The ghost service gets only a weak handle, so it doesn't keep the session alive after
        // log-out; once the session is gone the call below does nothing.
        const std::weak_ptr<PlayFabPlayerSession> weakSession = session;
        environment.InvalidateXPLeaderboards = [weakSession] {
            if (const auto owner = weakSession.lock()) {
                if (PlayFabLeaderboardManager* boards = owner->LeaderboardManager()) {
                    boards->InvalidateCachedLeaderboardsWithStatistic("XP", -1);
                }
            }
        };
        mContext.GhostFiles = std::make_unique<GhostFileService>(std::move(environment));
        player->Subscribe(*mContext.GhostFiles);
        mContext.GhostFiles->CleanupGhostDirectories();
        // As with the notifications, the data already at hand is passed on directly, since the
        // subscription only covers refreshes still to come.
        mContext.GhostFiles->OnDatabaseRefresh(*player);
    }
}

// Collects what the decision needs (the title's tier version, the tier the title lists for this
// device model if any, and the tiers available here) and leaves the choice to
// DecidePerformanceTier. The chosen tier is applied before Exit, so it is in force even when a
// test follows.
void InitialAuthenticationController::ChooseTier() {
    ApplicationState* settings = mContext.DeviceSettings;
    PerformanceSettings* performance = mContext.Performance;
    const std::shared_ptr<PlayFabPlayerSession>& session = mContext.Application->PlayerSession();
    const auto* title = session ? session->GetDatabase<TitleData>() : nullptr;
    // If settings, tiers or title data are missing, the current tier stays and no test is run.
    if (settings == nullptr || performance == nullptr || title == nullptr) {
        Exit(false);
        return;
    }
    const std::int32_t version = title->Parameters() ? title->Parameters()->TierDatabaseVersion : 0;
    std::optional<std::int32_t> listed;
    const auto found = title->DeviceTiering().find(engine::Device::deviceModel());
    if (found != title->DeviceTiering().end()) listed = found->second;
    std::vector<PerformanceTier> tiers;
    for (const PerformanceTierObject& entry : performance->_performanceTierObjects) tiers.push_back(entry.Tier);
    const ApplicationState::TierDecision decision =
        settings->DecidePerformanceTier(version, listed, performance->TierCount(), tiers);
    // The decision alone is not enough: the custom tier is optional, so it must exist before its
    // address is taken. Otherwise the tier index is used.
    if (decision.UseCustomTier && settings->CustomPerformanceTier) {
        performance->ApplyTier(&*settings->CustomPerformanceTier);
    } else {
        performance->ApplyTier(decision.TierIndex);
    }
    if (decision.Save) settings->Serialize();
    Exit(decision.RunTieringTest);
}

// The tutorial path is taken for two reasons: the player has not yet named the driver, or a tier
// test is due. The test runs in the tutorial's race scene, so a returning player can be sent there
// too. Missing player data counts as an unnamed driver.
void InitialAuthenticationController::Exit(bool launchTiering) {
    const std::shared_ptr<PlayFabPlayerSession>& session = mContext.Application->PlayerSession();
    const auto* player = session ? session->GetDatabase<PlayerData>() : nullptr;
    const bool driverNamed = player != nullptr && player->HasCompletedTutorial(PlayerData::Tutorials::DriverName);
    if (launchTiering || !driverNamed) {
        // The loading screen has to know about the test before the transition starts, since it
        // decides by this where to go afterwards.
        if (SetLaunchTiering) SetLaunchTiering(launchTiering);
        TransitionTo(_ftueTransition);
        return;
    }
    TransitionTo(_postAuthenticationTransition);
}

void ReconnectingDialogController::OnBeforeTransitionIn() {
    mReadyForTransitionBack = false;
    // Must come before OnRetryPressed: it clears the wait flag and the timer, which the retry may
    // set again.
    AuthenticationController::OnBeforeTransitionIn();
    FirstRetryAutomatically = true;
    OnRetryPressed();
}

void ReconnectingDialogController::OnUpdate(float deltaTime, float unscaledDeltaTime) {
    AuthenticationController::OnUpdate(deltaTime, unscaledDeltaTime);
    if (mReadyForTransitionBack) {
        // Cleared first, so that the way back is requested once per set flag.
        mReadyForTransitionBack = false;
        TransitionTo(BackTransition);
    }
}

// ---- Load race ----

LoadRaceController::LoadRaceController(StartupContext& context) : StartupControllerOf(context) {}

LoadRaceController::~LoadRaceController() = default;

void LoadRaceController::OnBeforeTransitionIn() {
    // The sequence object is reused for each visit, so the state of the last load has to go before
    // the timeout is set and the new load starts.
    mSequence.Reset();
    mSequence.GhostDownloadTimeoutSeconds = _ghostDownloadTimeoutSeconds;
}

// Hands the sequence all it needs from the context. Loading starts only here, after the screen is
// fully in, and OnUpdate then advances it each frame.
void LoadRaceController::OnTransitionInComplete() {
    RaceLoadSequence::Host host;
    host.Application = mContext.Application;
    host.Sound = mContext.Sound;
    host.Vehicles = mContext.Vehicles;
    host.Thumbnails = mContext.Application->GetObject<ThumbnailRenderer>();
    host.Screens = ScreenManager();
    host.Finalised = [this] { return Finalised(); };
    mSequence.Start(std::move(host));
}

void LoadRaceController::OnUpdate(float, float) {
    if (mSequence.Update()) OnComplete();
}

// Builds the tutorial race around the default car of the region found under Globals::USA. If
// session, title data, region, catalogue or car is missing, the lookups below all end in a null
// setup and thus in one load error.
void LoadFTUERaceController::OnBeforeTransitionIn() {
    LoadRaceController::OnBeforeTransitionIn();
    const std::shared_ptr<PlayFabPlayerSession>& session = mContext.Application->PlayerSession();
    const auto* title = session ? session->GetDatabase<TitleData>() : nullptr;
    const TitleData::Region* usa = title ? title->FindRegion(std::string(Globals::USA)) : nullptr;
    const VehicleSetup* setup = (usa != nullptr && mContext.Catalogue != nullptr)
                                    ? mContext.Catalogue->DefaultSetupForVehicleId(usa->DefaultVehicleId())
                                    : nullptr;
    if (setup == nullptr) {
        mSequence.SetLoadError("the catalogue has no default car for the region \"usa\"");
        Logger::LogError(mSequence.LoadError());
        return;
    }
    // The catalogue outlives every race, so the config only points at its setup.
    const std::shared_ptr<const VehicleSetup> shared(std::shared_ptr<const VehicleSetup>(), setup);
    // A setup can only have been found through title data that came from the session, so the
    // session is known to exist from here on.
    PlayFabPlayerProfile* profile = session->Profile();
    auto config = RaceConfig::CreateDefaultConfig(_trackId, _sceneName, shared, RaceType::Tutorial, session->Id(),
                                                  profile ? profile->DisplayName() : std::string());
    // The race gets one ghost in the same car. During a tier test it serves as the second car,
    // which TieringController puts into place.
    config->Ghosts = std::vector<RaceConfig::GhostConfig>{RaceConfig::GhostConfig{shared, {}, std::nullopt, false}};
    RaceConfig = std::move(config);
    // Effects are silenced for the tier test; TieringController sets the saved volume again when
    // it leaves.
    if (LaunchTiering) engine::SoundEngine::SetRTPCValue(Globals::Volume_SFX, 0.0f);
}

// Chooses the next screen. A due tier test goes first; otherwise a player who has done the
// introduction goes to the outro if the race is complete and to the race if not.
void LoadFTUERaceController::OnComplete() {
    const std::shared_ptr<PlayFabPlayerSession>& session = mContext.Application->PlayerSession();
    auto* player = session ? session->GetDatabase<PlayerData>() : nullptr;
    if (LaunchTiering) {
        // The step is recorded on the way into the test and only if it was still open, so a
        // repeated test causes no further write.
        if (player != nullptr && !player->HasCompletedTutorial(PlayerData::Tutorials::Tiering)) {
            player->CompleteTutorial(PlayerData::Tutorials::Tiering);
            player->Write(std::vector<std::string>{std::string(Globals::PlayerDataKey_Tutorial)});
        }
        TransitionTo(_tieringTransition);
        return;
    }
    if (player != nullptr && player->HasCompletedTutorial(PlayerData::Tutorials::Introduction)) {
        TransitionTo(player->HasCompletedTutorial(PlayerData::Tutorials::Race_Complete) ? _ftueOutroTransition
                                                                                      : _ftueRaceTransition);
        return;
    }
    // The tutorial's introduction screen is the race modes' own; the race follows.
    TransitionTo(_ftueRaceTransition);
}

// ---- Tiering ----

RaceComponents* TieringController::Race() const {
    // Gives null if nothing is registered under the name or if it is something else, so callers
    // have to test the result.
    return dynamic_cast<RaceComponents*>(mContext.Application->GetObject(std::string(RaceComponentsKey)));
}

std::string TieringController::TierName(std::int32_t index) const {
    return Localise(engine::Format(engine::CultureInfo::InvariantCulture(), TierStringIdTemplate, index));
}

void TieringController::OnBeforeTransitionIn() {
    mTestingTierStrings.clear();
    const std::int32_t count = mContext.Performance ? mContext.Performance->TierCount() : 0;
    const engine::CultureInfo& culture = engine::CultureInfo::InvariantCulture();
    for (std::int32_t i = 0; i < count; ++i) {
        // Two texts are nested: the tier's own name is looked up first and then put into the
        // message. The list's position equals the tier index, which OnUpdate relies on when it
        // picks the text.
        mTestingTierStrings.push_back(engine::Format(culture, Localise(TestingTierStringId), TierName(i)));
    }
    mTierCalculator = FindTierCalculator ? FindTierCalculator() : nullptr;
    mContext.Application->PauseAutomatedSyncs = true;
    SetInfo(Localise(SettingUpTestsStringId));
    mState = States::InitialDelay;
    mTimeInState = 0.0f;
}

void TieringController::OnBeforeTransitionOut() { mContext.Application->PauseAutomatedSyncs = false; }

KILN_FIELD_TABLE(TieringView, UIAnimatedView, KILN_FIELD(_infoText))

void TieringView::SetInfoString(const std::string& text) {
    if (LocalisedText* info = _infoText.Get()) info->SetLocalisedText(text);
}

void TieringController::SetInfo(std::string text) {
    // The text is kept even without a view. OnUpdate compares against it, and a view gets it when
    // there is one.
    mInfoText = std::move(text);
    if (TieringView* view = View()) view->SetInfoString(mInfoText);
}

// Names the tier now in force, so callers apply the tier before calling. It then puts ghost and
// camera back and starts the time for which the result is shown.
void TieringController::ShowResult() {
    const std::int32_t current = mContext.Performance ? mContext.Performance->CurrentTierIndex() : -1;
    SetInfo(engine::Format(engine::CultureInfo::InvariantCulture(), Localise(SelectedTierStringId), TierName(current)));
    RestoreGhostSettings();
    RestoreCameraSettings();
    mState = States::ShowingResult;
    mTimeInState = 0.0f;
}

Vehicle* TieringController::GhostCar() const {
    RaceComponents* race = Race();
    // The count is checked before index 0 is used; a race without replay targets has no ghost car.
    if (race == nullptr || !race->GhostRecorder || race->GhostRecorder->ReplayTargetCount() == 0) return nullptr;
    return race->GhostRecorder->ReplayTargetVehicle(0);
}

// Puts the ghost car into the picture so that the test draws two cars. A ghost can only come from
// an existing race, so the race needs no test of its own.
void TieringController::SetupGhost() {
    RaceComponents* race = Race();
    Vehicle* ghost = GhostCar();
    if (ghost == nullptr || race->LocalPlayer() == nullptr || !race->LocalPlayer()->Vehicle) return;
    engine::Transform& car = race->LocalPlayer()->Vehicle->transform();
    // Beside the player's car along the world's X axis serves as the fallback position; a locator
    // in the scene overrides it below.
    ghost->transform().SetPosition(car.position() + engine::Vector3(_ghostCarXOffset, 0.0f, 0.0f));
    ghost->gameObject()->SetActive(true);
    const std::vector<engine::GameObject*> locators =
        engine::GameObject::FindGameObjectsWithTag(std::string(TierTestGhostLocatorTag));
    if (!locators.empty()) {
        // Held still at the scene's spot: braking, boosting, not drifting.
        ghost->SnapTo(locators.front()->transform()->position(), locators.front()->transform()->rotation(), 0.0f,
                      false, true, true, true);
    }
}

void TieringController::RestoreGhostSettings() {
    if (Vehicle* ghost = GhostCar()) ghost->gameObject()->SetActive(false);
}

// Turns the chase camera's introduction back on, which SetupCamera had turned off for the test.
void TieringController::RestoreCameraSettings() {
    RaceComponents* race = Race();
    if (race == nullptr || !race->CameraManager || !race->CameraManager->HasActiveCamera()) return;
    if (auto* chase = dynamic_cast<ThirdPersonCameraController*>(&race->CameraManager->GetActiveCamera())) {
        chase->SetShowIntroduction(true);
    }
}

// Fixes the view for the test. The order matters: the introduction is turned off before the reset,
// and the camera is moved to the scene's locator last, so that the reset doesn't decide the final
// position.
void TieringController::SetupCamera() {
    RaceComponents* race = Race();
    if (race == nullptr || !race->CameraManager || race->LocalPlayer() == nullptr || !race->LocalPlayer()->Vehicle) return;
    CameraManager& cameras = *race->CameraManager;
    cameras.SetTarget(&race->LocalPlayer()->Vehicle->transform());
    if (!cameras.HasActiveCamera()) return;
    CameraController& active = cameras.GetActiveCamera();
    if (auto* chase = dynamic_cast<ThirdPersonCameraController*>(&active)) chase->SetShowIntroduction(false);
    cameras.OnResetRace();
    const std::vector<engine::GameObject*> locators =
        engine::GameObject::FindGameObjectsWithTag(std::string(TierTestCameraLocatorTag));
    if (!locators.empty()) {
        active.transform()->SetPosition(locators.front()->transform()->position());
        active.transform()->SetRotation(locators.front()->transform()->rotation());
    }
}

// Moves through three states: a delay in which the scene settles, the test, and the display of the
// result. Each change of state sets mTimeInState back to zero, and the line after the switch adds
// the frame time in every state.
void TieringController::OnUpdate(float deltaTime, float unscaledDeltaTime) {
    switch (mState) {
        case States::InitialDelay:
            if (mTimeInState > _delayBeforeTestsDuration) {
                SetupCamera();
                SetupGhost();
                mState = States::RunningTest;
                mTimeInState = 0.0f;
            }
            break;
        case States::RunningTest: {
            ApplicationState* settings = mContext.DeviceSettings;
            // With no calculator there is nothing to measure, so the stored default tier is
            // applied and shown as the result.
            if (mTierCalculator == nullptr) {
                if (settings != nullptr && mContext.Performance != nullptr) {
                    mContext.Performance->ApplyTier(settings->DefaultPerformanceTierIndex);
                }
                ShowResult();
                break;
            }
            switch (mTierCalculator->State) {
                case TierCalculator::States::Idle:
                    mTimeInState += deltaTime;
                    if (mTimeInState > _delayBeforeTestsDuration) {
                        mTierCalculator->Begin(mContext.Performance);
                        mTimeInState = 0.0f;
                    }
                    break;
                case TierCalculator::States::Running: {
                    mTierCalculator->Step(unscaledDeltaTime);
                    // The cast turns a negative index into a very large number, so the single
                    // comparison below rejects indices on both sides of the list.
                    const auto index = static_cast<std::size_t>(mTierCalculator->CurrentTestTierIndex);
                    if (index < mTestingTierStrings.size() && mTestingTierStrings[index] != mInfoText) {
                        SetInfo(mTestingTierStrings[index]);
                    }
                    break;
                }
                case TierCalculator::States::Success:
                // Both outcomes are handled alike: the calculator's index is stored and applied
                // even after a failed test.
                case TierCalculator::States::Failed: {
                    const std::shared_ptr<PlayFabPlayerSession>& session = mContext.Application->PlayerSession();
                    const auto* title = session ? session->GetDatabase<TitleData>() : nullptr;
                    const std::int32_t version =
                        title && title->Parameters() ? title->Parameters()->TierDatabaseVersion : 0;
                    if (settings != nullptr) {
                        settings->DefaultPerformanceTierIndex = mTierCalculator->CalculatedTierIndex;
                        settings->AutoPerformanceTierIndex = mTierCalculator->CalculatedTierIndex;
                        // Stored with the result is the same version number that ChooseTier passes
                        // to DecidePerformanceTier at the next sign-in.
                        settings->AutoTierDatabaseVersion = version;
                        settings->Serialize();
                        if (mContext.Performance) mContext.Performance->ApplyTier(settings->DefaultPerformanceTierIndex);
                    }
                    mContext.Application->SendEvent(
                        std::string(EventName),
                        engine::Json{{"Platform", static_cast<int>(engine::Device::platform())},
                                     {"Type", engine::Device::deviceModel()},
                                     {"Model", engine::Device::deviceType()},
                                     {"Tier", mTierCalculator->CalculatedTierIndex},
                                     {"Version", version}});
                    ShowResult();
                    break;
                }
            }
            break;
        }
        case States::ShowingResult:
            if (mTimeInState > _showResultDuration) {
                if (mContext.DeviceSettings != nullptr) {
                    // Ends the silence that LoadFTUERaceController imposed for the test.
                    engine::SoundEngine::SetRTPCValue(Globals::Volume_SFX, mContext.DeviceSettings->SFXVolume);
                }
                const std::shared_ptr<PlayFabPlayerSession>& session = mContext.Application->PlayerSession();
                const auto* player = session ? session->GetDatabase<PlayerData>() : nullptr;
                const auto done = [player](PlayerData::Tutorials step) {
                    return player != nullptr && player->HasCompletedTutorial(step);
                };
                // A player with a named driver has finished the tutorial and goes on to the menu
                // path. The others continue at the first open step: introduction, then race, then
                // outro. Without player data no step counts as done, which leads to the
                // introduction.
                if (done(PlayerData::Tutorials::DriverName)) {
                    TransitionTo(_postAuthenticationTransition);
                } else if (!done(PlayerData::Tutorials::Introduction)) {
                    TransitionTo(_ftueIntroTransition);
                } else if (done(PlayerData::Tutorials::Race_Complete)) {
                    TransitionTo(_ftueOutroTransition);
                } else {
                    TransitionTo(_ftueRaceTransition);
                }
                // Floats of this size lie 64 apart, so adding a frame's 0.03 doesn't change the
                // value and the transition isn't requested again.
                mTimeInState = -1e9f;  // leave once
            }
            break;
    }
    mTimeInState += deltaTime;
}

// ---- Tutorial race ----

void TutorialRaceController::OnTransitionInComplete() {
    // Only marks the race as due. It is run by RunBetweenFrames, because the race takes the engine
    // itself and must not start inside one of its frames.
    mLeft = false;
    mResult.clear();
    mRacePending = true;
    // Outside the screens' hierarchy (tests): at once.
    if (ScreenManager() == nullptr) RunBetweenFrames();
}

// Runs the whole race in one call. Returns false if none was due and true otherwise, also when it
// could not be run; mResult then holds the reason.
bool TutorialRaceController::RunBetweenFrames() {
    if (!mRacePending) return false;
    // Cleared before anything else, so a call made while the race is running doesn't start a
    // second one.
    mRacePending = false;
    auto* race = dynamic_cast<RaceComponents*>(mContext.Application->GetObject(std::string(RaceComponentsKey)));
    if (race == nullptr || mContext.TutorialRace == nullptr || mContext.Engine == nullptr) {
        // Any text in mResult makes OnUpdate leave, so the failure moves the flow on to the next
        // screen and doesn't leave it stuck here.
        mResult = "no race to run";
        Logger::LogError("The tutorial race screen found no race.");
        return true;  // the next frame leaves
    }
    const std::shared_ptr<PlayFabPlayerSession>& session = mContext.Application->PlayerSession();
    auto* player = session ? session->GetDatabase<PlayerData>() : nullptr;
    const auto* title = session ? session->GetDatabase<TitleData>() : nullptr;
    if (player == nullptr || title == nullptr) {
        mResult = "no player data for the race";
        Logger::LogError("The tutorial race screen found no signed-in player.");
        return true;
    }
    ITutorialRace::Setup setup;
    setup.Engine = mContext.Engine;
    setup.Race = race;
    setup.FrameTime = mContext.RaceFrameTime;
    setup.Title = title;
    setup.Player = player;
    setup.Menu = session->GetSerializable<MenuState>();
    setup.PlayerId = session->Id();
    if (PlayFabPlayerProfile* profile = session->Profile()) setup.DisplayName = profile->DisplayName();
    setup.OnLine = mContext.RaceLine;
    // Returns only when the race is over. The summary has to be non-empty, since OnUpdate waits
    // for a text before it leaves.
    mResult = mContext.TutorialRace->Run(setup).Summary;
    // The race completes its own steps; the tutorial's ending (the driver-name
    // dialog) is not built yet, so the steps up to DriverName are closed here.
    for (PlayerData::Tutorials step : {PlayerData::Tutorials::Introduction, PlayerData::Tutorials::Race_Introduction,
                                       PlayerData::Tutorials::Race_Complete, PlayerData::Tutorials::DriverName}) {
        if (!player->HasCompletedTutorial(step)) player->CompleteTutorial(step);
    }
    // The menu follows once the write has landed, so that a start right after finds it.
    mWriting = true;
    // The flag above is set before the write is started, since the answer may come at once. It is
    // cleared after a failed write too, so an unsaved step is logged but doesn't hold the player
    // here.
    player->Write(std::vector<std::string>{std::string(Globals::PlayerDataKey_Tutorial)}, [this](bool success) {
        if (!success) Logger::LogError("The tutorial's progress was not saved.");
        mWriting = false;
    });
    return true;
}

void TutorialRaceController::OnUpdate(float, float) {
    // While the write is under way the screen stays, even though the race's result is already
    // there.
    if (mWriting) return;
    if (!mResult.empty() && !mLeft) {
        mLeft = true;
        TransitionTo(NextScreen);
    }
}

// ---- Main menu loading, menu and log-out ----

void LoadMainMenuController::OnBeforeTransitionIn() {
    mHasLoadedAssets = false;
    mIsFinalisingLoad = false;
    mSceneLoaded = false;
    // Without a race to unload, as on the way in from the sign-in, only the flags are reset.
    if (!_unloadRace) return;
    auto* race = dynamic_cast<RaceComponents*>(mContext.Application->GetObject(std::string(RaceComponentsKey)));
    if (race == nullptr) return;
    // The race is only stopped here, while the screen is still coming in; its cars and objects are
    // released in BeginLoad once the screen covers them.
    race->SetEnabled(false);
    race->StopAllRoutines();
    if (mContext.GhostFiles) mContext.GhostFiles->UnloadGhosts();
    const std::shared_ptr<PlayFabPlayerSession>& session = mContext.Application->PlayerSession();
    if (auto* menuState = session ? session->GetSerializable<MenuState>() : nullptr) {
        // The end of the race is saved right away, so that the menu state on disk doesn't still
        // show a race in progress.
        menuState->EndRaceSession();
        menuState->Serialize();
    }
}

void LoadMainMenuController::OnTransitionInComplete() { mContext.Application->StartRoutine(BeginLoad()); }

// Releases the race, if asked to, and then reports the menu scene as loaded. OnUpdate picks that
// up and starts FinaliseLoad.
engine::Routine LoadMainMenuController::BeginLoad() {
    auto* race = dynamic_cast<RaceComponents*>(mContext.Application->GetObject(std::string(RaceComponentsKey)));
    if (_unloadRace && race != nullptr) {
        if (mContext.Sound != nullptr) {
            mContext.Sound->UnloadBank(std::string(Globals::SoundBank_InGame));
            mContext.Sound->PlayMenuMusic();
        }
        if (mContext.Vehicles != nullptr) {
            // The cars are reached through the race's manager and recorder, so they must be
            // unloaded before the race object is destroyed below.
            if (race->RaceManager) {
                for (Player* player : race->RaceManager->Players()) {
                    if (player->Vehicle) mContext.Vehicles->Unload(player->Vehicle.Get());
                }
            }
            if (race->GhostRecorder) {
                for (int i = 0; i < race->GhostRecorder->ReplayTargetCount(); ++i) {
                    if (Vehicle* ghost = race->GhostRecorder->ReplayTargetVehicle(i)) mContext.Vehicles->Unload(ghost);
                }
            }
        }
        // The name is taken off the register first, so that a lookup can't return an object
        // already marked for destruction.
        mContext.Application->RemoveObject(std::string(RaceComponentsKey));
        engine::Object::Destroy(race->gameObject());
    }
    // A frame passes between the race's destruction and FinaliseLoad, which then unloads the
    // assets that are no longer used.
    co_await engine::WaitForNextFrame{};
    // The menu scene: no menu screens are built yet, so there is nothing to load.
    mSceneLoaded = true;
}

engine::Routine LoadMainMenuController::FinaliseLoad() {
    // Set at the start, so that OnUpdate, which runs each frame, doesn't start a second finalising
    // routine.
    mIsFinalisingLoad = true;
    if (engine::AssetSystem::HasCurrent()) {
        const std::shared_ptr<engine::IAsyncOperation> unused = engine::AssetSystem::Current().UnloadUnusedAssetsAsync();
        if (!unused->IsDone()) co_await engine::WaitForOperation(unused);
    }
    auto* resources = dynamic_cast<ResourceManager*>(mContext.Application->Resources());
    auto* sprites = resources != nullptr ? resources->GetInterface<AddressableAssetResourceInterface>() : nullptr;
    if (sprites != nullptr) {
        // The flag is shared with the callback, so it stays valid for whichever of the two,
        // routine or callback, lasts longer.
        auto pending = std::make_shared<bool>(true);
        mContext.Application->StartRoutine(sprites->LoadAll<engine::Texture2D>(
            std::string(Globals::UITrackMenuDataResourceKey),
            [pending](const engine::OrderedMap<std::string, engine::Texture2D*>&) { *pending = false; }));
        // By reference: g++ 12 destroys objects captured in a co_await operand twice.
        co_await engine::WaitUntil([&pending] { return !*pending; });
    }
    const std::shared_ptr<PlayFabPlayerSession>& session = mContext.Application->PlayerSession();
    const auto* player = session ? session->GetDatabase<PlayerData>() : nullptr;
    auto* thumbnails = mContext.Application->GetObject<ThumbnailRenderer>();
    // Thumbnails need a directory, which SetUpPlayer sets after sign-in; without one, or without
    // player data, this step is passed over.
    if (thumbnails != nullptr && player != nullptr && !thumbnails->CachePath().empty()) {
        // The player's looks of each car; a car never customised is pictured in its default look.
        thumbnails->ProcessPlayerVehicleThumbnails(
            [player](const std::string& vehicleId, const std::string& classId) -> std::optional<ReadOnlyVehicleSetup> {
                const auto& setups = player->VehicleSetupData();
                if (!setups) return std::nullopt;
                const auto found = setups->find(vehicleId);
                if (found == setups->end()) return std::nullopt;
                return ReadOnlyVehicleSetup(vehicleId, classId, found->second);
            });
        co_await engine::WaitUntil([thumbnails] { return thumbnails->IsFinished(); });
    }
    // Set only after all waits, as it is the signal for OnUpdate to leave.
    mHasLoadedAssets = true;
    mIsFinalisingLoad = false;
}

// Waits for two things in turn: the scene from BeginLoad, then the assets from FinaliseLoad, which
// it starts itself.
void LoadMainMenuController::OnUpdate(float, float) {
    if (!mSceneLoaded) return;
    if (!mHasLoadedAssets) {
        if (!mIsFinalisingLoad) mContext.Application->StartRoutine(FinaliseLoad());
        return;
    }
    // Doubles as the mark that the screen is leaving: later updates return at the first test and
    // request nothing more.
    mSceneLoaded = false;
    TransitionTo(_postLoadTransition);
}

MainMenuController::~MainMenuController() = default;

void MainMenuController::OnTransitionInComplete() {
    mQuit = false;
    mLeaving = false;
    // An existing menu is kept when the screen comes in again; only OnBeforeTransitionOut ends it.
    if (mMenu != nullptr) return;
    const std::shared_ptr<PlayFabPlayerSession>& session = mContext.Application->PlayerSession();
    if (!session) return;
    MenuSession::Settings settings;
    settings.Application = mContext.Application;
    settings.Player = session->GetDatabase<PlayerData>();
    settings.Title = session->GetDatabase<TitleData>();
    settings.Menu = session->GetSerializable<MenuState>();
    settings.Localisation = mContext.Localisation;
    settings.Vehicles = mContext.Vehicles;
    settings.Sound = mContext.Sound;
    settings.Catalogue = mContext.Catalogue;
    settings.TitleId = mContext.TitleId;
    settings.PlayerId = session->Id();
    if (PlayFabPlayerProfile* profile = session->Profile()) settings.DisplayName = profile->DisplayName();
    auto* ghosts = dynamic_cast<GhostFileService*>(mContext.Application->GetObject("GhostFileService"));
    // The service the login made, when nothing registered one by name.
    if (ghosts == nullptr) ghosts = mContext.GhostFiles.get();
    if (ghosts != nullptr) {
        settings.Ghosts = ghosts;
        const engine::PersistentData* files = ghosts->Env().Files;
        // The lambda keeps its own copy of the pointer, and with no file store it reports each
        // file as missing.
        settings.LocalFileExists = [files](const std::string& path) { return files != nullptr && files->FileExists(path); };
    }
    if (MenuState* menu = settings.Menu) settings.SaveMenuState = [menu] { menu->Serialize(); };
    settings.Resolver = mContext.Resolver.get();
    settings.Store = mContext.Settings;
    settings.Screens = mContext.MenuScreens;
    settings.Report = mContext.RaceLine;
    settings.ScreenManager = std::dynamic_pointer_cast<UIScreenManager>(mContext.Application->_screenManager);
    settings.Host = this;
    mMenu = std::make_unique<MenuSession>(std::move(settings));
}

// Called frame by frame by the host. It advances the menu and then looks at its two requests;
// quitting waits until the menu is idle, while a log-out starts at once.
void MainMenuController::HostFrame() {
    if (mMenu == nullptr || mLeaving) return;
    mMenu->Frame();
    // Once the exit screen has settled, so that the run reports it.
    if (mMenu->QuitRequested() && mMenu->Idle()) mQuit = true;
    if (mMenu->LogOutRequested()) LeaveFor("LogOut");
}

// Sets mLeaving first, which stops HostFrame and empties the list of buttons, so that nothing
// reaches the menu once it is closing.
void MainMenuController::LeaveFor(std::string screenName) {
    // The menu's roots go first: this screen leaves once it has the focus again.
    mLeaving = true;
    if (mMenu != nullptr) mMenu->Close();
    TransitionTo(std::move(screenName));
}

// The menu is destroyed only when the screen really leaves, since it still has to close its own
// screens after LeaveFor.
void MainMenuController::OnBeforeTransitionOut() { mMenu.reset(); }

// Script lines name the menu's focused screen when there is one, so a script can address each menu
// screen by its own name; otherwise this screen's name applies.
std::string MainMenuController::ScriptName() const {
    const std::string focused = mMenu ? mMenu->FocusedScreen() : std::string();
    return focused.empty() ? std::string(Name()) : focused;
}

std::vector<std::string> MainMenuController::Buttons() const {
    if (mQuit || mLeaving) return {};
    std::vector<std::string> buttons;
    if (mMenu != nullptr) {
        // While the menu is busy nothing is offered, not even log-out or quit, so the player's
        // next press waits until it has settled.
        if (!mMenu->Idle()) return {};
        buttons = mMenu->Buttons();
    }
    buttons.emplace_back("LogOut");
    buttons.emplace_back("Quit");
    return buttons;
}

// The two buttons added by this controller are dealt with here, ahead of the menu; anything else
// is passed on, and false means that nobody took it.
bool MainMenuController::Press(std::string_view button) {
    if (button == "LogOut") {
        LeaveFor("LogOut");
        return true;
    }
    if (button == "Quit") {
        mQuit = true;
        return true;
    }
    return mMenu != nullptr && mMenu->Press(std::string(button));
}

// Describes who is playing and at which tier, for example: player P9 (Driver), tier High. The
// parts for name and tier are left out when there is no profile or no current tier.
std::string MainMenuController::Describe() const {
    const std::shared_ptr<PlayFabPlayerSession>& session = mContext.Application->PlayerSession();
    if (!session) return "signed out";
    std::string line = "player " + session->Id();
    if (PlayFabPlayerProfile* profile = session->Profile()) line += " (" + profile->DisplayName() + ")";
    if (mContext.Performance != nullptr && mContext.Performance->CurrentTier()) {
        line += ", tier " + mContext.Performance->CurrentTier()->DisplayName;
    }
    return line;
}

// Takes down what SetUpPlayer built while the session still exists, because the player data and
// the menu state are reached through it. The session itself ends in OnTransitionInComplete.
void LogOutController::OnBeforeTransitionIn() {
    KilnApplication* application = mContext.Application;
    if (mContext.DeviceSettings != nullptr) {
        // A negative value sends the next sign-in through the first-launch probe, so the device
        // doesn't log straight back in.
        mContext.DeviceSettings->PreferredAuthenticator = -1;
        mContext.DeviceSettings->Serialize();
    }
    if (mContext.Settings != nullptr) {
        // Without the stored id the PlayFab button has to go through the login dialog again.
        mContext.Settings->Delete(AuthenticationController::CustomIdKey);
        mContext.Settings->Flush();
    }
    // The registration is removed before the context lets go of the resolver; this also allows
    // SetUpPlayer to make a new one at the next sign-in.
    application->RemoveObject(std::string(DatabaseResolver::RegistryKey));
    mContext.Resolver.reset();
    const std::shared_ptr<PlayFabPlayerSession>& session = application->PlayerSession();
    auto* player = session ? session->GetDatabase<PlayerData>() : nullptr;
    if (auto* notifications = application->GetObject<NotificationScheduler>(); notifications && player) {
        player->Unsubscribe(*notifications);
    }
    if (auto* thumbnails = application->GetObject<ThumbnailRenderer>()) thumbnails->UnloadVehicleThumbnails();
    // Needs the session to unsubscribe the ghost service, so it has to run before Logout.
    mContext.DropGhostFiles();
    if (auto* menuState = session ? session->GetSerializable<MenuState>() : nullptr) menuState->Serialize();
    if (auto* resources = dynamic_cast<ResourceManager*>(application->Resources())) {
        resources->UnloadAll(std::string(Globals::UITrackMenuDataResourceKey));
    }
}

void LogOutController::OnTransitionInComplete() {
    // Comes after the clean-up in OnBeforeTransitionIn and before the transition, so the next
    // screen starts without a session.
    mContext.Application->Logout();
    TransitionTo(_postLoadTransition);
}

void RegisterStartupViewTypes() {
    // The widgets and engine parts the templates are made of.
    RegisterWidgetTypes();
    RegisterDialogTypes();
    // Registering is skipped for names already known, so this method can be called more than once.
    // The names must match the component names used in the templates.
    if (!engine::ComponentRegistry::IsRegistered("LoginView")) engine::ComponentRegistry::Register<LoginView>("LoginView");
    if (!engine::ComponentRegistry::IsRegistered("TieringView")) {
        engine::ComponentRegistry::Register<TieringView>("TieringView");
    }
}

}  // namespace kiln
