#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/routines/Routine.h"
#include "engine/scene/Object.h"

namespace engine {

class GameObject;
class Transform;

namespace detail {
class World;
}

// Base of everything attached to a scene object. The engine calls the hooks
// below in the order documented in docs/architecture.md ("Frame order").
// Every concrete component implements Clone as a copy, e.g.
//   std::unique_ptr<Component> Clone() const override { return std::make_unique<Mine>(*this); }
// and keeps references to other scene objects as Ref<T>, so that a cloned
// tree points at its own copies.
class Component : public Object {
public:
    ~Component() override;

    GameObject* gameObject() const { return mGameObject; }
    Transform* transform() const;
    const std::string& tag() const;
    bool CompareTag(const std::string& tag) const;

    // The editor's per-component switch. Turning it off calls OnDisable (and
    // holds Update, LateUpdate and FixedUpdate) but leaves routines running.
    bool enabled() const { return mEnabled; }
    virtual void SetEnabled(bool enabled);
    // Enabled, on an object active in the hierarchy, and not destroyed.
    bool isActiveAndEnabled() const;

    template <typename T>
    T* GetComponent() const;
    template <typename T>
    std::vector<T*> GetComponents() const;
    template <typename T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <typename T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    template <typename T>
    T* GetComponentInParent(bool includeInactive = false) const;

    // Runs the routine's first pass now, then resumes it once per frame at
    // the stage its wait names (docs/architecture.md, "Routines"). On an
    // object that is not active in the hierarchy nothing starts: an error is
    // logged and the handle is empty.
    RoutineHandle StartRoutine(Routine routine);
    // Stops a routine started on this component; an empty, finished or
    // foreign handle is ignored.
    void StopRoutine(const RoutineHandle& handle);
    void StopAllRoutines();

    // A copy of this component with the same field values and no object.
    virtual std::unique_ptr<Component> Clone() const = 0;

protected:
    Component() = default;
    Component(const Component& other);

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    // The engine does not call these three on a component whose class keeps
    // the base (empty) one, so a scene of plain colliders costs a frame nothing.
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationFocus(bool /*focused*/) {}
    virtual void OnApplicationQuit() {}

    void DestroyObject(bool immediate) override;

private:
    friend class detail::World;
    friend class GameObject;

    GameObject* mGameObject = nullptr;
    bool mEnabled = true;
    // Life-cycle state the engine keeps; never copied by Clone.
    bool mAwoken = false;
    bool mEnableCalled = false;  // OnEnable ran and OnDisable has not since
    bool mStarted = false;
    bool mStartQueued = false;
    bool mDestroyQueued = false;
    bool mDestroying = false;
};

}  // namespace engine

// The templates above are defined with GameObject.
#include "engine/scene/GameObject.h"
