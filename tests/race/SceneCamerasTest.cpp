/*
 * Drives the race cameras step by step and reads back their state, poses and limits. Each test
 * puts up an engine::Engine before it creates a game object, then sets fake mouse, key or finger
 * input and advances the controller. Some controllers are stepped directly through Step or
 * PostTransformUpdateFixedUpdate, while the car preview and the R key reset go through whole
 * engine frames. Input is static state shared between tests, so tests that use it hold an
 * InputScope around the engine.
 */
#include <gtest/gtest.h>

#include "engine/animation/Sequence.h"
#include "engine/loop/Engine.h"
#include "engine/loop/Time.h"
#include "engine/ui/Input.h"
#include "engine/ui/Touchscreen.h"
#include "race/cameras/CarPreviewCameraController.h"
#include "race/cameras/SceneCameras.h"
#include "tests/support/AllocationCounter.h"

namespace kiln {
namespace {

// One frame at 30 frames per second. The orbit test also uses it to work out how far an axis can
// turn in a frame.
constexpr float kFrame = 1.0f / 30.0f;

// Clears the static input on entry and again on exit, so a held button or key cannot leak into the
// next test. Declare it before the engine: locals and members are destroyed in reverse order, so
// the last reset then runs after the engine has gone.
struct InputScope {
    InputScope() { engine::Input::Reset(); }
    ~InputScope() { engine::Input::Reset(); }
};

// Builds a complete cutscene rig: two virtual cameras and a lens as children, with the director
// and controller on the parent. The parent stays inactive during assembly because the controller
// is added before its Director and Blender are assigned. Activating it last means that it first
// becomes active with the whole rig in place.
CutsceneCameraController* MakeCutscene(engine::DirectorUpdateMode mode) {
    engine::GameObject* object = engine::GameObject::Create("PreviewCamera");
    object->SetActive(false);
    for (const char* name : {"Flyby", "Car"}) {
        engine::GameObject* virtualCamera = engine::GameObject::Create(name);
        virtualCamera->AddComponent<engine::VirtualCamera>();
        virtualCamera->transform()->SetParent(object->transform(), false);
    }
    engine::GameObject* lens = engine::GameObject::Create("Lens");
    lens->AddComponent<engine::Camera>();
    lens->transform()->SetParent(object->transform(), false);
    auto* blender = lens->AddComponent<engine::CameraBlender>();
    // With manual blending, updateCount can be compared with the number of controller steps.
    blender->UpdateMethod = engine::BlenderUpdateMethod::Manual;
    auto* director = object->AddComponent<engine::SequenceDirector>();
    director->timeUpdateMode = mode;
    auto asset = std::make_shared<engine::SequenceAsset>();
    // Ten seconds is well beyond the 130 steps of 1/120 s taken below, about 1.08 s, so the time
    // is not cut off at the end of the sequence.
    asset->SetDuration(10.0);
    director->SetPlayableAsset(asset);
    auto* cutscene = object->AddComponent<CutsceneCameraController>();
    cutscene->Director = director;
    cutscene->Blender = blender;
    object->SetActive(true);
    return cutscene;
}

TEST(CutsceneCamera, ManualSequencesStepWithTheRaceAndOthersAreLeftToTheEngine) {
    engine::Engine engine;
    engine::Time::SetFixedDeltaTime(1.0f / 120.0f);
    CutsceneCameraController* cutscene = MakeCutscene(engine::DirectorUpdateMode::Manual);
    // Flyby and Car are the two. The lens is a child as well, but it carries a real camera and no
    // virtual one.
    ASSERT_EQ(cutscene->VirtualCameras().size(), 2u);
    engine::GameObject* car = engine::GameObject::Create("Car");
    car->transform()->SetPosition({5.0f, 0.0f, 20.0f});
    cutscene->SetTarget(car->transform());
    for (const auto& camera : cutscene->VirtualCameras()) {
        EXPECT_EQ(camera->Follow.Get(), car->transform());
        EXPECT_EQ(camera->LookAt.Get(), car->transform());
    }
    cutscene->OnStartRace();
    // 120 steps of 1/120 s make one second. The time is compared with a tolerance because the step
    // is not exact in binary.
    for (int i = 0; i < 120; ++i) cutscene->PostTransformUpdateFixedUpdate();
    EXPECT_NEAR(cutscene->Director->time(), 1.0, 1e-4);
    EXPECT_EQ(cutscene->Blender->updateCount(), 120);
    {
        // Counting starts after 120 steps, so buffers that grow on first use are not charged. Ten
        // further steps must then allocate nothing.
        test::AllocationCounter counter;
        for (int i = 0; i < 10; ++i) cutscene->PostTransformUpdateFixedUpdate();
        EXPECT_EQ(counter.Count(), 0u);
    }
    // The real camera took the virtual camera's pose, looking at the car.
    const engine::Vector3 toCar = (car->transform()->position() - cutscene->Camera->transform()->position()).Normalized();
    // Both vectors have unit length, so a dot product of 1 means that they point the same way.
    EXPECT_NEAR(engine::Vector3::Dot(cutscene->Camera->transform()->forward(), toCar), 1.0f, 1e-4f);
    cutscene->OnResetRace();
    EXPECT_EQ(cutscene->Director->time(), 0.0);

    // A director on game time is not advanced by the controller. No engine frame runs in this
    // test, so its time has to stay at 0.
    CutsceneCameraController* automatic = MakeCutscene(engine::DirectorUpdateMode::GameTime);
    automatic->OnStartRace();
    automatic->PostTransformUpdateFixedUpdate();
    EXPECT_EQ(automatic->Director->time(), 0.0);
    // An inactive controller is not stepped at all.
    cutscene->gameObject()->SetActive(false);
    cutscene->PostTransformUpdateFixedUpdate();
    EXPECT_EQ(cutscene->Director->time(), 0.0);
}

TEST(ReviewCamera, MouseKeepsTheFirstStateAndTheOrbitStaysInItsLimits) {
    InputScope input;
    engine::Engine engine;
    engine::GameObject* object = engine::GameObject::Create("Review");
    object->SetActive(false);
    object->transform()->SetPosition({0.0f, 0.0f, -5.0f});
    auto* review = object->AddComponent<ReviewCamera>();
    object->SetActive(true);
    EXPECT_EQ(review->Mode(), ReviewCamera::InputMode::Mouse);
    // The starting position, 5 units back along z, is taken over as the dolly distance.
    EXPECT_NEAR(review->Dolly(), 5.0f, 1e-5f);

    engine::Input::SetMouseButton(0, true);
    review->Step();
    EXPECT_EQ(review->State(), ReviewCamera::States::DragPitchYaw);
    // The second button goes down while the first is still held. The drag already running keeps
    // its state and does not switch to the new button.
    engine::Input::SetMouseButton(1, true);
    engine::Input::SetMousePosition({0.0f, -2000.0f});
    review->Step();
    EXPECT_EQ(review->State(), ReviewCamera::States::DragPitchYaw);
    EXPECT_EQ(review->Pitch(), 90.0f);  // clamped
    // Letting go takes one step to reach Idle. The following step then picks up button 1, which
    // has been held all along, and starts DragLookAt.
    engine::Input::SetMouseButton(0, false);
    review->Step();
    EXPECT_EQ(review->State(), ReviewCamera::States::Idle);
    review->Step();
    EXPECT_EQ(review->State(), ReviewCamera::States::DragLookAt);

    // Both scroll amounts are far larger than the range, so each lands on a limit: 25 when moving
    // out, 0.1 when moving in.
    engine::Input::SetMouseScrollDelta(-1000.0f);
    review->Step();
    EXPECT_EQ(review->Dolly(), 25.0f);
    engine::Input::SetMouseScrollDelta(1000.0f);
    review->Step();
    EXPECT_NEAR(review->Dolly(), 0.1f, 1e-6f);
}

TEST(OrbitAnimator, DrivesTheAxesAndTheRKeyResetsThem) {
    InputScope input;
    engine::Engine engine;
    engine::GameObject* camera = engine::GameObject::Create("Orbit");
    auto* virtualCamera = camera->AddComponent<engine::VirtualCamera>();
    auto* orbit = camera->AddComponent<engine::OrbitalFollow>();
    orbit->HorizontalAxis.Value = 40.0f;
    auto* animator = engine::GameObject::Create("Animator")->AddComponent<OrbitAnimator>();
    animator->_cameras = {virtualCamera};
    animator->_setAxisVal = 0.5f;
    animator->_maxRotationSpeed = 90.0f;
    animator->_resetXVal = -10.0f;
    // Step hands the axis its input and top speed but does not turn it. The value stays at 40
    // until the orbit itself is updated.
    animator->Step();
    EXPECT_EQ(orbit->HorizontalAxis.InputValue, 0.5f);
    EXPECT_EQ(orbit->HorizontalAxis.MaxSpeed, 90.0f);
    EXPECT_EQ(orbit->HorizontalAxis.Value, 40.0f);
    engine::Input::PressKey(engine::KeyCode::R);
    engine.RunFrame(kFrame);  // the animator's own update sees the key
    // Reset, then at most one frame of turning (the orbit may step first).
    EXPECT_GE(orbit->HorizontalAxis.Value, -10.0f);
    // One frame turns the axis by at most 0.5 * 90 / 30 = 1.5 degrees, so the value lies between
    // -10 and -8.5, plus a little slack for rounding.
    EXPECT_LE(orbit->HorizontalAxis.Value, -10.0f + 0.5f * 90.0f * kFrame + 1e-3f);
}

TEST(CameraAlign, PivotYawAndTurningTowardTheRenderingCamera) {
    engine::Engine engine;
    // Yaw is 0 along +z and grows towards +x. Straight back must come out as +180, since -180
    // would miss the tolerance.
    struct Case { engine::Vector3 to; float yaw; };
    for (const Case& c : {Case{{0, 0, 1}, 0.0f}, Case{{1, 0, 0}, 90.0f}, Case{{0, 0, -1}, 180.0f}, Case{{-1, 0, 0}, -90.0f}}) {
        EXPECT_NEAR(CameraAlign::GetPivotYawDeg({0, 0, 0}, c.to), c.yaw, 1e-4f);
    }
    auto* align = engine::GameObject::Create("Sign")->AddComponent<CameraAlign>();
    // The lens stands at +x and 3 units up. Turning about y alone ignores that height, and facing
    // backwards points the sign away from the lens, so forward becomes (-1, 0, 0).
    align->Mode = CameraAlign::AlignModes::PivotYBackwards;
    engine::GameObject* lens = engine::GameObject::Create("Lens");
    lens->transform()->SetPosition({10.0f, 3.0f, 0.0f});
    auto* camera = lens->AddComponent<engine::Camera>();
    camera->Render();
    EXPECT_EQ(align->RenderingCamera(), nullptr);  // only while rendering
    const engine::Vector3 forward = align->transform()->forward();
    EXPECT_NEAR(forward.x, -1.0f, 1e-4f);
    EXPECT_NEAR(forward.y, 0.0f, 1e-4f);
}

// Members are initialised in the order they are declared and before the constructor body runs, so
// the input is cleared and the engine exists by the time the body creates objects.
class CarPreviewTest : public ::testing::Test {
protected:
    CarPreviewTest() {
        preview = engine::GameObject::Create("Preview")->AddComponent<CarPreviewCameraController>();
        preview->_camera = engine::GameObject::Create("Lens")->AddComponent<engine::Camera>();
        const engine::AnimationCurve linear({{0.0f, 0.0f, 1.0f, 1.0f}, {10000.0f, 10000.0f, 1.0f, 1.0f}});
        preview->_pixelToWorldSpeedLookup = linear;
        // This curve scales by a hundredth: 10000 maps to 100, and a pinch of 500 to 5. The linear
        // curve above passes its input through unchanged.
        preview->_pinchToWorldSpeedLookup = engine::AnimationCurve({{0.0f, 0.0f, 0.01f, 0.01f}, {10000.0f, 100.0f, 0.01f, 0.01f}});
        preview->_initialTransform = {30.0f, -40.0f, 8.0f};
        preview->SnapToInitialTransform();
    }
    // One frame with the fingers as they are; the controller steps in it.
    void Frame() { engine.RunFrame(kFrame); }
    using S = CarPreviewCameraInput::States;

    InputScope input;
    engine::Engine engine;
    CarPreviewCameraController* preview = nullptr;
};

TEST_F(CarPreviewTest, TwoFingersTogetherZoomAtOnceAndAnywhereCountsWithoutAnArea) {
    engine::Touchscreen::Press(0, {100.0f, 100.0f});
    // Both fingers land before a frame runs, so the controller sees two touches at once and zooms
    // without first starting to rotate.
    engine::Touchscreen::Press(1, {300.0f, 100.0f});
    Frame();
    EXPECT_EQ(preview->Input().State, S::StartedZooming);
    // The fingers close: the camera comes nearer.
    engine::Touchscreen::Move(0, {150.0f, 100.0f});
    engine::Touchscreen::Move(1, {250.0f, 100.0f});
    Frame();
    EXPECT_EQ(preview->Input().State, S::Zooming);
    EXPECT_GT(preview->Input().PinchSpeed, 0.0f);
}

TEST_F(CarPreviewTest, ASecondFingerMidDragZoomsAndLiftingFlingsTheAveragedPinch) {
    engine::Touchscreen::Press(0, {100.0f, 100.0f});
    Frame();
    EXPECT_EQ(preview->Input().State, S::StartedRotating);
    engine::Touchscreen::Move(0, {110.0f, 100.0f});
    Frame();
    EXPECT_EQ(preview->Input().State, S::Rotating);
    EXPECT_GT(preview->RotationVelocity().x, 0.0f);
    engine::Touchscreen::Press(1, {400.0f, 100.0f});
    Frame();
    EXPECT_EQ(preview->Input().State, S::StartedZooming);
    // The second finger goes from 400 to 380, 360 and 340 while the first rests at 110. The gap
    // shrinks by 20 each frame, which gives the pinch a steady speed to average.
    for (int i = 0; i < 3; ++i) {
        engine::Touchscreen::Move(1, {400.0f - 20.0f * (i + 1), 100.0f});
        Frame();
    }
    engine::Touchscreen::Release(1);
    Frame();
    EXPECT_EQ(preview->Input().State, S::FinishedZoom);
    const float fling = preview->ZoomSpeed();
    EXPECT_GT(fling, 0.0f);
    engine::Touchscreen::Release(0);
    Frame();
    // With no finger left, one frame keeps 95 percent of the fling. A fling of 2 would drop to
    // 1.9.
    EXPECT_NEAR(preview->ZoomSpeed(), fling * 0.95f, 1e-5f);
}

TEST_F(CarPreviewTest, PitchAndDistanceStayInTheirLimits) {
    // Neither 0 nor 50 lies within the pitch range of -85 to -10 or the distance range of 7 to 10,
    // so the preview starts from values that have to be brought into range.
    preview->SetFromOrbitalTransform({0.0f, 0.0f, 50.0f});
    engine::Touchscreen::Press(0, {100.0f, 100.0f});
    Frame();
    // The finger travels from y = 300 to y = 3900 in steps of 200. The limits are checked after
    // each frame, so a brief overshoot would show too.
    for (int i = 1; i < 20; ++i) {
        engine::Touchscreen::Move(0, {100.0f, 100.0f + 200.0f * i});
        Frame();
        EXPECT_GE(preview->Pitch(), -85.0f);
        EXPECT_LE(preview->Pitch(), -10.0f);
        EXPECT_GE(preview->Distance(), 7.0f);
        EXPECT_LE(preview->Distance(), 10.0f);
    }
    // The camera sits above the car, looking at it.
    EXPECT_GT(preview->_camera->transform()->position().y, 0.0f);
}

}  // namespace
}  // namespace kiln
