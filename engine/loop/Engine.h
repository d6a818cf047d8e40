#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/loop/Clock.h"
#include "engine/loop/Time.h"
#include "engine/routines/RoutineScheduler.h"
#include "engine/tasks/MainThreadDispatcher.h"

namespace engine {

namespace detail {
class World;
}

// Where a frame hook runs (see docs/architecture.md, "Frame order").
enum class FrameHook {
    Input,     // first in the frame, before the fixed steps
    Services,  // after the per-frame routines, before LateUpdate
};

// The running engine: time, the frame loop, the routines and the scene world.
// One engine runs at a time; its construction makes it current, and the
// engine-wide calls (Time, SceneManager, GameObject::Create, ...) act on it.
class Engine {
public:
    // Runs on a ManualClock.
    Engine();
    explicit Engine(std::unique_ptr<Clock> clock);
    // Destroys every object (OnDisable, OnDestroy) and stops every routine.
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Throws std::logic_error when no engine runs.
    static Engine& Current();
    static bool HasCurrent();

    // Runs one frame whose unscaled length is `deltaTime`, reading real time
    // from the clock. The fixed steps come from the accumulator.
    void RunFrame(float deltaTime);
    // Advances the ManualClock by `realDeltaTime` first (std::logic_error on
    // any other clock).
    void RunFrame(float deltaTime, double realDeltaTime);
    // The same with exactly `fixedSteps` fixed steps; the accumulator is left
    // as it is.
    void RunFrame(float deltaTime, double realDeltaTime, int fixedSteps);
    bool inFrame() const { return mInFrame; }

    // Hooks run at their stage in registration order; an exception is logged.
    int AddFrameHook(FrameHook stage, std::function<void()> hook);
    // An unknown id is ignored.
    void RemoveFrameHook(int id);

    // Application events, delivered at once to every active and enabled
    // component in scene query order.
    void SendApplicationPause(bool paused);
    void SendApplicationFocus(bool focused);
    // Delivered once; later calls do nothing.
    void SendApplicationQuit();
    // Whether the quit event has been delivered.
    bool quitSent() const { return mQuitSent; }
    // Asks the application to end: the quit event is sent at the end of the
    // current frame (at once outside a frame). The runner then stops.
    void RequestQuit();
    bool quitRequested() const { return mQuitRequested; }

    int targetFrameRate() const { return mTargetFrameRate; }
    void SetTargetFrameRate(int framesPerSecond) { mTargetFrameRate = framesPerSecond; }

    const TimeState& time() const { return mTime; }
    TimeState& mutableTime() { return mTime; }
    Clock& clock() { return *mClock; }
    RoutineScheduler& routines() { return mRoutines; }
    // Work posted from any thread runs on the main thread at the service stage.
    MainThreadDispatcher& dispatcher() { return *mDispatcher; }
    detail::World& world() { return *mWorld; }

private:
    struct HookEntry {
        int id;
        FrameHook stage;
        std::function<void()> hook;
        bool removed = false;
    };

    void Frame(float deltaTime, std::optional<int> fixedSteps);
    void FixedStep();
    void RunHooks(FrameHook stage);

    std::unique_ptr<Clock> mClock;
    TimeState mTime;
    RoutineScheduler mRoutines;
    std::unique_ptr<detail::World> mWorld;
    std::unique_ptr<MainThreadDispatcher> mDispatcher;
    std::vector<std::unique_ptr<HookEntry>> mHooks;
    int mNextHookId = 1;
    int mTargetFrameRate = -1;
    bool mInFrame = false;
    bool mQuitRequested = false;
    bool mQuitSent = false;
};

}  // namespace engine
