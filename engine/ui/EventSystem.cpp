/*
 * Finds the graphics under a screen point and turns pointer and touch input into handler calls.
 * Each pointer step hit-tests first, updates the one shared event record, then sends events to the
 * nearest object that handles them. Press, drag and click targets are chosen on pointer down and
 * held as references, which are checked for null before later use because a handler may have
 * changed things in between. Touches are all recorded, but a single finger drives the pointer.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>

#include "engine/scene/Object.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Input.h"
#include "engine/ui/Touchscreen.h"

namespace engine {

namespace {

// The raycaster that hit-tests this graphic: that of its nearest canvas
// with one.
const GraphicRaycaster* RaycasterOf(const Graphic& graphic) {
    // Canvases without a raycaster are passed over in favour of an outer one. Whether the
    // raycaster is enabled is left to RaycastAll.
    for (Canvas* canvas = graphic.canvas(); canvas != nullptr;) {
        if (auto* raycaster = canvas->GetComponent<GraphicRaycaster>()) {
            return raycaster;
        }
        Transform* parent = canvas->transform()->parent();
        canvas = parent == nullptr ? nullptr : Canvas::Of(*parent->gameObject());
    }
    return nullptr;
}

// Sibling indices from the scene root down: lexicographic order is
// hierarchy (draw) order.
std::vector<int> HierarchyPath(const Transform* transform) {
    // Collected from the object upwards, then reversed: the third child of the second root object
    // gives [1, 2].
    std::vector<int> path;
    for (const Transform* at = transform; at != nullptr; at = at->parent()) {
        path.push_back(at->GetSiblingIndex());
    }
    std::reverse(path.begin(), path.end());
    return path;
}

}  // namespace

std::vector<Graphic*> EventSystem::RaycastAll(Vector2 screenPoint) {
    // Canvases are refitted first so that the hit tests use rectangles matching the current screen
    // size.
    for (Canvas* canvas : Object::FindObjectsOfType<Canvas>()) {
        canvas->FitToScreen();
    }
    struct Hit {
        Graphic* graphic;
        int order;
        std::vector<int> path;
    };
    std::vector<Hit> hits;
    for (Graphic* graphic : Object::FindObjectsOfType<Graphic>()) {
        const GraphicRaycaster* raycaster = RaycasterOf(*graphic);
        if (raycaster == nullptr || !raycaster->isActiveAndEnabled() || !graphic->Raycast(screenPoint)) {
            continue;
        }
        // canvas() cannot be null here, since finding a raycaster started from it.
        hits.push_back({graphic, graphic->canvas()->EffectiveSortingOrder(), HierarchyPath(graphic->transform())});
    }
    // Both keys sort descending, putting the topmost graphic first. A longer path beats its own
    // prefix, so a child at [0, 2, 1] comes before its parent at [0, 2].
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
        if (a.order != b.order) return a.order > b.order;
        return a.path > b.path;
    });
    std::vector<Graphic*> result;
    result.reserve(hits.size());
    for (const Hit& hit : hits) {
        result.push_back(hit.graphic);
    }
    return result;
}

namespace {

GameObject* TopmostAt(Vector2 screenPoint) {
    const std::vector<Graphic*> hits = EventSystem::RaycastAll(screenPoint);
    return hits.empty() ? nullptr : hits.front()->gameObject();
}

}  // namespace

// The target and all its ancestors count as hovered. Moving between two siblings therefore exits
// one and enters the other, while their shared parents hear nothing. A null target gives an empty
// chain, so everything exits.
void InputModule::Hover(GameObject* target) {
    std::vector<GameObject*> chain;
    for (GameObject* at = target; at != nullptr;) {
        chain.push_back(at);
        Transform* parent = at->transform()->parent();
        at = parent == nullptr ? nullptr : parent->gameObject();
    }
    auto inChain = [&chain](GameObject* object) { return std::find(chain.begin(), chain.end(), object) != chain.end(); };
    // Exits for objects no longer under the pointer, deepest first.
    const std::vector<Ref<GameObject>> previous = mHovered;
    // Walks a copy, because a handler that disables this module makes OnDisable clear mHovered.
    for (const Ref<GameObject>& old : previous) {
        GameObject* object = old.Get();
        if (object != nullptr && !inChain(object)) {
            for (IPointerExitHandler* handler : object->GetComponents<IPointerExitHandler>()) {
                // The handler interfaces are not Components, so a cross-cast is needed to read the
                // enabled state. It is read just before each call, so a handler switched off by an
                // earlier one is skipped.
                if (auto* c = dynamic_cast<Component*>(handler); c && c->isActiveAndEnabled()) handler->OnPointerExit(mData);
            }
        }
    }
    std::vector<Ref<GameObject>> hovered;
    for (GameObject* object : chain) {
        const bool wasHovered = std::any_of(previous.begin(), previous.end(),
                                            [object](const Ref<GameObject>& r) { return r.Get() == object; });
        hovered.emplace_back(object);
        if (!wasHovered) {
            for (IPointerEnterHandler* handler : object->GetComponents<IPointerEnterHandler>()) {
                if (auto* c = dynamic_cast<Component*>(handler); c && c->isActiveAndEnabled()) handler->OnPointerEnter(mData);
            }
        }
    }
    mHovered = std::move(hovered);
    mData.pointerEnter = target;
}

bool InputModule::PointerDown(Vector2 screenPoint) {
    if (!Active()) return false;
    Input::NotePointerDown();
    GameObject* target = TopmostAt(screenPoint);
    // The delta needs the old position, so it is computed before the position is overwritten.
    mData.delta = screenPoint - mData.position;
    mData.position = screenPoint;
    mData.pressPosition = screenPoint;
    mData.pointerCurrentRaycast = target;
    mData.dragging = false;
    mData.eligibleForClick = true;
    Hover(target);
    GameObject* press = EventSystem::ExecuteHierarchy<IPointerDownHandler>(
        target, [this](IPointerDownHandler& h) { h.OnPointerDown(mData); });
    // Without a down handler, a click handler still takes the press.
    mClickHandler = EventSystem::GetEventHandler<IPointerClickHandler>(target);
    if (press == nullptr) press = mClickHandler.Get();
    mPress = press;
    mData.pointerPress = press;
    // The drag target is only remembered here; it gets no event until the pointer has moved far
    // enough.
    mDrag = EventSystem::GetEventHandler<IDragHandler>(target);
    mData.pointerDrag = mDrag.Get();
    mPressed = true;
    return true;
}

bool InputModule::PointerMove(Vector2 screenPoint) {
    if (!Active()) return false;
    GameObject* target = TopmostAt(screenPoint);
    mData.delta = screenPoint - mData.position;
    mData.position = screenPoint;
    mData.pointerCurrentRaycast = target;
    Hover(target);
    GameObject* drag = mDrag.Get();
    // Without a press or a drag target, a move only updates the hover.
    if (!mPressed || drag == nullptr) return true;
    // Distance is measured from the press point, not the last move, and compared squared to avoid
    // a root. With a threshold of 10, an offset of (6, 8) gives 100 >= 100 and starts the drag.
    if (!mData.dragging &&
        (screenPoint - mData.pressPosition).SqrMagnitude() >= dragThreshold * dragThreshold) {
        EventSystem::ExecuteHierarchy<IBeginDragHandler>(drag, [this](IBeginDragHandler& h) { h.OnBeginDrag(mData); });
        // Set after the begin handlers, which therefore still see dragging as false.
        mData.dragging = true;
        // A drag taken by another object ends the press: no click follows.
        if (mPress.Get() != drag) {
            // When one object holds both press and drag this block is skipped, so a click can
            // still follow the drag.
            if (GameObject* press = mPress.Get()) {
                EventSystem::ExecuteHierarchy<IPointerUpHandler>(press, [this](IPointerUpHandler& h) { h.OnPointerUp(mData); });
            }
            mData.eligibleForClick = false;
            mPress = nullptr;
            mData.pointerPress = nullptr;
        }
    }
    // The move that starts a drag also delivers its first OnDrag.
    if (mData.dragging) {
        EventSystem::ExecuteHierarchy<IDragHandler>(drag, [this](IDragHandler& h) { h.OnDrag(mData); });
    }
    return true;
}

bool InputModule::PointerUp(Vector2 screenPoint) {
    if (!Active()) return false;
    GameObject* target = TopmostAt(screenPoint);
    mData.delta = screenPoint - mData.position;
    mData.position = screenPoint;
    mData.pointerCurrentRaycast = target;
    // The up event goes to the pressed object wherever the pointer is now; a click also needs the
    // release to be over the click handler found on press.
    if (GameObject* press = mPress.Get()) {
        EventSystem::ExecuteHierarchy<IPointerUpHandler>(press, [this](IPointerUpHandler& h) { h.OnPointerUp(mData); });
        GameObject* clickHere = EventSystem::GetEventHandler<IPointerClickHandler>(target);
        // The null check matters: with no click handler on either side, the two nulls would
        // compare equal.
        if (mData.eligibleForClick && clickHere != nullptr && clickHere == mClickHandler.Get()) {
            EventSystem::ExecuteHierarchy<IPointerClickHandler>(
                clickHere, [this](IPointerClickHandler& h) { h.OnPointerClick(mData); });
        }
    }
    if (GameObject* drag = mDrag.Get(); drag != nullptr && mData.dragging) {
        EventSystem::ExecuteHierarchy<IEndDragHandler>(drag, [this](IEndDragHandler& h) { h.OnEndDrag(mData); });
    }
    // Cleared only after the up, click and end-drag handlers have read this state. Hover runs
    // last, so its handlers see the pointer as released.
    mPress = nullptr;
    mDrag = nullptr;
    mClickHandler = nullptr;
    mData.pointerPress = nullptr;
    mData.pointerDrag = nullptr;
    mData.dragging = false;
    mData.eligibleForClick = false;
    mPressed = false;
    Hover(target);
    return true;
}

bool InputModule::Click(Vector2 screenPoint) { return PointerDown(screenPoint) && PointerUp(screenPoint); }

bool InputModule::TouchDown(int fingerId, Vector2 screenPoint) {
    if (!Active() || !Touchscreen::Press(fingerId, screenPoint)) return false;
    // The first finger down drives the pointer. If finger 3 holds it, finger 5 is only recorded
    // and does not take over when 3 lifts; the next new touch does.
    if (mPointerFinger < 0) {
        mPointerFinger = fingerId;
        PointerDown(screenPoint);
    }
    return true;
}

bool InputModule::TouchMove(int fingerId, Vector2 screenPoint) {
    if (!Active() || !Touchscreen::Move(fingerId, screenPoint)) return false;
    if (fingerId == mPointerFinger) PointerMove(screenPoint);
    return true;
}

bool InputModule::TouchUp(int fingerId, Vector2 screenPoint) {
    if (!Active()) return false;
    // Records the final position before the release; the result of Release alone decides whether
    // the touch counts.
    Touchscreen::Move(fingerId, screenPoint);
    if (!Touchscreen::Release(fingerId)) return false;
    if (fingerId == mPointerFinger) {
        mPointerFinger = -1;
        PointerUp(screenPoint);
    }
    return true;
}

// Drops the press, drag and hover silently: no up, end-drag or exit events are sent.
void InputModule::OnDisable() {
    mPressed = false;
    mPointerFinger = -1;
    mPress = nullptr;
    mDrag = nullptr;
    mClickHandler = nullptr;
    mHovered.clear();
    mData = PointerEventData{};
}

}  // namespace engine
