#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/AssetHandle.h"
#include "frontend/ConnectivityOverlay.h"
#include "frontend/StartupScreens.h"
#include "ui/transitions/SnapTransitionController.h"

namespace engine {
class GameObject;
class InputModule;
}  // namespace engine

namespace kiln {

class ApplicationAccountServices;
class LoginAccountDialogController;
class ScreenDriver;
class UIScreenManager;

// Runs the start-up screens headless, frame by frame, from the first scene
// to the main menu and on for as long as the player's presses say. The
// screens are controllers of the application's screen manager, their views
// the authored templates under UI/Startup; a screen's request for the next
// one by name becomes a replace of itself. Every screen reached is reported
// as one line, and so is every change of what a screen shows. The presses come from a script (screen name and button per
// line) or, without one, from a default player who starts a new game (or
// continues the device's account), presses Retry a few times and quits at
// the main menu.
class StartupFlow {
public:
    static constexpr std::string_view LoginAccountDialogAddress = "UI/Dialogs/LoginAccountDialog";
    static constexpr std::string_view LoginAccountDialogTag = "LoginAccountDialog";

    // A script line "Wait FILE" waits, frames running, until FILE exists.
    static constexpr std::string_view WaitStep = "Wait";

    struct ScriptStep {
        std::string Screen;
        std::string Button;
        int Line = 0;
        // Written "Screen? Button": pressed when that screen shows, passed over
        // otherwise (a dialog that depends on what the back end drew for the player).
        bool IfShown = false;
    };

    struct Options {
        float FrameSeconds = 1.0f / 30.0f;
        // Pause after each frame, so that a service on another thread can
        // answer; zero only yields.
        std::chrono::microseconds FramePause{1000};
        std::function<void(const std::string& line)> Report;
        // None: the default player.
        std::optional<std::vector<ScriptStep>> Script;
        // The default player's presses of Retry, and the first-launch probe's
        // attempts, before the run gives up on the back end.
        int MaximumRetries = 3;
        // While it holds, no frame runs (up to BackgroundWaitLimit of real
        // time per frame): work on other threads (the service, the data
        // decoding) then ends within the same frame time on any machine.
        std::function<bool()> BackgroundWorkPending;
        std::chrono::milliseconds BackgroundWaitLimit{10000};
        // Real time a screen may take without asking for a press or moving on.
        std::chrono::milliseconds ScreenTime{120000};
    };

    // Lines "Screen Button"; blank lines and lines starting with '#' are
    // skipped. std::invalid_argument naming the line for anything else.
    static std::vector<ScriptStep> ParseScript(std::string_view text);

    StartupFlow(StartupContext& context, Options options);
    ~StartupFlow();
    StartupFlow(const StartupFlow&) = delete;
    StartupFlow& operator=(const StartupFlow&) = delete;

    // From the first screen until the player quits at the main menu: true;
    // otherwise false with FailureReason.
    bool Run();
    // Stops as soon as `screenName` is reached (true), or on a failure.
    bool RunUntil(std::string_view screenName);

    const std::string& FailureReason() const { return mFailure; }
    const std::vector<std::string>& ScreensReached() const { return mReached; }
    StartupScreen* Current() const { return mCurrent; }
    StartupScreen* Screen(std::string_view name) const;
    UIScreenManager& ScreenManager() const { return *mManager; }
    // The account login dialog the e-mail button opens (none when it did not load).
    LoginAccountDialogController* LoginDialog() const { return mLoginDialog; }
    InitialAuthenticationController& Authentication() { return *mAuthentication; }
    TieringController& Tiering() { return *mTiering; }

private:
    bool Drive(std::optional<std::string_view> stopAt);
    void Frame();
    void Start();
    void Enter(const std::string& name);
    bool ScreensSettled() const;
    // A screen of another kind (a dialog) with focus over the current one.
    UIViewController* HostedScreen() const;
    bool HostedAwaitsPress() const;
    bool Fail(std::string reason);
    // Gives the waiting screen its next press; false when the run must stop.
    bool PressFor(StartupScreen& screen, bool& quit);
    void MakeScreens();
    void MakeLoginDialog();
    void Report(const std::string& line) const;

    StartupContext& mContext;
    Options mOptions;
    // Declared before the screens: the screen manager shuts down while they stand.
    engine::GameObject* mTemplates = nullptr;
    engine::GameObject* mEventSystem = nullptr;
    engine::InputModule* mInput = nullptr;
    SnapTransitionController mSnap;
    SnapOverlayTransitionController mSnapOverlay;
    std::map<std::string, std::unique_ptr<StartupScreen>, std::less<>> mScreens;
    std::unique_ptr<ApplicationAccountServices> mAccount;
    ConnectivityErrorOverlayController mDialogOverlay;
    engine::AssetHandle<LoginAccountDialogController> mLoginDialogHandle;
    LoginAccountDialogController* mLoginDialog = nullptr;
    std::shared_ptr<UIScreenManager> mManager;
    std::unique_ptr<ScreenDriver> mDriver;
    InitialAuthenticationController* mAuthentication = nullptr;
    LoadFTUERaceController* mLoadFtue = nullptr;
    TieringController* mTiering = nullptr;
    MainMenuController* mMainMenu = nullptr;
    StartupScreen* mCurrent = nullptr;
    std::string mLastDescription;
    std::string mLastHosted;
    std::vector<std::string> mReached;
    std::size_t mScriptIndex = 0;
    std::optional<std::chrono::steady_clock::time_point> mWaitStarted;
    int mRetriesPressed = 0;
    std::string mFailure;
    bool mStarted = false;
    bool mManagerStarted = false;
};

}  // namespace kiln
