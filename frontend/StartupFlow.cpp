/*
 * Walks through the startup screens on its own, running the engine's frames itself and pressing
 * buttons from a script or by a default choice. The constructor builds the screens, their manager
 * and the driver, and Drive starts them once the application is initialized. Its loop then reports
 * what changed, follows a requested transition through Enter, lets the screen work between frames,
 * presses through PressFor once things have settled, and otherwise runs a Frame. mCurrent is the
 * startup screen the loop is on, while HostedScreen finds a dialog lying over it. Fail keeps the
 * reason and ends the drive with false.
 */
#include "frontend/StartupFlow.h"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "core/app/KilnApplication.h"
#include "core/log/Logger.h"
#include "engine/assets/AssetSystem.h"
#include "engine/assets/DataAsset.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Screen.h"
#include "frontend/dialogs/AccountDialogs.h"
#include "frontend/dialogs/AccountServices.h"
#include "ui/screens/ScreenDriver.h"
#include "ui/screens/UIScreenManager.h"
#include "ui/views/UICanvasView.h"
#include "ui/views/UIViewCache.h"
#include "engine/loop/Engine.h"
#include "engine/loop/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Object.h"
#include "frontend/TierCalculator.h"
#include "race/RaceComponents.h"

namespace kiln {

// Reads one step per line as exactly two words. Blank lines and lines starting with # give no step
// but still count, so Line matches the text. "Login? Retry" becomes Screen "Login", Button "Retry"
// with IfShown set, while a third word, even a trailing remark, throws.
std::vector<StartupFlow::ScriptStep> StartupFlow::ParseScript(std::string_view text) {
    std::vector<ScriptStep> steps;
    std::istringstream lines{std::string(text)};
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        // The word reads below would skip a carriage return anyway; removing it keeps it out of
        // the quoted line in the error message.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        ScriptStep step;
        step.Line = number;
        // A failed read ends the test first, so front() is not called on an empty name.
        if (!(words >> step.Screen) || step.Screen.front() == '#') continue;
        std::string extra;
        if (!(words >> step.Button) || (words >> extra)) {
            throw std::invalid_argument("script line " + std::to_string(number) +
                                        ": expected \"Screen Button\", got \"" + line + "\"");
        }
        // The length test leaves a lone "?" as a name instead of emptying it.
        if (step.Screen.size() > 1 && step.Screen.back() == '?') {
            step.Screen.pop_back();
            step.IfShown = true;
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

namespace {

// Where a screen's view template lives.
std::string ViewAddress(std::string_view screenName) { return "UI/Startup/" + std::string(screenName) + "View"; }

}  // namespace

// MakeScreens has to run first: the hooks below go through the screen pointers it sets, and the
// launch controller is looked up among its screens. A RaceLine the caller has already set is kept.
StartupFlow::StartupFlow(StartupContext& context, Options options) : mContext(context), mOptions(std::move(options)) {
    if (mContext.Engine == nullptr || mContext.Application == nullptr) {
        throw std::invalid_argument("StartupFlow: the engine and the application are needed");
    }
    MakeScreens();
    if (!mContext.RaceLine) mContext.RaceLine = [this](const std::string& line) { Report("  race: " + line); };
    mAuthentication->SetLaunchTiering = [this](bool launchTiering) { mLoadFtue->LaunchTiering = launchTiering; };
    // The tutorial scene's calculator: the scene's own, else one made on the race root.
    mTiering->FindTierCalculator = [this]() -> TierCalculator* {
        if (auto* found = engine::Object::FindObjectOfType<TierCalculator>()) return found;
        // The cast also takes a null or an object of another type, and either ends as no
        // calculator.
        auto* race = dynamic_cast<RaceComponents*>(mContext.Application->GetObject("RaceComponents"));
        return race != nullptr ? race->gameObject()->AddComponent<TierCalculator>() : nullptr;
    };

    // The screen manager over a root canvas, with the presses a player's taps would make.
    if (engine::Screen::width() <= 0) engine::Screen::SetResolution(1080, 1920);
    // This inactive object is the parent of the canvas that serves the manager as a prefab. It and
    // the event system are kept across scene loads, so the destructor has to destroy both itself.
    mTemplates = engine::GameObject::Create("StartupTemplates");
    mTemplates->SetActive(false);
    engine::Object::DontDestroyOnLoad(mTemplates);
    engine::GameObject* canvasObject = engine::GameObject::Create<engine::RectTransform>("StartupCanvas");
    canvasObject->transform()->SetParent(mTemplates->transform());
    auto* canvas = canvasObject->AddComponent<UICanvasView>();
    canvas->SetUniqueId("Startup/Canvas");
    mEventSystem = engine::GameObject::Create("StartupEventSystem");
    engine::Object::DontDestroyOnLoad(mEventSystem);
    mInput = mEventSystem->AddComponent<engine::InputModule>();
    mManager = std::make_shared<UIScreenManager>();
    mManager->_canvasPrefab = canvas;
    mManager->_defaultTransition = &mSnap;
    mManager->_defaultOverlayTransition = &mSnapOverlay;
    mManager->_inputModule = mInput;
    mManager->_launchControllers = {&Screen("InitialLoad")->Controller()};
    mDriver = std::make_unique<ScreenDriver>(*mManager, *mInput);
    MakeLoginDialog();
}

// Builds each screen and files it under its own name. The map owns the screens through unique_ptr,
// so the raw pointers kept here stay valid until mScreens is cleared. Each static_cast goes back
// to the type created in the same statement.
void StartupFlow::MakeScreens() {
    auto add = [this](std::unique_ptr<StartupScreen> screen) {
        StartupScreen* raw = screen.get();
        UIViewController& controller = raw->Controller();
        controller.SetName(std::string(raw->Name()));
        // The authentication screen is the one whose template differs from its name: it uses
        // "UI/Startup/LoginView", while InitialLoad gets "UI/Startup/InitialLoadView".
        const std::string address = ViewAddress(raw->Name() == "InitialAuthentication" ? "Login" : raw->Name());
        raw->UseViewTemplate(address);
        engine::detail::EnableDataAsset(controller);
        mScreens.emplace(std::string(raw->Name()), std::move(screen));
        return raw;
    };
    add(std::make_unique<InitialLoadController>(mContext));
    mAuthentication = static_cast<InitialAuthenticationController*>(
        add(std::make_unique<InitialAuthenticationController>(mContext)));
    mLoadFtue = static_cast<LoadFTUERaceController*>(add(std::make_unique<LoadFTUERaceController>(mContext)));
    mTiering = static_cast<TieringController*>(add(std::make_unique<TieringController>(mContext)));
    add(std::make_unique<TutorialRaceController>(mContext));
    add(std::make_unique<LoadMainMenuController>(mContext));
    mMainMenu = static_cast<MainMenuController*>(add(std::make_unique<MainMenuController>(mContext)));
    add(std::make_unique<LogOutController>(mContext));
}

// Loads the dialog and blocks until that is done. Without an asset system, or if the load fails,
// the flow goes on and the authentication screen's transition to the dialog is simply not set
// here.
void StartupFlow::MakeLoginDialog() {
    // The e-mail log-in: the shipped dialog, over the login screen in its stack.
    if (!engine::AssetSystem::HasCurrent()) return;
    mLoginDialogHandle = engine::AssetSystem::Current().LoadAssetAsync<LoginAccountDialogController>(
        std::string(LoginAccountDialogAddress));
    mLoginDialog = mLoginDialogHandle.WaitForCompletion();
    if (mLoginDialog == nullptr) {
        Logger::LogError("The account login dialog " + std::string(LoginAccountDialogAddress) + " did not load.");
        return;
    }
    mAccount = std::make_unique<ApplicationAccountServices>(*mContext.Application, mContext.Settings,
                                                           mContext.DeviceSettings, mContext.Profanity,
                                                           mContext.TitleId);
    // The dialog gets plain pointers to the account services and the overlay. Both belong to this
    // flow, which updates the overlay in Frame and reads it to tell whether the dialog is busy.
    mLoginDialog->Account = mAccount.get();
    mLoginDialog->_connectivityErrorOverlayController = &mDialogOverlay;
    mLoginDialog->Localisation = mContext.Localisation;
    mAuthentication->_loginWithPlayFabTransition =
        UITransitionProperties::PushToChild(nullptr, mLoginDialog, nullptr, std::string(LoginAccountDialogTag), nullptr);
}

StartupFlow::~StartupFlow() {
    if (mManager) {
        // The views (and the routines they run for their screens) go before the screens do.
        const engine::Ref<UICanvasView> rootView = mManager->RootView();
        // The cache and the root view are looked up before Shutdown because their objects are
        // destroyed after it.
        UIViewCache* cache = mManager->GetUIViewCache();
        const engine::Ref<engine::GameObject> cacheObject = cache != nullptr ? cache->gameObject() : nullptr;
        mManager->Shutdown();
        if (rootView) engine::Object::DestroyImmediate(rootView->gameObject());
        if (cacheObject) engine::Object::DestroyImmediate(cacheObject.Get());
        // The application and the context are cleared only if they still hold this manager, so one
        // installed since then is left alone.
        if (mContext.Application != nullptr && mContext.Application->_screenManager == mManager) {
            mContext.Application->_screenManager.reset();
        }
        // It points at this run's screens and transition: it goes with them.
        if (mContext.ScreenManager == mManager) mContext.ScreenManager.reset();
    }
    // The driver was built on references to the manager and the input module, so it goes before
    // the event system that carries the module.
    mDriver.reset();
    // The menu goes with its screen.
    mScreens.clear();
    // Released after the screens, since the authentication screen's transition points at the
    // dialog.
    if (mLoginDialogHandle.IsValid()) mLoginDialogHandle.Release();
    if (mEventSystem != nullptr) engine::Object::DestroyImmediate(mEventSystem);
    if (mTemplates != nullptr) engine::Object::DestroyImmediate(mTemplates);
}

StartupScreen* StartupFlow::Screen(std::string_view name) const {
    const auto found = mScreens.find(name);
    return found == mScreens.end() ? nullptr : found->second.get();
}

void StartupFlow::Report(const std::string& line) const {
    if (mOptions.Report) mOptions.Report(line);
}

// Returns false so that a caller can store the reason and leave in one statement.
bool StartupFlow::Fail(std::string reason) {
    mFailure = std::move(reason);
    return false;
}

void StartupFlow::Frame() {
    if (mOptions.BackgroundWorkPending) {
        const auto limit = std::chrono::steady_clock::now() + mOptions.BackgroundWaitLimit;
        // The wait is bounded: once BackgroundWaitLimit has passed, the frame runs with the work
        // still pending.
        while (mOptions.BackgroundWorkPending() && std::chrono::steady_clock::now() < limit) {
            std::this_thread::yield();
        }
    }
    // The step is the configured FrameSeconds, not measured time, so a slow or paused frame does
    // not change the step passed.
    mContext.Engine->RunFrame(mOptions.FrameSeconds, static_cast<double>(mOptions.FrameSeconds));
    // Until Start has run there is no current screen; Drive uses such bare frames to let the
    // application initialize.
    if (!mManagerStarted) return;
    // A screen that hosts screens of its own runs on while they have the focus.
    if (mCurrent != nullptr) mCurrent->HostFrame();
    mDialogOverlay.Update(mOptions.FrameSeconds);
    if (mOptions.FramePause.count() > 0) {
        std::this_thread::sleep_for(mOptions.FramePause);
    } else {
        std::this_thread::yield();
    }
}

// The manager is set in the context and the application before Initialize, so it can already be
// found there when the launch screen comes in.
void StartupFlow::Start() {
    mManagerStarted = true;
    mContext.ScreenManager = mManager;
    mContext.Application->_screenManager = mManager;
    mCurrent = Screen("InitialLoad");
    mReached.emplace_back("InitialLoad");
    Report("screen InitialLoad");
    // The manager brings in its launch screen.
    mManager->Initialize(*mContext.Application, mContext.Application->transform(), std::nullopt);
}

// Moves to another startup screen. mCurrent changes at once although the transition is only
// requested here, so callers rely on ScreensSettled before pressing anything. An unknown name
// throws instead of going through Fail.
void StartupFlow::Enter(const std::string& name) {
    StartupScreen* next = Screen(name);
    if (next == nullptr) throw std::logic_error("StartupFlow: no screen named " + name);
    UITransitionProperties request;
    request.TransitionType = UITransitionType::ReplaceSelf;
    request.ToController = &next->Controller();
    // The request replaces the screen it is made on, so it must go to the old controller before
    // mCurrent is changed.
    mCurrent->Controller().Transition(request);
    mCurrent = next;
    mReached.push_back(name);
    // Both records are cleared so that the new screen's first description is reported even when
    // its text equals the last one.
    mLastHosted.clear();
    mLastDescription.clear();
    Report("screen " + name);
}

// Settled means that no transition or transition event is pending or active and that focus has
// landed: on the current screen, within a screen that hosts others, or on a dialog.
bool StartupFlow::ScreensSettled() const {
    return mManager->PendingTransitionCount() == 0 && mManager->ActiveTransitionCount() == 0 &&
           mManager->PendingTransitionEventCount() == 0 &&
           (mCurrent->Controller().HasFocus() || mCurrent->HostsScreens() || HostedScreen() != nullptr);
}

bool StartupFlow::HostedAwaitsPress() const {
    // Not while its request runs (the view is then not interactable and the overlay shows).
    UIViewController* hosted = HostedScreen();
    UIView* view = hosted != nullptr ? hosted->View() : nullptr;
    return view != nullptr && view->Interactable() && !mDialogOverlay.Shown() && !mDriver->Buttons().empty();
}

// Gives the focused controller only if it is a foreign one, such as the login dialog. Another
// startup screen holding the focus gives null, so it is not mistaken for a dialog.
UIViewController* StartupFlow::HostedScreen() const {
    // The screens a screen pushed over itself are its own to name and press.
    if (mCurrent->HostsScreens()) return nullptr;
    UIViewController* focused = mDriver->FocusedScreen();
    if (focused == nullptr || focused == &mCurrent->Controller()) return nullptr;
    return dynamic_cast<StartupScreen*>(focused) != nullptr ? nullptr : focused;
}

// Makes at most one press. True can also mean that nothing was pressed: a wait is still running or
// has just ended, or the script ran out on the main menu, which sets quit.
bool StartupFlow::PressFor(StartupScreen& screen, bool& quit) {
    // A dialog over the screen takes the presses through its view's buttons.
    UIViewController* hosted = HostedScreen();
    const std::vector<std::string> buttons = hosted != nullptr ? mDriver->Buttons() : screen.Buttons();
    const std::string scriptName = hosted != nullptr ? hosted->name() : screen.ScriptName();
    std::string button;
    if (mOptions.Script) {
        const std::vector<ScriptStep>& script = *mOptions.Script;
        // Over a dialog only the dialog's name matches. Otherwise a step may use either the
        // screen's script name or its own name.
        auto names = [&](const ScriptStep& step) {
            return step.Screen == scriptName || (hosted == nullptr && step.Screen == screen.Name());
        };
        // Passes over optional steps meant for other screens. The index only moves forward, so an
        // optional step skipped here is not tried again if its screen appears later.
        while (mScriptIndex < script.size() && script[mScriptIndex].IfShown && !names(script[mScriptIndex])) {
            ++mScriptIndex;
        }
        // "Wait FILE": the player waits, the frames going on, until the file
        // exists (so an outside harness can act at a known point of the walk).
        if (mScriptIndex < script.size() && script[mScriptIndex].Screen == WaitStep) {
            // Each call looks for the file once and returns, so that Drive can run a frame in
            // between; mWaitStarted carries the start time from call to call.
            const ScriptStep& step = script[mScriptIndex];
            const auto now = std::chrono::steady_clock::now();
            if (!mWaitStarted) {
                mWaitStarted = now;
                Report("wait for " + step.Button);
            }
            // With the error code, a failed look counts as the file not being there yet instead of
            // throwing.
            std::error_code error;
            if (std::filesystem::exists(step.Button, error)) {
                mWaitStarted.reset();
                ++mScriptIndex;
                return true;
            }
            // The wait needs a limit of its own because Drive restarts its screen timer after each
            // successful return from here.
            if (now - *mWaitStarted > mOptions.ScreenTime) {
                return Fail("script line " + std::to_string(step.Line) + ": " + step.Button + " did not appear within " +
                            std::to_string(mOptions.ScreenTime.count() / 1000) + " s");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return true;
        }
        // Running out of steps is the normal end on the main menu with no dialog over it; anywhere
        // else a press is still owed, and the walk fails.
        if (mScriptIndex >= script.size()) {
            if (&screen == mMainMenu && hosted == nullptr) {
                quit = true;
                return true;
            }
            return Fail("the script ended while " + scriptName + " waits for a press");
        }
        const ScriptStep& step = script[mScriptIndex++];
        if (!names(step)) {
            return Fail("script line " + std::to_string(step.Line) + ": expected a press on " + scriptName +
                        ", the script names " + step.Screen);
        }
        button = step.Button;
    } else if (hosted != nullptr) {
        return Fail(scriptName + " waits for a press the default player does not make");
    } else if (&screen == mMainMenu) {
        button = "Quit";
    } else {
        // The order is the preference: on a login state offering Device and PlayFab the default
        // player takes Device. Retry is taken only when neither of the others is offered.
        for (const char* choice : {"NewGame", "Device", "Retry"}) {
            if (std::find(buttons.begin(), buttons.end(), choice) != buttons.end()) {
                button = choice;
                break;
            }
        }
        // Only Retry presses are counted, and PressFor does not set the count back between
        // screens. With MaximumRetries at 3, three presses go through and the fourth attempt
        // fails.
        if (button == "Retry" && ++mRetriesPressed > mOptions.MaximumRetries) {
            return Fail("gave up after " + std::to_string(mOptions.MaximumRetries) + " retries: " + screen.Describe());
        }
        if (button.empty()) return Fail(std::string(screen.Name()) + " offers no button the player knows");
    }
    Report("press " + scriptName + " " + button);
    const bool pressed = hosted != nullptr ? mDriver->Press(button) : screen.Press(button);
    if (!pressed) {
        std::string offered;
        for (const std::string& name : buttons) offered += (offered.empty() ? "" : ", ") + name;
        return Fail("the button " + button + " is not offered on " + scriptName +
                    " (offered: " + (offered.empty() ? "none" : offered) + ")");
    }
    // Quit is read from the menu after the press, so other menu buttons let the walk go on.
    if (&screen == mMainMenu && mMainMenu->QuitPressed()) quit = true;
    return true;
}

bool StartupFlow::Run() { return Drive(std::nullopt); }

bool StartupFlow::RunUntil(std::string_view screenName) { return Drive(screenName); }

// True means either that stopAt was reached and settled or that the main menu was quit, so a
// RunUntil caller may need to tell the two apart. Startup happens on the first call only; after a
// successful RunUntil, a later call goes on from mCurrent.
bool StartupFlow::Drive(std::optional<std::string_view> stopAt) {
    if (!mStarted) {
        mStarted = true;
        // The application starts in the first frames of the first scene.
        for (int frame = 0; frame < 600 && !mContext.Application->IsInitialized(); ++frame) Frame();
        if (!mContext.Application->IsInitialized()) return Fail("the application did not start");
        Start();
    }
    // Measures real time since the last screen change or handled press, not since the drive began.
    auto screenStart = std::chrono::steady_clock::now();
    for (;;) {
        // Tested before any press, so the screen asked for is left with its buttons untouched.
        if (stopAt && mCurrent->Name() == *stopAt && ScreensSettled()) return true;
        // A screen that hosts others reports each one it reaches.
        const UIViewController* hosted = HostedScreen();
        // Reports a hosted screen once while it stays up. Returning to the screen's own name
        // clears the record, so the same dialog opened again is reported again.
        if (const std::string shown = hosted != nullptr ? hosted->name() : mCurrent->ScriptName();
            shown != mCurrent->Name() && shown != mLastHosted) {
            mLastHosted = shown;
            Report("screen " + shown);
        } else if (shown == mCurrent->Name()) {
            mLastHosted.clear();
        }
        if (mCurrent == mMainMenu && mMainMenu->QuitPressed()) {
            mContext.Engine->SendApplicationQuit();
            return true;
        }
        std::string description = mCurrent->Describe();
        // A dialog's error shows on its connectivity overlay.
        if (hosted != nullptr && mDialogOverlay.Shown() && !mDialogOverlay.View.ErrorText().empty()) {
            description = hosted->name() + " \"" + mDialogOverlay.View.ErrorText() + "\"";
        }
        // The loop comes by every frame, so a description is reported only when it changes.
        if (description != mLastDescription) {
            mLastDescription = description;
            if (!description.empty()) Report("  " + std::string(mCurrent->Name()) + ": " + description);
        }
        // Followed before the failure, press and timeout checks, so a screen that has already
        // asked to move on is not failed or pressed.
        if (std::optional<std::string> next = mCurrent->TakeTransition()) {
            Enter(*next);
            screenStart = std::chrono::steady_clock::now();
            continue;
        }
        if (mCurrent == mAuthentication && mAuthentication->ProbeAttempts() > mOptions.MaximumRetries) {
            return Fail("the back end did not answer the first-launch login after " +
                        std::to_string(mOptions.MaximumRetries) + " attempts");
        }
        // The cast limits this to race-loading screens, and a load error ends the walk at once
        // instead of waiting for the timeout.
        if (auto* load = dynamic_cast<LoadRaceController*>(mCurrent); load != nullptr && !load->LoadError().empty()) {
            return Fail("the race did not load: " + load->LoadError());
        }
        // Work a screen does outside the frames (a whole race).
        if (ScreensSettled() && mCurrent->RunBetweenFrames()) continue;
        // While a dialog is up only its own readiness counts; buttons on the screen beneath it do
        // not lead to a press.
        if (ScreensSettled() && (HostedScreen() != nullptr ? HostedAwaitsPress() : !mCurrent->Buttons().empty())) {
            bool quit = false;
            if (!PressFor(*mCurrent, quit)) return false;
            if (quit) {
                mContext.Engine->SendApplicationQuit();
                return true;
            }
            screenStart = std::chrono::steady_clock::now();
            // One frame runs before the next look, giving the press a chance to take effect before
            // the buttons are read again.
            Frame();
            continue;
        }
        // Reached only when there was nothing to follow, run or press in this pass, so it catches
        // a screen that is stuck.
        if (std::chrono::steady_clock::now() - screenStart > mOptions.ScreenTime) {
            return Fail(std::string(mCurrent->Name()) + " did not move on within " +
                        std::to_string(mOptions.ScreenTime.count() / 1000) + " s");
        }
        Frame();
    }
}

}  // namespace kiln
