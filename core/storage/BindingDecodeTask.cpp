/*
 * Runs one decode at a time on the worker pool and hands its result back through a callback posted
 * to the main thread. Each run carries a generation number, so an outcome that Wait has discarded
 * is not delivered when its posted callback is pumped.
 */
#include "core/storage/BindingDecodeTask.h"

#include "core/log/Logger.h"

#include <exception>

namespace kiln {

BindingDecodeTask::BindingDecodeTask(engine::WorkerPool& pool, engine::MainThreadDispatcher& dispatcher)
    : mPool(pool), mDispatcher(dispatcher) {}

BindingDecodeTask::~BindingDecodeTask() { Wait(); }

void BindingDecodeTask::Run(std::function<bool()> decode, std::function<void(bool)> onDecoded) {
    Wait();
    const std::uint64_t generation = ++mGeneration;
    mDecode = mPool.Submit(std::move(decode));
    const std::weak_ptr<BindingDecodeTask*> life = mLifeToken;
    mDispatcher.Post([life, generation, onDecoded = std::move(onDecoded)] {
        if (const std::shared_ptr<BindingDecodeTask*> self = life.lock()) {
            (*self)->Finish(generation, onDecoded);
        }
    });
}

void BindingDecodeTask::Wait() {
    if (mDecode.valid()) {
        mDecode.wait();
        mDecode = {};
        // With generation 1 in flight, a second Run waits, moves the count to 2 here and then to
        // 3, so the callback posted with 1 is dropped.
        ++mGeneration;
    }
}

void BindingDecodeTask::Finish(std::uint64_t generation, const std::function<void(bool)>& onDecoded) {
    if (generation != mGeneration || !mDecode.valid()) {
        return;  // discarded by a Wait meanwhile
    }
    bool result = false;
    try {
        result = mDecode.get();
    } catch (const std::exception& exception) {
        Logger::LogException(exception);
    }
    mDecode = {};
    onDecoded(result);
}

}  // namespace kiln
