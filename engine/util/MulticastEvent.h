#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace engine {

// A list of handlers called in subscription order. Subscribing returns a token
// that unsubscribes (handlers are not comparable). Raising allocates nothing;
// a handler removed during a raise is not called afterwards in that raise.
template <typename... Args>
class MulticastEvent {
public:
    using Handler = std::function<void(Args...)>;
    using Token = std::uint64_t;

    Token Subscribe(Handler handler) {
        const Token token = ++mLastToken;
        mHandlers.push_back({token, std::move(handler)});
        return token;
    }
    // False when the token is not subscribed.
    bool Unsubscribe(Token token) {
        for (std::size_t i = 0; i < mHandlers.size(); ++i) {
            if (mHandlers[i].first == token) {
                mHandlers.erase(mHandlers.begin() + static_cast<std::ptrdiff_t>(i));
                return true;
            }
        }
        return false;
    }
    bool Empty() const { return mHandlers.empty(); }
    std::size_t Count() const { return mHandlers.size(); }

    void Invoke(Args... args) const {
        for (std::size_t i = 0; i < mHandlers.size(); ++i) {
            mHandlers[i].second(args...);
        }
    }

private:
    std::vector<std::pair<Token, Handler>> mHandlers;
    Token mLastToken = 0;
};

}  // namespace engine
