#pragma once

#include "engine/scene/Component.h"

namespace kiln {

// A component a view switches on and off with itself.
class IUIViewComponent {
public:
    virtual ~IUIViewComponent() = default;
    virtual bool ComponentEnabled() const = 0;
    virtual void EnableComponent() = 0;
    virtual void DisableComponent() = 0;
};

// A component a view prepares each time it registers its components.
class IUIPreloadViewComponent {
public:
    virtual ~IUIPreloadViewComponent() = default;
    virtual void Load() = 0;
};

// Base of the widgets a view switches: the switch is the component's own
// enabled flag.
class UIViewComponent : public engine::Component, public IUIViewComponent {
public:
    bool ComponentEnabled() const override { return enabled(); }
    void EnableComponent() override { SetEnabled(true); }
    void DisableComponent() override { SetEnabled(false); }

protected:
    UIViewComponent() = default;
    UIViewComponent(const UIViewComponent& other) = default;
};

}  // namespace kiln

namespace engine {
class GameObject;
}

namespace kiln {

// EnableComponent on every view component of the active objects from `root`
// down (the root included), in hierarchy order.
void EnableViewComponents(engine::GameObject& root);

}  // namespace kiln
