#pragma once

#include "engine/tasks/Cancellation.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace engine {

// A fixed number of worker threads running submitted jobs in submission order.
// A job's future carries its value or what it threw. Destruction waits for
// every submitted job to end. To hand a result to the main thread, the job
// posts it to the MainThreadDispatcher.
class WorkerPool {
public:
    explicit WorkerPool(int threadCount);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int ThreadCount() const { return static_cast<int>(mThreads.size()); }
    // Jobs submitted and not yet ended (queued or running). Any thread; a
    // headless runner waits on it so that frame time does not run ahead of
    // the workers.
    int PendingJobs() const { return mPending.load(std::memory_order_acquire); }

    template <typename F>
    auto Submit(F job) -> std::future<std::invoke_result_t<F&>> {
        return Submit(std::move(job), CancellationToken());
    }

    // The token only keeps the job from starting: when it is cancelled by the
    // time a worker takes the job, the job does not run and its future holds
    // an OperationCanceledError. A started job runs to its end.
    template <typename F>
    auto Submit(F job, CancellationToken token) -> std::future<std::invoke_result_t<F&>> {
        using R = std::invoke_result_t<F&>;
        auto task = std::make_shared<std::packaged_task<R()>>([job = std::move(job), token]() mutable -> R {
            if (token.IsCancellationRequested()) {
                throw OperationCanceledError("WorkerPool: job cancelled before it started");
            }
            return job();
        });
        std::future<R> future = task->get_future();
        Enqueue([task] { (*task)(); });
        return future;
    }

private:
    void Enqueue(std::function<void()> job);
    void RunWorker();

    std::mutex mMutex;
    std::condition_variable mWake;
    std::deque<std::function<void()>> mJobs;
    bool mStopping = false;
    std::atomic<int> mPending{0};
    std::vector<std::thread> mThreads;
};

}  // namespace engine
