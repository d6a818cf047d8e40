#include "frontend/StartupFlow.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "core/app/KilnApplication.h"
#include "engine/loop/Engine.h"
#include "engine/loop/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Object.h"
#include "frontend/TierCalculator.h"
#include "race/RaceComponents.h"

namespace kiln {

std::vector<StartupFlow::ScriptStep> StartupFlow::ParseScript(std::string_view text) {
    std::vector<ScriptStep> steps;
    std::istringstream lines{std::string(text)};
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        ScriptStep step;
        step.Line = number;
        if (!(words >> step.Screen) || step.Screen.front() == '#') continue;
        std::string extra;
        if (!(words >> step.Button) || (words >> extra)) {
            throw std::invalid_argument("script line " + std::to_string(number) +
                                        ": expected \"Screen Button\", got \"" + line + "\"");
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

StartupFlow::StartupFlow(StartupContext& context, Options options) : mContext(context), mOptions(std::move(options)) {
    if (mContext.Engine == nullptr || mContext.Application == nullptr) {
        throw std::invalid_argument("StartupFlow: the engine and the application are needed");
    }
    auto add = [this](std::unique_ptr<StartupScreen> screen) {
        StartupScreen* raw = screen.get();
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
    if (!mContext.RaceLine) mContext.RaceLine = [this](const std::string& line) { Report("  race: " + line); };
    mAuthentication->SetLaunchTiering = [this](bool launchTiering) { mLoadFtue->LaunchTiering = launchTiering; };
    // The tutorial scene's calculator: the scene's own, else one made on the race root.
    mTiering->FindTierCalculator = [this]() -> TierCalculator* {
        if (auto* found = engine::Object::FindObjectOfType<TierCalculator>()) return found;
        auto* race = dynamic_cast<RaceComponents*>(mContext.Application->GetObject("RaceComponents"));
        return race != nullptr ? race->gameObject()->AddComponent<TierCalculator>() : nullptr;
    };
}

StartupFlow::~StartupFlow() = default;

StartupScreen* StartupFlow::Screen(std::string_view name) const {
    const auto found = mScreens.find(name);
    return found == mScreens.end() ? nullptr : found->second.get();
}

void StartupFlow::Report(const std::string& line) const {
    if (mOptions.Report) mOptions.Report(line);
}

bool StartupFlow::Fail(std::string reason) {
    mFailure = std::move(reason);
    return false;
}

void StartupFlow::Frame() {
    if (mOptions.BackgroundWorkPending) {
        const auto limit = std::chrono::steady_clock::now() + mOptions.BackgroundWaitLimit;
        while (mOptions.BackgroundWorkPending() && std::chrono::steady_clock::now() < limit) {
            std::this_thread::yield();
        }
    }
    mContext.Engine->RunFrame(mOptions.FrameSeconds, static_cast<double>(mOptions.FrameSeconds));
    if (mOptions.FramePause.count() > 0) {
        std::this_thread::sleep_for(mOptions.FramePause);
    } else {
        std::this_thread::yield();
    }
}

void StartupFlow::Enter(const std::string& name) {
    StartupScreen* next = Screen(name);
    if (next == nullptr) throw std::logic_error("StartupFlow: no screen named " + name);
    if (mCurrent != nullptr) mCurrent->OnBeforeTransitionOut();
    mCurrent = next;
    mReached.push_back(name);
    mLastHosted.clear();
    mLastDescription.clear();
    Report("screen " + name);
    mCurrent->OnBeforeTransitionIn();
    mCurrent->OnTransitionInComplete();
}

bool StartupFlow::PressFor(StartupScreen& screen, bool& quit) {
    const std::vector<std::string> buttons = screen.Buttons();
    const std::string scriptName = screen.ScriptName();
    std::string button;
    if (mOptions.Script) {
        const std::vector<ScriptStep>& script = *mOptions.Script;
        if (mScriptIndex >= script.size()) {
            if (&screen == mMainMenu) {
                quit = true;
                return true;
            }
            return Fail("the script ended while " + std::string(screen.Name()) + " waits for a press");
        }
        const ScriptStep& step = script[mScriptIndex++];
        if (step.Screen != screen.Name() && step.Screen != scriptName) {
            return Fail("script line " + std::to_string(step.Line) + ": expected a press on " + scriptName +
                        ", the script names " + step.Screen);
        }
        button = step.Button;
    } else if (&screen == mMainMenu) {
        button = "Quit";
    } else {
        for (const char* choice : {"NewGame", "Device", "Retry"}) {
            if (std::find(buttons.begin(), buttons.end(), choice) != buttons.end()) {
                button = choice;
                break;
            }
        }
        if (button == "Retry" && ++mRetriesPressed > mOptions.MaximumRetries) {
            return Fail("gave up after " + std::to_string(mOptions.MaximumRetries) + " retries: " + screen.Describe());
        }
        if (button.empty()) return Fail(std::string(screen.Name()) + " offers no button the player knows");
    }
    Report("press " + scriptName + " " + button);
    if (!screen.Press(button)) {
        std::string offered;
        for (const std::string& name : buttons) offered += (offered.empty() ? "" : ", ") + name;
        return Fail("the button " + button + " is not offered on " + scriptName +
                    " (offered: " + (offered.empty() ? "none" : offered) + ")");
    }
    if (&screen == mMainMenu && mMainMenu->QuitPressed()) quit = true;
    return true;
}

bool StartupFlow::Run() { return Drive(std::nullopt); }

bool StartupFlow::RunUntil(std::string_view screenName) { return Drive(screenName); }

bool StartupFlow::Drive(std::optional<std::string_view> stopAt) {
    if (!mStarted) {
        mStarted = true;
        // The application starts in the first frames of the first scene.
        for (int frame = 0; frame < 600 && !mContext.Application->IsInitialized(); ++frame) Frame();
        if (!mContext.Application->IsInitialized()) return Fail("the application did not start");
        Enter("InitialLoad");
    }
    auto screenStart = std::chrono::steady_clock::now();
    for (;;) {
        if (stopAt && mCurrent->Name() == *stopAt) return true;
        // A screen that hosts others reports each one it reaches.
        if (const std::string hosted = mCurrent->ScriptName(); hosted != mCurrent->Name() && hosted != mLastHosted) {
            mLastHosted = hosted;
            Report("screen " + hosted);
        }
        if (mCurrent == mMainMenu && mMainMenu->QuitPressed()) {
            mContext.Engine->SendApplicationQuit();
            return true;
        }
        const std::string description = mCurrent->Describe();
        if (description != mLastDescription) {
            mLastDescription = description;
            if (!description.empty()) Report("  " + std::string(mCurrent->Name()) + ": " + description);
        }
        if (std::optional<std::string> next = mCurrent->TakeTransition()) {
            Enter(*next);
            screenStart = std::chrono::steady_clock::now();
            continue;
        }
        if (mCurrent == mAuthentication && mAuthentication->ProbeAttempts() > mOptions.MaximumRetries) {
            return Fail("the back end did not answer the first-launch login after " +
                        std::to_string(mOptions.MaximumRetries) + " attempts");
        }
        if (auto* load = dynamic_cast<LoadRaceController*>(mCurrent); load != nullptr && !load->LoadError().empty()) {
            return Fail("the race did not load: " + load->LoadError());
        }
        if (!mCurrent->Buttons().empty()) {
            bool quit = false;
            if (!PressFor(*mCurrent, quit)) return false;
            if (quit) {
                mContext.Engine->SendApplicationQuit();
                return true;
            }
            screenStart = std::chrono::steady_clock::now();
            continue;
        }
        if (std::chrono::steady_clock::now() - screenStart > mOptions.ScreenTime) {
            return Fail(std::string(mCurrent->Name()) + " did not move on within " +
                        std::to_string(mOptions.ScreenTime.count() / 1000) + " s");
        }
        Frame();
        mCurrent->OnUpdate(engine::Time::deltaTime(), engine::Time::unscaledDeltaTime());
    }
}

}  // namespace kiln
