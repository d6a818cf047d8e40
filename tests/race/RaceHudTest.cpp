/*
 * Tests the race HUD with simulated fingers and over a running race. TouchButtonsTest builds only
 * the HUD, sends touches to its input module and reads back steering, throttle and brake.
 * RaceHudTest adds the race from RaceFixture with real cameras, and makes the buttons a further
 * input source of the player's car, so the HUD both drives the race and displays it. Touches are
 * followed by an engine frame before their effect is read. Input and screen size are static state,
 * so both fixtures set them up before the HUD is created.
 */
#include <gtest/gtest.h>

#include "data/MenuState.h"
#include "engine/log/LogCapture.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Input.h"
#include "engine/ui/Screen.h"
#include "race/ui/PlayerMarker.h"
#include "race/ui/RaceHudTemplate.h"
#include "tests/race/RaceFixture.h"
#include "tests/support/AllocationCounter.h"

namespace kiln {
namespace {

constexpr float kFrame = 1.0f / 30.0f;

// Names the segment that is playing, or gives an empty string when there is no controller or no
// active segment. The fallback is static because the function returns a reference, which must
// outlive the call.
const std::string& Playing(const engine::Ref<PlayablesController>& controller) {
    static const std::string none;
    const TimelineSegment* segment = controller ? controller->ActiveSegment() : nullptr;
    return segment != nullptr ? segment->Name : none;
}

class TouchButtonsTest : public ::testing::Test {
protected:
    TouchButtonsTest() {
        engine::Input::Reset();
        // Tests below work out touch positions in pixels for this size, so it is fixed before the
        // HUD is laid out.
        engine::Screen::SetResolution(1280, 720);
        hud = CreateRaceHud();
        input = hud.Root->GetComponent<engine::InputModule>();
        // The second argument asks for the reminder animation, which plays only when it is true.
        hud.Buttons->SetDisabled(false, false);
    }
    ~TouchButtonsTest() override { engine::Input::Reset(); }
    engine::Vector2 At(const engine::Ref<TouchButton>& button) const { return RaceHud::CentreOf(*button); }

    engine::Engine engine;
    RaceHud hud;
    engine::InputModule* input = nullptr;
};

TEST_F(TouchButtonsTest, FingersHoldSeveralButtonsAndLeftWinsOverRight) {
    TouchButtonsInputBinding& b = *hud.Buttons;
    ASSERT_TRUE(input->TouchDown(0, At(b._steerLeftButton)));
    ASSERT_TRUE(input->TouchDown(1, At(b._brakeButton)));
    engine.RunFrame(kFrame);
    EXPECT_EQ(b.Steering(), -1.0f);
    EXPECT_EQ(b.Brake(), 1.0f);
    EXPECT_EQ(b.Throttle(), 1.0f);  // auto-accelerate
    EXPECT_EQ(Playing(b._steerLeftButton->_playablesController), "State_Pressed");

    // Pressing right while left is held does not cancel to 0: left keeps winning. Once finger 0
    // lifts, the right button takes over without a new press.
    input->TouchDown(2, At(b._steerRightButton));
    engine.RunFrame(kFrame);
    EXPECT_EQ(b.Steering(), -1.0f);
    input->TouchUp(0, At(b._steerLeftButton));
    engine.RunFrame(kFrame);
    EXPECT_EQ(b.Steering(), 1.0f);
    // A finger sliding off the button lets it go.
    input->TouchMove(2, {640.0f, 400.0f});
    input->TouchUp(1, At(b._brakeButton));
    engine.RunFrame(kFrame);
    EXPECT_EQ(b.Steering(), 0.0f);
    EXPECT_EQ(b.Brake(), 0.0f);
}

TEST_F(TouchButtonsTest, PressFadesTheImageInAndDisabledButtonsIgnoreFingers) {
    TouchButton& left = *hud.Buttons->_steerLeftButton;
    input->TouchDown(0, At(hud.Buttons->_steerLeftButton));
    // 15 frames at 30 per second give the fade half a second to get above 0.95.
    for (int i = 0; i < 15; ++i) engine.RunFrame(kFrame);
    EXPECT_GT(left._buttonImage->color().a, 0.95f);
    input->TouchUp(0, At(hud.Buttons->_steerLeftButton));
    engine.RunFrame(kFrame);

    hud.Buttons->SetDisabled(true, false);
    EXPECT_EQ(Playing(left._playablesController), "State_Disabled");
    // Taken after the button was disabled, so the exact comparison below shows that a finger held
    // for five frames does not start a fade.
    const float alpha = left._buttonImage->color().a;
    input->TouchDown(1, At(hud.Buttons->_steerLeftButton));
    for (int i = 0; i < 5; ++i) engine.RunFrame(kFrame);
    EXPECT_FALSE(left.Pressed);
    EXPECT_EQ(left._buttonImage->color().a, alpha);
    // Re-enabled as a countdown starts: the reminder plays.
    hud.Buttons->SetDisabled(false, true);
    EXPECT_EQ(Playing(left._playablesController), "Transition_Reminder");
    // Finger 1 has not been lifted since it went down on the disabled button, so this also shows
    // that a held finger cannot press a button that is not interactive.
    left.SetInteractable(false);
    engine.RunFrame(kFrame);
    EXPECT_FALSE(left.Pressed);
    EXPECT_EQ(Playing(left._playablesController), "State_NonInteractive");
}

TEST_F(TouchButtonsTest, PresetPlacesTheContainersFromTheHudCentre) {
    UserTouchInputControlScheme layout;
    // Each rectangle is x, y, width and height. With the anchor at the HUD's centre and the pivot
    // at (0, 0), x and y place the container's lower-left corner.
    layout.AutoAccelerate = false;
    layout.Left = {-600.0f, -340.0f, 150.0f, 180.0f};
    layout.Right = {-420.0f, -340.0f, 150.0f, 180.0f};
    layout.Brake = {300.0f, -340.0f, 120.0f, 120.0f};
    layout.Accelerator = {450.0f, -340.0f, 120.0f, 200.0f};
    hud.Buttons->SetFromPreset(layout);
    const auto* left = hud.Buttons->_steerLeftButtonContainer.Get();
    EXPECT_EQ(left->pivot(), engine::Vector2(0.0f, 0.0f));
    EXPECT_EQ(left->anchorMin(), engine::Vector2(0.5f, 0.5f));
    EXPECT_EQ(left->sizeDelta(), engine::Vector2(150.0f, 180.0f));
    EXPECT_EQ(left->anchoredPosition(), engine::Vector2(-600.0f, -340.0f));
    EXPECT_TRUE(hud.Buttons->_acceleratorButton->_touchArea->gameObject()->activeSelf());

    // The accelerator now counts: with the screen 1280 x 720 its lower-left
    // corner is at (640 + 450, 360 - 340).
    input->TouchDown(0, {1100.0f, 30.0f});
    // The accelerator spans 1090 to 1210 across and 20 to 220 up, so (1100, 30) is 10 pixels
    // inside its corner.
    engine.RunFrame(kFrame);
    EXPECT_EQ(hud.Buttons->Throttle(), 1.0f);
    input->TouchUp(0, {1100.0f, 30.0f});
    engine.RunFrame(kFrame);
    EXPECT_EQ(hud.Buttons->Throttle(), 0.0f);

    // With auto-accelerate the button has no purpose, so its touch area is switched off.
    layout.AutoAccelerate = true;
    hud.Buttons->SetFromPreset(layout);
    EXPECT_FALSE(hud.Buttons->_acceleratorButton->_touchArea->gameObject()->activeSelf());
}

// The HUD over the small test race.
class RaceHudTest : public ::testing::Test {
protected:
    RaceHudTest() {
        engine::Input::Reset();
        engine::Screen::SetResolution(1280, 720);
        race.Load();
        // The real cameras, in place of the fixture's recording stand-in.
        cameras = race.race->gameObject()->AddComponent<CameraManager>();
        race.race->CameraManager = cameras;
        cameras->SetTarget(race.car->transform());
        hud = CreateRaceHud();
        // The 1 is the number of ghost markers to create; the marker test below passes other
        // counts.
        hud.View->Setup(cameras, race.manager, 1, false, true);
        // The buttons are added beside the fixture's manual binding. That one stays at zero
        // throttle, so the car is driven by the buttons' auto-accelerate.
        race.scheme->AddInputBinding(hud.Buttons);
        race.binding.T = 0.0f;
    }
    ~RaceHudTest() override { engine::Input::Reset(); }

    // Returns with the countdown running, not the race: tests that need a moving car must still
    // wait for the Race stage.
    void StartRace() {
        race.race->ResetRace();
        race.race->StartRace();
        hud.View->Show(true);
    }
    // Checks the condition before each frame, so it may run none. The default limit is 3000
    // frames, or 100 seconds of race. Reaching it raises no failure, so a later expectation has to
    // notice that the condition was never met.
    void RunUntil(auto done, int maxFrames = 3000) {
        for (int i = 0; i < maxFrames && !done(); ++i) race.Frame(kFrame);
    }

    test::RaceFixture race;
    CameraManager* cameras = nullptr;
    RaceHud hud;
};

TEST_F(RaceHudTest, CountdownScrubsByTheRaceClockAndShowsNoSpeed) {
    StartRace();
    const auto& animation = hud.Root->GetComponent<PlayablesController>();
    race.Frame(kFrame);
    EXPECT_EQ(animation->ActiveSegment()->Name, "Countdown");
    // The car rolls while the countdown runs; the HUD still says 0.
    race.car->GetComponent<Vehicle>()->Rigidbody().SetVelocity({0.0f, 0.0f, 5.0f});
    race.Frame(kFrame);
    // 5 m/s is 18 km/h, so a display that ignored the countdown would not read 0.
    EXPECT_EQ(hud.View->DisplayedSpeed(), 0);
    EXPECT_EQ(hud.Elements->SpeedText->text(), "0 km/h");
    // StartTimer holds the time left: with 1.5 of 2 seconds to go, the fraction is 1 - 1.5 / 2 =
    // 0.25, and the animation should be a quarter of the way through.
    const float fraction = 1.0f - race.manager->StartTimer / race.config->RaceStartDuration;
    EXPECT_NEAR(animation->Director().time(), kHudCountdownLength * fraction, 0.05);
    RunUntil([&] { return race.manager->Stage == RaceManager::RaceStage::Race; });
    // One more frame gives the HUD a refresh after the stage has changed.
    race.Frame(kFrame);
    EXPECT_EQ(animation->ActiveSegment()->Name, "Go");
}

TEST_F(RaceHudTest, TimeStopsAtTheFinishTimeAndCheckpointsCountUp) {
    StartRace();
    RunUntil([&] { return race.manager->Stage == RaceManager::RaceStage::Race; });
    EXPECT_EQ(hud.CheckpointsText->text(), "0/2");
    // Hold the accelerator (auto-accelerate) by the buttons alone.
    RunUntil([&] { return race.rules->CheckpointTracker.CheckpointsCrossedCount == 1; });
    race.Frame(kFrame);
    EXPECT_EQ(hud.CheckpointsText->text(), "1/2");
    EXPECT_GT(hud.View->DisplayedSpeed(), 10);
    Player* player = race.manager->GetPlayer(0);
    RunUntil([&] { return player->Finished; });
    ASSERT_TRUE(player->Finished);
    // The extra frames would push a clock that kept running past the finish time, and the exact
    // comparison would then fail.
    for (int i = 0; i < 10; ++i) race.Frame(kFrame);
    EXPECT_EQ(hud.View->CurrentTime, player->FinishTime);
    EXPECT_EQ(player->FinishTime % 10, 0);
}

TEST_F(RaceHudTest, RestartRedrawsCheckpointsFromZero) {
    StartRace();
    RunUntil([&] { return race.rules->CheckpointTracker.CheckpointsCrossedCount == 1; });
    race.Frame(kFrame);
    CheckpointWidget& widget = *hud.Elements->CheckpointWidget;
    EXPECT_EQ(widget.DisplayCheckpointCount(), 1);
    // Only the tracker is reset, not the race, so the widget has to notice by itself that the
    // count went down from 1 to 0.
    race.rules->CheckpointTracker.ResetCheckpoints();
    race.Frame(kFrame);
    EXPECT_EQ(widget.DisplayCheckpointCount(), 0);
    EXPECT_EQ(hud.CheckpointsText->text(), "0/2");
    // A falling count leaves the widget idle, with no animation for a crossed checkpoint.
    EXPECT_EQ(Playing(widget._playablesController), "State_Idle");
}

TEST_F(RaceHudTest, OffTrackWarningWaitsForHalfASecondInTotal) {
    OffTrackWidget& widget = *hud.Elements->OffTrackWidget;
    // Refreshes the widget directly with steps of 0.1 s and runs no race frames, so the off-track
    // time is known and the race rules cannot overwrite the flag.
    auto off = [&](bool value, int frames) {
        for (int i = 0; i < frames; ++i) {
            race.rules->IsOffTrack = value;
            widget.Refresh(0.1f);
        }
    };
    off(true, 3);   // 0.3 s
    off(false, 2);  // back on: the timer keeps its 0.3 s
    EXPECT_FALSE(widget.IsShowing());
    off(true, 2);   // 0.5 s in total: not more than the grace yet
    EXPECT_FALSE(widget.IsShowing());
    // The sixth step off the track makes 0.6 s, which is past the limit.
    off(true, 1);
    EXPECT_TRUE(widget.IsShowing());
    EXPECT_EQ(Playing(widget._playablesController), "Transition_In");
    // Hiding has no delay: a single refresh back on the track is enough.
    off(false, 1);
    EXPECT_FALSE(widget.IsShowing());
    EXPECT_EQ(Playing(widget._playablesController), "Transition_Out");
    // Five steps from zero make 0.5 s, which is again not over the limit. Had the timer kept its
    // 0.6 s, the first step would have shown the warning.
    off(true, 5);   // the timer restarted when it hid
    EXPECT_FALSE(widget.IsShowing());
}

TEST_F(RaceHudTest, MarkersGrowWithTheGhostCountAndNeverShrink) {
    hud.View->Setup(cameras, race.manager, 3, false, true);
    EXPECT_EQ(hud.View->ReplayTargetInfoCount(), 3);
    hud.View->Setup(cameras, race.manager, 1, false, true);
    EXPECT_EQ(hud.View->ReplayTargetInfoCount(), 3);
    // A marker without a ghost car stays hidden; with one it follows that car,
    // behind-only unless name plates are on.
    engine::GameObject* ghostCar = engine::GameObject::Create("GhostCar");
    EXPECT_TRUE(hud.View->SetupGhostMarker(1, nullptr, "nobody", 2, 61000, -1, -1, true, false));
    EXPECT_FALSE(hud.View->GetReplayTargetInfo(1).Marker->activeSelf());
    // The ghost's data is stored even though there is no car to follow.
    EXPECT_EQ(hud.View->GetReplayTargetInfo(1).Time, 61000);
    EXPECT_TRUE(hud.View->SetupGhostMarker(0, ghostCar->transform(), "rival", 2, 61000, -1, -1, false, false));
    EXPECT_TRUE(hud.View->GetReplayTargetInfo(0).Marker->activeSelf());
    EXPECT_EQ(hud.View->GetReplayTargetInfo(0).Medal, 2);
    auto* marker = hud.View->GetReplayTargetInfo(0).Marker->GetComponent<PlayerMarker>();
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->DisplayMode(), PlayerMarker::DisplayModes::Behind);
    // The same index can be set up again: the existing marker object is reused, so the pointer
    // taken above sees the new mode.
    EXPECT_TRUE(hud.View->SetupGhostMarker(0, ghostCar->transform(), "rival", 2, 61000, -1, -1, true, false));
    EXPECT_EQ(marker->DisplayMode(), PlayerMarker::DisplayModes::Both);
    // Marker 2 exists since the call that asked for three, but it was never given a car.
    EXPECT_FALSE(hud.View->GetReplayTargetInfo(2).Marker->activeSelf());
    engine::LogCapture log;
    // Three markers have the indices 0 to 2. Index 3 is refused with false and an error in the
    // log; the list does not grow to fit it.
    EXPECT_FALSE(hud.View->SetupGhostMarker(3, ghostCar->transform(), "rival", 2, 61000, -1, -1, true, false));
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "Not enough instanced markers 3 to set replay target widget 3."));
}

TEST_F(RaceHudTest, PauseButtonAndFocusLossRaisePause) {
    int pauses = 0;
    hud.View->OnPause.Subscribe([&] { ++pauses; });
    engine::InputModule* input = hud.Root->GetComponent<engine::InputModule>();
    std::array<engine::Vector3, 4> corners;
    static_cast<engine::RectTransform*>(hud.Elements->PauseButton->transform())->GetWorldCorners(corners);
    // Corners 0 and 2 are diagonally opposite, so their average is the middle of the button.
    input->Click({(corners[0].x + corners[2].x) / 2, (corners[0].y + corners[2].y) / 2});
    EXPECT_EQ(pauses, 1);
    hud.View->SetCanPause(false);
    input->Click({(corners[0].x + corners[2].x) / 2, (corners[0].y + corners[2].y) / 2});
    EXPECT_EQ(pauses, 1);
    // The system pausing the application and the lost focus ask too; their returns do not.
    race.engine.SendApplicationPause(true);
    race.engine.SendApplicationFocus(false);
    race.engine.SendApplicationPause(false);
    race.engine.SendApplicationFocus(true);
    // One from the first click and one each from the application pause and the lost focus.
    // SetCanPause(false) is still in force here, so it blocks the button but not those two.
    EXPECT_EQ(pauses, 3);
}

TEST_F(RaceHudTest, CameraAndHudUpdatesAllocateNothingAfterWarmUp) {
    StartRace();
    engine::InputModule* input = hud.Root->GetComponent<engine::InputModule>();
    input->TouchDown(0, RaceHud::CentreOf(*hud.Buttons->_steerRightButton));
    // The countdown's frames scrub the view's animation: nothing allocated there either.
    for (int i = 0; i < 5; ++i) race.Frame(kFrame);
    {
        // The counter lives in its own scope and starts after the warm-up frames, so it sees just
        // the two refreshes.
        test::AllocationCounter counter;
        hud.View->Refresh();
        hud.View->Refresh();
        EXPECT_EQ(counter.Count(), 0u);
    }
    RunUntil([&] { return race.manager->Stage == RaceManager::RaceStage::Race; });
    for (int i = 0; i < 30; ++i) race.Frame(kFrame);
    // The HUD's and the cameras' own work of a frame, on a racing car with a
    // finger down, measured apart from the rest of the race.
    std::vector<TouchButton*> buttons = hud.Root->GetComponentsInChildren<TouchButton>();
    RaceHUDElements& elements = *hud.Elements;
    // Collects the values read from the buttons so that the reads have a use. With right held and
    // auto-accelerate on, each pass adds 1 + 1, and the final check confirms that the input was
    // live while it was measured.
    float sink = 0.0f;
    auto hudWork = [&] {
        for (TouchButton* button : buttons) button->UpdateTouches(kFrame);
        sink += hud.Buttons->Steering() + hud.Buttons->Throttle() + hud.Buttons->Brake();
        hud.View->Refresh();
        elements.CheckpointWidget->Refresh();
        elements.OffTrackWidget->Refresh(kFrame);
        cameras->PreTransformUpdateFixedUpdate();
        cameras->PostTransformUpdateFixedUpdate();
    };
    // Five unmeasured rounds let buffers reach their working size before counting starts.
    for (int i = 0; i < 5; ++i) {
        hudWork();
        race.Frame(kFrame);
    }
    test::AllocationCounter counter;
    std::size_t hudAllocations = 0;
    for (int i = 0; i < 60; ++i) {
        // The counter also sees what race.Frame allocates, so only the difference across hudWork
        // is added up.
        const std::size_t before = counter.Count();
        hudWork();
        hudAllocations += counter.Count() - before;
        race.Frame(kFrame);
    }
    EXPECT_EQ(hudAllocations, 0u);
    EXPECT_GT(sink, 0.0f);
}

}  // namespace
}  // namespace kiln
