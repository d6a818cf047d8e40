#pragma once

#include "engine/tasks/Cancellation.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

// Carries work from any thread onto the main thread, which runs it in Pump()
// once per frame. The thread that constructs the dispatcher is the main thread.
//
// A pump runs, in this order: every piece of work posted before the pump
// began, in posting order; then every delay that had run out or whose token
// was cancelled when the pump began, by deadline and then by order of
// registration. Work posted and delays registered during a pump wait for the
// next one. An exception thrown by a piece of work is logged as an exception
// line and the pump goes on.
class MainThreadDispatcher {
public:
    // Monotonic real time in milliseconds; tests inject their own. Read by
    // Pump and by Delay, so on whichever thread registers a delay.
    using RealClock = std::function<std::chrono::milliseconds()>;

    MainThreadDispatcher();  // the steady clock
    explicit MainThreadDispatcher(RealClock clock);
    MainThreadDispatcher(const MainThreadDispatcher&) = delete;
    MainThreadDispatcher& operator=(const MainThreadDispatcher&) = delete;

    // Any thread.
    void Post(std::function<void()> work);

    // Any thread. An asynchronous delay of real time: onComplete(canceled)
    // runs in the first pump at which the delay has run out (canceled false)
    // or, before that, at which the token is cancelled (canceled true).
    void Delay(int milliseconds, CancellationToken token, std::function<void(bool canceled)> onComplete);

    // Main thread only, not from inside a pump. Returns how many pieces of work ran.
    int Pump();

    bool IsMainThread() const;

private:
    struct PendingDelay {
        std::chrono::milliseconds Deadline{0};
        std::uint64_t Sequence = 0;
        CancellationToken Token;
        std::function<void(bool)> OnComplete;
    };

    RealClock mClock;
    const std::thread::id mMainThread;
    std::mutex mMutex;
    std::vector<std::function<void()>> mQueue;
    std::vector<PendingDelay> mDelays;
    std::uint64_t mNextSequence = 0;
    bool mPumping = false;
};

}  // namespace engine
