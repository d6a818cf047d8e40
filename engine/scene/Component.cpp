/*
 * Passes a component's requests on to the object it sits on or to the current World, which carries
 * out enabling, destruction and routines. With no object, transform gives null and CompareTag
 * false, while tag throws, as it returns a reference and has no string to refer to. The routine
 * methods open a World scope before calling the scheduler and pass this component as the host.
 */
#include "engine/scene/Component.h"

#include <stdexcept>

#include "engine/log/Log.h"
#include "engine/routines/RoutineScheduler.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"

namespace engine {

// The object pointer and life-cycle flags keep their defaults, so a copy starts unattached and not
// yet awoken.
Component::Component(const Component& other) : Object(other), mEnabled(other.mEnabled) {}

Component::~Component() = default;

Transform* Component::transform() const { return mGameObject != nullptr ? mGameObject->transform() : nullptr; }

const std::string& Component::tag() const {
    if (mGameObject == nullptr) {
        throw std::logic_error("Component::tag: the component is on no object");
    }
    return mGameObject->tag();
}

bool Component::CompareTag(const std::string& tag) const { return mGameObject != nullptr && mGameObject->CompareTag(tag); }

void Component::SetEnabled(bool enabled) {
    // Without an object only the flag changes, and no hook is triggered.
    if (mGameObject == nullptr) {
        mEnabled = enabled;
        return;
    }
    detail::World::Current().SetEnabled(this, enabled);
}

bool Component::isActiveAndEnabled() const {
    return IsAlive() && mEnabled && mGameObject != nullptr && mGameObject->activeInHierarchy();
}

RoutineHandle Component::StartRoutine(Routine routine) {
    // The enabled flag is not tested, so a disabled component on an active object can still start
    // routines.
    if (!IsAlive() || mGameObject == nullptr || !mGameObject->activeInHierarchy()) {
        Log::Error("Routine couldn't be started because the game object '" +
                    (mGameObject != nullptr ? mGameObject->name() : std::string()) + "' is inactive or destroyed");
        return {};
    }
    detail::World& world = detail::World::Current();
    detail::World::Scope scope(world);
    return world.routines().Start(this, std::move(routine));
}

void Component::StopRoutine(const RoutineHandle& handle) {
    detail::World& world = detail::World::Current();
    detail::World::Scope scope(world);
    world.routines().Stop(handle, this);
}

void Component::StopAllRoutines() {
    detail::World& world = detail::World::Current();
    detail::World::Scope scope(world);
    world.routines().StopAll(this);
}

void Component::DestroyObject(bool immediate) { detail::World::Current().Destroy(this, immediate); }

}  // namespace engine
