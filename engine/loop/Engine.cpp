/*
 * Drives one frame at a time: it advances the times, runs input hooks, fixed steps, updates,
 * routines, dispatched work and late updates in a set order, and ends with deferred destroys and a
 * pending quit. The RunFrame overloads all end in Frame; those with a real-time step first move a
 * ManualClock. One engine at a time is current, held in sCurrent from the constructor to the
 * destructor. mInFrame, set for the length of a frame, refuses nested frames and makes a quit wait
 * for the frame's end.
 */
#include "engine/loop/Engine.h"

#include <chrono>
#include <cstdint>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/loop/Report.h"
#include "engine/scene/World.h"

namespace engine {

namespace {

Engine* sCurrent = nullptr;

// Makes the engine current before any member that needs it is built.
Engine* Claim(Engine* engine) {
    if (sCurrent != nullptr) {
        throw std::logic_error("Engine: another engine is already running");
    }
    sCurrent = engine;
    return engine;
}

// Clears the flag on every way out of the scope, so a frame that throws does not block the next
// one.
struct InFrame {
    explicit InFrame(bool& flag) : mFlag(flag) { mFlag = true; }
    ~InFrame() { mFlag = false; }
    bool& mFlag;
};

}  // namespace

Engine::Engine() : Engine(std::make_unique<ManualClock>()) {}

Engine::Engine(std::unique_ptr<Clock> clock) : mClock(std::move(clock)), mRoutines(mTime) {
    if (!mClock) {
        throw std::invalid_argument("Engine: a clock is required");
    }
    Claim(this);
    mTime.clock = mClock.get();
    mTime.startup = mClock->Now();
    // Delays run on the engine's clock, so tests that drive real time drive them too.
    mDispatcher = std::make_unique<MainThreadDispatcher>([clock = mClock.get()] {
        return std::chrono::milliseconds(static_cast<std::int64_t>(clock->Now() * 1000.0));
    });
    // The destructor does not run for an object whose constructor throws, so the claim is given
    // back here.
    try {
        mWorld = std::make_unique<detail::World>(mRoutines, "Main");
    } catch (...) {
        sCurrent = nullptr;
        throw;
    }
}

// The world goes first, while Current() still answers and mRoutines, which it was built with,
// still exists.
Engine::~Engine() {
    mWorld.reset();
    mDispatcher.reset();
    mRoutines.StopEverything();
    sCurrent = nullptr;
}

Engine& Engine::Current() {
    if (sCurrent == nullptr) {
        throw std::logic_error("Engine: no engine is running");
    }
    return *sCurrent;
}

bool Engine::HasCurrent() { return sCurrent != nullptr; }

void Engine::RunFrame(float deltaTime) { Frame(deltaTime, std::nullopt); }

void Engine::RunFrame(float deltaTime, double realDeltaTime) {
    auto* manual = dynamic_cast<ManualClock*>(mClock.get());
    if (manual == nullptr) {
        throw std::logic_error("Engine::RunFrame: a real-time step needs the ManualClock");
    }
    // Checked before Advance, though Frame checks too, so a refused nested call leaves the clock
    // where it was.
    if (mInFrame) {
        throw std::logic_error("Engine::RunFrame: called from inside a frame");
    }
    manual->Advance(realDeltaTime);
    Frame(deltaTime, std::nullopt);
}

void Engine::RunFrame(float deltaTime, double realDeltaTime, int fixedSteps) {
    if (fixedSteps < 0) {
        throw std::invalid_argument("Engine::RunFrame: negative fixed step count " + std::to_string(fixedSteps));
    }
    auto* manual = dynamic_cast<ManualClock*>(mClock.get());
    if (manual == nullptr) {
        throw std::logic_error("Engine::RunFrame: a real-time step needs the ManualClock");
    }
    if (mInFrame) {
        throw std::logic_error("Engine::RunFrame: called from inside a frame");
    }
    manual->Advance(realDeltaTime);
    Frame(deltaTime, fixedSteps);
}

void Engine::Frame(float deltaTime, std::optional<int> fixedSteps) {
    if (mInFrame) {
        throw std::logic_error("Engine::RunFrame: called from inside a frame");
    }
    if (!(deltaTime >= 0.0f) || !std::isfinite(deltaTime)) {
        throw std::invalid_argument("Engine::RunFrame: frame time " + std::to_string(deltaTime) +
                                    " is not a finite non-negative number");
    }
    InFrame inFrame(mInFrame);
    detail::World::Scope scope(*mWorld);
    detail::World& world = *mWorld;

    mTime.frameCount += 1;
    // Example: a frame of 0.1 at a timeScale of 0.5 adds 0.1 to unscaledTime and 0.05 to time.
    mTime.unscaledDeltaTime = deltaTime;
    mTime.deltaTime = deltaTime * mTime.timeScale;
    mTime.unscaledTime += static_cast<double>(mTime.unscaledDeltaTime);
    mTime.time += static_cast<double>(mTime.deltaTime);

    RunHooks(FrameHook::Input);

    // A given count replaces the accumulator for this frame and leaves it untouched.
    if (fixedSteps) {
        for (int i = 0; i < *fixedSteps; ++i) {
            FixedStep();
        }
    } else if (mTime.fixedDeltaTime > 0.0f) {
        // Carries the remainder over: with steps of 0.02 and an empty accumulator, a scaled frame
        // time of 0.05 runs two steps and leaves about 0.01 for the next frame.
        mTime.fixedAccumulator += mTime.deltaTime;
        // The step length is read again each time round: a fixed step may set it.
        while (mTime.fixedDeltaTime > 0.0f && mTime.fixedAccumulator >= mTime.fixedDeltaTime) {
            mTime.fixedAccumulator -= mTime.fixedDeltaTime;
            FixedStep();
        }
    }

    // FixedStep runs starts too, but a frame may have no fixed step, so they are run here as well.
    world.RunStarts();
    world.RunUpdate();
    mRoutines.ResumeFrame();
    mDispatcher->Pump();
    RunHooks(FrameHook::Services);
    world.RunLateUpdate();
    mRoutines.ResumeEndOfFrame();
    world.RunDeferredDestroys();

    if (mQuitRequested) {
        SendApplicationQuit();
    }
}

void Engine::FixedStep() {
    mWorld->RunStarts();
    mTime.fixedTime += static_cast<double>(mTime.fixedDeltaTime);
    mTime.inFixedTimeStep = true;
    mWorld->RunFixedUpdate();
    mRoutines.ResumeFixedStep();
    mTime.inFixedTimeStep = false;
}

int Engine::AddFrameHook(FrameHook stage, std::function<void()> hook) {
    if (!hook) {
        throw std::invalid_argument("Engine::AddFrameHook: empty hook");
    }
    const int id = mNextHookId++;
    mHooks.push_back(std::make_unique<HookEntry>(HookEntry{id, stage, std::move(hook)}));
    return id;
}

void Engine::RemoveFrameHook(int id) {
    // Only marked here: the hook may be running right now.
    for (auto& entry : mHooks) {
        if (entry->id == id) {
            entry->removed = true;
        }
    }
}

void Engine::RunHooks(FrameHook stage) {
    // Marked hooks are dropped here, where none is running: RunHooks is called only from Frame,
    // which cannot nest.
    std::erase_if(mHooks, [](const std::unique_ptr<HookEntry>& entry) { return entry->removed; });
    // Entries are held by pointer, so hooks added meanwhile (run from the next
    // frame on) cannot move the one that is running.
    const std::size_t count = mHooks.size();
    for (std::size_t i = 0; i < count; ++i) {
        HookEntry& entry = *mHooks[i];
        if (entry.stage != stage || entry.removed) {
            continue;
        }
        try {
            entry.hook();
        } catch (...) {
            // A failing hook is reported by its id, and the loop goes on to the others.
            ReportException("Frame hook " + std::to_string(entry.id), std::current_exception());
        }
    }
}

void Engine::SendApplicationPause(bool paused) {
    detail::World::Scope scope(*mWorld);
    mWorld->SendApplicationPause(paused);
}

void Engine::SendApplicationFocus(bool focused) {
    detail::World::Scope scope(*mWorld);
    mWorld->SendApplicationFocus(focused);
}

void Engine::SendApplicationQuit() {
    if (mQuitSent) {
        return;
    }
    // Set before the handlers run, so one that calls RequestQuit does not send the quit a second
    // time.
    mQuitSent = true;
    detail::World::Scope scope(*mWorld);
    mWorld->SendApplicationQuit();
}

// Inside a frame only the request is noted, and Frame sends it at the end; outside one there is no
// end to wait for, so it goes out at once.
void Engine::RequestQuit() {
    mQuitRequested = true;
    if (!mInFrame) {
        SendApplicationQuit();
    }
}

}  // namespace engine
