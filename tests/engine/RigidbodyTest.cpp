/*
 * Checks the rigid body stepping done by Physics::Simulate against results worked out by hand. A
 * test sets up bodies through MakeBody, writes velocities or queues forces, steps the simulation
 * and reads the velocity and pose back from the body and its Transform. Gravity and the set of
 * simulated bodies are global, so the fixture sets gravity around each test and body counts are
 * taken relative to a starting count.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <vector>

#include "SceneTestSupport.h"
#include "engine/math/InertiaTensor.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"

namespace engine::test {
namespace {

// Compares per axis, so the tolerance bounds each component, not the distance.
void ExpectNear(Vector3 actual, Vector3 expected, float tolerance, const char* what = "") {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

class RigidbodyTest : public SceneTest {
protected:
    // Tests such as GravityIsPerBodyAndGlobal change gravity, so it is set on the way in and put
    // back on the way out.
    RigidbodyTest() { Physics::SetGravity({0.0f, -9.81f, 0.0f}); }
    ~RigidbodyTest() override { Physics::SetGravity({0.0f, -9.81f, 0.0f}); }

    // Places the object before adding the Rigidbody, so the component starts out at the given
    // pose. Everything else keeps its default, such as mass 1 and gravity off.
    Rigidbody* MakeBody(const std::string& name, Vector3 position, Quaternion rotation = Quaternion::Identity()) {
        GameObject* object = GameObject::Create(name);
        object->transform()->SetPosition(position);
        object->transform()->SetRotation(rotation);
        return object->AddComponent<Rigidbody>();
    }
};

TEST_F(RigidbodyTest, FreeFallMatchesSemiImplicitEuler) {
    Rigidbody* body = MakeBody("faller", {0.0f, 100.0f, 0.0f});
    body->SetUseGravity(true);
    body->SetMass(3.0f);
    body->SetVelocity({2.0f, 5.0f, 0.0f});
    // 240 steps of 1/120 s make 2 s, so the fall should reach a velocity of 5 - 19.62 = -14.62.
    const float dt = 1.0f / 120.0f;
    const int steps = 240;
    for (int i = 0; i < steps; ++i) {
        Physics::Simulate(dt);
    }
    // Velocity first, then position: x_n = x_0 + n dt v_0 + g dt^2 n (n + 1) / 2.
    const float n = static_cast<float>(steps);
    ExpectNear(body->velocity(), {2.0f, 5.0f - 9.81f * n * dt, 0.0f}, 1e-3f, "velocity");
    // The height comes to about 90.30. Moving before updating the velocity would give n (n - 1)
    // instead and end about 0.16 higher, far outside the tolerance. The mass of 3 appears nowhere,
    // as gravity accelerates every mass alike.
    ExpectNear(body->transform()->position(),
               {2.0f * n * dt, 100.0f + 5.0f * n * dt - 9.81f * dt * dt * n * (n + 1.0f) * 0.5f, 0.0f}, 1e-3f,
               "position");
    EXPECT_EQ(body->angularVelocity(), Vector3::Zero());
}

TEST_F(RigidbodyTest, GravityIsPerBodyAndGlobal) {
    Rigidbody* off = MakeBody("off", Vector3::Zero());  // the default
    Rigidbody* on = MakeBody("on", Vector3::Zero());
    on->SetUseGravity(true);
    Physics::SetGravity({0.0f, 0.0f, -2.0f});
    // One step of 0.5 s: the velocity becomes -2 * 0.5 = -1 first, and the move then uses it,
    // giving -0.5.
    Physics::Simulate(0.5f);
    EXPECT_EQ(off->velocity(), Vector3::Zero());
    EXPECT_EQ(off->transform()->position(), Vector3::Zero());
    EXPECT_EQ(on->velocity(), Vector3(0.0f, 0.0f, -1.0f));
    EXPECT_EQ(on->transform()->position(), Vector3(0.0f, 0.0f, -0.5f));
}

TEST_F(RigidbodyTest, OffCentreForceSpinsAboutTheCentreOfMass) {
    const Quaternion start = Quaternion::Euler(0.0f, 30.0f, 0.0f);
    Rigidbody* body = MakeBody("car", {1.0f, 2.0f, 3.0f}, start);
    body->SetMass(2.0f);
    body->SetCenterOfMass({0.0f, 0.5f, 0.25f});
    body->SetInertiaTensor({2.0f, 3.0f, 4.0f});
    const Vector3 com = body->worldCenterOfMass();
    ExpectNear(com, Vector3(1.0f, 2.0f, 3.0f) + start * Vector3(0.0f, 0.5f, 0.25f), 1e-6f, "worldCenterOfMass");

    const Vector3 force(0.0f, 0.0f, 10.0f);
    // Pushing along z one unit to the +x side of the centre of mass gives both a straight
    // acceleration, 10 / 2 = 5, and a torque.
    const Vector3 at = com + Vector3(1.0f, 0.0f, 0.0f);
    body->AddForceAtPosition(force, at);
    const float dt = 0.1f;
    Physics::Simulate(dt);

    const Vector3 v = force / 2.0f * dt;
    const Vector3 torque = Vector3::Cross(at - com, force);  // (0, -10, 0)
    // About y the inertia is 3, so the rate is -10 / 3 * 0.1, about -0.333 rad/s.
    const Vector3 w = MultiplyByInverseInertiaTensor(start, {2.0f, 3.0f, 4.0f}, torque) * dt;
    ExpectNear(body->velocity(), v, 1e-6f, "velocity");
    ExpectNear(body->angularVelocity(), w, 1e-6f, "angular velocity");
    // A yaw about world y: the tensor's y axis stays world y.
    ExpectNear(w, Vector3(0.0f, -10.0f / 3.0f * dt, 0.0f), 1e-6f, "yaw rate");

    // The expected rotation is one Euler step of the quaternion derivative, q + dt / 2 * (w, 0) *
    // q. The sum drifts off unit length, hence the normalising. It uses the new angular velocity,
    // matching the velocity-first order.
    const Quaternion spin = Quaternion(w.x, w.y, w.z, 0.0f) * start;
    const Quaternion expectedRotation = Quaternion::Normalize(Quaternion(
        start.x + 0.5f * dt * spin.x, start.y + 0.5f * dt * spin.y, start.z + 0.5f * dt * spin.z,
        start.w + 0.5f * dt * spin.w));
    EXPECT_NEAR(Quaternion::Dot(body->transform()->rotation(), expectedRotation), 1.0f, 1e-6f);
    // The centre of mass moved by v dt alone; the origin swung around it.
    ExpectNear(body->worldCenterOfMass(), com + v * dt, 1e-5f, "centre of mass");
    // The transform's origin is found backwards from the centre of mass, by taking off the offset
    // turned by the new rotation.
    ExpectNear(body->transform()->position(),
               com + v * dt - expectedRotation * Vector3(0.0f, 0.5f, 0.25f), 1e-5f, "position");
}

TEST_F(RigidbodyTest, ImpulseActsOnceAndIndependentlyOfTheStep) {
    Rigidbody* body = MakeBody("kicked", Vector3::Zero());
    body->SetMass(4.0f);
    // An impulse changes velocity by impulse / mass, 8 / 4 = 2, with no dt in it; a plain force of
    // the same size would have added 8 / 4 * 0.25 = 0.5. The spin gains the full 2 because the
    // default inertia about z acts as 1.
    body->AddForce({8.0f, 0.0f, 0.0f}, ForceMode::Impulse);
    body->AddTorque({0.0f, 0.0f, 2.0f}, ForceMode::Impulse);
    Physics::Simulate(0.25f);
    EXPECT_EQ(body->velocity(), Vector3(2.0f, 0.0f, 0.0f));
    EXPECT_EQ(body->angularVelocity(), Vector3(0.0f, 0.0f, 2.0f));
    EXPECT_EQ(body->transform()->position(), Vector3(0.5f, 0.0f, 0.0f));
    // Queued forces are gone after the step; velocities carry on without damping.
    Physics::Simulate(0.25f);
    EXPECT_EQ(body->velocity(), Vector3(2.0f, 0.0f, 0.0f));
    EXPECT_EQ(body->angularVelocity(), Vector3(0.0f, 0.0f, 2.0f));
    EXPECT_EQ(body->transform()->position(), Vector3(1.0f, 0.0f, 0.0f));
}

TEST_F(RigidbodyTest, NoHiddenDampingOrClampButBothWhenSet) {
    Rigidbody* free = MakeBody("free", Vector3::Zero());
    free->SetVelocity({10.0f, 0.0f, 0.0f});
    free->SetAngularVelocity({0.0f, 200.0f, 0.0f});
    Rigidbody* damped = MakeBody("damped", Vector3::Zero());
    damped->SetVelocity({10.0f, 0.0f, 0.0f});
    damped->SetAngularVelocity({0.0f, 200.0f, 0.0f});
    damped->SetLinearDamping(2.0f);
    damped->SetAngularDamping(1.0f);
    damped->SetMaxAngularVelocity(50.0f);

    Physics::Simulate(0.5f);
    EXPECT_EQ(free->velocity(), Vector3(10.0f, 0.0f, 0.0f));
    EXPECT_EQ(free->angularVelocity(), Vector3(0.0f, 200.0f, 0.0f));
    // Damping divides by 1 + damping * dt, here 1 + 2 * 0.5 = 2, so 10 becomes 5. As negative
    // damping is refused, the divisor cannot reach zero or flip the sign, however long the step.
    EXPECT_FLOAT_EQ(damped->velocity().x, 10.0f / (1.0f + 2.0f * 0.5f));
    EXPECT_FLOAT_EQ(damped->angularVelocity().y, 50.0f);  // 200 / 1.5 is still above the clamp

    EXPECT_THROW(damped->SetLinearDamping(-1.0f), std::invalid_argument);
    EXPECT_THROW(damped->SetMaxAngularVelocity(-1.0f), std::invalid_argument);
}

TEST_F(RigidbodyTest, KinematicBodiesKeepWrittenVelocitiesAndIgnoreForces) {
    Rigidbody* ghost = MakeBody("ghost", {5.0f, 0.0f, 0.0f});
    ghost->SetUseGravity(true);
    ghost->SetIsKinematic(true);
    ghost->SetVelocity({30.0f, 0.0f, 0.0f});
    ghost->SetAngularVelocity({0.0f, 1.0f, 0.0f});
    ghost->AddForce({100.0f, 0.0f, 0.0f});
    ghost->AddForce({100.0f, 0.0f, 0.0f}, ForceMode::Impulse);
    // The written velocities are only kept for readers: the step neither moves the body by them
    // nor lets gravity or the forces alter them.
    Physics::Simulate(0.1f);
    EXPECT_EQ(ghost->velocity(), Vector3(30.0f, 0.0f, 0.0f));
    EXPECT_EQ(ghost->angularVelocity(), Vector3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(ghost->transform()->position(), Vector3(5.0f, 0.0f, 0.0f));
    // Writing the transform teleports it; back to dynamic, nothing was stored up.
    ghost->transform()->SetPosition({0.0f, 0.0f, 0.0f});
    // With gravity off and the velocities zeroed, only a leftover force could move the body in the
    // next step; the ones added above would show as a speed along x.
    ghost->SetUseGravity(false);
    ghost->SetIsKinematic(false);
    ghost->SetVelocity(Vector3::Zero());
    ghost->SetAngularVelocity(Vector3::Zero());
    Physics::Simulate(0.1f);
    EXPECT_EQ(ghost->velocity(), Vector3::Zero());
    EXPECT_EQ(ghost->transform()->position(), Vector3::Zero());
}

TEST_F(RigidbodyTest, PoseIsTheTransformsAndPointVelocity) {
    Rigidbody* body = MakeBody("body", Vector3::Zero());
    body->SetCenterOfMass({0.0f, 1.0f, 0.0f});
    body->transform()->SetPosition({3.0f, 0.0f, 0.0f});
    body->transform()->SetRotation(Quaternion::Euler(0.0f, 0.0f, 90.0f));
    ExpectNear(body->worldCenterOfMass(), {2.0f, 0.0f, 0.0f}, 1e-6f);  // +y rolled to -x

    body->SetVelocity({1.0f, 0.0f, 0.0f});
    body->SetAngularVelocity({0.0f, 2.0f, 0.0f});
    // v + w x (p - com): a point 1 m forward of the centre of mass.
    ExpectNear(body->GetPointVelocity({2.0f, 0.0f, 1.0f}), Vector3(1.0f, 0.0f, 0.0f) + Vector3(2.0f, 0.0f, 0.0f),
               1e-6f);
    EXPECT_FALSE(body->IsSleeping());
}

// The world centre of mass is kept between reads; after every kind of move it
// must be the fresh position + rotation * centerOfMass, bit for bit.
TEST_F(RigidbodyTest, WorldCenterOfMassFollowsEveryMove) {
    GameObject* parent = GameObject::Create("parent");
    Rigidbody* body = MakeBody("body", {1.0f, 2.0f, 3.0f}, Quaternion::Euler(10.0f, 20.0f, 30.0f));
    body->transform()->SetParent(parent->transform(), true);
    body->SetCenterOfMass({0.1f, 0.7f, -0.3f});
    body->SetAngularVelocity({0.5f, 1.5f, -0.25f});
    body->SetVelocity({4.0f, 0.0f, 1.0f});
    struct Move {
        const char* what;
        std::function<void()> apply;
    };
    // The moves build on each other in this order. The first two do nothing, so one read fills the
    // kept value and the next reuses it; the parent's move changes the world pose without a call
    // on the body or its Transform. Keep the no-op lambdas: calling an empty std::function throws.
    const std::vector<Move> moves = {
        {"first read", [] {}},
        {"read again", [] {}},
        {"moved", [&] { body->transform()->SetPosition({-2.0f, 0.5f, 8.0f}); }},
        {"turned", [&] { body->transform()->SetRotation(Quaternion::Euler(0.0f, 75.0f, 5.0f)); }},
        {"parent moved", [&] { parent->transform()->SetPosition({0.0f, 3.0f, 0.0f}); }},
        {"centre moved", [&] { body->SetCenterOfMass({-0.4f, 0.2f, 0.9f}); }},
        {"stepped", [&] { Physics::Simulate(0.1f); }},
    };
    // Stricter than ==, which treats 0.0 and -0.0 as equal.
    const auto same = [](Vector3 a, Vector3 b) { return std::memcmp(&a, &b, sizeof(a)) == 0; };
    for (const Move& move : moves) {
        SCOPED_TRACE(move.what);
        move.apply();
        const Transform* t = body->transform();
        const Vector3 fresh = t->position() + t->rotation() * body->centerOfMass();
        EXPECT_TRUE(same(body->worldCenterOfMass(), fresh));
        const Vector3 point(1.0f, -1.0f, 2.0f);
        EXPECT_TRUE(same(body->GetPointVelocity(point),
                         body->velocity() + Vector3::Cross(body->angularVelocity(), point - fresh)));
    }
}

TEST_F(RigidbodyTest, OnlyEnabledBodiesOnActiveObjectsAreSimulated) {
    const int before = Physics::bodyCount();
    Rigidbody* a = MakeBody("a", Vector3::Zero());
    Rigidbody* b = MakeBody("b", Vector3::Zero());
    EXPECT_EQ(Physics::bodyCount(), before + 2);
    a->SetVelocity({1.0f, 0.0f, 0.0f});
    b->SetVelocity({1.0f, 0.0f, 0.0f});
    b->gameObject()->SetActive(false);
    EXPECT_EQ(Physics::bodyCount(), before + 1);
    Physics::Simulate(1.0f);
    EXPECT_EQ(a->transform()->position(), Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(b->transform()->position(), Vector3::Zero());

    // Reactivating b raises the count before a is destroyed, so the total stays at one more than
    // before. b kept its velocity of 1 while inactive and moves only in this second step.
    b->gameObject()->SetActive(true);
    Object::DestroyImmediate(a->gameObject());
    EXPECT_EQ(Physics::bodyCount(), before + 1);
    Physics::Simulate(1.0f);
    EXPECT_EQ(b->transform()->position(), Vector3(1.0f, 0.0f, 0.0f));

    // A copy is its own body.
    Rigidbody* copy = Object::Instantiate(b);
    EXPECT_EQ(Physics::bodyCount(), before + 2);
    EXPECT_EQ(copy->velocity(), b->velocity());
}

TEST_F(RigidbodyTest, BrokenContractsThrow) {
    Rigidbody* body = MakeBody("body", Vector3::Zero());
    EXPECT_THROW(body->SetMass(0.0f), std::invalid_argument);
    EXPECT_THROW(body->SetMass(-1.0f), std::invalid_argument);
    EXPECT_THROW(body->SetInertiaTensor({1.0f, 0.0f, 1.0f}), std::invalid_argument);
    EXPECT_THROW(body->SetInertiaTensor({1.0f, 1.0f, Mathf::Infinity}), std::invalid_argument);
    EXPECT_THROW(Physics::Simulate(-0.01f), std::invalid_argument);
    EXPECT_THROW(Physics::Simulate(Mathf::Infinity), std::invalid_argument);
    // The refused calls must leave the mass at its default.
    EXPECT_EQ(body->mass(), 1.0f);
    // A scaled quaternion is accepted and stored at unit length: w = 3 becomes 1.
    body->SetInertiaTensorRotation(Quaternion(0.0f, 0.0f, 0.0f, 3.0f));
    EXPECT_EQ(body->inertiaTensorRotation().w, 1.0f);
}

}  // namespace
}  // namespace engine::test
