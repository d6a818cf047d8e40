#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/client/PlayFabError.h"
#include "core/session/PlayFabAuthenticationHelper.h"
#include "core/session/PlayFabPlayerSession.h"
#include "engine/loop/Time.h"
#include "engine/routines/Routine.h"
#include "engine/time/DateTime.h"
#include "frontend/ConnectivityOverlay.h"
#include "frontend/LoadRace.h"
#include "frontend/LoginView.h"
#include "frontend/menu/MenuSession.h"
#include "frontend/TierCalculator.h"
#include "ui/controllers/UIViewController.h"
#include "ui/dialogs/GenericDialogs.h"
#include "ui/views/UIAnimatedView.h"

namespace engine {
class Engine;
class PersistentData;
class SettingsStore;
}  // namespace engine

namespace backend {
class IGhostWebTransport;
struct LoginResult;
}

namespace kiln {

class ApplicationState;
class DatabaseResolver;
class GhostFileService;
class ITutorialRace;
class IScreenManager;
class KilnApplication;
class LocalisationData;
class LocalisedText;
class MenuSession;
class PerformanceSettings;
class ProfanityData;
class RaceComponents;
class RaceConfig;
class RaceLoader;
class VehicleCustomisationData;
class Vehicle;
class VehicleLoader;
class WwiseSoundManager;

// What the start-up screens share: the application and the services it
// registers, the device-local records the first screen loads, and the
// tutorial race. Pointers the caller owns, alive for the whole run.
struct StartupContext {
    engine::Engine* Engine = nullptr;
    KilnApplication* Application = nullptr;
    engine::SettingsStore* Settings = nullptr;
    LocalisationData* Localisation = nullptr;
    PerformanceSettings* Performance = nullptr;
    ApplicationState* DeviceSettings = nullptr;
    ProfanityData* Profanity = nullptr;
    WwiseSoundManager* Sound = nullptr;
    VehicleCustomisationData* Catalogue = nullptr;
    VehicleLoader* Vehicles = nullptr;
    ITutorialRace* TutorialRace = nullptr;
    std::string TitleId;
    // Empty: the real test of the session's data.
    std::function<bool()> GameDataIsReady;
    // Frames of the tutorial race; 0 takes the race runner's default.
    float RaceFrameTime = 0.0f;
    // What the race's own screens show, line by line (may be empty).
    std::function<void(const std::string& line)> RaceLine;
    // The persistent data folder (the player's ghost files live there).
    const engine::PersistentData* Files = nullptr;
    // The ghost web service the player's ghost files go to (none: every
    // upload ends unanswered) and its base address, ending with "/" (empty:
    // Globals::ConnectionString).
    backend::IGhostWebTransport* GhostWeb = nullptr;
    std::string GhostServiceAddress;
    // The per-player objects made at login and dropped at log-out.
    std::unique_ptr<DatabaseResolver> Resolver;
    std::unique_ptr<GhostFileService> GhostFiles;
    // The application's screen manager the start-up screens run under; the
    // main menu hands it back once its own has gone.
    std::shared_ptr<IScreenManager> ScreenManager;
    // The other areas' screens the main menu routes to (empty: placeholders).
    MenuScreenFactory MenuScreens;
    // Unsubscribes the ghost file service from the player data and drops it.
    void DropGhostFiles();

    StartupContext();
    ~StartupContext();
    StartupContext(const StartupContext&) = delete;
    StartupContext& operator=(const StartupContext&) = delete;
};

// What the headless run knows of a start-up screen: its name, the buttons
// the player can press now, a press, and a one-line description. A screen
// asks for the next one by name (TransitionTo); the run turns the request
// into the screen framework's change.
class StartupScreen {
public:
    explicit StartupScreen(StartupContext& context) : mContext(context) {}
    virtual ~StartupScreen() = default;
    StartupScreen(const StartupScreen&) = delete;
    StartupScreen& operator=(const StartupScreen&) = delete;

    virtual std::string_view Name() const = 0;
    // The name a script addresses the screen by: its own, or that of the
    // screen it hosts.
    virtual std::string ScriptName() const { return std::string(Name()); }
    // The buttons the player can press now.
    virtual std::vector<std::string> Buttons() const { return {}; }
    // False for a button that is not offered.
    virtual bool Press(std::string_view /*button*/) { return false; }
    // What the screen shows now, for the run's report (may be empty).
    virtual std::string Describe() const { return {}; }
    // The screen-framework controller this screen is.
    virtual UIViewController& Controller() = 0;
    // The view is the template at `address`, cached for the whole run.
    virtual void UseViewTemplate(const std::string& address) = 0;
    // Work that runs frames of its own, so the run does it between frames;
    // true when there was some.
    virtual bool RunBetweenFrames() { return false; }
    // While true, the screen has pushed screens of its own over itself (the
    // main menu's): it names, offers and presses them, and it keeps its
    // HostFrame, called once a frame, while they have the focus.
    virtual bool HostsScreens() const { return false; }
    virtual void HostFrame() {}

    // The request this screen made, taken once.
    std::optional<std::string> TakeTransition() { return std::exchange(mTransition, std::nullopt); }

protected:
    void TransitionTo(std::string screenName) { mTransition = std::move(screenName); }
    std::string Localise(std::string_view stringId) const;

    StartupContext& mContext;

private:
    std::optional<std::string> mTransition;
};

// A start-up screen as a typed screen controller over its view. Each frame
// the framework's update hands the screen the scaled and unscaled frame time.
template <typename TView>
class StartupControllerOf : public UIViewControllerOf<TView>, public StartupScreen {
public:
    explicit StartupControllerOf(StartupContext& context) : StartupScreen(context) {}
    UIViewController& Controller() override { return *this; }
    void UseViewTemplate(const std::string& address) override {
        this->_addressableViewObject = ComponentReferenceUIView(address);
        this->_loadOption = UIViewCache::UIViewLoadOption::Global;
    }

    // Scaled and unscaled frame time.
    virtual void OnUpdate(float /*deltaTime*/, float /*unscaledDeltaTime*/) {}

protected:
    void OnUpdate() override { OnUpdate(engine::Time::deltaTime(), engine::Time::unscaledDeltaTime()); }
};

// Warms the application up: the sprite collections, the car catalogue and
// the two start-up sound banks are loaded, each counted until it reports;
// then the scene switch leads on to the initial authentication. Before it
// goes it loads the device-local records and applies language, units and
// volumes.
class InitialLoadController : public StartupControllerOf<UIAnimatedView> {
public:
    using StartupControllerOf::StartupControllerOf;
    std::vector<std::string> TextureResourceKeys{"UI-TrackCommon", "UI-Rewards"};
    std::string NextScreen = "InitialAuthentication";

    std::string_view Name() const override { return "InitialLoad"; }
    void OnBeforeTransitionIn() override;
    void OnTransitionInComplete() override;
    void OnUpdate(float deltaTime, float unscaledDeltaTime) override;
    void OnBeforeTransitionOut() override;

    bool Finalised() const { return mAssetsLoaded; }
    std::int32_t PendingLoadOperations() const { return mPendingLoadOperations; }

private:
    engine::Routine WarmUp();

    std::int32_t mPendingLoadOperations = 0;
    bool mAssetsLoaded = false;
    bool mSwitched = false;
};

// Signs the player in, checks the session with a heartbeat, syncs the
// server time and waits for the game data, showing progress and errors on
// its login view. What follows the data is the subclass's.
class AuthenticationController : public StartupControllerOf<LoginView> {
public:
    static constexpr std::string_view ConnectionErrorStringId = "CONNECTION_ERROR";
    static constexpr std::string_view NotAuthenticatedStringId = "NOT_AUTHENTICATED_ERROR";
    static constexpr std::string_view InvalidUserErrorStringId = "AUTHENTICATION_INVALID_USER_ERROR";
    static constexpr std::string_view BannedUserErrorStringId = "AUTHENTICATION_BANNED_USER_ERROR";
    static constexpr std::string_view PlayingAnotherDeviceStringId = "AUTHENTICATION_OTHER_DEVICE";
    static constexpr std::string_view ClientVersionMismatchStringId = "AUTHENTICATION_VERSION_MISMATCH";
    static constexpr std::string_view TimeOutStringId = "AUTHENTICATION_TIME_OUT";
    static constexpr std::string_view CustomIdKey = "CustomId";

    explicit AuthenticationController(StartupContext& context);
    ~AuthenticationController() override;

    std::int32_t _dataTimeoutSeconds = 5;
    // Leads to the account login dialog; its focus tag marks the return.
    UITransitionProperties _loginWithPlayFabTransition;
    bool IsNewGame = false;
    bool FirstRetryAutomatically = false;
    std::vector<std::string> mTitleDataRefreshKeys{"TitleData-All"};

    // What the login view shows (also before the view is made).
    const LoginView::State& Shown() const { return mShown; }
    void ShowLoginState(bool isNewGame, const std::string& message) { Show(LoginView::State::Login(isNewGame, message)); }
    void ShowConnectingState() { Show(LoginView::State::Connecting()); }
    void ShowRetryState(const std::string& message) { Show(LoginView::State::RetryWith(message)); }
    void ShowConnectedState() { Show(LoginView::State::Connected()); }
    bool WaitingForGameData() const { return mWaitForPlayerDataAndEnter; }

    void OnBeforeTransitionIn() override;
    void OnTransitionInComplete() override;
    void OnUpdate(float deltaTime, float unscaledDeltaTime) override;
    void OnBeforeTransitionOut() override;
    void OnTransitionOutComplete() override;
    std::vector<std::string> Buttons() const override;
    bool Press(std::string_view button) override;
    std::string Describe() const override;

    void OnLoginDevicePressed();
    void OnLoginPlayFabPressed();
    void OnRetryPressed();
    void OnLoginComplete(const std::shared_ptr<PlayFabPlayerSession>& session);
    void OnLoginFailed(AuthenticationErrorCode code, const std::optional<backend::PlayFabError>& error);
    void OnLoginCustomIdFailed(AuthenticationErrorCode code, const std::optional<backend::PlayFabError>& error);
    void ShowLoginErrorMessage(std::string_view stringId, const std::string& message = {});
    // What a finished heartbeat shows; none for Valid (the data sync follows).
    std::optional<std::string> HeartbeatErrorMessage(PlayFabPlayerSession::HeartbeatResult result,
                                                     engine::DateTime expiry, engine::DateTime now) const;
    void StartGameDataSync();
    bool GameDataIsReady() const;
    // The return from the account dialog.
    void OnFocusRegained(const std::string& focusTag) override;

    // "mm':'ss" of a span: the minutes field (hours dropped) and seconds.
    static std::string FormatMinutesSeconds(engine::TimeSpan span);

protected:
    virtual void OnGameDataReady() = 0;

    // Survives the screen: the callbacks check it before touching anything.
    std::shared_ptr<AuthenticationController*> mLife;

private:
    engine::Routine HeartbeatRoutine(std::shared_ptr<PlayFabPlayerSession> session);
    void LoginDevice();
    void LoginCustomId(const std::string& customId);

    void Show(const LoginView::State& state);

    LoginView::State mShown;
    ButtonBinding mRetry, mNewGame, mDevice, mPlayFab;
    float mDataTimeout = 0.0f;
    bool mWaitForPlayerDataAndEnter = false;
};

// The start-up authentication: on a device that has not signed in it first
// asks the service whether the device has an account (new game or existing
// account); otherwise it logs in at once. With the data ready it makes the
// per-player objects, chooses the device tier and leaves for the tutorial
// race (with the tiering test on a device it does not know) or the menu.
class InitialAuthenticationController : public AuthenticationController {
public:
    static constexpr std::string_view NetworkErrorStringId = "CONNECTION_ERROR";

    explicit InitialAuthenticationController(StartupContext& context) : AuthenticationController(context) {}

    float AutomaticRetryDelaySeconds = 5.0f;
    std::string _postAuthenticationTransition = "LoadMainMenu";
    std::string _ftueTransition = "LoadFTUERace";
    StartupErrorOverlay _genericErrorOverlayController;
    // Set on the FTUE loader when this screen leaves for it.
    std::function<void(bool launchTiering)> SetLaunchTiering;

    std::string_view Name() const override { return "InitialAuthentication"; }
    void OnBeforeTransitionIn() override;
    void OnUpdate(float deltaTime, float unscaledDeltaTime) override;
    std::string Describe() const override;

    void OnLoginSuccess(const backend::LoginResult& result);
    void OnLoginFailure(const backend::PlayFabError& error);
    bool HasInitialLogInResult() const { return mHasInitialLogInResult; }
    int ProbeAttempts() const { return mProbeAttempts; }
    void Exit(bool launchTiering);

protected:
    void OnGameDataReady() override;

private:
    engine::Routine FirstLaunchProbe();
    void SetUpPlayer();
    void ChooseTier();

    bool mInitialLoginPending = false;
    bool mHasInitialLogInResult = false;
    int mProbeAttempts = 0;
    engine::RoutineHandle mProbe;
};

// Re-establishes a lost session, then steps back.
class ReconnectingDialogController : public AuthenticationController {
public:
    explicit ReconnectingDialogController(StartupContext& context) : AuthenticationController(context) {}
    std::string BackTransition = "MainMenu";

    std::string_view Name() const override { return "Reconnecting"; }
    void OnBeforeTransitionIn() override;
    void OnUpdate(float deltaTime, float unscaledDeltaTime) override;

protected:
    void OnGameDataReady() override { mReadyForTransitionBack = true; }

private:
    bool mReadyForTransitionBack = false;
};

// Loads a race from the menu's or the tutorial's config: the in-game sound
// bank, then the race loader; registers the loaded race root under
// "RaceComponents", waits at most _ghostDownloadTimeoutSeconds for ghost
// downloads still running, then leaves.
class LoadRaceController : public StartupControllerOf<UIAnimatedView> {
protected:
    RaceLoadSequence mSequence;

public:
    explicit LoadRaceController(StartupContext& context);
    ~LoadRaceController() override;

    float _ghostDownloadTimeoutSeconds = 2.0f;
    std::string _backTransition;
    std::shared_ptr<const kiln::RaceConfig>& RaceConfig = mSequence.RaceConfig;

    void OnBeforeTransitionIn() override;
    void OnTransitionInComplete() override;
    void OnUpdate(float deltaTime, float unscaledDeltaTime) override;

    // Adds a download to wait for; call the returned completion once, whatever the outcome.
    std::function<void(bool success)> RegisterGhostDownload() { return mSequence.RegisterGhostDownload(); }
    virtual bool Finalised() { return mSequence.DefaultFinalised(); }
    bool IsFinalised() const { return mSequence.IsFinalised(); }
    float GhostDownloadTimeout() const { return mSequence.GhostDownloadTimeout(); }
    const std::string& LoadError() const { return mSequence.LoadError(); }

protected:
    virtual void OnComplete() { TransitionTo(_backTransition); }
};

// Builds and loads the first-time tutorial race, or the same track for the
// device tiering test.
class LoadFTUERaceController : public LoadRaceController {
public:
    using LoadRaceController::LoadRaceController;
    bool LaunchTiering = false;
    std::string _ftueRaceTransition = "TutorialRace";
    std::string _ftueOutroTransition = "TutorialRace";
    std::string _tieringTransition = "Tiering";
    std::string _trackId = "tutorial";
    std::string _sceneName = "tutorial";

    std::string_view Name() const override { return "LoadFTUERace"; }
    void OnBeforeTransitionIn() override;

protected:
    void OnComplete() override;
};

// The tiering screen's view: one line of information.
class TieringView : public UIAnimatedView {
    KILN_REFLECT(TieringView)

public:
    TieringView() = default;
    TieringView(const TieringView& other) = default;
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<TieringView>(*this); }

    engine::Ref<LocalisedText> _infoText;
    // An already localised text.
    void SetInfoString(const std::string& text);
};

// Measures the device in the tutorial scene: a pause, then the calculator
// climbs the tiers; the result is stored, applied and reported, shown for a
// while, and the screen goes on into the tutorial or the menu.
class TieringController : public StartupControllerOf<TieringView> {
public:
    enum class States { InitialDelay = 0, RunningTest = 1, ShowingResult = 2 };

    static constexpr std::string_view TierStringIdTemplate = "QUALITY_LEVEL_SETTING_{0}";
    static constexpr std::string_view SettingUpTestsStringId = "TIERING_SETTING_UP_TESTS";
    static constexpr std::string_view TestingTierStringId = "TIERING_TESTING_TIER";
    static constexpr std::string_view SelectedTierStringId = "TIERING_SELECTED_TIER";
    static constexpr std::string_view TierTestCameraLocatorTag = "TierTestCameraLocator";
    static constexpr std::string_view TierTestGhostLocatorTag = "TierTestGhostLocator";
    static constexpr std::string_view EventName = "player_tiering_calculated";

    using StartupControllerOf::StartupControllerOf;

    std::string _postAuthenticationTransition = "LoadMainMenu";
    std::string _ftueIntroTransition = "TutorialRace";
    std::string _ftueRaceTransition = "TutorialRace";
    std::string _ftueOutroTransition = "TutorialRace";
    float _delayBeforeTestsDuration = 2.0f;
    float _showResultDuration = 3.0f;
    float _ghostCarXOffset = 2.0f;
    // Found in the race scene when the screen comes in; a scene without one
    // falls back to the stored tier.
    std::function<TierCalculator*()> FindTierCalculator;

    std::string_view Name() const override { return "Tiering"; }
    void OnBeforeTransitionIn() override;
    void OnUpdate(float deltaTime, float unscaledDeltaTime) override;
    void OnBeforeTransitionOut() override;
    std::string Describe() const override { return mInfoText; }

    States State() const { return mState; }
    const std::string& InfoText() const { return mInfoText; }

private:
    std::string TierName(std::int32_t index) const;
    // The camera follows the player's car, without the chase camera's
    // introduction, from the scene's camera locator when it has one.
    void SetupCamera();
    // The ghost car beside the player's, or held at the scene's ghost
    // locator when there is one.
    void SetupGhost();
    void RestoreGhostSettings();
    void RestoreCameraSettings();
    Vehicle* GhostCar() const;
    void ShowResult();
    void SetInfo(std::string text);
    RaceComponents* Race() const;

    States mState = States::InitialDelay;
    std::vector<std::string> mTestingTierStrings;
    TierCalculator* mTierCalculator = nullptr;
    float mTimeInState = 0.0f;
    std::string mInfoText;
};

// The tutorial race: driven through the tutorial seam, then the race is
// handed back to the menu.
class TutorialRaceController : public StartupControllerOf<UIAnimatedView> {
public:
    using StartupControllerOf::StartupControllerOf;
    std::string NextScreen = "LoadMainMenu";

    std::string_view Name() const override { return "TutorialRace"; }
    void OnTransitionInComplete() override;
    void OnUpdate(float deltaTime, float unscaledDeltaTime) override;
    // The race itself runs frames, so it runs between the screens' frames.
    bool RunBetweenFrames() override;
    std::string Describe() const override { return mResult; }

private:
    bool mRacePending = false;
    std::string mResult;
    bool mWriting = false;
    bool mLeft = false;
};

// Loads the main menu; after a race it first takes the race down.
class LoadMainMenuController : public StartupControllerOf<UIAnimatedView> {
public:
    using StartupControllerOf::StartupControllerOf;
    bool _unloadRace = true;
    std::string _postLoadTransition = "MainMenu";

    std::string_view Name() const override { return "LoadMainMenu"; }
    void OnBeforeTransitionIn() override;
    void OnTransitionInComplete() override;
    void OnUpdate(float deltaTime, float unscaledDeltaTime) override;

private:
    engine::Routine BeginLoad();
    engine::Routine FinaliseLoad();
    bool mHasLoadedAssets = false;
    bool mIsFinalisingLoad = false;
    bool mSceneLoaded = false;
};

// Where the start-up ends: the main menu. It pushes the menu's root into the
// application's screen manager over itself; besides the menu's own buttons it
// keeps the two that leave it (LogOut, and Quit as the device's quit).
class MainMenuController : public StartupControllerOf<UIView> {
public:
    using StartupControllerOf::StartupControllerOf;
    ~MainMenuController() override;
    std::string_view Name() const override { return "MainMenu"; }
    std::string ScriptName() const override;
    void OnTransitionInComplete() override;
    void OnBeforeTransitionOut() override;
    bool HostsScreens() const override { return mMenu != nullptr; }
    void HostFrame() override;
    std::vector<std::string> Buttons() const override;
    bool Press(std::string_view button) override;
    std::string Describe() const override;
    bool QuitPressed() const { return mQuit; }
    MenuSession* Menu() const { return mMenu.get(); }

private:
    void LeaveFor(std::string screenName);

    std::unique_ptr<MenuSession> mMenu;
    bool mQuit = false;
    bool mLeaving = false;
};

// Signs the player out: forgets the login method and custom id, drops the
// per-player objects, logs out of the back end and starts again from the
// first screen.
class LogOutController : public StartupControllerOf<UIView> {
public:
    using StartupControllerOf::StartupControllerOf;
    std::string _postLoadTransition = "InitialLoad";
    std::string_view Name() const override { return "LogOut"; }
    void OnBeforeTransitionIn() override;
    void OnTransitionInComplete() override;
};

// The start-up views' component types, for their templates.
void RegisterStartupViewTypes();

}  // namespace kiln
