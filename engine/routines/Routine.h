#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace engine {

// What a routine can wait for: `co_await engine::WaitForNextFrame{};`. The
// exact semantics are in docs/architecture.md, "Routines".
struct WaitForNextFrame {};
struct WaitForFixedUpdate {};
struct WaitForEndOfFrame {};
// Scaled frame time: holds while the time scale is 0. Zero or less: no wait.
struct WaitForSeconds {
    float seconds;
};
// Real time since start-up: runs on at time scale 0. Zero or less: no wait.
struct WaitForSecondsRealtime {
    float seconds;
};
// Until the condition holds; checked when awaited, then once per frame.
// (The waits that hold objects have constructors: g++ 12 destroys a member of
// an aggregate temporary in a co_await operand twice.)
struct WaitUntil {
    explicit WaitUntil(std::function<bool()> condition_) : condition(std::move(condition_)) {}
    std::function<bool()> condition;
};

// Anything a routine can wait on until it is done (asset loads, scene loads).
class IAsyncOperation {
public:
    virtual ~IAsyncOperation() = default;
    virtual bool IsDone() const = 0;
};
// Polls the operation like WaitUntil; a null operation is a broken contract.
struct WaitForOperation {
    explicit WaitForOperation(std::shared_ptr<const IAsyncOperation> operation_) : operation(std::move(operation_)) {}
    std::shared_ptr<const IAsyncOperation> operation;
};

namespace detail {

enum class WaitKind {
    None,  // not suspended yet, or free to go on
    NextFrame,
    FixedStep,
    EndOfFrame,
    ScaledSeconds,
    RealSeconds,
    Condition,
    Nested,
};

struct Wait {
    WaitKind kind = WaitKind::None;
    float seconds = 0.0f;
    std::function<bool()> condition;
    std::coroutine_handle<> nested;
    // Set by the scheduler when the routine starts waiting.
    bool armed = false;
    int frame = 0;
    float remaining = 0.0f;
    double realTarget = 0.0;
};

}  // namespace detail

// A routine: a C++20 coroutine that waits with co_await on the waits above or
// on another Routine (which runs its first pass at once; the outer one goes on
// as soon as it ends, and sees its exception). A Routine object owns the
// coroutine until it is handed to a host's StartRoutine, to RunSynchronous or
// to an outer routine's co_await. Nothing runs before that.
class [[nodiscard]] Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    Routine(Routine&& other) noexcept : mHandle(std::exchange(other.mHandle, {})) {}
    Routine& operator=(Routine&& other) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

    bool IsValid() const { return static_cast<bool>(mHandle); }
    bool IsDone() const { return !mHandle || mHandle.done(); }

    // One step: resumes the routine (its innermost nested routine) as if its
    // wait were over and runs to the next wait. False once it has ended; an
    // exception that ended it is rethrown here.
    bool MoveNext();

private:
    friend class RoutineScheduler;
    explicit Routine(Handle handle) : mHandle(handle) {}

    // The routine that runs next: the innermost nested routine still going.
    static Handle Innermost(Handle root);
    // Resumes until the innermost routine waits on something other than a
    // nested routine, or the root ends. Exceptions stay in the promises.
    static void Advance(Handle root);

    Handle mHandle;
};

struct Routine::promise_type {
    detail::Wait wait;
    std::exception_ptr exception;

    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { exception = std::current_exception(); }

    struct WaitAwaiter {
        detail::Wait wait;
        bool ready;
        bool await_ready() const noexcept { return ready; }
        void await_suspend(Handle handle) noexcept { handle.promise().wait = std::move(wait); }
        void await_resume() const noexcept {}
    };
    struct NestedAwaiter {
        Routine nested;
        bool await_ready() const noexcept { return nested.IsDone(); }
        void await_suspend(Handle handle) noexcept {
            detail::Wait wait;
            wait.kind = detail::WaitKind::Nested;
            wait.nested = nested.mHandle;
            handle.promise().wait = std::move(wait);
        }
        void await_resume() const {
            if (nested.mHandle && nested.mHandle.promise().exception) {
                std::rethrow_exception(nested.mHandle.promise().exception);
            }
        }
    };

    WaitAwaiter await_transform(WaitForNextFrame) { return Simple(detail::WaitKind::NextFrame); }
    WaitAwaiter await_transform(WaitForFixedUpdate) { return Simple(detail::WaitKind::FixedStep); }
    WaitAwaiter await_transform(WaitForEndOfFrame) { return Simple(detail::WaitKind::EndOfFrame); }
    WaitAwaiter await_transform(WaitForSeconds wait) { return Timed(detail::WaitKind::ScaledSeconds, wait.seconds); }
    WaitAwaiter await_transform(WaitForSecondsRealtime wait) {
        return Timed(detail::WaitKind::RealSeconds, wait.seconds);
    }
    WaitAwaiter await_transform(WaitUntil wait);
    WaitAwaiter await_transform(WaitForOperation wait);
    NestedAwaiter await_transform(Routine&& nested) { return NestedAwaiter{std::move(nested)}; }

private:
    static WaitAwaiter Simple(detail::WaitKind kind) {
        detail::Wait wait;
        wait.kind = kind;
        return WaitAwaiter{std::move(wait), false};
    }
    static WaitAwaiter Timed(detail::WaitKind kind, float seconds) {
        detail::Wait wait;
        wait.kind = kind;
        wait.seconds = seconds;
        return WaitAwaiter{std::move(wait), !(seconds > 0.0f)};
    }
};

// Runs the routine to its end at once, treating every wait as over (nested
// routines are run to their end the same way). Rethrows its exception.
void RunSynchronous(Routine routine);

namespace detail {
struct RoutineState;
}

// Names a routine started on a host. Empty when nothing was started.
class RoutineHandle {
public:
    RoutineHandle() = default;
    // True until the routine ends or is stopped.
    bool IsRunning() const;

private:
    friend class RoutineScheduler;
    explicit RoutineHandle(std::weak_ptr<detail::RoutineState> state) : mState(std::move(state)) {}

    std::weak_ptr<detail::RoutineState> mState;
};

}  // namespace engine
