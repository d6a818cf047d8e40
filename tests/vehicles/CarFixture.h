#pragma once

#include <gtest/gtest.h>

#include "core/math/SpeedUnit.h"
#include "engine/loop/Time.h"
#include "engine/physics/Rigidbody.h"
#include "tests/engine/SceneTestSupport.h"
#include "tests/vehicles/VehicleTestSupport.h"
#include "vehicles/VehicleController.h"

namespace kiln::test {

// A four-wheeled car standing on a flat fake ground (wheels half compressed),
// front axle steering, rear axle driven, facing +z at the origin.
class CarFixture : public engine::test::SceneTest {
protected:
    static constexpr float kDt = 1.0f / 120.0f;

    CarFixture() {
        engine::Time::SetFixedDeltaTime(kDt);
        car = engine::GameObject::Create("Car");
        car->SetActive(false);
        body = car->AddComponent<engine::Rigidbody>();
        body->SetMass(1000.0f);
        controller = car->AddComponent<VehicleController>();
        controller->_rigidbody = body;
        controller->PowerTrain.SpeedCurve.SetKeys({engine::Keyframe(0.0f, 0.0f), engine::Keyframe(10.0f, 200.0f)});
        Axle front;
        front.Steer = true;
        front.LeftWheel = MakeWheel({-0.8f, 0.0f, 1.3f});
        front.RightWheel = MakeWheel({0.8f, 0.0f, 1.3f});
        Axle rear;
        rear.Power = true;
        rear.LeftWheel = MakeWheel({-0.8f, 0.0f, -1.3f});
        rear.RightWheel = MakeWheel({0.8f, 0.0f, -1.3f});
        controller->_axles = {front, rear};
        car->SetActive(true);
        body->SetInertiaTensor({1500.0f, 1800.0f, 600.0f});
        // Bound as the physics driver binds them.
        for (IPhysicsWheel* wheel : controller->Wheels()) wheel->SetRaycastCallback(ground.Callback());
        controller->SnapTo(engine::Vector3::Zero(), engine::Quaternion::Identity(), 0.0f, std::nullopt, std::nullopt,
                           std::nullopt, true);
    }

    WheelController* MakeWheel(engine::Vector3 localPosition) {
        engine::GameObject* object = engine::GameObject::Create("Wheel");
        object->transform()->SetParent(car->transform());
        object->transform()->SetLocalPosition(localPosition);
        return object->AddComponent<WheelController>();
    }

    // Moving at speedKPH along the nose turned by slipDegrees about up
    // (positive: the car slides to its left, a positive drift angle).
    void Move(float speedKPH, float slipDegrees = 0.0f) {
        const engine::Vector3 direction =
            engine::Quaternion::AngleAxis(-slipDegrees, engine::Vector3::Up()) * engine::Vector3::Forward();
        body->SetVelocity(slipDegrees == 0.0f ? engine::Vector3(0.0f, 0.0f, SpeedUnit::KPHtoMPS(speedKPH))
                                              : direction * SpeedUnit::KPHtoMPS(speedKPH));
        controller->RefreshCachedState();
    }

    engine::GameObject* car = nullptr;
    engine::Rigidbody* body = nullptr;
    VehicleController* controller = nullptr;
    FakeGround ground;
};

}  // namespace kiln::test
