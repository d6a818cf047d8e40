#pragma once

// The two scenes whose whole engine frames must allocate nothing, shared by
// bench/frame_allocations.cpp and the tests so both run exactly the same:
//   IdleMenuScene: the screen manager over its root canvas with one screen in
//     focus and nothing pending, as a menu waits for a touch; each frame is the
//     engine's frame and then the manager's update, at 30 frames a second.
//   ReferenceCarRoadScene: the reference car (content/cars/) on the reference
//     road, driven at full throttle with a pure-pursuit steer; a component of
//     the scene steps the physics simulation once per fixed step (1/120 s),
//     four steps a frame at 30 frames a second.
// Header-only so that a test program and a benchmark can both build them.

#include "bench/ReferenceTrack.h"
#include "core/app/KilnApplication.h"
#include "engine/assets/AssetSystem.h"
#include "engine/assets/DataAsset.h"
#include "engine/loop/Engine.h"
#include "engine/loop/Time.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "physics/BvhTriangleMeshShape.h"
#include "physics/PhysicsSimulation.h"
#include "ui/controllers/UIViewController.h"
#include "ui/screens/UIScreenManager.h"
#include "ui/transitions/SnapTransitionController.h"
#include "ui/views/UICanvasView.h"
#include "ui/views/UIView.h"
#include "vehicles/Vehicle.h"
#include "vehicles/VehicleComponents.h"
#include "vehicles/VehicleController.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

namespace kiln::reference {

inline constexpr float kSceneFrameTime = 1.0f / 30.0f;
inline constexpr float kSceneFixedStep = 0.008333333f;

// The menu's one screen: a plain view controller.
class IdleMenuScreen : public UIViewControllerOf<UIView> {
public:
    IdleMenuScreen() = default;
};

class IdleMenuScene {
public:
    IdleMenuScene() {
        mTemplates = engine::GameObject::Create("Templates");
        mTemplates->SetActive(false);
        engine::GameObject* canvasObject = engine::GameObject::Create<engine::RectTransform>("Canvas");
        canvasObject->transform()->SetParent(mTemplates->transform());
        auto* canvas = canvasObject->AddComponent<UICanvasView>();
        canvas->SetUniqueId("Canvas");
        engine::GameObject* viewObject = engine::GameObject::Create<engine::RectTransform>("MainMenu");
        viewObject->transform()->SetParent(mTemplates->transform());
        UIView* view = viewObject->AddComponent<UIView>();
        view->SetUniqueId("MainMenu");

        mApplicationObject = engine::GameObject::Create("Application");
        mApplicationObject->SetActive(false);
        mApplication = mApplicationObject->AddComponent<KilnApplication>();
        mViewRoot = engine::GameObject::Create<engine::RectTransform>("ViewRoot");

        mScreen = std::make_unique<IdleMenuScreen>();
        mScreen->SetName("MainMenu");
        mScreen->_viewObject = view;
        mScreen->_loadOption = UIViewCache::UIViewLoadOption::Global;
        engine::detail::EnableDataAsset(*mScreen);

        mManager = std::make_unique<UIScreenManager>();
        mManager->_canvasPrefab = canvas;
        mManager->_defaultTransition = &mSnap;
        mManager->_launchControllers.push_back(mScreen.get());
        mManager->Initialize(*mApplication, mViewRoot->transform(), std::nullopt);
        // Until the launch screen has its focus and nothing is pending.
        for (int frame = 0; frame < 300 && !Settled(); ++frame) {
            Frame();
        }
        if (!Settled()) {
            throw std::runtime_error("IdleMenuScene: the launch screen did not settle");
        }
    }
    ~IdleMenuScene() {
        mManager->Shutdown();
        mManager.reset();
        engine::Object::DestroyImmediate(mViewRoot);
        engine::Object::DestroyImmediate(mApplicationObject);
        engine::Object::DestroyImmediate(mTemplates);
    }
    IdleMenuScene(const IdleMenuScene&) = delete;
    IdleMenuScene& operator=(const IdleMenuScene&) = delete;

    void Frame() {
        engine::Engine::Current().RunFrame(kSceneFrameTime, kSceneFrameTime, 1);
        mManager->Update();
    }

    bool Settled() const {
        return mManager->PendingTransitionCount() == 0 && mManager->ActiveTransitionCount() == 0 &&
               mManager->PendingTransitionEventCount() == 0 && mScreen->State() == ViewState::HasFocus;
    }

private:
    SnapTransitionController mSnap;
    engine::GameObject* mTemplates = nullptr;
    engine::GameObject* mApplicationObject = nullptr;
    KilnApplication* mApplication = nullptr;
    engine::GameObject* mViewRoot = nullptr;
    std::unique_ptr<IdleMenuScreen> mScreen;
    std::unique_ptr<UIScreenManager> mManager;
};

// Steps the road's physics once per fixed step, with the driver's inputs set first.
class RoadPhysicsStepper : public engine::Component {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<RoadPhysicsStepper>(*this); }

    void FixedUpdate() override {
        const engine::Vector3 position = Car->transform()->position();
        const float theta = std::atan2(position.z, position.x);
        const float lookAhead = 10.0f + 0.5f * std::abs(Controller->Speed());
        const engine::Vector3 target = ReferenceRoad::CentreLine(theta + lookAhead / ReferenceRoad::Radius(theta));
        const engine::Vector3 local = Car->transform()->InverseTransformPoint(target);
        Controller->ThrottlePosition = 1.0f;
        Controller->BrakePosition = 0.0f;
        Controller->SteeringAngle = std::clamp(4.0f * local.x / lookAhead, -1.0f, 1.0f);
        Simulation->Step();
        ++Steps;
    }

    engine::GameObject* Car = nullptr;
    VehicleController* Controller = nullptr;
    PhysicsSimulation* Simulation = nullptr;
    int Steps = 0;
};

class ReferenceCarRoadScene {
public:
    explicit ReferenceCarRoadScene(const std::filesystem::path& contentRoot) : mAssets(contentRoot) {
        engine::Time::SetFixedDeltaTime(kSceneFixedStep);
        RegisterVehicleComponents();
        auto handle = mAssets.InstantiateAsync("cars/ReferenceCar");
        handle.WaitForCompletion();
        if (handle.Result() == nullptr) {
            throw std::runtime_error("ReferenceCarRoadScene: the reference car did not load");
        }
        mCar = handle.Result();
        mVehicle = mCar->GetComponent<Vehicle>();
        mController = mCar->GetComponent<VehicleController>();

        mRoad = engine::GameObject::Create("Road");
        auto* road = mRoad->AddComponent<BvhTriangleMeshShape>();
        road->BVH = ReferenceRoad::Make().BuildBVH();
        std::vector<CollisionShape*> shapes = {road};
        mSimulation.Initialise(shapes, {}, PhysicsSimulation::CollisionSystems::VennorCollision, {}, 1);
        mSimulation.AddVehicle(mVehicle);
        mSimulation.PreTransformUpdateEventHandlers.Subscribe([this] { mVehicle->PreTransformUpdateFixedUpdate(); });
        mSimulation.PostTransformUpdateEventHandlers.Subscribe([this] { mVehicle->PostTransformUpdateFixedUpdate(); });
        mVehicle->SnapTo(ReferenceRoad::CentreLine(0.0f) + engine::Vector3(0.0f, 0.05f, 0.0f),
                         engine::Quaternion::LookRotation(ReferenceRoad::Forward(0.0f)), 0.0f, std::nullopt,
                         std::nullopt, std::nullopt, true);

        mStepper = mRoad->AddComponent<RoadPhysicsStepper>();
        mStepper->Car = mCar;
        mStepper->Controller = mController;
        mStepper->Simulation = &mSimulation;
    }
    ~ReferenceCarRoadScene() {
        engine::Object::DestroyImmediate(mRoad);
        engine::Object::DestroyImmediate(mCar);
    }
    ReferenceCarRoadScene(const ReferenceCarRoadScene&) = delete;
    ReferenceCarRoadScene& operator=(const ReferenceCarRoadScene&) = delete;

    // One frame of the engine: four fixed steps of the car's physics.
    void Frame() { engine::Engine::Current().RunFrame(kSceneFrameTime, kSceneFrameTime, 4); }

    int Steps() const { return mStepper->Steps; }
    float SpeedKmh() const { return mController->Speed() * 3.6f; }

private:
    engine::AssetSystem mAssets;
    engine::GameObject* mCar = nullptr;
    Vehicle* mVehicle = nullptr;
    VehicleController* mController = nullptr;
    engine::GameObject* mRoad = nullptr;
    PhysicsSimulation mSimulation;
    RoadPhysicsStepper* mStepper = nullptr;
};

}  // namespace kiln::reference
