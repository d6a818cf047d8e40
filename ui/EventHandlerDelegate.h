#pragma once

#include <cstddef>
#include <cstring>
#include <functional>
#include <string_view>
#include <typeindex>
#include <typeinfo>

namespace kiln {

// A handler bound to a target object and one of its methods, taking a T.
// Two delegates are equal when they name the same target and method, so a
// listener can be removed by building the same delegate again:
//   controller.RemoveListener<TimelineEventMarker>({this, &Screen::OnEvent});
template <typename T>
class EventHandlerDelegate {
public:
    // The simple name of the handler's type, used in listener messages.
    static constexpr std::string_view TypeName = "EventHandlerDelegate";

    EventHandlerDelegate() = default;

    template <typename C>
    EventHandlerDelegate(C* target, void (C::*method)(const T&))
        : mTarget(target), mMethodType(typeid(method)), mCall([target, method](const T& value) {
              (target->*method)(value);
          }) {
        static_assert(sizeof(method) <= sizeof(mMethod), "member pointer too large");
        std::memcpy(mMethod, &method, sizeof(method));
    }

    // A free function (no target).
    EventHandlerDelegate(void (*function)(const T&))
        : mMethodType(typeid(function)), mCall(function) {
        static_assert(sizeof(function) <= sizeof(mMethod), "function pointer too large");
        std::memcpy(mMethod, &function, sizeof(function));
    }

    explicit operator bool() const { return static_cast<bool>(mCall); }
    void operator()(const T& value) const { mCall(value); }

    const void* Target() const { return mTarget; }

    friend bool operator==(const EventHandlerDelegate& a, const EventHandlerDelegate& b) {
        return a.mTarget == b.mTarget && a.mMethodType == b.mMethodType &&
               std::memcmp(a.mMethod, b.mMethod, sizeof(a.mMethod)) == 0;
    }

    std::size_t Hash() const {
        std::size_t hash = std::hash<const void*>{}(mTarget) ^ (mMethodType.hash_code() << 1);
        for (unsigned char byte : mMethod) {
            hash = hash * 31u + byte;
        }
        return hash;
    }

private:
    const void* mTarget = nullptr;
    std::type_index mMethodType = typeid(void);
    // The method pointer's bytes, zero-padded: its identity.
    unsigned char mMethod[2 * sizeof(void*)] = {};
    std::function<void(const T&)> mCall;
};

}  // namespace kiln
