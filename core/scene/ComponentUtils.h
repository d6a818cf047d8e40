#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/math/Bounds.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace kiln {

// Searches over the scene tree, children in sibling order. Every search takes
// a non-null object (std::invalid_argument otherwise) and returns null when
// nothing matches; names are compared exactly and case-sensitively.
class ComponentUtils {
public:
    // The object itself, else the first hit depth first over the children in order.
    static engine::GameObject* FindFirstInChildren(engine::GameObject* object, std::string_view name);
    // The object itself, else the same search over the children from the last to the first.
    static engine::GameObject* FindLastInChildren(engine::GameObject* object, std::string_view name);
    // Names starting with prefix; the object is depth 0 and nothing below
    // maxDepth is tested (-1: no limit).
    static engine::GameObject* FindFirstInChildrenPrefix(engine::GameObject* object, std::string_view prefix,
                                                         int maxDepth = -1);
    // Names containing pattern (ordinal).
    static engine::GameObject* FindFirstInChildrenContains(engine::GameObject* object, std::string_view pattern);
    // The object itself or its nearest ancestor with this name.
    static engine::GameObject* FindFirstInParents(engine::GameObject* object, std::string_view name);

    // A lazy pre-order walk: the transform, then each child's whole walk in
    // order. Child counts are read at each step, so children added during the
    // walk are visited.
    class ChildSequence {
    public:
        class Iterator {
        public:
            using value_type = engine::Transform*;
            using difference_type = std::ptrdiff_t;

            Iterator() = default;
            explicit Iterator(engine::Transform* start);

            engine::Transform* operator*() const { return mCurrent; }
            Iterator& operator++();
            void operator++(int) { ++*this; }
            bool operator==(const Iterator& other) const { return mCurrent == other.mCurrent; }

        private:
            engine::Transform* mCurrent = nullptr;
            // (transform, index of its next child to visit) from the start down to mCurrent.
            std::vector<std::pair<engine::Transform*, int>> mPath;
        };

        explicit ChildSequence(engine::Transform* start) : mStart(start) {}
        Iterator begin() const { return Iterator(mStart); }
        Iterator end() const { return Iterator(); }

    private:
        engine::Transform* mStart;
    };
    static ChildSequence VisitAllChildren(engine::Transform* transform);

    // A box from the object's position with zero size, grown by its
    // renderer's bounds (if any) and by each child's GetRenderBounds, so every
    // descendant's position is inside, renderer or not.
    static engine::Bounds GetRenderBounds(engine::GameObject* object);

    // Sets the layer of the object and all its descendants (pre-order).
    // updated becomes true when any layer changed and is never set back to false.
    static void SetLayerRecursively(engine::GameObject* object, int layer, bool& updated);
};

namespace framework {

// The screen framework's object helpers.
class ComponentUtils {
public:
    // "/" + name for a root; else the parent's path + "/" + name: "/root/child".
    static std::string GetPath(const engine::Transform* transform);

    // The object's first T, or a new one added to it.
    template <typename T>
    static T* GetOrAddComponent(engine::GameObject* object) {
        if (object == nullptr) {
            throw std::invalid_argument("ComponentUtils::GetOrAddComponent: the object is null");
        }
        if (T* existing = object->GetComponent<T>()) {
            return existing;
        }
        return object->AddComponent<T>();
    }
};

}  // namespace framework

}  // namespace kiln
