#pragma once

#include <memory>
#include <vector>

#include "engine/routines/Routine.h"

namespace engine {

class Component;
struct TimeState;

namespace detail {

struct RoutineState {
    Component* host = nullptr;
    Routine routine;
    bool running = false;
    bool finished = false;
    bool stopRequested = false;
};

}  // namespace detail

// Keeps the routines started on hosts, in start order, and resumes them at
// the frame stages their waits name. Owned by the Engine.
class RoutineScheduler {
public:
    explicit RoutineScheduler(const TimeState& time);
    ~RoutineScheduler();
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;

    // Runs the first pass now. The handle is empty for an empty routine.
    RoutineHandle Start(Component* host, Routine routine);
    void Stop(const RoutineHandle& handle, const Component* host);
    void StopAll(const Component* host);
    void StopEverything();

    // After each fixed step's FixedUpdate hooks.
    void ResumeFixedStep();
    // The per-frame stage: next-frame, timed, condition and operation waits
    // that began in an earlier frame.
    void ResumeFrame();
    void ResumeEndOfFrame();

    int runningCount() const;

private:
    void Step(detail::RoutineState& state);
    void Finish(detail::RoutineState& state);
    void Arm(detail::RoutineState& state);
    void Compact();
    template <typename Ready>
    void ResumeWhere(Ready ready);

    const TimeState& mTime;
    std::vector<std::shared_ptr<detail::RoutineState>> mRoutines;  // start order
};

}  // namespace engine
