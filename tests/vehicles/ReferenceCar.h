#pragma once

// The reference car of content/cars/ (loaded, or built in code with the same
// values) and a rig that drives it on a flat test road with a straight
// navigation spline, in fixed steps, with inputs from a script.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "engine/assets/AssetSystem.h"
#include "engine/loop/Engine.h"
#include "engine/loop/Time.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/GameObject.h"
#include "engine/splines/Spline.h"
#include "physics/BvhTriangleMeshShape.h"
#include "physics/ChassisShape.h"
#include "physics/IndexedTriangleMeshBVH.h"
#include "physics/PhysicsSimulation.h"
#include "tests/vehicles/VehicleTestSupport.h"
#include "vehicles/RaceBehaviourBase.h"
#include "vehicles/Vehicle.h"
#include "vehicles/VehicleComponents.h"
#include "vehicles/VehicleController.h"

namespace kiln::test {

inline constexpr float kFixedStep = 0.008333333f;
inline constexpr const char* kReferenceCarAddress = "cars/ReferenceCar";

// One step's inputs.
struct DriveInputs {
    float Throttle = 0.0f;
    float Brake = 0.0f;
    float Steer = 0.0f;
};

// The race's side of the car for a scripted drive: before each step it sets
// the inputs the script gives for the step's index.
class ScriptedRaceBehaviour : public RaceBehaviourBase {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<ScriptedRaceBehaviour>(*this); }

    void PreTransformUpdateFixedUpdate() override {
        const DriveInputs inputs = Script ? Script(Step) : DriveInputs{};
        Controller->ThrottlePosition = inputs.Throttle;
        Controller->BrakePosition = inputs.Brake;
        Controller->SteeringAngle = inputs.Steer;
        ++Step;
    }

    std::function<DriveInputs(int step)> Script;
    engine::Ref<VehicleController> Controller;
    int Step = 0;
};

// The reference car instantiated from its file; fails the test when it does not load.
inline engine::GameObject* LoadReferenceCar(engine::AssetSystem& assets) {
    auto handle = assets.InstantiateAsync(kReferenceCarAddress);
    handle.WaitForCompletion();
    EXPECT_TRUE(handle.Result() != nullptr) << "the reference car did not load";
    return handle.Result();
}

inline engine::AnimationCurve Curve(std::vector<engine::Keyframe> keys) { return engine::AnimationCurve(std::move(keys)); }

// The same car as content/cars/ReferenceCar.template.json, built in code.
inline engine::GameObject* BuildReferenceCar() {
    using engine::Keyframe;
    using engine::Vector3;
    engine::GameObject* root = engine::GameObject::Create("ReferenceCar");
    root->SetActive(false);
    auto* body = root->AddComponent<engine::Rigidbody>();
    body->SetMass(1200.0f);
    auto* controller = root->AddComponent<VehicleController>();
    auto* vehicle = root->AddComponent<Vehicle>();
    vehicle->_controller = controller;

    auto child = [root](const char* name, Vector3 position) {
        engine::GameObject* object = engine::GameObject::Create(name);
        object->transform()->SetParent(root->transform(), false);
        object->transform()->SetLocalPosition(position);
        return object;
    };
    auto* chassis = child("Chassis", {0.0f, 0.9f, 0.0f})->AddComponent<ChassisShape>();
    chassis->ChassisSize = {1.8f, 1.2f, 4.2f};
    chassis->RoofSize = {1.4f, 2.0f};
    chassis->RoofCenter = {0.0f, 0.95f, -0.2f};
    engine::GameObject* centerOfMass = child("CenterOfMass", {0.0f, 0.45f, 0.0f});
    auto* projector = child("SplineProjector", Vector3::Zero())->AddComponent<engine::SplineProjector>();
    auto wheel = [&child](const char* name, float x, float z) {
        auto* w = child(name, {x, 0.55f, z})->AddComponent<WheelController>();
        w->wheel.mass = 25.0f;
        w->wheel.tireRadius = 0.35f;
        w->wheel.width = 0.25f;
        w->spring.maxLength = 0.3f;
        w->spring.maxForce = 22000.0f;
        w->damper.unitBumpForce = 800.0f;
        w->damper.unitReboundForce = 1000.0f;
        // About half the critical damping of a quarter of the car on its spring.
        w->damper.dampingCurve = Curve({Keyframe(0.0f, 0.0f, 5.0f, 5.0f), Keyframe(10.0f, 50.0f, 5.0f, 5.0f)});
        return w;
    };
    WheelController* fl = wheel("WheelFL", -0.8f, 1.35f);
    WheelController* fr = wheel("WheelFR", 0.8f, 1.35f);
    WheelController* rl = wheel("WheelRL", -0.8f, -1.3f);
    WheelController* rr = wheel("WheelRR", 0.8f, -1.3f);

    VehicleController& c = *controller;
    c.DrivingModel = VehicleController::DrivingModels::TriggeredDrift;
    c._rigidbody = body;
    c.Spline = projector;
    c._axles = {Axle{fl, fr, false, true}, Axle{rl, rr, true, false}};
    c.CenterOfMass = centerOfMass->transform();
    c._chassisCollider = chassis;
    // Straight pieces (each tangent the slope of its side), so that the power
    // train's linear inverse of the curve meets the curve itself.
    c.PowerTrain.SpeedCurve = Curve({Keyframe(0.0f, 0.0f, 25.0f, 25.0f), Keyframe(4.0f, 100.0f, 25.0f, 15.0f),
                                     Keyframe(8.0f, 160.0f, 15.0f, 10.0f), Keyframe(14.0f, 220.0f, 10.0f, 3.75f),
                                     Keyframe(22.0f, 250.0f, 3.75f, 0.0f)});
    c.PowerTrain.ReversingSpeedCurve = Curve({Keyframe(0.0f, 0.0f, 10.0f, 10.0f), Keyframe(4.0f, 40.0f, 10.0f, 0.0f)});
    c.SurfaceModifiers = {VehicleController::SurfaceModifier{},
                          VehicleController::SurfaceModifier{0.7f, 0.8f, 0.6f, 0.7f, 0.7f, false},
                          VehicleController::SurfaceModifier{0.6f, 0.7f, 0.5f, 0.6f, 0.6f, false},
                          VehicleController::SurfaceModifier{0.8f, 0.8f, 0.7f, 0.8f, 0.8f, false}};
    c.CarDragCoefficient = 60.0f;
    c.AirborneDragCoefficient = 10.0f;
    c.BrakeTorque = 12.0f;
    c.TimeToEngageBrake = 0.05f;
    c.SteeringAngleCurve = Curve({Keyframe(0.0f, 35.0f), Keyframe(1.0f, 8.0f)});
    c.MaxSteeringYawSpeed = 1.0f;
    c.SteeringYawSpeedForSpeedCurve =
        Curve({Keyframe(0.0f, 0.0f), Keyframe(0.08f, 0.9f), Keyframe(0.25f, 0.75f), Keyframe(1.0f, 0.35f)});
    c.MaxGripImpulse = 200.0f;
    c.SteeringRollDamping = 0.8f;
    c.YawPitchVelocityDamping = 10.0f;
    c.DownforceCurve = Curve({Keyframe(0.0f, 0.2f), Keyframe(1.0f, 1.0f)});
    c.Downforce = 20.0f;
    c.WallCollisionPenaltyLookupKPH = Curve({Keyframe(0.0f, 0.0f), Keyframe(250.0f, 60.0f)});
    c.DriftStartWindow = 1.0f;
    c.AirboneDriftStartWindow = 1.0f;
    c.DriftStartMinSpeedKPH = 20.0f;
    c.DriftEndWindow = 0.5f;
    c.DriftEndAngleDegrees = 8.0f;
    c.ForceDriftEndSpeedKPH = 20.0f;
    c.DriftFrictionCoefficientCurve = Curve({Keyframe(0.0f, 0.0f), Keyframe(2.0f, 10.0f), Keyframe(10.0f, 16.0f)});
    c.DriftFrictionScaleForDriftAngleCurve = Curve({Keyframe(0.0f, 1.0f), Keyframe(90.0f, 1.0f)});
    c.DriftAngleBrakingForceScaleCurve = Curve({Keyframe(0.0f, 0.0f), Keyframe(30.0f, 6.0f), Keyframe(90.0f, 18.0f)});
    c.DriftBrakingScaleForSpeedCurve = Curve({Keyframe(0.0f, 1.0f), Keyframe(1.0f, 1.0f)});
    c.AdditionalSteeringTorqueCurve = Curve({Keyframe(0.0f, 4.0f), Keyframe(30.0f, 3.0f), Keyframe(60.0f, 1.0f)});
    c.MaxYawSpeedForDriftAngleCurve = Curve({Keyframe(0.0f, 1.0f), Keyframe(30.0f, 1.4f), Keyframe(60.0f, 0.8f)});
    c.DriftYawPitchVelocityDamping = 2.0f;
    c.MaxFrameDriftDampingVelocity = 0.05f;
    c.AdditionalDriftNoSteeringVelocityDamping = Curve({Keyframe(0.0f, 6.0f), Keyframe(30.0f, 10.0f)});
    root->SetActive(true);
    return root;
}

// Which ground the rig's road is.
enum class TestRoads {
    // A fake ground ray: every wheel ray hits the plane y = 0; no chassis contacts.
    Plane,
    // The collision engine: a flat triangle-mesh road at y = 0, 400 m wide (the
    // turning circle fits) and 2 km long, through PhysicsSimulation (wheel rays,
    // chassis contacts).
    TriangleMesh,
};

// The car on a flat road at y = 0 with a straight 2 km navigation spline 12 m
// wide along +z, stepped the way the race steps it: the root's first half, the
// integrator (and on the mesh road the contacts), the second half. Every step
// appends position, rotation, velocity, angular velocity and speed to Log.
class DriveRig {
public:
    explicit DriveRig(engine::GameObject* car, TestRoads roadKind = TestRoads::Plane) : Car(car) {
        engine::Time::SetFixedDeltaTime(kFixedStep);
        vehicle = car->GetComponent<Vehicle>();
        controller = car->GetComponent<VehicleController>();
        body = car->GetComponent<engine::Rigidbody>();
        if (roadKind == TestRoads::Plane) {
            ground.PlaneY = 0.0f;
            for (IPhysicsWheel* wheel : controller->Wheels()) wheel->SetRaycastCallback(ground.Callback());
        } else {
            simulation = std::make_unique<PhysicsSimulation>();
            auto* mesh = engine::GameObject::Create("RoadMesh")->AddComponent<BvhTriangleMeshShape>();
            mesh->BVH = FlatRoadBVH();
            std::vector<CollisionShape*> shapes = {mesh};
            simulation->Initialise(shapes, {}, PhysicsSimulation::CollisionSystems::VennorCollision, {}, 1);
            simulation->AddVehicle(vehicle);
            simulation->PreTransformUpdateEventHandlers.Subscribe([this] { vehicle->PreTransformUpdateFixedUpdate(); });
            simulation->PostTransformUpdateEventHandlers.Subscribe([this] { vehicle->PostTransformUpdateFixedUpdate(); });
        }

        road = engine::GameObject::Create("Road")->AddComponent<engine::Spline>();
        engine::SplinePoint start({0.0f, 0.0f, -50.0f});
        engine::SplinePoint end({0.0f, 0.0f, 1950.0f});
        start.size = end.size = 12.0f;
        road->SetPoints({start, end});
        vehicle->OnRaceLoaded(road, {}, nullptr);

        behaviour = car->AddComponent<ScriptedRaceBehaviour>();
        behaviour->Controller = controller;
        vehicle->SetBehaviour(behaviour);
        vehicle->SnapTo(engine::Vector3::Zero(), engine::Quaternion::Identity(), 0.0f, std::nullopt, std::nullopt,
                        std::nullopt, true);
    }

    // 100 sections of 20 m from z = -50, five vertices across from x = -200 to 200.
    static std::shared_ptr<const IndexedTriangleMeshBVH> FlatRoadBVH() {
        constexpr int sections = 101;
        constexpr int across = 5;
        std::vector<engine::Vector3> vertices;
        for (int s = 0; s < sections; ++s) {
            for (int k = 0; k < across; ++k) {
                vertices.emplace_back(-200.0f + 100.0f * static_cast<float>(k), 0.0f, -50.0f + 20.0f * static_cast<float>(s));
            }
        }
        std::vector<int> triangles;
        for (int s = 0; s + 1 < sections; ++s) {
            for (int k = 0; k + 1 < across; ++k) {
                const int a = s * across + k;
                const int b = a + 1;
                const int d = a + across;
                const int c = d + 1;
                // Forward then right, so the normal is up.
                triangles.insert(triangles.end(), {a, d, c, a, c, b});
            }
        }
        IndexedTriangleMeshBVHBuilder builder;
        return builder.Create(vertices, triangles);
    }

    void Step() {
        if (simulation) {
            simulation->Step();
        } else {
            vehicle->PreTransformUpdateFixedUpdate();
            engine::Physics::Simulate(kFixedStep);
            vehicle->PostTransformUpdateFixedUpdate();
        }
        const engine::Vector3 p = Car->transform()->position();
        const engine::Quaternion q = Car->transform()->rotation();
        const engine::Vector3 v = body->velocity();
        const engine::Vector3 w = body->angularVelocity();
        const float state[] = {p.x, p.y, p.z, q.x, q.y, q.z, q.w, v.x, v.y, v.z, w.x, w.y, w.z, controller->Speed()};
        const std::size_t at = Log.size();
        Log.resize(at + sizeof(state));
        std::memcpy(Log.data() + at, state, sizeof(state));
    }

    // Inputs from now on, with the script's step count starting at 0.
    void Drive(std::function<DriveInputs(int step)> script) {
        behaviour->Script = std::move(script);
        behaviour->Step = 0;
    }

    // Settles the car on its springs at rest.
    void Settle(int steps = 120) {
        Drive(nullptr);
        for (int i = 0; i < steps; ++i) Step();
    }

    float SpeedKPH() const { return controller->Speed() * 3.6f; }
    engine::Vector3 Position() const { return Car->transform()->position(); }

    engine::GameObject* Car;
    Vehicle* vehicle = nullptr;
    VehicleController* controller = nullptr;
    engine::Rigidbody* body = nullptr;
    ScriptedRaceBehaviour* behaviour = nullptr;
    engine::Spline* road = nullptr;
    FakeGround ground;
    std::unique_ptr<PhysicsSimulation> simulation;
    std::vector<std::byte> Log;
};

}  // namespace kiln::test
