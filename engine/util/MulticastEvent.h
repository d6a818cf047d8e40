#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

// A list of handlers called in subscription order. Subscribing returns a token
// that unsubscribes (handlers are not comparable). Raising allocates nothing;
// a handler removed during a raise is not called afterwards in that raise, and
// one subscribed during a raise is called in it.
//
// Handlers live on the heap and removal during a raise only marks the entry:
// a handler that unsubscribes itself (or subscribes another) keeps running on
// an intact object, and no later handler is skipped.
template <typename... Args>
class MulticastEvent {
public:
    using Handler = std::function<void(Args...)>;
    using Token = std::uint64_t;

    MulticastEvent() = default;
    MulticastEvent(const MulticastEvent& other) { CopyFrom(other); }
    MulticastEvent& operator=(const MulticastEvent& other) {
        if (this != &other) {
            mHandlers.clear();
            CopyFrom(other);
        }
        return *this;
    }
    MulticastEvent(MulticastEvent&&) noexcept = default;
    MulticastEvent& operator=(MulticastEvent&&) noexcept = default;

    Token Subscribe(Handler handler) {
        const Token token = ++mLastToken;
        mHandlers.push_back({token, std::make_unique<Handler>(std::move(handler))});
        ++mLive;
        return token;
    }
    // False when the token is not subscribed.
    bool Unsubscribe(Token token) {
        if (token == kRemoved) return false;
        for (std::size_t i = 0; i < mHandlers.size(); ++i) {
            if (mHandlers[i].token == token) {
                --mLive;
                if (mRaising > 0) {
                    mHandlers[i].token = kRemoved;
                    mHasRemoved = true;
                } else {
                    mHandlers.erase(mHandlers.begin() + static_cast<std::ptrdiff_t>(i));
                }
                return true;
            }
        }
        return false;
    }
    bool Empty() const { return mLive == 0; }
    std::size_t Count() const { return mLive; }

    void Invoke(Args... args) const {
        ++mRaising;
        struct Lower {
            const MulticastEvent* event;
            ~Lower() {
                if (--event->mRaising == 0 && event->mHasRemoved) event->Compact();
            }
        } lower{this};
        for (std::size_t i = 0; i < mHandlers.size(); ++i) {
            if (mHandlers[i].token == kRemoved) continue;
            // The handler object stays put even if the list grows under it.
            Handler& handler = *mHandlers[i].handler;
            handler(args...);
        }
    }

private:
    static constexpr Token kRemoved = 0;
    struct Entry {
        Token token;
        std::unique_ptr<Handler> handler;
    };

    void CopyFrom(const MulticastEvent& other) {
        mHandlers.reserve(other.mLive);
        for (const Entry& entry : other.mHandlers) {
            if (entry.token != kRemoved) mHandlers.push_back({entry.token, std::make_unique<Handler>(*entry.handler)});
        }
        mLive = other.mLive;
        mLastToken = other.mLastToken;
    }
    void Compact() const {
        mHasRemoved = false;
        mHandlers.erase(std::remove_if(mHandlers.begin(), mHandlers.end(),
                                       [](const Entry& entry) { return entry.token == kRemoved; }),
                        mHandlers.end());
    }

    // Mutable so a raise (const, like calling a delegate) can drop the
    // entries its handlers removed once it ends.
    mutable std::vector<Entry> mHandlers;
    mutable int mRaising = 0;
    mutable bool mHasRemoved = false;
    std::size_t mLive = 0;
    Token mLastToken = 0;
};

}  // namespace engine
