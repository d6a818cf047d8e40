/*
 * Runs routines on behalf of host components and resumes them at three stages: fixed step, frame
 * and end of frame. Start makes the first pass at once; later each stage asks whether a routine's
 * innermost wait is over and, if so, steps it to its next wait. Step then either finishes the
 * routine or arms the new wait. Routine code can start and stop routines while a stage runs, so
 * loops walk copies, a running routine is only flagged for stopping, and finished states stay
 * listed until Compact.
 */
#include "engine/routines/RoutineScheduler.h"

#include <algorithm>
#include <string>

#include "engine/loop/Report.h"
#include "engine/loop/Time.h"
#include "engine/scene/GameObject.h"

namespace engine {

namespace {

// Used for error reports only, so a missing host or object gives "?" instead of failing.
std::string HostName(const Component* host) {
    const GameObject* object = host != nullptr ? host->gameObject() : nullptr;
    return object != nullptr ? object->name() : std::string("?");
}

}  // namespace

RoutineScheduler::RoutineScheduler(const TimeState& time) : mTime(time) {}

RoutineScheduler::~RoutineScheduler() { StopEverything(); }

RoutineHandle RoutineScheduler::Start(Component* host, Routine routine) {
    // An empty or already ended routine is not registered, and the caller gets an empty handle.
    if (routine.IsDone()) {
        return {};
    }
    auto state = std::make_shared<detail::RoutineState>();
    state->host = host;
    state->routine = std::move(routine);
    // Listed before its first step, so a StopAll called from within that step finds it.
    mRoutines.push_back(state);
    Step(*state);
    return RoutineHandle(state);
}

// Does nothing for an ended routine or one started on another host.
void RoutineScheduler::Stop(const RoutineHandle& handle, const Component* host) {
    const auto state = handle.mState.lock();
    if (!state || state->finished || state->host != host) {
        return;
    }
    if (state->running) {
        // A coroutine frame must not be destroyed while it executes, so a routine stopping itself
        // runs on to its next wait, where Step finishes it.
        state->stopRequested = true;
    } else {
        Finish(*state);
    }
}

void RoutineScheduler::StopAll(const Component* host) {
    // Copied: ending a routine runs destructors that may start others.
    const std::vector<std::shared_ptr<detail::RoutineState>> routines = mRoutines;
    // Routines started by those destructors are not in the copy and keep running.
    for (const auto& state : routines) {
        if (state->host == host && !state->finished) {
            if (state->running) {
                state->stopRequested = true;
            } else {
                Finish(*state);
            }
        }
    }
}

void RoutineScheduler::StopEverything() {
    // Repeats because destructors run by Finish may start new routines; these land in the emptied
    // list and are taken in the next round.
    while (!mRoutines.empty()) {
        const std::vector<std::shared_ptr<detail::RoutineState>> routines = std::move(mRoutines);
        mRoutines.clear();
        for (const auto& state : routines) {
            if (!state->finished) {
                Finish(*state);
            }
        }
    }
}

void RoutineScheduler::Step(detail::RoutineState& state) {
    const Routine::Handle root = state.routine.mHandle;
    state.running = true;
    // Exceptions from the routine stay in its promise, so the running flag is reset even when it
    // fails.
    Routine::Advance(root);
    state.running = false;
    if (root.done()) {
        // Reported before Finish, which destroys the frame and the promise holding the exception.
        // This branch comes first, so a failure is reported even if a stop was requested too.
        if (root.promise().exception) {
            ReportException("Routine on '" + HostName(state.host) + "'", root.promise().exception);
        }
        Finish(state);
    } else if (state.stopRequested) {
        Finish(state);
    } else {
        Arm(state);
    }
}

// Marks the state finished and empties it before the frame is destroyed at the closing brace.
// Destructors that call back into the scheduler therefore see an ended routine and cannot finish
// it twice.
void RoutineScheduler::Finish(detail::RoutineState& state) {
    state.finished = true;
    Routine ended = std::move(state.routine);
}

void RoutineScheduler::Arm(detail::RoutineState& state) {
    detail::Wait& wait = Routine::Innermost(state.routine.mHandle).promise().wait;
    // An armed wait keeps its original start; arming it again would restart its timer.
    if (wait.armed) {
        return;
    }
    wait.armed = true;
    wait.frame = mTime.frameCount;
    wait.remaining = wait.seconds;
    if (wait.kind == detail::WaitKind::RealSeconds) {
        wait.realTarget = mTime.RealtimeSinceStartup() + static_cast<double>(wait.seconds);
    }
}

void RoutineScheduler::Compact() {
    std::erase_if(mRoutines, [](const std::shared_ptr<detail::RoutineState>& state) { return state->finished; });
}

// Asks `ready` about the innermost wait of each unfinished routine and steps those it approves.
// The shared pointers in the local list keep states alive while routine code changes mRoutines.
template <typename Ready>
void RoutineScheduler::ResumeWhere(Ready ready) {
    // Only routines waiting when the stage begins take part; those that start
    // waiting during it wait for the next one.
    std::vector<std::shared_ptr<detail::RoutineState>> waiting;
    for (const auto& state : mRoutines) {
        if (!state->finished) {
            waiting.push_back(state);
        }
    }
    for (const auto& state : waiting) {
        // A routine stepped earlier in this loop may have stopped this one.
        if (state->finished) {
            continue;
        }
        detail::Wait& wait = Routine::Innermost(state->routine.mHandle).promise().wait;
        bool go = false;
        try {
            go = ready(wait);
        } catch (...) {
            // A throwing condition ends only its own routine. The exception is reported here and
            // not thrown into the coroutine, and the other routines still get their turn.
            ReportException("Routine wait on '" + HostName(state->host) + "'", std::current_exception());
            Finish(*state);
            continue;
        }
        // A condition may have stopped this very routine.
        if (go && !state->finished) {
            // Advance returns at once on a pending wait, so it must be cleared for the routine to
            // move.
            Routine::Innermost(state->routine.mHandle).promise().wait = detail::Wait{};
            Step(*state);
        }
    }
    Compact();
}

void RoutineScheduler::ResumeFixedStep() {
    ResumeWhere([](const detail::Wait& wait) { return wait.kind == detail::WaitKind::FixedStep; });
}

void RoutineScheduler::ResumeFrame() {
    const int frame = mTime.frameCount;
    const float deltaTime = mTime.deltaTime;
    ResumeWhere([&](detail::Wait& wait) {
        // A wait armed in frame 7 is passed over during frame 7 and first considered in frame 8.
        // This also keeps the current frame's delta from being taken off a timer that has just
        // begun.
        if (wait.frame >= frame) {
            return false;
        }
        switch (wait.kind) {
            case detail::WaitKind::NextFrame:
                return true;
            case detail::WaitKind::ScaledSeconds:
                // A wait of 0.05 seconds at 0.02 per frame leaves 0.03, 0.01 and then -0.01, so it
                // ends on the third frame. A delta of 0 leaves it unchanged.
                wait.remaining -= deltaTime;
                return wait.remaining <= 0.0f;
            case detail::WaitKind::RealSeconds:
                return mTime.RealtimeSinceStartup() >= wait.realTarget;
            case detail::WaitKind::Condition:
                return wait.condition();
            // Fixed-step and end-of-frame waits are left to their own stages.
            default:
                return false;
        }
    });
}

void RoutineScheduler::ResumeEndOfFrame() {
    // There is no frame check here, so a wait begun earlier in a frame can end at that same
    // frame's end.
    ResumeWhere([](const detail::Wait& wait) { return wait.kind == detail::WaitKind::EndOfFrame; });
}

// Ended routines may stay listed until Compact, so the list's size would count too many.
int RoutineScheduler::runningCount() const {
    return static_cast<int>(
        std::count_if(mRoutines.begin(), mRoutines.end(), [](const auto& state) { return !state->finished; }));
}

}  // namespace engine
