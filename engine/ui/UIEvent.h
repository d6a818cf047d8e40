#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace engine {

// A UI callback list (a button's onClick, a slider's onValueChanged).
// Listeners added by code are called in the order they were added; editor
// listeners are authored data that only count here.
template <typename... Args>
class UIEvent {
public:
    using Listener = std::function<void(Args...)>;

    // Returns an id for RemoveListener.
    int AddListener(Listener listener) {
        mListeners.push_back({mNextId, std::move(listener)});
        return mNextId++;
    }
    // An unknown id is ignored.
    void RemoveListener(int id) {
        std::erase_if(mListeners, [id](const Entry& entry) { return entry.id == id; });
    }
    void RemoveAllListeners() { mListeners.clear(); }
    int listenerCount() const { return static_cast<int>(mListeners.size()); }

    int GetPersistentEventCount() const { return mPersistentCount; }
    void SetPersistentEventCount(int count) { mPersistentCount = count; }

    // Calls a snapshot, so that a listener may add or remove listeners.
    void Invoke(Args... args) const {
        const std::vector<Entry> snapshot = mListeners;
        for (const Entry& entry : snapshot) {
            entry.listener(args...);
        }
    }

private:
    struct Entry {
        int id;
        Listener listener;
    };
    std::vector<Entry> mListeners;
    int mNextId = 1;
    int mPersistentCount = 0;
};

}  // namespace engine
