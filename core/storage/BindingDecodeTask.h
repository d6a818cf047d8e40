#pragma once

#include "engine/tasks/MainThreadDispatcher.h"
#include "engine/tasks/WorkerPool.h"

#include <cstdint>
#include <functional>
#include <future>
#include <memory>

namespace kiln {

// One binding's decode of fetched data on a worker thread. Its outcome is
// taken on the main thread in the dispatcher's next pump after Run, which
// waits for the decode if it has not ended by then: the decode runs while
// the rest of the frame goes on, and a refresh lands in the same frame on
// every run, whatever the worker's speed.
//
// While a decode runs, it may read and change whatever its binding handed
// it; the main thread leaves those alone until it reports, and calls Wait
// before changing them otherwise (a Clear, a Reset, the binding's end).
// Main thread only; the pool and the dispatcher must outlive the task.
class BindingDecodeTask {
public:
    BindingDecodeTask(engine::WorkerPool& pool, engine::MainThreadDispatcher& dispatcher);
    ~BindingDecodeTask();
    BindingDecodeTask(const BindingDecodeTask&) = delete;
    BindingDecodeTask& operator=(const BindingDecodeTask&) = delete;

    // Starts `decode` on a worker; `onDecoded` hears its result on the main
    // thread. A decode that throws is logged and reads as false.
    void Run(std::function<bool()> decode, std::function<void(bool)> onDecoded);
    // Blocks until a decode in flight has ended and discards its outcome.
    void Wait();
    bool Running() const { return mDecode.valid(); }

private:
    void Finish(std::uint64_t generation, const std::function<void(bool)>& onDecoded);

    engine::WorkerPool& mPool;
    engine::MainThreadDispatcher& mDispatcher;
    std::future<bool> mDecode;
    std::uint64_t mGeneration = 0;
    // The posted outcome holds it weakly, so it reaches nothing once the task is gone.
    std::shared_ptr<BindingDecodeTask*> mLifeToken = std::make_shared<BindingDecodeTask*>(this);
};

}  // namespace kiln
