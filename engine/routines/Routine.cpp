/*
 * Drives a chain of nested coroutines from its root. Each suspended routine keeps its current wait
 * in its promise, and a Nested wait links to the routine it awaits. Innermost follows those links,
 * Advance resumes until a real wait is reached, and MoveNext drops that wait before advancing.
 */
#include "engine/routines/Routine.h"

#include "engine/routines/RoutineScheduler.h"

#include <stdexcept>

namespace engine {

// Without the self check, a self-move would destroy the frame it is meant to keep. The exchange
// empties the source, so a frame has one owner.
Routine& Routine::operator=(Routine&& other) noexcept {
    if (this != &other) {
        if (mHandle) {
            mHandle.destroy();
        }
        mHandle = std::exchange(other.mHandle, {});
    }
    return *this;
}

// Destroying the root frame destroys the awaiters it holds, and with them the
// nested routines they own.
Routine::~Routine() {
    if (mHandle) {
        mHandle.destroy();
    }
}

// Needs a non-null root. When the nested routine has ended, its outer is returned with the wait
// still marked Nested, which Advance takes as leave to resume it.
Routine::Handle Routine::Innermost(Handle root) {
    Handle current = root;
    while (current.promise().wait.kind == detail::WaitKind::Nested) {
        Handle nested = Handle::from_address(current.promise().wait.nested.address());
        if (nested.done()) {
            break;
        }
        current = nested;
    }
    return current;
}

void Routine::Advance(Handle root) {
    while (!root.done()) {
        Handle current = Innermost(root);
        detail::Wait& wait = current.promise().wait;
        // None: a fresh nested routine's first pass, or a wait that is over.
        // Nested here: the nested routine has ended, so the outer goes on.
        if (wait.kind != detail::WaitKind::None && wait.kind != detail::WaitKind::Nested) {
            return;
        }
        // Cleared before resuming, because the next co_await writes the new wait during resume;
        // clearing afterwards would erase it.
        wait = detail::Wait{};
        current.resume();
    }
}

bool Routine::MoveNext() {
    if (!mHandle) {
        return false;
    }
    if (!mHandle.done()) {
        // The wait is dropped without being checked, which is how RunSynchronous passes timers and
        // conditions without delay.
        Innermost(mHandle).promise().wait = detail::Wait{};
        Advance(mHandle);
    }
    if (mHandle.done()) {
        // The frame is kept after a failure, so a further call rethrows the same exception.
        if (mHandle.promise().exception) {
            std::rethrow_exception(mHandle.promise().exception);
        }
        return false;
    }
    return true;
}

void RunSynchronous(Routine routine) {
    while (routine.MoveNext()) {
    }
}

Routine::promise_type::WaitAwaiter Routine::promise_type::await_transform(WaitUntil wait) {
    if (!wait.condition) {
        throw std::invalid_argument("WaitUntil: empty condition");
    }
    // Checked before the condition is moved away; if it already holds, the routine goes on without
    // suspending.
    const bool ready = wait.condition();
    detail::Wait pending;
    pending.kind = detail::WaitKind::Condition;
    pending.condition = std::move(wait.condition);
    return WaitAwaiter{std::move(pending), ready};
}

Routine::promise_type::WaitAwaiter Routine::promise_type::await_transform(WaitForOperation wait) {
    if (!wait.operation) {
        throw std::invalid_argument("WaitForOperation: null operation");
    }
    const bool ready = wait.operation->IsDone();
    detail::Wait pending;
    pending.kind = detail::WaitKind::Condition;
    // The stored condition shares ownership, so the operation lives at least as long as the wait.
    pending.condition = [operation = std::move(wait.operation)] { return operation->IsDone(); };
    return WaitAwaiter{std::move(pending), ready};
}

bool RoutineHandle::IsRunning() const {
    const auto state = mState.lock();
    // A state that has been released counts as ended.
    return state && !state->finished;
}

}  // namespace engine
