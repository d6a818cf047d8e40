/*
 * Searches and walks a scene hierarchy through its transforms: it finds objects by name downwards
 * or upwards, iterates over a subtree, merges render bounds, sets layers and builds paths. The
 * downward walks go depth first and begin with the given object, so that object can be its own
 * match. Public calls reject a null start with std::invalid_argument, and the recursive helpers
 * rely on that check having been made.
 */
#include "core/scene/ComponentUtils.h"

#include <stdexcept>
#include <string>

#include "engine/rendering/Renderer.h"

namespace kiln {

using engine::GameObject;
using engine::Transform;

namespace {

// Returns the object so that the check can sit inside the call that uses it; operation names the
// public method in the error text.
GameObject* Checked(GameObject* object, const char* operation) {
    if (object == nullptr) {
        throw std::invalid_argument(std::string("ComponentUtils::") + operation + ": the object is null");
    }
    return object;
}

// Tests an object before its children and finishes one child's subtree before the next sibling, so
// a deep match under the first child beats a direct second child. The start has depth 0: a
// maxDepth of 0 tests the start alone, 1 adds its direct children, and a negative value sets no
// limit.
template <typename Matches>
GameObject* FindFirst(GameObject* object, const Matches& matches, int depth, int maxDepth) {
    if (matches(object->name())) {
        return object;
    }
    if (maxDepth >= 0 && depth >= maxDepth) {
        return nullptr;
    }
    Transform* transform = object->transform();
    for (int i = 0; i < transform->childCount(); ++i) {
        if (GameObject* found = FindFirst(transform->GetChild(i)->gameObject(), matches, depth + 1, maxDepth)) {
            return found;
        }
    }
    return nullptr;
}

// Takes children from last to first but still tests the object before them, so this is not the
// exact reverse of FindFirst: when a parent and its child share the name, both searches give the
// parent.
GameObject* FindLast(GameObject* object, std::string_view name) {
    if (object->name() == name) {
        return object;
    }
    Transform* transform = object->transform();
    for (int i = transform->childCount() - 1; i >= 0; --i) {
        if (GameObject* found = FindLast(transform->GetChild(i)->gameObject(), name)) {
            return found;
        }
    }
    return nullptr;
}

// Sets updated to true on a change and does not clear it, so the caller starts it at false and can
// gather several calls in one flag. Children are visited even when the object already has the
// layer.
void SetLayer(GameObject* object, int layer, bool& updated) {
    if (object->layer() != layer) {
        object->SetLayer(layer);
        updated = true;
    }
    Transform* transform = object->transform();
    for (int i = 0; i < transform->childCount(); ++i) {
        SetLayer(transform->GetChild(i)->gameObject(), layer, updated);
    }
}

}  // namespace

GameObject* ComponentUtils::FindFirstInChildren(GameObject* object, std::string_view name) {
    const auto matches = [name](const std::string& candidate) { return candidate == name; };
    return FindFirst(Checked(object, "FindFirstInChildren"), matches, 0, -1);
}

GameObject* ComponentUtils::FindLastInChildren(GameObject* object, std::string_view name) {
    return FindLast(Checked(object, "FindLastInChildren"), name);
}

GameObject* ComponentUtils::FindFirstInChildrenPrefix(GameObject* object, std::string_view prefix, int maxDepth) {
    // An empty prefix matches any name, so the search then returns the starting object.
    const auto matches = [prefix](const std::string& candidate) { return candidate.starts_with(prefix); };
    return FindFirst(Checked(object, "FindFirstInChildrenPrefix"), matches, 0, maxDepth);
}

GameObject* ComponentUtils::FindFirstInChildrenContains(GameObject* object, std::string_view pattern) {
    const auto matches = [pattern](const std::string& candidate) {
        return candidate.find(pattern) != std::string::npos;
    };
    return FindFirst(Checked(object, "FindFirstInChildrenContains"), matches, 0, -1);
}

GameObject* ComponentUtils::FindFirstInParents(GameObject* object, std::string_view name) {
    // Starts at the object itself and climbs to the root, so the nearest match wins.
    for (Transform* t = Checked(object, "FindFirstInParents")->transform(); t != nullptr; t = t->parent()) {
        if (t->gameObject()->name() == name) {
            return t->gameObject();
        }
    }
    return nullptr;
}

ComponentUtils::ChildSequence::Iterator::Iterator(Transform* start) : mCurrent(start) {
    // Each path entry pairs a transform with the index of its next child to visit. A null start
    // leaves the path empty, which is also the state of a finished walk.
    if (start != nullptr) {
        mPath.emplace_back(start, 0);
    }
}

ComponentUtils::ChildSequence::Iterator& ComponentUtils::ChildSequence::Iterator::operator++() {
    // Goes down from the deepest entry that still has an unvisited child and drops exhausted
    // entries on the way. A root R with children A and B, where A has a child C, gives R, A, C, B.
    while (!mPath.empty()) {
        auto& [transform, next] = mPath.back();
        if (next < transform->childCount()) {
            Transform* child = transform->GetChild(next);
            // Advanced before emplace_back, because next refers into mPath and growing the path
            // can move its entries.
            ++next;
            mPath.emplace_back(child, 0);
            mCurrent = child;
            return *this;
        }
        mPath.pop_back();
    }
    mCurrent = nullptr;
    return *this;
}

ComponentUtils::ChildSequence ComponentUtils::VisitAllChildren(Transform* transform) {
    if (transform == nullptr) {
        throw std::invalid_argument("ComponentUtils::VisitAllChildren: the transform is null");
    }
    return ChildSequence(transform);
}

engine::Bounds ComponentUtils::GetRenderBounds(GameObject* object) {
    Checked(object, "GetRenderBounds");
    Transform* transform = object->transform();
    // Starts as a zero-size box at the object's position, so objects without a renderer still
    // widen the result. An empty parent at x = 0 with a child at x = 10 whose renderer spans 9 to
    // 11 gives 0 to 11.
    engine::Bounds bounds(transform->position(), engine::Vector3::Zero());
    if (const auto* renderer = object->GetComponent<engine::Renderer>()) {
        bounds.Encapsulate(renderer->bounds());
    }
    for (int i = 0; i < transform->childCount(); ++i) {
        bounds.Encapsulate(GetRenderBounds(transform->GetChild(i)->gameObject()));
    }
    return bounds;
}

void ComponentUtils::SetLayerRecursively(GameObject* object, int layer, bool& updated) {
    SetLayer(Checked(object, "SetLayerRecursively"), layer, updated);
}

namespace framework {

std::string ComponentUtils::GetPath(const Transform* transform) {
    if (transform == nullptr) {
        throw std::invalid_argument("ComponentUtils::GetPath: the transform is null");
    }
    const std::string own = "/" + transform->gameObject()->name();
    // The parents' path is built first, so names run from the root down: a Button under Panel
    // under Root gives "/Root/Panel/Button".
    return transform->parent() == nullptr ? own : GetPath(transform->parent()) + own;
}

}  // namespace framework

}  // namespace kiln
