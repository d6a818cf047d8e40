#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace kiln {

template <typename Signature>
class FunctionRef;

// A non-owning reference to a callable, for the per-step query callbacks:
// making and calling one never allocates (a std::function may). The callable
// must outlive the call it is passed to, which every synchronous query meets.
template <typename R, typename... Args>
class FunctionRef<R(Args...)> {
public:
    template <typename F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> && std::is_invocable_r_v<R, F&, Args...>)
    FunctionRef(F&& callable) noexcept  // NOLINT(google-explicit-constructor): passed like a lambda
        : mObject(const_cast<void*>(static_cast<const void*>(std::addressof(callable)))),
          mCall([](void* object, Args... args) -> R {
              return (*static_cast<std::remove_reference_t<F>*>(object))(std::forward<Args>(args)...);
          }) {}

    R operator()(Args... args) const { return mCall(mObject, std::forward<Args>(args)...); }

private:
    void* mObject;
    R (*mCall)(void*, Args...);
};

}  // namespace kiln
