#pragma once

#include "core/records/StorageLog.h"
#include "engine/loop/Engine.h"
#include "engine/tasks/WorkerPool.h"

#include <exception>
#include <functional>
#include <future>
#include <memory>

namespace kiln {

// The worker threads on which the back-end bindings decode fetched data.
engine::WorkerPool& DecodeWorkers();

// Runs `decode` on a decode worker and hands its value to `onDecoded` on the
// main thread, in the engine dispatcher's next pump, which waits for the
// decode if it has not ended by then. The decode runs while the rest of the
// frame goes on, and its outcome always lands in the same frame, in the
// order the decodes were started, so runs repeat exactly.
//
// `decode` touches only what it owns (it captures its inputs by value or by
// shared ownership, never the database). A decode that throws is logged and
// hands over T's default, which callers read as a failure.
template <typename T>
void RunDecodeTask(std::function<T()> decode, std::function<void(T)> onDecoded) {
    auto future = std::make_shared<std::future<T>>(DecodeWorkers().Submit(std::move(decode)));
    engine::Engine::Current().dispatcher().Post([future, onDecoded = std::move(onDecoded)] {
        T value{};
        try {
            value = future->get();
        } catch (const std::exception& exception) {
            StorageLog::LogException(exception);
        }
        onDecoded(std::move(value));
    });
}

}  // namespace kiln
