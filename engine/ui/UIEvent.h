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

    // Calls a snapshot, so that a listener may add or remove listeners. The
    // outermost call reuses one buffer, so events raised every frame (a
    // scroll view's) allocate nothing once it has grown. Events live in
    // components, whose memory outlasts the callbacks even when a listener
    // destroys its own object, so the buffer is still there afterwards.
    void Invoke(Args... args) const {
        if (mInvoking) {
            const std::vector<Entry> snapshot = mListeners;
            for (const Entry& entry : snapshot) {
                entry.listener(args...);
            }
            return;
        }
        struct Scope {
            const UIEvent& event;
            explicit Scope(const UIEvent& e) : event(e) { event.mInvoking = true; }
            ~Scope() {
                event.mSnapshot.clear();
                event.mInvoking = false;
            }
        } scope(*this);
        mSnapshot.assign(mListeners.begin(), mListeners.end());
        for (const Entry& entry : mSnapshot) {
            entry.listener(args...);
        }
    }

private:
    struct Entry {
        int id;
        Listener listener;
    };
    std::vector<Entry> mListeners;
    mutable std::vector<Entry> mSnapshot;
    mutable bool mInvoking = false;
    int mNextId = 1;
    int mPersistentCount = 0;
};

}  // namespace engine
