#pragma once

#include <memory>
#include <vector>

#include "engine/math/Vector2.h"
#include "engine/scene/Component.h"
#include "engine/scene/Transform.h"
#include "engine/ui/EventHandlers.h"

namespace engine {

class Graphic;

// Hit-tests the graphics of the canvas on its object. A graphic belongs to the
// raycaster of its nearest canvas that has one; while that raycaster is off
// (or inactive), nothing of that canvas is hit.
class GraphicRaycaster : public Component {
public:
    std::unique_ptr<Component> Clone() const override { return std::make_unique<GraphicRaycaster>(*this); }
};

// Where pointer events go: every raycast-target graphic under the point, the
// topmost first. Topmost is the highest effective canvas sort order, then the
// latest in hierarchy order (drawn last).
class EventSystem {
public:
    static std::vector<Graphic*> RaycastAll(Vector2 screenPoint);

    // The nearest object at or above `object` with an active, enabled
    // component implementing T, or null.
    template <typename T>
    static GameObject* GetEventHandler(GameObject* object);
    // Calls `call` on every active, enabled T of the nearest such object;
    // returns that object or null.
    template <typename T, typename Call>
    static GameObject* ExecuteHierarchy(GameObject* object, Call call);
};

// The UI input module: turns test-raised pointer events into handler calls.
// While it is off (or inactive) nothing is dispatched. One pointer.
class InputModule : public Component {
public:
    std::unique_ptr<Component> Clone() const override { return std::make_unique<InputModule>(*this); }

    // Pixels a pressed pointer must move before a drag begins.
    float dragThreshold = 10.0f;

    // Each returns false when the module is off and nothing was dispatched.
    // Down: hover update, then down to the press handler.
    bool PointerDown(Vector2 screenPoint);
    // Move: hover update; while pressed, begin drag past the threshold, then drag.
    bool PointerMove(Vector2 screenPoint);
    // Up: up to the press handler, click when the click handler under the
    // point is the one that took the press, end drag when dragging.
    bool PointerUp(Vector2 screenPoint);
    // Down and up at one point.
    bool Click(Vector2 screenPoint);

    // Fingers: each goes on the touch screen (Touchscreen), where the HUD's
    // buttons read every finger; the first finger down also drives the
    // pointer events above, as a touch device's primary pointer does. False
    // when the module is off or the touch screen refused the finger.
    bool TouchDown(int fingerId, Vector2 screenPoint);
    bool TouchMove(int fingerId, Vector2 screenPoint);
    bool TouchUp(int fingerId, Vector2 screenPoint);

    bool pressed() const { return mPressed; }
    const PointerEventData& pointer() const { return mData; }

protected:
    // A module switched off drops the press it was tracking.
    void OnDisable() override;

private:
    bool Active() const { return isActiveAndEnabled(); }
    void Hover(GameObject* target);

    PointerEventData mData;
    bool mPressed = false;
    Ref<GameObject> mClickHandler;
    std::vector<Ref<GameObject>> mHovered;  // deepest first
    Ref<GameObject> mPress;
    Ref<GameObject> mDrag;
    int mPointerFinger = -1;  // the finger that drives the pointer, or -1
};

template <typename T>
GameObject* EventSystem::GetEventHandler(GameObject* object) {
    for (GameObject* at = object; at != nullptr;) {
        for (T* handler : at->GetComponents<T>()) {
            if (auto* component = dynamic_cast<Component*>(handler); component && component->isActiveAndEnabled()) {
                return at;
            }
        }
        Transform* parent = at->transform()->parent();
        at = parent == nullptr ? nullptr : parent->gameObject();
    }
    return nullptr;
}

template <typename T, typename Call>
GameObject* EventSystem::ExecuteHierarchy(GameObject* object, Call call) {
    GameObject* target = GetEventHandler<T>(object);
    if (target != nullptr) {
        for (T* handler : target->GetComponents<T>()) {
            if (auto* component = dynamic_cast<Component*>(handler); component && component->isActiveAndEnabled()) {
                call(*handler);
            }
        }
    }
    return target;
}

}  // namespace engine
