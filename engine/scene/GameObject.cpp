/*
 * Hands creation, activation, component attachment and destruction of scene objects to the current
 * World. What is handled here is tag, layer and indexed component access, plus the parent and
 * child steps taken through the transform. The functions in detail give header code a way to the
 * World without its definition.
 */
#include "engine/scene/GameObject.h"

#include <stdexcept>
#include <string>

#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"

namespace engine {

GameObject::GameObject(std::string name) : Object(std::move(name)) {}

GameObject::~GameObject() = default;

// An object in no scene, such as one in the template store, gets the handle made from 0.
Scene GameObject::scene() const { return Scene(mScene != nullptr ? detail::World::Current().SceneOf(this) : 0); }

void GameObject::SetTag(std::string tag) {
    // Checked before the move, so a rejected call keeps the old tag.
    if (tag.empty()) {
        throw std::invalid_argument("GameObject::SetTag: empty tag on '" + name() + "' (use \"Untagged\")");
    }
    mTag = std::move(tag);
}

void GameObject::SetLayer(int layer) {
    // Layers run from 0 to 31, one for each bit of a 32-bit mask: 31 is accepted, while 32 and -1
    // throw.
    if (layer < 0 || layer >= kLayerCount) {
        throw std::out_of_range("GameObject::SetLayer: layer " + std::to_string(layer) + " outside 0.." +
                                std::to_string(kLayerCount - 1) + " on '" + name() + "'");
    }
    mLayer = layer;
}

void GameObject::SetActive(bool active) { detail::World::Current().SetActive(this, active); }

Component* GameObject::AddComponent(std::unique_ptr<Component> component) {
    return detail::World::Current().AddComponent(this, std::move(component));
}

Component* GameObject::AddComponent(std::string_view typeName) {
    return AddComponent(ComponentRegistry::Create(typeName));
}

Component* GameObject::GetComponentAtIndex(int index) const {
    if (index < 0 || index >= componentCount()) {
        throw std::out_of_range("GameObject::GetComponentAtIndex: index " + std::to_string(index) + " outside 0.." +
                                std::to_string(componentCount() - 1) + " on '" + name() + "'");
    }
    // Unlike GetComponent, this does not test IsAlive, so a destroyed component still held in the
    // list can be returned. Index 0 is the transform.
    return mComponents[static_cast<std::size_t>(index)].get();
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(const std::string& tag) {
    std::vector<GameObject*> found;
    detail::World::Current().ForEachObject(false, [&](GameObject* object) {
        if (object->mTag == tag) {
            found.push_back(object);
        }
        return true;
    });
    return found;
}

void GameObject::DestroyObject(bool immediate) { detail::World::Current().Destroy(this, immediate); }

int GameObject::ChildObjectCount() const { return mTransform->childCount(); }

GameObject* GameObject::ChildObject(int index) const { return mTransform->GetChild(index)->gameObject(); }

GameObject* GameObject::ParentObject() const {
    const Transform* parent = mTransform->parent();
    // A root gives null, which ends the upward walk in GetComponentInParent.
    return parent != nullptr ? parent->gameObject() : nullptr;
}

namespace detail {

GameObject* CreateGameObject(std::string name, std::unique_ptr<Transform> transform) {
    return World::Current().Create(std::move(name), std::move(transform));
}

GameObject* CreateTemplateObject(std::string name, std::unique_ptr<Transform> transform) {
    return World::Current().CreateTemplate(std::move(name), std::move(transform));
}

bool IsTemplateObject(const GameObject* object) { return World::Current().IsTemplate(object); }

// copies is the caller's map from originals to copies, the form in which CloneContext::Remap looks
// up targets.
GameObject* InstantiateTree(const GameObject* original, Transform* parent,
                            std::unordered_map<const Object*, Object*>& copies) {
    return World::Current().Instantiate(original, parent, copies);
}

void VisitObjects(bool includeInactive, bool (*visit)(GameObject*, void*), void* context) {
    // The lambda joins the function pointer and its context into one visitor, and passes the
    // visitor's bool back to the World's walk.
    World::Current().ForEachObject(includeInactive, [&](GameObject* object) { return visit(object, context); });
}

}  // namespace detail

}  // namespace engine
