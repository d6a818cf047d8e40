/*
 * Keeps the one process-wide gravity and list of bodies that the static Physics calls share.
 * Rigidbody adds itself on enable and removes itself on disable and destruction; the list holds
 * plain pointers and owns nothing, so that removal is what keeps it valid.
 */
#include "engine/physics/Physics.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/physics/Rigidbody.h"

namespace engine {

namespace {

struct PhysicsState {
    Vector3 gravity{0.0f, -9.81f, 0.0f};
    std::vector<Rigidbody*> bodies;  // in joining order
};

PhysicsState& State() {
    static PhysicsState state;
    return state;
}

}  // namespace

Vector3 Physics::gravity() { return State().gravity; }

void Physics::SetGravity(Vector3 gravity) { State().gravity = gravity; }

void Physics::Simulate(float dt) {
    // Written as a negated comparison so that NaN is refused too. The check precedes the loop, so
    // a bad step moves no body.
    if (!(dt >= 0.0f) || !std::isfinite(dt)) {
        throw std::invalid_argument("Physics::Simulate: the step must be non-negative and finite, not " +
                                    std::to_string(dt));
    }
    PhysicsState& state = State();
    // Integrate must not lead to Add or Remove, which would invalidate this loop's iterators.
    for (Rigidbody* body : state.bodies) {
        body->Integrate(dt, state.gravity);
    }
}

int Physics::bodyCount() { return static_cast<int>(State().bodies.size()); }

void Physics::Add(Rigidbody* body) {
    std::vector<Rigidbody*>& bodies = State().bodies;
    if (std::find(bodies.begin(), bodies.end(), body) == bodies.end()) {
        bodies.push_back(body);
    }
}

void Physics::Remove(Rigidbody* body) {
    std::vector<Rigidbody*>& bodies = State().bodies;
    // Keeps the order of the rest, and does nothing for a body not in the list.
    bodies.erase(std::remove(bodies.begin(), bodies.end(), body), bodies.end());
}

}  // namespace engine
