#pragma once

#include <functional>

namespace kiln {

// Tags a class as a UI event; controllers post events up their ancestors.
class UIEvent {
public:
    virtual ~UIEvent() = default;
};

class UIEventHandlerContextBase {
public:
    virtual ~UIEventHandlerContextBase() = default;
    virtual void Call(const UIEvent& uiEvent) = 0;
};

template <typename T>
class UIEventHandlerContext final : public UIEventHandlerContextBase {
public:
    using EventHandlerDelegate = std::function<void(const T&)>;

    explicit UIEventHandlerContext(EventHandlerDelegate handler) : mEventHandler(std::move(handler)) {}

    // Does nothing for an event of another type.
    void Call(const UIEvent& uiEvent) override {
        if (const auto* typed = dynamic_cast<const T*>(&uiEvent)) {
            mEventHandler(*typed);
        }
    }

private:
    EventHandlerDelegate mEventHandler;
};

}  // namespace kiln
