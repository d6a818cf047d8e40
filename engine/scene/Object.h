#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <vector>

namespace engine {

class Object;
class GameObject;
class Transform;

namespace detail {

// Shared between an object and every handle to it; the object pointer is
// cleared when the object is destroyed, so handles can tell it is gone.
struct ObjectLife {
    Object* object = nullptr;
};

class CloneContext;

}  // namespace detail

// Base of everything the engine can hand out a weak handle to: scene objects,
// components and data assets. Copying an object (for cloning) gives the copy
// its own identity.
class Object {
public:
    virtual ~Object();

    const std::string& name() const { return mName; }
    void SetName(std::string name) { mName = std::move(name); }

    // Unique for the whole process run, never reused.
    int GetInstanceID() const { return mInstanceId; }

    // False once the object has been destroyed (the engine's "destroyed
    // equals null"); a deferred destroy stays false until it is carried out.
    bool IsAlive() const { return mLife->object != nullptr; }

    // Deferred destroy, carried out at the end of the frame. A null or dead
    // object is ignored.
    static void Destroy(Object* object);
    // Destroys now: OnDisable then OnDestroy (children too), and the object
    // reads as gone at once. Its memory is released when the engine is back
    // outside every callback, so a callback may destroy its own object.
    static void DestroyImmediate(Object* object);
    // Moves a root object (or the object of a component) into the scene that
    // survives scene unloads.
    static void DontDestroyOnLoad(Object* object);

    // Deep copy of the whole object tree of `original` (a GameObject or a
    // component, whose copy is returned), placed under `parent` (or at the
    // active scene's root) with the original root's local pose.
    template <typename T>
    static T* Instantiate(const T* original, Transform* parent = nullptr);

    // Every component of type T on objects active in the hierarchy (or on all
    // objects), in scene query order: loaded scenes in load order, then the
    // kept-across-loads scene; each scene's roots in order; each tree in
    // pre-order; each object's components in order.
    template <typename T>
    static std::vector<T*> FindObjectsOfType(bool includeInactive = false);
    template <typename T>
    static T* FindObjectOfType(bool includeInactive = false);

protected:
    Object();
    explicit Object(std::string name);
    Object(const Object& other);
    Object& operator=(const Object&) = delete;

    // How this kind of object is destroyed. The default (for objects the
    // scene does not own, such as data assets) only marks it gone; its owner
    // releases it.
    virtual void DestroyObject(bool immediate);

    // Clears every handle to this object.
    void MarkDestroyed() { mLife->object = nullptr; }

private:
    friend class RefBase;
    friend class GameObject;
    friend class Component;

    std::string mName;
    int mInstanceId;
    std::shared_ptr<detail::ObjectLife> mLife;
};

// Untyped part of a weak handle. Handles copied while a clone is being made
// register with the clone, which points them at the copies afterwards.
class RefBase {
public:
    bool IsAlive() const { return mLife && mLife->object != nullptr; }

protected:
    RefBase() = default;
    explicit RefBase(const Object* object);
    RefBase(const RefBase& other);
    RefBase(RefBase&& other) noexcept;
    RefBase& operator=(const RefBase& other);
    RefBase& operator=(RefBase&& other) noexcept;
    virtual ~RefBase();

    const Object* Target() const { return mLife ? mLife->object : nullptr; }
    void Reset(const Object* object);

    // Points the handle at `replacement`, the copy of what it points at.
    virtual void Retarget(Object* replacement) = 0;

    std::shared_ptr<const detail::ObjectLife> mLife;

private:
    friend class detail::CloneContext;
    void Track();
};

// A weak handle to an engine object (or to an interface it implements): it
// reads as null once the object is destroyed, and inside a cloned tree it is
// remapped to the copy of what it pointed at. Component authors store every
// reference to another scene object or component as a Ref.
template <typename T>
class Ref final : public RefBase {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) : RefBase(AsObject(target)), mTarget(target) {}
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : Ref(other.Get()) {}

    Ref(const Ref&) = default;
    Ref(Ref&&) noexcept = default;
    Ref& operator=(const Ref&) = default;
    Ref& operator=(Ref&&) noexcept = default;
    Ref& operator=(T* target) {
        Reset(AsObject(target));
        mTarget = target;
        return *this;
    }
    ~Ref() override = default;

    // The object, or null when unset or destroyed.
    T* Get() const { return IsAlive() ? mTarget : nullptr; }
    T* operator->() const {
        T* target = Get();
        if (target == nullptr) {
            throw std::logic_error("Ref: the referenced object is null or destroyed");
        }
        return target;
    }
    T& operator*() const { return *operator->(); }
    explicit operator bool() const { return IsAlive(); }

    friend bool operator==(const Ref& a, const Ref& b) { return a.Get() == b.Get(); }
    friend bool operator==(const Ref& a, const T* b) { return a.Get() == b; }
    friend bool operator==(const Ref& a, std::nullptr_t) { return a.Get() == nullptr; }

private:
    static const Object* AsObject(T* target) {
        if (target == nullptr) {
            return nullptr;
        }
        if constexpr (std::is_base_of_v<Object, T>) {
            return target;
        } else {
            auto* object = dynamic_cast<const Object*>(target);
            if (object == nullptr) {
                throw std::invalid_argument("Ref: the target is not an engine object");
            }
            return object;
        }
    }

    void Retarget(Object* replacement) override {
        mTarget = dynamic_cast<T*>(replacement);
        Reset(mTarget == nullptr ? nullptr : replacement);
    }

    T* mTarget = nullptr;
};

namespace detail {

// Collects the handles copied while a tree is cloned, then points those that
// refer into the original tree at the matching copies.
class CloneContext {
public:
    CloneContext();
    ~CloneContext();
    CloneContext(const CloneContext&) = delete;
    CloneContext& operator=(const CloneContext&) = delete;

    static CloneContext* Current();
    void Add(RefBase* ref);
    void Remove(RefBase* ref);

    // Ends collection, then remaps every collected handle found in `copies`
    // (a map from original object to its copy).
    template <typename Map>
    void Remap(const Map& copies) {
        Stop();
        for (RefBase* ref : mRefs) {
            auto found = copies.find(ref->Target());
            if (found != copies.end()) {
                ref->Retarget(found->second);
            }
        }
    }

private:
    void Stop();

    std::unordered_set<RefBase*> mRefs;
    CloneContext* mPrevious;
    bool mCollecting = true;
};

}  // namespace detail

}  // namespace engine
