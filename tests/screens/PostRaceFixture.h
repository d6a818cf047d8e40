#pragma once

// One campaign track with its tier and region, a player's menu state with a
// finished run, a back end whose answers the test gives by hand, and a
// screen manager with views made in code, for the post-race screens.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app/KilnApplication.h"
#include "data/Challenge.h"
#include "data/MenuState.h"
#include "data/PlayerData.h"
#include "data/TitleData.h"
#include "engine/log/LogCapture.h"
#include "engine/loop/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Input.h"
#include "engine/ui/Screen.h"
#include "race/modes/RaceModeServices.h"
#include "screens/postrace/ResultClaim.h"
#include "tests/engine/StorageTestSupport.h"
#include "ui/screens/UIScreenManager.h"
#include "ui/transitions/SnapTransitionController.h"
#include "ui/views/UICanvasView.h"

namespace kiln::test {

// Every call waits until the test answers it.
class ScriptedResultBackEnd final : public IResultBackEnd {
public:
    struct Submit {
        std::string TrackId;
        std::int32_t FinishTime = 0;
        std::string DeviceId;
        PlayerData::RetryCallback Answer;
    };
    std::vector<Submit> Submits;
    std::vector<std::pair<std::vector<std::string>, std::function<void(bool)>>> Evaluations;
    std::vector<std::pair<std::vector<std::string>, std::function<void(bool)>>> Refreshes;

    void SubmitTrackResult(const std::string& trackId, std::int32_t finishTime, const std::string& deviceId,
                           PlayerData::RetryCallback onComplete) override {
        Submits.push_back({trackId, finishTime, deviceId, std::move(onComplete)});
    }
    void EvaluateChallenges(const std::vector<std::string>& ids, std::function<void(bool)> onComplete) override {
        Evaluations.emplace_back(ids, std::move(onComplete));
    }
    void Refresh(const std::vector<std::string>& keys, std::function<void(bool)> onComplete) override {
        Refreshes.emplace_back(keys, std::move(onComplete));
    }
    std::size_t Calls() const { return Submits.size() + Evaluations.size() + Refreshes.size(); }
    void AcceptLastSubmit() { Submits.back().Answer(PlayerData::RetryResult{}); }
};

class ScriptedHeartbeat final : public IClaimHeartbeat {
public:
    bool expired = false;
    bool valid = true;
    bool validAfterSend = true;
    int sends = 0;
    bool Expired() const override { return expired; }
    engine::Routine Send() override { return SendRoutine(); }
    bool Valid() const override { return valid; }

private:
    engine::Routine SendRoutine() {
        ++sends;
        co_await engine::WaitForNextFrame{};
        valid = validAfterSend;
        expired = false;
    }
};

class RecordingSteps final : public ITutorialSteps {
public:
    std::vector<PlayerData::Tutorials> completed;
    bool IsComplete(PlayerData::Tutorials step) const override {
        return std::find(completed.begin(), completed.end(), step) != completed.end();
    }
    void Complete(PlayerData::Tutorials step, const std::vector<PlayerData::Tutorials>&) override {
        completed.push_back(step);
    }
};

class PostRaceTest : public ::testing::Test {
protected:
    static constexpr const char* Track = "usa_easy_01";
    static constexpr std::int32_t Qualifying = 60000;

    PostRaceTest();
    ~PostRaceTest() override;

    // The run as the time-trial screen leaves it in the menu state.
    void FinishRun(std::int32_t finishTime, RaceType raceType = RaceType::Campaign, std::int32_t personalBest = -1);
    // A completed, unclaimed challenge of the menu state.
    void AddCompletedChallenge(const std::string& key, const std::string& trackId = "");
    ClaimServices Services();
    void Frame();
    void Frames(int count);

    // A screen manager whose launch screen is `screen` with a plain view;
    // runs until the screen has focus.
    void Launch(UIViewController& screen, UIView* view);
    // Before the screens a derived fixture holds are destroyed.
    void ShutdownScreens();
    // Declared after a test's own screens: shuts the manager down before they go.
    struct ScreensGuard {
        PostRaceTest* test;
        ~ScreensGuard() { test->ShutdownScreens(); }
    };
    UIView* MakeView(const std::string& uniqueId);
    template <typename T>
    T* MakeViewOf(const std::string& uniqueId) {
        auto* object = engine::GameObject::Create<engine::RectTransform>(uniqueId);
        object->transform()->SetParent(templates->transform());
        T* view = object->AddComponent<T>();
        view->SetUniqueId(uniqueId);
        return view;
    }

    engine::LogCapture log;
    engine::Engine engine;
    engine::TemporaryFolder folder;
    TitleData title;
    PlayerData player;
    MenuState menu;
    ScriptedResultBackEnd backEnd;
    ScriptedHeartbeat heartbeat;
    RecordingSteps steps;
    engine::GameObject* host = nullptr;
    engine::Component* routineHost = nullptr;
    engine::GameObject* templates = nullptr;
    engine::GameObject* applicationObject = nullptr;
    engine::GameObject* viewRoot = nullptr;
    SnapTransitionController snap;
    std::unique_ptr<UIScreenManager> manager;
};

}  // namespace kiln::test
