/*
 * Tests how cameras are chosen and fed, then how the chase camera moves. The manager tests
 * register spy controllers, switch kinds or targets, and read from the counters which hooks
 * arrived. The chase tests replace the car's physics with a State the test writes, and advance the
 * camera by calling its fixed update directly. There the target is set first and the camera then
 * made active, which snaps it into place; later steps smooth from that pose.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/loop/Engine.h"
#include "engine/loop/Time.h"
#include "engine/rendering/Camera.h"
#include "engine/scene/GameObject.h"
#include "race/cameras/CameraManager.h"
#include "race/cameras/ThirdPersonCameraController.h"

namespace kiln {
namespace {

using Kind = CameraManager::Camera;

// Counts the hooks it receives, so a test can tell a hook that came twice from one that came once,
// or not at all.
struct SpyController : CameraController {
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<SpyController>(*this); }
    void OnBecameActive() override { ++Activated; }
    void OnTargetSet() override { ++TargetsSet; }
    void PostTransformUpdateFixedUpdate() override { ++Steps; }
    void OnResetRace() override { ++Resets; }
    int Activated = 0, TargetsSet = 0, Steps = 0, Resets = 0;
};

// The lens sits on a child object, and FindCamera runs after it exists so that the controller can
// pick it up.
SpyController* MakeSpyCamera(const char* name) {
    engine::GameObject* object = engine::GameObject::Create(name);
    auto* spy = object->AddComponent<SpyController>();
    engine::GameObject::Create("Lens")->transform()->SetParent(object->transform(), false);
    spy->transform()->GetChild(0)->gameObject()->AddComponent<engine::Camera>();
    spy->FindCamera();
    return spy;
}

CameraManager* MakeManager() {
    return engine::GameObject::Create("RaceComponents")->AddComponent<CameraManager>();
}

TEST(CameraManagerTest, DefaultsWithoutPreviewCameraHaveNoCutscene) {
    engine::Engine engine;
    CameraManager* manager = MakeManager();
    EXPECT_TRUE(manager->HasCamera(Kind::Chase));
    EXPECT_TRUE(manager->HasCamera(Kind::Track));
    EXPECT_FALSE(manager->HasCamera(Kind::Cutscene));
    EXPECT_NE(dynamic_cast<ThirdPersonCameraController*>(&manager->GetCamera(Kind::Chase)), nullptr);
    EXPECT_TRUE(manager->GetCamera(Kind::Chase).gameObject()->activeSelf());
    EXPECT_FALSE(manager->GetCamera(Kind::Track).gameObject()->activeSelf());
    // Asking for an empty kind throws, so callers need HasCamera first.
    EXPECT_THROW(manager->GetCamera(Kind::Cutscene), std::out_of_range);
    // The cutscene kind is empty, so it has no target and its hooks run nowhere.
    manager->SetCamera(Kind::Cutscene, false);
    // Choosing an empty kind is allowed. It still switches the chase camera off, which leaves no
    // active camera.
    EXPECT_FALSE(manager->HasActiveCamera());
    EXPECT_EQ(manager->GetTarget(), nullptr);
    EXPECT_FALSE(manager->GetCamera(Kind::Chase).gameObject()->activeSelf());
}

TEST(CameraManagerTest, PreviewCameraBecomesCutsceneAndGetsTheHooks) {
    engine::Engine engine;
    SpyController* preview = MakeSpyCamera("Preview");
    // The tag has to be in place before MakeManager, because the manager already holds the
    // cutscene camera when it is returned.
    preview->gameObject()->SetTag("PreviewCamera");
    CameraManager* manager = MakeManager();
    ASSERT_TRUE(manager->HasCamera(Kind::Cutscene));
    EXPECT_EQ(&manager->GetCamera(Kind::Cutscene), preview);
    EXPECT_FALSE(preview->gameObject()->activeSelf());

    manager->SetCamera(Kind::Cutscene, false);
    EXPECT_EQ(preview->Activated, 1);
    EXPECT_TRUE(preview->gameObject()->activeSelf());
    // The same kind again without force changes nothing.
    manager->SetCamera(Kind::Cutscene, false);
    EXPECT_EQ(preview->Activated, 1);
    // Force repeats the activation even though the kind has not changed.
    manager->SetCamera(Kind::Cutscene, true);
    EXPECT_EQ(preview->Activated, 2);

    manager->PostTransformUpdateFixedUpdate();
    manager->OnResetRace();
    EXPECT_EQ(preview->Steps, 1);
    EXPECT_EQ(preview->Resets, 1);
}

TEST(CameraManagerTest, CarWithItsOwnCameraOverridesChaseUntilTheNextTarget) {
    engine::Engine engine;
    // This camera carries the preview tag, so it is registered under Cutscene, whatever the
    // variable is called.
    SpyController* track = MakeSpyCamera("Preview");
    track->gameObject()->SetTag("PreviewCamera");
    CameraManager* manager = MakeManager();
    CameraController* defaultChase = &manager->GetCamera(Kind::Chase);

    engine::GameObject* car = engine::GameObject::Create("Car");
    SpyController* own = MakeSpyCamera("OwnChase");
    // The camera must hang under the car before SetTarget, which looks there for one to use in
    // place of the default chase camera.
    own->transform()->SetParent(car->transform(), false);
    manager->SetTarget(car->transform());
    EXPECT_EQ(&manager->GetCamera(Kind::Chase), own);
    EXPECT_FALSE(defaultChase->gameObject()->activeSelf());
    EXPECT_TRUE(own->gameObject()->activeSelf());
    EXPECT_EQ(own->Activated, 1);
    EXPECT_EQ(manager->GetTarget(), car->transform());
    // The preview camera is not active here, yet it is told of the new target too.
    EXPECT_EQ(track->TargetsSet, 1);

    // The same target again re-activates but announces no new target.
    manager->SetTarget(car->transform());
    EXPECT_EQ(own->Activated, 2);
    EXPECT_EQ(own->TargetsSet, 1);
    EXPECT_EQ(track->TargetsSet, 1);

    engine::GameObject* other = engine::GameObject::Create("Other");
    // This target brings no camera of its own, so the default one returns and is switched on
    // again.
    manager->SetTarget(other->transform());
    EXPECT_EQ(&manager->GetCamera(Kind::Chase), defaultChase);
    EXPECT_TRUE(defaultChase->gameObject()->activeSelf());
    EXPECT_EQ(defaultChase->Target.Get(), other->transform());
    // The earlier car's camera is no longer registered: nothing reaches it.
    manager->PostTransformUpdateFixedUpdate();
    EXPECT_EQ(own->Steps, 0);
    EXPECT_EQ(own->TargetsSet, 1);
}

TEST(CameraManagerTest, CullingSettingsReachEveryRegisteredCamera) {
    engine::Engine engine;
    CameraManager* manager = MakeManager();
    std::array<float, 32> distances{};
    distances[3] = 150.0f;
    manager->ApplyCullingSettings(0x0f, distances, true);
    // Track is switched off by default, so the loop also proves that the settings reach inactive
    // cameras.
    for (Kind kind : {Kind::Chase, Kind::Track}) {
        const engine::Camera& camera = *manager->GetCamera(kind).Camera;
        EXPECT_EQ(camera.cullingMask, 0x0f);
        EXPECT_EQ(camera.layerCullDistances[3], 150.0f);
        EXPECT_TRUE(camera.layerCullSpherical);
    }
}

// The chase camera over a car whose values the test sets.
struct ScriptedChase : ThirdPersonCameraController {
    // Reports a target state whatever the target is, so a bare GameObject can serve as the car
    // while the test decides speed, velocity and grounding.
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<ScriptedChase>(*this); }
    TargetState State;
    bool HasTargetState() const override { return true; }
    TargetState ReadTargetState() const override { return State; }
};

class ChaseCameraTest : public ::testing::Test {
protected:
    ChaseCameraTest() {
        engine::Time::SetFixedDeltaTime(1.0f / 120.0f);
        car = engine::GameObject::Create("Car");
        chase = engine::GameObject::Create("Chase")->AddComponent<ScriptedChase>();
        // A curve with a single key is constant. At 1 it takes speed out of the field of view, so
        // the tests can expect 60 degrees at 20 m/s.
        chase->SpeedFOVScale = engine::AnimationCurve({{0.0f, 1.0f}});
        chase->State.TrackForward = engine::Vector3(0.0f, 0.0f, 1.0f);
        chase->State.TrackNormal = engine::Vector3(0.0f, 1.0f, 0.0f);
    }
    void Steps(int count) {
        for (int i = 0; i < count; ++i) chase->PostTransformUpdateFixedUpdate();
    }
    // Sets the signed speed alone; Velocity keeps its value. A negative speed means reversing.
    void SetSpeedKph(float kph) { chase->State.Speed = kph / 3.6f; }

    engine::Engine engine;
    engine::GameObject* car = nullptr;
    ScriptedChase* chase = nullptr;
};

TEST_F(ChaseCameraTest, FollowsBehindAndAboveAlongARecordedPath) {
    chase->SetTarget(car->transform());
    chase->SetActive();
    // The car drives down +z at 20 m/s; the camera stays 5.5 m behind, 2.5 m up.
    for (int step = 1; step <= 240; ++step) {
        // Each step moves the car 20 / 120 = 0.167 m, so after 240 steps it is at z = 40.
        car->transform()->SetPosition({0.0f, 0.0f, step * 20.0f / 120.0f});
        chase->State.Speed = 20.0f;
        chase->State.Velocity = {0.0f, 0.0f, 20.0f};
        Steps(1);
    }
    const engine::Vector3 offset = chase->transform()->position() - car->transform()->position();
    EXPECT_NEAR(offset.x, 0.0f, 1e-4f);
    EXPECT_NEAR(offset.y, 2.5f, 1e-4f);
    // The full 5.5 m and no more: the camera does not lag behind a car at steady speed.
    EXPECT_NEAR(offset.z, -5.5f, 1e-4f);
    // It looks at a point 2 m above the car.
    const engine::Vector3 view = chase->transform()->forward();
    // From 2.5 m up to a point 2 m up, the view drops 0.5 m over 5.5 m.
    const engine::Vector3 wanted = (car->transform()->position() + engine::Vector3(0, 2, 0) - chase->transform()->position()).Normalized();
    EXPECT_NEAR(engine::Vector3::Dot(view, wanted), 1.0f, 1e-5f);
    EXPECT_NEAR(chase->FieldOfView(), 60.0f, 1e-3f);
}

TEST_F(ChaseCameraTest, LooksBackOnlyPastTheThresholds) {
    chase->SetTarget(car->transform());
    chase->SetActive();
    struct Case { float kph; bool forwards; };
    // The order is part of the test, as each case starts from the view the last one left. At -5
    // km/h the rear view holds because -11 came before, while -9.9 after a forward speed is not
    // enough to turn it. Between the two thresholds the view stays as it was, so it does not
    // flicker around a standstill.
    const Case cases[] = {{-9.0f, true}, {-11.0f, false}, {-5.0f, false}, {0.0f, false}, {1.0f, true}, {-9.9f, true}};
    for (const Case& c : cases) {
        SetSpeedKph(c.kph);
        Steps(1);
        EXPECT_EQ(chase->LookingForwards(), c.forwards) << c.kph << " km/h";
    }
}

TEST_F(ChaseCameraTest, SnapWhileReversingGivesTheRearViewAtOnce) {
    // The speed is set before the camera becomes active, because the snap reads it to choose the
    // view.
    SetSpeedKph(-15.0f);
    chase->SetTarget(car->transform());
    chase->SetActive();
    EXPECT_FALSE(chase->LookingForwards());
    // Behind the car in the rear view is in front of it.
    EXPECT_NEAR(chase->transform()->position().z, 5.5f, 1e-4f);
}

TEST_F(ChaseCameraTest, FinishHoldsThePoseAndResetSnapsBack) {
    chase->SetTarget(car->transform());
    chase->SetActive();
    chase->OnRaceFinished();
    const engine::Vector3 held = chase->transform()->position();
    // The car jumps 50 m, so a camera that still followed would show it within ten steps.
    car->transform()->SetPosition({0.0f, 0.0f, 50.0f});
    Steps(10);
    EXPECT_EQ(chase->transform()->position(), held);
    chase->OnResetRace();
    EXPECT_FALSE(chase->Frozen());
    // No step runs after the reset, so the reset itself must place the camera: 50 - 5.5 = 44.5.
    EXPECT_NEAR(chase->transform()->position().z, 44.5f, 1e-4f);
}

TEST_F(ChaseCameraTest, PullbackGrowsSlowlyAndCollapsesFast) {
    // Both tangents equal the slope between the keys, so the curve is a straight line and an
    // acceleration of 10 asks for a pullback of 1 m.
    chase->AccelerationPullback = engine::AnimationCurve({{0.0f, 0.0f, 0.1f, 0.1f}, {10.0f, 1.0f, 0.1f, 0.1f}});
    chase->SetTarget(car->transform());
    chase->SetActive();
    chase->State.Acceleration = 10.0f;
    Steps(240);
    const float grown = chase->Pullback();
    EXPECT_GT(grown, 0.1f);
    EXPECT_LT(grown, 0.5f);  // 5 s smoothing: far from 1 m after 1 s
    chase->State.Acceleration = 0.0f;
    // Half as many steps as the growth had, yet less than a quarter of the pullback may remain.
    Steps(120);
    EXPECT_LT(chase->Pullback(), grown * 0.25f);  // 0.5 s smoothing
}

TEST_F(ChaseCameraTest, AirborneBlendsTowardFlightAndKeepsTheTrackUp) {
    // A constant weight of 1 makes the flight direction count fully. The huge damping value lets
    // one step reach the goal, and the zero pitch offset keeps the forward vector level.
    chase->AirborneVelocityDirectionWeight = engine::AnimationCurve({{0.0f, 1.0f}});
    chase->AirborneRotationDamping = 1000.0f;
    chase->CarPitchRotationOffset = 0.0f;
    chase->SetTarget(car->transform());
    chase->SetActive();
    chase->State.IsGrounded = false;
    // The track vectors are optional, and empty while no track is known. The up direction must
    // then come from the one remembered when the camera became active.
    chase->State.TrackForward.reset();
    chase->State.TrackNormal.reset();
    chase->State.Velocity = {1.0f, 0.0f, 0.0f};
    Steps(1);
    const engine::Vector3 forward = chase->CurrentRotation() * engine::Vector3::Forward();
    const engine::Vector3 up = chase->CurrentRotation() * engine::Vector3::Up();
    EXPECT_NEAR(forward.x, 1.0f, 1e-4f);
    EXPECT_NEAR(up.y, 1.0f, 1e-4f);
}

TEST_F(ChaseCameraTest, BoostWidensTheViewAndTheOffBoostCurveSpeedsItsReturn) {
    chase->SetTarget(car->transform());
    chase->SetActive();
    chase->State.Boosting = true;
    Steps(240);
    EXPECT_GT(chase->FieldOfView(), 66.0f);
    EXPECT_LE(chase->FieldOfView(), 70.0f);
    chase->State.Boosting = false;
    // Half a second of return without the curve, kept as the yardstick for the second run.
    Steps(60);
    const float plain = chase->FieldOfView();

    chase->OnResetRace();
    // The curve is flat at 20 over two seconds, longer than the half second measured. The second
    // run repeats the same step counts, so a narrower view at the end comes from the faster
    // return.
    chase->OffBoostVelocityFOVAdjustment = engine::AnimationCurve({{0.0f, 20.0f}, {2.0f, 20.0f}});
    chase->State.Boosting = true;
    Steps(240);
    chase->State.Boosting = false;
    Steps(60);
    EXPECT_LT(chase->FieldOfView(), plain);
}

}  // namespace
}  // namespace kiln
