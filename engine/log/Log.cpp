/*
 * Filters each log line, prints it to stderr and hands it to the registered listeners on the
 * calling thread. All shared state sits in one LogState; the listener list in it is not edited but
 * replaced by a new copy under a lock, so a writer can walk the list it took without holding the
 * lock. A removed listener can therefore still be in a list some writer is walking, and the
 * counters in ListenerSlot let RemoveListener wait out such calls.
 */
#include "engine/log/Log.h"

#include "engine/util/TypeName.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <typeinfo>
#include <vector>

namespace engine {
namespace {

// Held by shared_ptr, so a slot outlives its removal for as long as a writer still has an old list
// with it.
struct ListenerSlot {
    int Id = 0;
    LogListener Callback;
    // Calls in progress on any thread; RemoveListener waits for them to end.
    std::atomic<int> Active{0};
    std::atomic<bool> Removed{false};
};

using ListenerList = std::vector<std::shared_ptr<ListenerSlot>>;

struct LogState {
    std::atomic<LogType> Filter{LogType::Info};
    std::atomic<int> StderrMutes{0};
    std::mutex StderrMutex;

    // Writers copy the list pointer under the lock and call without it, so a
    // slow listener never blocks other writers or AddListener.
    std::mutex ListenersMutex;
    std::shared_ptr<const ListenerList> Listeners = std::make_shared<const ListenerList>();
    int NextId = 1;
};

LogState& State() {
    static LogState* state = new LogState();  // never destroyed: workers may log during exit
    return *state;
}

// The slots this thread is calling right now, so a listener can remove itself
// without waiting for its own call to end.
thread_local std::vector<const ListenerSlot*> tCallingSlots;

void WriteToStderr(LogType type, std::string_view message, std::string_view stackTrace) {
    LogState& state = State();
    // One lock for both prints keeps a stack trace directly below its message. A view need not end
    // in a zero, hence the explicit lengths.
    std::lock_guard lock(state.StderrMutex);
    std::fprintf(stderr, "[%s] %.*s\n", LogTypeName(type), static_cast<int>(message.size()), message.data());
    if (!stackTrace.empty()) {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(stackTrace.size()), stackTrace.data());
    }
}


}  // namespace

const char* LogTypeName(LogType type) {
    switch (type) {
        case LogType::Info: return "info";
        case LogType::Warning: return "warning";
        case LogType::Error: return "error";
        case LogType::Exception: return "exception";
    }
    return "unknown";
}

void Log::Info(std::string_view message) { Write(LogType::Info, message, {}); }
void Log::Warning(std::string_view message) { Write(LogType::Warning, message, {}); }
void Log::Error(std::string_view message) { Write(LogType::Error, message, {}); }

void Log::Exception(std::string_view message, std::string_view stackTrace) {
    Write(LogType::Exception, message, stackTrace);
}

void Log::Exception(const std::exception& exception) {
    Write(LogType::Exception, QualifiedTypeName(typeid(exception)) + ": " + exception.what(), {});
}

void Log::Write(LogType type, std::string_view message, std::string_view stackTrace) {
    LogState& state = State();
    // Compares by enum order: with the filter at Warning, Info is dropped here and the other three
    // go on.
    if (type < state.Filter.load(std::memory_order_relaxed)) {
        return;
    }
    if (state.StderrMutes.load(std::memory_order_relaxed) == 0) {
        WriteToStderr(type, message, stackTrace);
    }

    std::shared_ptr<const ListenerList> listeners;
    {
        std::lock_guard lock(state.ListenersMutex);
        listeners = state.Listeners;
    }
    for (const std::shared_ptr<ListenerSlot>& slot : *listeners) {
        // Raise Active before reading Removed, and RemoveListener sets Removed
        // before reading Active (both sequentially consistent): either this
        // call sees the removal and skips, or the remover sees it and waits.
        slot->Active.fetch_add(1);
        if (!slot->Removed.load()) {
            tCallingSlots.push_back(slot.get());
            // An exception from a listener stops here, so the remaining listeners still get the
            // line and Active is still lowered. The report goes straight to stderr, past filter
            // and mutes; sending it through Write would call the failing listener again.
            try {
                slot->Callback(message, stackTrace, type);
            } catch (const std::exception& e) {
                WriteToStderr(LogType::Exception, std::string("log listener threw: ") + e.what(), {});
            } catch (...) {
                WriteToStderr(LogType::Exception, "log listener threw a non-standard exception", {});
            }
            tCallingSlots.pop_back();
        }
        slot->Active.fetch_sub(1);
        slot->Active.notify_all();
    }
}

void Log::SetFilter(LogType lowestWritten) { State().Filter.store(lowestWritten, std::memory_order_relaxed); }

LogType Log::Filter() { return State().Filter.load(std::memory_order_relaxed); }

int Log::AddListener(LogListener listener) {
    if (!listener) {
        throw std::invalid_argument("Log::AddListener: empty listener");
    }
    LogState& state = State();
    auto slot = std::make_shared<ListenerSlot>();
    slot->Callback = std::move(listener);
    std::lock_guard lock(state.ListenersMutex);
    slot->Id = state.NextId++;
    // Writers may be walking the current list, so a copy gets the new slot and then takes its
    // place; a line already being delivered does not reach the new listener.
    auto next = std::make_shared<ListenerList>(*state.Listeners);
    next->push_back(std::move(slot));
    state.Listeners = std::move(next);
    return state.Listeners->back()->Id;
}

bool Log::RemoveListener(int id) {
    LogState& state = State();
    std::shared_ptr<ListenerSlot> removed;
    {
        std::lock_guard lock(state.ListenersMutex);
        const ListenerList& current = *state.Listeners;
        auto it = std::find_if(current.begin(), current.end(), [id](const auto& slot) { return slot->Id == id; });
        if (it == current.end()) {
            return false;
        }
        removed = *it;
        auto next = std::make_shared<ListenerList>();
        next->reserve(current.size() - 1);
        for (const auto& slot : current) {
            if (slot->Id != id) {
                next->push_back(slot);
            }
        }
        state.Listeners = std::move(next);
    }
    // The lock is released by now, so a listener still running can add or remove listeners while
    // this thread waits.
    removed->Removed.store(true);
    // A listener that logs is called again inside its own call, so this thread can hold the slot
    // more than once. If it is in two nested calls and another thread is in one, Active is 3 and
    // own is 2, and the wait lasts until Active is 2.
    const int own = static_cast<int>(std::count(tCallingSlots.begin(), tCallingSlots.end(), removed.get()));
    for (int active = removed->Active.load(); active != own; active = removed->Active.load()) {
        removed->Active.wait(active);
    }
    return true;
}

void Log::MuteStderr(bool mute) { State().StderrMutes.fetch_add(mute ? 1 : -1); }

}  // namespace engine
