/*
 * Gives objects their ids and lets weak handles detect destruction and follow clones. An object
 * shares a life record with its handles; clearing the record's pointer makes them read null, and
 * the record outlives the object while a handle holds it. While a CloneContext is collecting,
 * handles copied or moved on its thread register with it, and Remap later points those that refer
 * to originals at the copies.
 */
#include "engine/scene/Object.h"

#include <atomic>

#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"

namespace engine {

namespace {

std::atomic<int> sNextInstanceId{1};
thread_local detail::CloneContext* tCloneContext = nullptr;

}  // namespace

Object::Object() : Object(std::string()) {}

Object::Object(std::string name)
    : mName(std::move(name)),
      mInstanceId(sNextInstanceId.fetch_add(1, std::memory_order_relaxed)),
      mLife(std::make_shared<detail::ObjectLife>()) {
    mLife->object = this;
}

// Only the name is copied; the id and life record are new, so handles to the original do not see
// the copy.
Object::Object(const Object& other) : Object(other.mName) {}

// Covers objects deleted without a Destroy call; after one, the repeat changes nothing.
Object::~Object() { MarkDestroyed(); }

void Object::DestroyObject(bool /*immediate*/) { MarkDestroyed(); }

void Object::Destroy(Object* object) {
    if (object != nullptr && object->IsAlive()) {
        object->DestroyObject(false);
    }
}

void Object::DestroyImmediate(Object* object) {
    if (object != nullptr && object->IsAlive()) {
        object->DestroyObject(true);
    }
}

void Object::DontDestroyOnLoad(Object* object) {
    if (object == nullptr || !object->IsAlive()) {
        throw std::invalid_argument("DontDestroyOnLoad: the object is null or destroyed");
    }
    GameObject* gameObject = dynamic_cast<GameObject*>(object);
    if (gameObject == nullptr) {
        if (auto* component = dynamic_cast<Component*>(object)) {
            gameObject = component->gameObject();
        }
    }
    if (gameObject == nullptr) {
        throw std::invalid_argument("DontDestroyOnLoad: '" + object->name() +
                                    "' is neither a scene object nor a component");
    }
    detail::World::Current().KeepAcrossLoads(gameObject);
}

RefBase::RefBase(const Object* object) {
    Reset(object);
    Track();
}

RefBase::RefBase(const RefBase& other) : mLife(other.mLife) { Track(); }

// Tracked under the new address, since the context holds handles by pointer.
RefBase::RefBase(RefBase&& other) noexcept : mLife(std::move(other.mLife)) { Track(); }

RefBase& RefBase::operator=(const RefBase& other) {
    mLife = other.mLife;
    Track();
    return *this;
}

RefBase& RefBase::operator=(RefBase&& other) noexcept {
    mLife = std::move(other.mLife);
    Track();
    return *this;
}

RefBase::~RefBase() {
    // Taken out so that Remap does not follow a pointer to a dead handle.
    if (tCloneContext != nullptr) {
        tCloneContext->Remove(this);
    }
}

void RefBase::Reset(const Object* object) {
    if (object == nullptr) {
        mLife.reset();
    } else {
        mLife = object->mLife;
    }
}

void RefBase::Track() {
    if (tCloneContext != nullptr) {
        tCloneContext->Add(this);
    }
}

namespace detail {

CloneContext::CloneContext() : mPrevious(tCloneContext) { tCloneContext = this; }

CloneContext::~CloneContext() { Stop(); }

CloneContext* CloneContext::Current() { return tCloneContext; }

void CloneContext::Add(RefBase* ref) { mRefs.insert(ref); }

void CloneContext::Remove(RefBase* ref) { mRefs.erase(ref); }

void CloneContext::Stop() {
    // Reached from both Remap and the destructor; the flag lets only the first call restore the
    // previous context, so the second cannot displace a context opened in between.
    if (mCollecting) {
        mCollecting = false;
        tCloneContext = mPrevious;
    }
}

}  // namespace detail

}  // namespace engine
