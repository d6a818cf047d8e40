#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/app/CoroutineUtils.h"
#include "engine/log/LogCapture.h"
#include "engine/loop/Engine.h"
#include "engine/loop/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace kiln {
namespace {

class Host : public engine::Component {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<Host>(*this); }
};

engine::Routine Wait(std::function<engine::Routine()> wait, std::vector<int>* endFrames) {
    co_await wait();
    endFrames->push_back(engine::Time::frameCount());
}

class CoroutineUtilsTest : public ::testing::Test {
protected:
    // Starts the wait after a frame of `dt` and runs further frames of `dt`
    // until it ends or `frames` have passed: how many frames it waited, or -1.
    int FramesWaited(std::function<engine::Routine()> wait, int frames, float dt = 0.1f) {
        Host* host = engine::GameObject::Create("Host")->AddComponent<Host>();
        std::vector<int> ended;
        mEngine.RunFrame(dt, dt, 0);
        const int started = engine::Time::frameCount();
        host->StartRoutine(Wait(std::move(wait), &ended));
        for (int i = 0; i < frames && ended.empty(); ++i) {
            mEngine.RunFrame(dt, dt, 0);
        }
        return ended.empty() ? -1 : ended.front() - started;
    }

    engine::LogCapture mLog;
    engine::Engine mEngine;
};

TEST_F(CoroutineUtilsTest, ZeroAndNegativeWaitsEndWithoutAFrame) {
    EXPECT_EQ(FramesWaited([] { return CoroutineUtils::WaitForSeconds(0.0f); }, 5), 0);
    EXPECT_EQ(FramesWaited([] { return CoroutineUtils::WaitForSecondsRealtime(-1.0f); }, 5), 0);
}

TEST_F(CoroutineUtilsTest, WaitsCountDownTheCurrentFrameFirst) {
    // The frame it starts in counts, two more bring it below zero, and it ends a frame later.
    EXPECT_EQ(FramesWaited([] { return CoroutineUtils::WaitForSeconds(0.3f); }, 10, 0.125f), 3);
}

TEST_F(CoroutineUtilsTest, ScaledWaitsStandStillAtTimeScaleZero) {
    engine::Time::SetTimeScale(0.0f);
    EXPECT_EQ(FramesWaited([] { return CoroutineUtils::WaitForSeconds(0.5f); }, 50), -1);
}

TEST_F(CoroutineUtilsTest, RealtimeWaitsRunOnAtTimeScaleZero) {
    engine::Time::SetTimeScale(0.0f);
    // 0.5 s of 0.125 s frames: its own frame and three more bring it to zero.
    EXPECT_EQ(FramesWaited([] { return CoroutineUtils::WaitForSecondsRealtime(0.5f); }, 50, 0.125f), 4);
}

// Stands in for the animation-sequence controller: the wait reads only these.
class FakeController : public engine::Component {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<FakeController>(*this); }
    bool finished = false;
    bool looping = false;
    bool IsFinished() const { return finished; }
    bool IsLooping() const { return looping; }
};

TEST_F(CoroutineUtilsTest, APlayablesWaitEndsAtTheFirstFrameTheControllerIsDone) {
    struct Case {
        const char* label;
        std::function<void(FakeController&)> finish;
    };
    const std::vector<Case> cases = {
        {"finished", [](FakeController& c) { c.finished = true; }},
        {"looping", [](FakeController& c) { c.looping = true; }},
        {"disabled", [](FakeController& c) { c.SetEnabled(false); }},
        {"object inactive", [](FakeController& c) { c.gameObject()->SetActive(false); }},
        {"destroyed", [](FakeController& c) { engine::Object::DestroyImmediate(&c); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto* controller = engine::GameObject::Create("Animated")->AddComponent<FakeController>();
        int frames = 0;
        // Done after the controller's third frame of playing.
        auto hook = mEngine.AddFrameHook(engine::FrameHook::Services, [&] {
            if (++frames == 3) c.finish(*controller);
        });
        EXPECT_EQ(FramesWaited([controller] { return CoroutineUtils::WaitForPlayablesController(controller); }, 10),
                  3);
        mEngine.RemoveFrameHook(hook);
    }
}

TEST_F(CoroutineUtilsTest, APlayablesWaitOnADoneControllerEndsWithoutAFrame) {
    auto* controller = engine::GameObject::Create("Animated")->AddComponent<FakeController>();
    controller->finished = true;
    EXPECT_EQ(FramesWaited([controller] { return CoroutineUtils::WaitForPlayablesController(controller); }, 5), 0);
    EXPECT_THROW(static_cast<void>(CoroutineUtils::WaitForPlayablesController<FakeController>(nullptr)),
                 std::invalid_argument);
}

}  // namespace
}  // namespace kiln
