/*
 * Runs engine frames one at a time and checks which callbacks they make and in what order. Probe
 * components, frame hooks and coroutine routines append lines to a shared log. Several tests clear
 * that log after set-up, run frames and compare what was written. Other tests cover the fixed-step
 * accumulator, the time values, refused arguments and application events. Most share the fixture's
 * engine, whose real time is passed in by the test; one builds its own engine on a live clock.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "SceneTestSupport.h"
#include "engine/loop/Application.h"
#include "engine/loop/Time.h"

namespace engine::test {
namespace {

using ::testing::ElementsAre;

using FrameLoopTest = SceneTest;

// The coroutine never ends; each turn waits for the given stage and then logs. It takes line by
// value because its frame outlives the call that started it, while the log behind the pointer must
// outlive the routine.
template <typename Wait>
Routine LogEachWait(std::vector<std::string>* log, std::string line) {
    for (;;) {
        co_await Wait{};
        log->push_back(line);
    }
}

TEST_F(FrameLoopTest, OneFrameRunsItsStagesInTheDocumentedOrder) {
    engine.AddFrameHook(FrameHook::Input, [this] { log.push_back("input"); });
    engine.AddFrameHook(FrameHook::Services, [this] { log.push_back("services"); });
    GameObject* p = GameObject::Create("p");
    Probe* probe = AddProbe(p, log);
    GameObject* d = GameObject::Create("d");
    AddProbe(d, log);
    // Destroys d while the update stage is still running. The expected log shows that destruction
    // is deferred: d still gets Update and LateUpdate, and its OnDisable and OnDestroy come after
    // the end-of-frame routines.
    probe->onUpdate = [d](Probe&) { Object::Destroy(d); };
    probe->StartRoutine(LogEachWait<WaitForFixedUpdate>(&log, "fixed-routine"));
    probe->StartRoutine(LogEachWait<WaitForNextFrame>(&log, "frame-routine"));
    probe->StartRoutine(LogEachWait<WaitForEndOfFrame>(&log, "end-routine"));
    // Drops whatever the set-up logged, so the comparison starts with the frame itself.
    log.clear();

    Frame(0.02f, 2);
    EXPECT_THAT(log, ElementsAre("input",                                              //
                                 "p.Start", "d.Start",                                 // before the first fixed step
                                 "p.FixedUpdate", "d.FixedUpdate", "fixed-routine",    // fixed step 1
                                 "p.FixedUpdate", "d.FixedUpdate", "fixed-routine",    // fixed step 2
                                 "p.Update", "d.Update", "frame-routine", "services",  //
                                 "p.LateUpdate", "d.LateUpdate", "end-routine",        //
                                 "d.OnDisable", "d.OnDestroy"));
}

// The application's early update: after the first fixed step of a frame, at
// most once per frame, never in a frame without a fixed step.
Routine EarlyUpdate(std::vector<std::string>* log) {
    // The second wait limits this to one line per frame: during further fixed steps the routine is
    // waiting for the end of the frame. Without a fixed step it simply stays at the first wait.
    for (;;) {
        co_await WaitForFixedUpdate{};
        log->push_back("early " + std::to_string(Time::frameCount()));
        co_await WaitForEndOfFrame{};
    }
}

TEST_F(FrameLoopTest, EarlyUpdatePatternRunsAfterTheFirstFixedStepOnly) {
    GameObject* app = GameObject::Create("app");
    Probe* probe = AddProbe(app, log);
    probe->StartRoutine(EarlyUpdate(&log));
    log.clear();

    // These become frames 1 to 4. Frame 2 has no fixed step, so its number is absent from the
    // expected lines.
    for (int steps : {2, 0, 3, 1}) {
        Frame(0.02f, steps);
    }
    std::vector<std::string> early;
    std::vector<std::string> frame1;
    for (const std::string& line : log) {
        // Searching backwards from position 0 can match at the start alone, which makes this a
        // prefix test.
        if (line.rfind("early", 0) == 0) early.push_back(line);
    }
    EXPECT_THAT(early, ElementsAre("early 1", "early 3", "early 4"));
    // In frame 1 it runs between the first and the second fixed step.
    EXPECT_THAT(std::vector<std::string>(log.begin(), log.begin() + 4),
                ElementsAre("app.Start", "app.FixedUpdate", "early 1", "app.FixedUpdate"));
}

TEST_F(FrameLoopTest, FixedStepsComeFromTheScaledTimeAccumulator) {
    struct Case {
        float fixed;
        float dt;
        float timeScale;
        std::vector<int> stepsPerFrame;
    };
    // The accumulator carries the remainder over. With a 0.01 step and 0.005 per frame, the first
    // frame leaves 0.005 and runs nothing; the second reaches 0.01 and runs one step. In the third
    // row, 0.02 scaled by 0.5 adds 0.01 per frame, so a 0.02 step also runs every second frame.
    const Case cases[] = {
        {1.0f / 120.0f, 1.0f / 60.0f, 1.0f, {2, 2, 2, 2}},
        {0.01f, 0.005f, 1.0f, {0, 1, 0, 1}},
        {0.02f, 0.02f, 0.5f, {0, 1, 0, 1}},
        {0.02f, 0.1f, 0.0f, {0, 0, 0, 0}},  // time scale 0: no fixed steps
        {0.0f, 0.1f, 1.0f, {0, 0, 0, 0}},   // no fixed step length: none, and no hang
    };
    AddProbe(GameObject::Create("counter"), log);
    for (const Case& c : cases) {
        // Discards the remainder of the previous case, which could otherwise add a step to this
        // one.
        engine.mutableTime().fixedAccumulator = 0.0f;
        Time::SetFixedDeltaTime(c.fixed);
        Time::SetTimeScale(c.timeScale);
        std::vector<int> counted;
        for (std::size_t i = 0; i < c.stepsPerFrame.size(); ++i) {
            log.clear();
            // No step count is passed, so the accumulator decides how many fixed steps run.
            engine.RunFrame(c.dt, c.dt);
            counted.push_back(static_cast<int>(std::count(log.begin(), log.end(), "counter.FixedUpdate")));
        }
        EXPECT_EQ(counted, c.stepsPerFrame) << "fixed " << c.fixed << " dt " << c.dt << " scale " << c.timeScale;
    }
}

TEST_F(FrameLoopTest, TimeValuesFollowTheFrames) {
    EXPECT_EQ(Time::frameCount(), 0);
    // The first argument is the frame's time step and the second the real time that passes. They
    // are independent: two frames give 0.2 of unscaled time but 0.5 of real time.
    engine.RunFrame(0.1f, 0.25);
    Time::SetTimeScale(0.5f);
    engine.RunFrame(0.1f, 0.25);
    EXPECT_EQ(Time::frameCount(), 2);
    EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 0.1f);
    EXPECT_FLOAT_EQ(Time::deltaTime(), 0.05f);
    // The first frame ran at scale 1 and the second at 0.5, so the sum is 0.1 + 0.05.
    EXPECT_FLOAT_EQ(Time::time(), 0.15f);
    EXPECT_FLOAT_EQ(Time::unscaledTime(), 0.2f);
    EXPECT_DOUBLE_EQ(Time::realtimeSinceStartup(), 0.5);

    // Inside a fixed step the frame time reads the step length.
    Time::SetFixedDeltaTime(0.01f);
    // Starts at a value no step can have, so a FixedUpdate that never ran would be noticed.
    float seenDelta = -1.0f;
    bool seenInStep = false;
    struct FixedReader : Component {
        float* delta;
        bool* inStep;
        FixedReader(float* d, bool* s) : delta(d), inStep(s) {}
        std::unique_ptr<Component> Clone() const override { return std::make_unique<FixedReader>(*this); }
        void FixedUpdate() override {
            *delta = Time::deltaTime();
            *inStep = Time::inFixedTimeStep();
        }
    };
    GameObject::Create("reader")->AddComponent(std::make_unique<FixedReader>(&seenDelta, &seenInStep));
    // The final argument forces exactly one fixed step, whatever the accumulator holds.
    engine.RunFrame(0.1f, 0.1, 1);
    EXPECT_FLOAT_EQ(seenDelta, 0.01f);
    EXPECT_TRUE(seenInStep);
    EXPECT_FALSE(Time::inFixedTimeStep());
    // After the step the frame's own value is back: 0.1 times the scale of 0.5 that is still set.
    EXPECT_FLOAT_EQ(Time::deltaTime(), 0.05f);
}

TEST_F(FrameLoopTest, BadFrameArgumentsAreRefused) {
    EXPECT_THROW(engine.RunFrame(-0.1f, 0.1), std::invalid_argument);
    EXPECT_THROW(engine.RunFrame(std::numeric_limits<float>::quiet_NaN(), 0.1), std::invalid_argument);
    EXPECT_THROW(engine.RunFrame(0.1f, -1.0), std::invalid_argument);
    EXPECT_THROW(engine.RunFrame(0.1f, 0.1, -1), std::invalid_argument);
    EXPECT_THROW(Time::SetTimeScale(-1.0f), std::invalid_argument);
    EXPECT_THROW(Time::SetFixedDeltaTime(std::numeric_limits<float>::infinity()), std::invalid_argument);
    // A refused call must fail before the frame is counted.
    EXPECT_EQ(Time::frameCount(), 0);

    // A frame cannot run inside a frame; the hook's error is reported.
    engine.AddFrameHook(FrameHook::Input, [this] { engine.RunFrame(0.1f, 0.1); });
    // The hook's nested RunFrame throws, but the exception does not leave the outer frame. It is
    // reported, and the outer frame still completes and is the one counted.
    Frame();
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0], "Frame hook 1: Engine::RunFrame: called from inside a frame");
    EXPECT_EQ(Time::frameCount(), 1);
}

// Uses plain TEST because it builds its own engine instead of the fixture's. A live clock advances
// by itself, so passing a real time step is refused, while the form without one works.
TEST(FrameLoopClockTest, RealTimeStepsNeedTheManualClockAndLiveClockRuns) {
    Engine engine(std::make_unique<SteadyClock>());
    EXPECT_THROW(engine.RunFrame(0.1f, 0.1), std::logic_error);
    engine.RunFrame(0.1f);
    EXPECT_EQ(Time::frameCount(), 1);
    // The elapsed real time cannot be predicted here, so the test requires no more than that it is
    // not negative.
    EXPECT_GE(Time::realtimeSinceStartup(), 0.0);
}

TEST_F(FrameLoopTest, ApplicationEventsReachActiveAndEnabledComponents) {
    AddProbe(GameObject::Create("on"), log);
    Probe* disabled = AddProbe(GameObject::Create("disabled"), log);
    // This switches off one component, while SetActive below switches off a whole object; both
    // must keep the events away.
    disabled->SetEnabled(false);
    GameObject* inactive = GameObject::Create("inactive");
    AddProbe(inactive, log);
    inactive->SetActive(false);
    log.clear();

    engine.SendApplicationPause(true);
    engine.SendApplicationPause(false);
    engine.SendApplicationFocus(false);
    engine.SendApplicationFocus(true);
    EXPECT_THAT(log, ElementsAre("on.Pause(true)", "on.Pause(false)", "on.Focus(false)", "on.Focus(true)"));
}

TEST_F(FrameLoopTest, QuitAskedDuringAFrameIsSentOnceAtItsEnd) {
    Probe* probe = AddProbe(GameObject::Create("a"), log);
    // Uses up the first frame, so that Start does not appear in the log compared below.
    Frame();
    log.clear();
    // Quit() records a request and does not cut the frame short: LateUpdate still runs before the
    // quit event.
    probe->onUpdate = [](Probe&) { Application::Quit(); };
    Frame();
    EXPECT_TRUE(engine.quitRequested());
    EXPECT_THAT(log, ElementsAre("a.Update", "a.LateUpdate", "a.Quit"));
    log.clear();
    // The event has already gone out, so this second send must add nothing to the log just
    // cleared.
    engine.SendApplicationQuit();
    probe->onUpdate = nullptr;
    Frame();
    EXPECT_THAT(log, ElementsAre("a.Update", "a.LateUpdate"));
}

TEST_F(FrameLoopTest, RemovedHooksStopAndHooksMayRemoveThemselves) {
    // Declared ahead of the hook because the lambda captures it by reference; it receives its real
    // value before a frame can run the hook.
    int id = 0;
    id = engine.AddFrameHook(FrameHook::Services, [&] {
        log.push_back("once");
        // Removes a hook while the hooks of that stage are being run. The next hook must not be
        // skipped, so "always" appears in this frame as well as the second.
        engine.RemoveFrameHook(id);
    });
    engine.AddFrameHook(FrameHook::Services, [this] { log.push_back("always"); });
    // Removing an id that was never handed out has no effect and does not throw.
    engine.RemoveFrameHook(12345);
    Frame();
    Frame();
    EXPECT_THAT(log, ElementsAre("once", "always", "always"));
    // An empty callable is refused when it is added, not later when a frame would call it.
    EXPECT_THROW(engine.AddFrameHook(FrameHook::Input, {}), std::invalid_argument);
}

}  // namespace
}  // namespace engine::test
