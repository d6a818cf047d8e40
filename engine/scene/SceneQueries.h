/*
 * Provides the template halves of copying scene objects and searching them by type. The work that
 * needs no type goes to two plain functions in detail, one copying a tree and one walking the
 * objects; the templates add the casts to T. The searches pass a callback and an untyped context
 * pointer, through which the callback writes its result.
 */
#pragma once

// Object's templates over the whole scene; included by GameObject.h.

#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/scene/GameObject.h"
#include "engine/scene/Object.h"

namespace engine {

namespace detail {

GameObject* InstantiateTree(const GameObject* original, Transform* parent,
                            std::unordered_map<const Object*, Object*>& copies);
void VisitObjects(bool includeInactive, bool (*visit)(GameObject*, void*), void* context);

}  // namespace detail

template <typename T>
T* Object::Instantiate(const T* original, Transform* parent) {
    static_assert(std::is_base_of_v<GameObject, T> || std::is_base_of_v<Component, T>,
                  "Instantiate copies scene objects and components");
    if (original == nullptr || !original->IsAlive()) {
        throw std::invalid_argument("Instantiate: the original is null or destroyed");
    }
    // Filled during the copy with each original as key and its copy as value, which is how the
    // component branch finds its result.
    std::unordered_map<const Object*, Object*> copies;
    if constexpr (std::is_base_of_v<GameObject, T>) {
        return detail::InstantiateTree(original, parent, copies);
    } else {
        // A component is copied together with its whole game object; the caller gets the
        // counterpart of the component passed in.
        detail::InstantiateTree(original->gameObject(), parent, copies);
        return dynamic_cast<T*>(copies.at(original));
    }
}

template <typename T>
std::vector<T*> Object::FindObjectsOfType(bool includeInactive) {
    static_assert(std::is_polymorphic_v<T>, "FindObjectsOfType needs a class or interface type");
    std::vector<T*> found;
    detail::VisitObjects(
        includeInactive,
        [](GameObject* object, void* context) {
            auto& out = *static_cast<std::vector<T*>*>(context);
            for (int i = 0; i < object->componentCount(); ++i) {
                // The cast also matches an interface that a component implements. An object with
                // two matching components adds two entries, in component order.
                if (auto* typed = dynamic_cast<T*>(object->GetComponentAtIndex(i))) {
                    out.push_back(typed);
                }
            }
            return true;
        },
        &found);
    return found;
}

template <typename T>
T* Object::FindObjectOfType(bool includeInactive) {
    static_assert(std::is_polymorphic_v<T>, "FindObjectOfType needs a class or interface type");
    T* found = nullptr;
    detail::VisitObjects(
        includeInactive,
        [](GameObject* object, void* context) {
            for (int i = 0; i < object->componentCount(); ++i) {
                if (auto* typed = dynamic_cast<T*>(object->GetComponentAtIndex(i))) {
                    *static_cast<T**>(context) = typed;
                    // Returning false ends the visit, so the first match is kept; with no match
                    // found stays null.
                    return false;
                }
            }
            return true;
        },
        &found);
    return found;
}

}  // namespace engine
