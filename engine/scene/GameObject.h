#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {

class Scene;
class Transform;

namespace detail {
class World;
struct SceneData;
}

// A scene object: a name, a tag, a layer, an active switch, a transform (always
// its first component) and further components in the order they were added.
// The engine owns every scene object; code holds plain pointers for the moment
// and Ref<GameObject> for anything kept.
class GameObject final : public Object {
public:
    static constexpr int kLayerCount = 32;

    // Makes an active object with a Transform (or a transform type derived
    // from it, such as RectTransform) at the active scene's root.
    template <typename TTransform = Transform>
    static GameObject* Create(std::string name = "GameObject");

    ~GameObject() override;

    Transform* transform() const { return mTransform; }
    Scene scene() const;

    const std::string& tag() const { return mTag; }
    void SetTag(std::string tag);
    // A view, so a literal tag makes no string.
    bool CompareTag(std::string_view tag) const { return mTag == tag; }

    int layer() const { return mLayer; }
    void SetLayer(int layer);

    bool activeSelf() const { return mActiveSelf; }
    bool activeInHierarchy() const { return mActiveInHierarchy; }
    void SetActive(bool active);

    // Adds a component; on an object active in the hierarchy its Awake and
    // (when enabled) OnEnable run before this returns. A transform cannot be
    // added: every object has exactly one.
    template <typename T>
    T* AddComponent();
    Component* AddComponent(std::unique_ptr<Component> component);
    // Creates the component through the component registry.
    Component* AddComponent(std::string_view typeName);

    // The first component that is a T (class or interface), or null.
    template <typename T>
    T* GetComponent() const;
    // Every component that is a T, in the object's order.
    template <typename T>
    std::vector<T*> GetComponents() const;
    // This object, then its descendants in pre-order (children in sibling
    // order); objects not active in the hierarchy are skipped (with their
    // subtrees) unless includeInactive.
    template <typename T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <typename T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    // The same walk, calling visit(T*) on each instead of collecting them, so
    // per-frame code can walk a subtree without allocating.
    template <typename T, typename Visit>
    void ForEachComponentInChildren(bool includeInactive, Visit visit) const;
    // This object, then its ancestors, nearest first.
    template <typename T>
    T* GetComponentInParent(bool includeInactive = false) const;

    int componentCount() const { return static_cast<int>(mComponents.size()); }
    Component* GetComponentAtIndex(int index) const;

    // Active objects with this tag, in scene query order (see
    // Object::FindObjectsOfType).
    static std::vector<GameObject*> FindGameObjectsWithTag(const std::string& tag);

protected:
    void DestroyObject(bool immediate) override;

private:
    friend class detail::World;
    friend class Transform;

    GameObject(std::string name);

    // Non-template access to the tree, so that the templates below need no
    // complete Transform.
    int ChildObjectCount() const;
    GameObject* ChildObject(int index) const;
    GameObject* ParentObject() const;

    template <typename T, typename Visit>
    static bool VisitPreorder(const GameObject* object, bool includeInactive, Visit& visit);

    Transform* mTransform = nullptr;
    detail::SceneData* mScene = nullptr;  // kept current for every object of a tree
    std::vector<std::unique_ptr<Component>> mComponents;
    std::string mTag = "Untagged";
    int mLayer = 0;
    bool mActiveSelf = true;
    bool mActiveInHierarchy = false;  // kept current by the world
    bool mDestroyQueued = false;
    bool mDestroying = false;
};

namespace detail {

// Creates a scene object whose transform is `transform` (the world fills it
// in) and places it at the active scene's root.
GameObject* CreateGameObject(std::string name, std::unique_ptr<Transform> transform);
// The same in the template store (World::CreateTemplate): in no scene, never
// active in the hierarchy, so its components run no hook until a copy (or the
// object itself, moved into a scene) goes live.
GameObject* CreateTemplateObject(std::string name, std::unique_ptr<Transform> transform);
bool IsTemplateObject(const GameObject* object);

}  // namespace detail

template <typename TTransform>
GameObject* GameObject::Create(std::string name) {
    static_assert(std::is_base_of_v<Transform, TTransform>, "Create needs a transform type");
    return detail::CreateGameObject(std::move(name), std::make_unique<TTransform>());
}

template <typename T>
T* GameObject::AddComponent() {
    static_assert(std::is_base_of_v<Component, T>, "AddComponent needs a component type");
    static_assert(!std::is_base_of_v<Transform, T>, "every object already has its transform");
    return static_cast<T*>(AddComponent(std::make_unique<T>()));
}

template <typename T>
T* GameObject::GetComponent() const {
    static_assert(std::is_polymorphic_v<T>, "GetComponent needs a class or interface type");
    for (const auto& component : mComponents) {
        if (component->IsAlive()) {
            if (auto* found = dynamic_cast<T*>(component.get())) {
                return found;
            }
        }
    }
    return nullptr;
}

template <typename T>
std::vector<T*> GameObject::GetComponents() const {
    static_assert(std::is_polymorphic_v<T>, "GetComponents needs a class or interface type");
    std::vector<T*> found;
    for (const auto& component : mComponents) {
        if (component->IsAlive()) {
            if (auto* typed = dynamic_cast<T*>(component.get())) {
                found.push_back(typed);
            }
        }
    }
    return found;
}

template <typename T, typename Visit>
bool GameObject::VisitPreorder(const GameObject* object, bool includeInactive, Visit& visit) {
    if (!includeInactive && !object->mActiveInHierarchy) {
        return true;
    }
    for (const auto& component : object->mComponents) {
        if (component->IsAlive()) {
            if (auto* typed = dynamic_cast<T*>(component.get())) {
                if (!visit(typed)) {
                    return false;
                }
            }
        }
    }
    for (int i = 0; i < object->ChildObjectCount(); ++i) {
        if (!VisitPreorder<T>(object->ChildObject(i), includeInactive, visit)) {
            return false;
        }
    }
    return true;
}

template <typename T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    static_assert(std::is_polymorphic_v<T>, "GetComponentInChildren needs a class or interface type");
    T* result = nullptr;
    auto visit = [&result](T* found) {
        result = found;
        return false;
    };
    VisitPreorder<T>(this, includeInactive, visit);
    return result;
}

template <typename T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
    static_assert(std::is_polymorphic_v<T>, "GetComponentsInChildren needs a class or interface type");
    std::vector<T*> result;
    auto visit = [&result](T* found) {
        result.push_back(found);
        return true;
    };
    VisitPreorder<T>(this, includeInactive, visit);
    return result;
}

template <typename T, typename Visit>
void GameObject::ForEachComponentInChildren(bool includeInactive, Visit visit) const {
    static_assert(std::is_polymorphic_v<T>, "ForEachComponentInChildren needs a class or interface type");
    auto each = [&visit](T* found) {
        visit(found);
        return true;
    };
    VisitPreorder<T>(this, includeInactive, each);
}

template <typename T>
T* GameObject::GetComponentInParent(bool includeInactive) const {
    static_assert(std::is_polymorphic_v<T>, "GetComponentInParent needs a class or interface type");
    for (const GameObject* object = this; object != nullptr; object = object->ParentObject()) {
        if (includeInactive || object->mActiveInHierarchy) {
            if (T* found = object->GetComponent<T>()) {
                return found;
            }
        }
    }
    return nullptr;
}

// Component's forwarding templates.

template <typename T>
T* Component::GetComponent() const {
    return mGameObject->GetComponent<T>();
}

template <typename T>
std::vector<T*> Component::GetComponents() const {
    return mGameObject->GetComponents<T>();
}

template <typename T>
T* Component::GetComponentInChildren(bool includeInactive) const {
    return mGameObject->GetComponentInChildren<T>(includeInactive);
}

template <typename T>
std::vector<T*> Component::GetComponentsInChildren(bool includeInactive) const {
    return mGameObject->GetComponentsInChildren<T>(includeInactive);
}

template <typename T>
T* Component::GetComponentInParent(bool includeInactive) const {
    return mGameObject->GetComponentInParent<T>(includeInactive);
}

}  // namespace engine

#include "engine/scene/SceneQueries.h"
