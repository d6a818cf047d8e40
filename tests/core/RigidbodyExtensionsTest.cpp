/*
 * Checks helpers that change a rigidbody's velocities at the moment of the call, where the
 * engine's own force calls wait for the next physics step. One test steps twin bodies side by
 * side, one driven by the helpers and one by queued forces, and compares their final states.
 * Another follows the velocities by hand through a chain of calls without stepping. The last
 * solves for an impulse that gives a point on the body a wanted speed. All of them use the fixed
 * time step set by the fixture.
 */
#include "core/math/MathUtils.h"
#include "core/math/RigidbodyExtensionsMethods.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/loop/Time.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "tests/engine/SceneTestSupport.h"

namespace kiln {
namespace {

using engine::ForceMode;
using engine::GameObject;
using engine::Physics;
using engine::Quaternion;
using engine::Rigidbody;
using engine::Vector3;

void ExpectNear(Vector3 actual, Vector3 expected, float tolerance = 1e-6f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

class RigidbodyExtensionsTest : public engine::test::SceneTest {
protected:
    // The hand-computed velocities multiply by this same value, so it has to match the step set in
    // Time below.
    static constexpr float kDt = 1.0f / 120.0f;

    // The helpers take no time argument, so the step they use has to be set before a test calls
    // them.
    RigidbodyExtensionsTest() { engine::Time::SetFixedDeltaTime(kDt); }

    // A car-like body: off-centre mass, a yawed and pitched pose, already moving.
    Rigidbody* MakeBody(const char* name) {
        GameObject* object = GameObject::Create(name);
        object->transform()->SetPosition({10.0f, 1.0f, -4.0f});
        object->transform()->SetRotation(Quaternion::Euler(5.0f, 40.0f, -3.0f));
        auto* body = object->AddComponent<Rigidbody>();
        body->SetMass(1200.0f);
        body->SetCenterOfMass({0.0f, 0.3f, 0.1f});
        body->SetInertiaTensor({1500.0f, 1800.0f, 600.0f});
        body->SetVelocity({3.0f, 0.0f, 20.0f});
        body->SetAngularVelocity({0.1f, 0.5f, 0.0f});
        return body;
    }

    // Compares without tolerance, so the instant path has to round exactly as the queued one does.
    // Quaternions are compared by component, so q and -q would count as different although they
    // are the same rotation.
    static void ExpectSameState(const Rigidbody& a, const Rigidbody& b) {
        EXPECT_EQ(a.velocity(), b.velocity());
        EXPECT_EQ(a.angularVelocity(), b.angularVelocity());
        const Vector3 pa = a.transform()->position();
        const Vector3 pb = b.transform()->position();
        EXPECT_EQ(pa.x, pb.x);
        EXPECT_EQ(pa.y, pb.y);
        EXPECT_EQ(pa.z, pb.z);
        const Quaternion qa = a.transform()->rotation();
        const Quaternion qb = b.transform()->rotation();
        EXPECT_EQ(qa.x, qb.x);
        EXPECT_EQ(qa.y, qb.y);
        EXPECT_EQ(qa.z, qb.z);
        EXPECT_EQ(qa.w, qb.w);
    }
};

TEST_F(RigidbodyExtensionsTest, InstantChangesEndAtTheSamePoseAsQueuedOnes) {
    const Vector3 force(400.0f, -2000.0f, 150.0f);
    const Vector3 impulse(0.0f, -30.0f, 12.0f);
    const Vector3 torque(0.0f, 800.0f, -50.0f);
    struct Case {
        const char* what;
        std::function<void(Rigidbody&, Vector3 at)> instant;
        std::function<void(Rigidbody&, Vector3 at)> queued;
    };
    // The acceleration case passes force / mass and is matched with the plain force, as both give
    // the same change of velocity.
    const Case cases[] = {
        {"force", [&](Rigidbody& b, Vector3) { RigidbodyExtensionsMethods::AddForceInstantly(b, force); },
         [&](Rigidbody& b, Vector3) { b.AddForce(force); }},
        {"force at position",
         [&](Rigidbody& b, Vector3 at) { RigidbodyExtensionsMethods::AddForceAtPositionInstantly(b, force, at); },
         [&](Rigidbody& b, Vector3 at) { b.AddForceAtPosition(force, at); }},
        {"impulse at position",
         [&](Rigidbody& b, Vector3 at) { RigidbodyExtensionsMethods::AddImpulseAtPositionInstantly(b, impulse, at); },
         [&](Rigidbody& b, Vector3 at) { b.AddForceAtPosition(impulse, at, ForceMode::Impulse); }},
        {"torque", [&](Rigidbody& b, Vector3) { RigidbodyExtensionsMethods::AddTorqueInstantly(b, torque); },
         [&](Rigidbody& b, Vector3) { b.AddTorque(torque); }},
        {"acceleration",
         [&](Rigidbody& b, Vector3) { RigidbodyExtensionsMethods::AddAccelerationInstantly(b, force / b.mass()); },
         [&](Rigidbody& b, Vector3) { b.AddForce(force); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rigidbody* instant = MakeBody("instant");
        Rigidbody* queued = MakeBody("queued");
        // Ten steps let a small difference in one step grow into the pose and the later contact
        // points.
        for (int step = 0; step < 10; ++step) {
            const Vector3 at = instant->transform()->TransformPoint({0.8f, 0.0f, 1.3f});
            c.instant(*instant, at);
            // The point is taken from the queued body's own pose, not shared, so that any drift
            // between the twins feeds back instead of being hidden.
            c.queued(*queued, queued->transform()->TransformPoint({0.8f, 0.0f, 1.3f}));
            Physics::Simulate(engine::Time::fixedDeltaTime());
        }
        ExpectSameState(*instant, *queued);
        // Both bodies are removed at once, since the next case simulates again and would otherwise
        // step them too.
        engine::Object::DestroyImmediate(instant->gameObject());
        engine::Object::DestroyImmediate(queued->gameObject());
    }
}

TEST_F(RigidbodyExtensionsTest, EachOperationChangesVelocitiesAtOnce) {
    Rigidbody* body = MakeBody("body");
    // Rotation and inertia are read once; this test never steps physics, so the pose stays as it
    // is.
    const Quaternion rotation = body->transform()->rotation();
    const Vector3 inertia = body->inertiaTensor();
    const auto inverse = [&](Vector3 v) { return MathUtils::MultiplyByInverseInertiaTensor(rotation, inertia, v); };

    Vector3 v = body->velocity();
    Vector3 w = body->angularVelocity();
    RigidbodyExtensionsMethods::AddAccelerationInstantly(*body, {0.0f, -9.81f, 0.0f});
    // Mass plays no part for an acceleration: the change is -9.81 / 120, about -0.082 m/s.
    v = v + Vector3(0.0f, -9.81f, 0.0f) * kDt;
    EXPECT_EQ(body->velocity(), v);

    RigidbodyExtensionsMethods::AddImpulseInstantly(*body, {600.0f, 0.0f, 0.0f});
    // An impulse is not scaled by time: 600 / 1200 kg = 0.5 m/s.
    v = v + Vector3(0.5f, 0.0f, 0.0f);
    EXPECT_EQ(body->velocity(), v);

    // The point lies 2 m from the centre of mass along world z, so the lever arm is known exactly
    // for the torque below.
    const Vector3 at = body->worldCenterOfMass() + Vector3(0.0f, 0.0f, 2.0f);
    RigidbodyExtensionsMethods::AddForceAtPositionInstantly(*body, {1200.0f, 0.0f, 0.0f}, at);
    v = v + Vector3(1.0f, 0.0f, 0.0f) * kDt;
    // The cross product is (0, 2400, 0), turned into an angular change by the inverse inertia and
    // the step. The linear part is the full force, 1200 / 1200 = 1 m/s², wherever it is applied.
    w = w + inverse(Vector3::Cross({0.0f, 0.0f, 2.0f}, {1200.0f, 0.0f, 0.0f})) * kDt;
    ExpectNear(body->velocity(), v);
    ExpectNear(body->angularVelocity(), w);

    RigidbodyExtensionsMethods::AddTorqueInstantly(*body, {0.0f, 360.0f, 0.0f});
    w = w + inverse({0.0f, 360.0f, 0.0f}) * kDt;
    ExpectNear(body->angularVelocity(), w);

    // The tensor's own rotation is not applied by these helpers.
    body->SetInertiaTensorRotation(Quaternion::Euler(0.0f, 90.0f, 0.0f));
    ExpectNear(RigidbodyExtensionsMethods::MultiplyByInverseInertiaTensor(*body, {1.0f, 2.0f, 3.0f}),
               inverse({1.0f, 2.0f, 3.0f}));
}

TEST_F(RigidbodyExtensionsTest, VelocityConstraintImpulseCancelsTheError) {
    Rigidbody* body = MakeBody("body");
    // Away from the centre of mass, so the impulse both pushes and turns the body, and the
    // magnitude has to allow for both.
    const Vector3 point = body->transform()->TransformPoint({0.9f, -0.3f, 1.4f});
    const Vector3 axis = Vector3(0.2f, 1.0f, -0.1f).Normalized();
    const float error = Vector3::Dot(body->GetPointVelocity(point), axis) - 0.5f;  // want 0.5 m/s along axis
    const float j = MathUtils::CalculateVelocityConstraintImpulseMagnitude(*body, point, error, axis);
    // The sign is already in j. If the point moved at 2.0 along the axis, the error would be 1.5
    // and the impulse would have to change that speed by -1.5.
    RigidbodyExtensionsMethods::AddImpulseAtPositionInstantly(*body, axis * j, point);
    EXPECT_NEAR(Vector3::Dot(body->GetPointVelocity(point), axis), 0.5f, 1e-4f);
}

}  // namespace
}  // namespace kiln
