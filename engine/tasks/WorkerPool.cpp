/*
 * Runs queued jobs on threads that the constructor starts. Enqueue appends under mMutex and wakes
 * one worker; RunWorker takes from the front and runs the job with the lock released. The
 * destructor sets mStopping, wakes the workers and joins them once the queue is drained.
 */
#include "engine/tasks/WorkerPool.h"

#include <stdexcept>
#include <string>

namespace engine {

WorkerPool::WorkerPool(int threadCount) {
    if (threadCount < 1) {
        throw std::invalid_argument("WorkerPool: thread count " + std::to_string(threadCount) + " is below 1");
    }
    mThreads.reserve(static_cast<std::size_t>(threadCount));
    for (int i = 0; i < threadCount; ++i) {
        mThreads.emplace_back([this] { RunWorker(); });
    }
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mMutex);
        // Set under the lock, or a worker that has just tested the wait predicate could miss the
        // notification and sleep on.
        mStopping = true;
    }
    mWake.notify_all();
    for (std::thread& thread : mThreads) {
        thread.join();
    }
}

void WorkerPool::Enqueue(std::function<void()> job) {
    {
        std::lock_guard lock(mMutex);
        mJobs.push_back(std::move(job));
        // Counted before the lock is released, so no worker can subtract the job first.
        mPending.fetch_add(1, std::memory_order_acq_rel);
    }
    mWake.notify_one();
}

void WorkerPool::RunWorker() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mMutex);
            mWake.wait(lock, [this] { return mStopping || !mJobs.empty(); });
            if (mJobs.empty()) {
                return;  // stopping, and every job has been taken
            }
            job = std::move(mJobs.front());
            mJobs.pop_front();
        }
        job();  // a packaged task: what the job throws goes to its future
        job = nullptr;
        mPending.fetch_sub(1, std::memory_order_acq_rel);
    }
}

}  // namespace engine
