/*
 * Collects callbacks and timed delays under a mutex and runs them on the thread that built the
 * dispatcher. Post and Delay only append to the two lists; Pump takes out what is due while
 * holding the lock, then runs it with the lock released. Callbacks can therefore call Post and
 * Delay themselves without deadlock.
 */
#include "engine/tasks/MainThreadDispatcher.h"

#include "engine/log/Log.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace engine {
namespace {

std::chrono::milliseconds SteadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

// Nothing thrown by posted work leaves the pump, and so the frame loop.
template <typename F>
void RunGuarded(F&& work) {
    // Catching here, per item, keeps one failing callback from dropping the others already taken
    // off the lists.
    try {
        work();
    } catch (const std::exception& e) {
        Log::Exception(e);
    } catch (...) {
        Log::Exception("MainThreadDispatcher: posted work threw a non-standard exception", {});
    }
}

}  // namespace

MainThreadDispatcher::MainThreadDispatcher() : MainThreadDispatcher(SteadyMilliseconds) {}

MainThreadDispatcher::MainThreadDispatcher(RealClock clock)
    : mClock(std::move(clock)), mMainThread(std::this_thread::get_id()) {
    if (!mClock) {
        throw std::invalid_argument("MainThreadDispatcher: empty clock");
    }
}

void MainThreadDispatcher::Post(std::function<void()> work) {
    if (!work) {
        throw std::invalid_argument("MainThreadDispatcher::Post: empty work");
    }
    std::lock_guard lock(mMutex);
    mQueue.push_back(std::move(work));
}

void MainThreadDispatcher::Delay(int milliseconds, CancellationToken token, std::function<void(bool canceled)> onComplete) {
    if (milliseconds < 0) {
        throw std::invalid_argument("MainThreadDispatcher::Delay: negative delay " + std::to_string(milliseconds) + " ms");
    }
    if (!onComplete) {
        throw std::invalid_argument("MainThreadDispatcher::Delay: empty completion");
    }
    // The delay counts from this call, not from the next pump.
    const std::chrono::milliseconds deadline = mClock() + std::chrono::milliseconds(milliseconds);
    std::lock_guard lock(mMutex);
    mDelays.push_back(PendingDelay{deadline, mNextSequence++, std::move(token), std::move(onComplete)});
}

int MainThreadDispatcher::Pump() {
    if (!IsMainThread()) {
        throw std::logic_error("MainThreadDispatcher::Pump: called off the main thread");
    }
    // mPumping needs no lock, because the check above lets only the main thread get this far.
    if (mPumping) {
        throw std::logic_error("MainThreadDispatcher::Pump: called from inside a pump");
    }
    mPumping = true;
    // Clears the flag on every way out, also when the clock throws; otherwise each later pump
    // would be refused.
    struct ResetPumping {
        bool& Flag;
        ~ResetPumping() { Flag = false; }
    } resetPumping{mPumping};

    // Read once, so that selection and the canceled flag below judge each delay against the same
    // moment.
    const std::chrono::milliseconds now = mClock();
    std::vector<std::function<void()>> work;
    std::vector<PendingDelay> ready;
    {
        std::lock_guard lock(mMutex);
        work.swap(mQueue);
        // Moves the delays that must keep waiting to the front; `waiting` then points at the first
        // one to complete. With now at 100, a delay due at 100 is taken, and one due at 150 is
        // taken only if its token is cancelled.
        auto waiting = std::stable_partition(mDelays.begin(), mDelays.end(), [now](const PendingDelay& delay) {
            return delay.Deadline > now && !delay.Token.IsCancellationRequested();
        });
        ready.assign(std::make_move_iterator(waiting), std::make_move_iterator(mDelays.end()));
        mDelays.erase(waiting, mDelays.end());
    }
    // Sequence numbers differ, so delays with equal deadlines keep their order of registration.
    std::sort(ready.begin(), ready.end(), [](const PendingDelay& a, const PendingDelay& b) {
        return a.Deadline != b.Deadline ? a.Deadline < b.Deadline : a.Sequence < b.Sequence;
    });

    for (std::function<void()>& item : work) {
        RunGuarded(item);
    }
    for (PendingDelay& delay : ready) {
        // A delay that has run out completes as elapsed, even if its token was
        // cancelled since.
        const bool wasCanceled = delay.Deadline > now;
        // With now at 100, a taken delay due at 150 can only have been cancelled, so it reports
        // true; one due at 100 reports false.
        RunGuarded([&] { delay.OnComplete(wasCanceled); });
    }
    // Callbacks that threw are counted too.
    return static_cast<int>(work.size() + ready.size());
}

bool MainThreadDispatcher::IsMainThread() const { return std::this_thread::get_id() == mMainThread; }

}  // namespace engine
