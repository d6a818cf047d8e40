/*
 * Drives the race HUD's prompts, goals, subtitles, pause screen and debug displays without a real
 * screen. Views are built by hand with named animation segments, and the tests mostly check which
 * segment is playing, which text is set and whether the race was paused or ended. Controllers are
 * prepared with a view first and are then ticked or called directly, with engine frames in between
 * to let input and animations move on. Input is shared static state, so tests that use it reset it
 * before and after.
 */
#include <gtest/gtest.h>

#include "engine/animation/Sequence.h"
#include "engine/log/LogCapture.h"
#include "engine/ui/Input.h"
#include "core/records/Serializer.h"
#include "data/MenuState.h"
#include "race/ui/HudWidgets.h"
#include "engine/ui/Screen.h"
#include "engine/ui/Touchscreen.h"
#include "race/ui/RacePause.h"
#include "race/ui/RaceHudTemplate.h"
#include "race/ui/Subtitles.h"
#include "tests/race/RaceFixture.h"

namespace kiln {
namespace {

constexpr float kFrame = 1.0f / 30.0f;

// Gives the name of the active segment, or an empty name when there is no controller or nothing is
// playing. The empty string is static because the result is a reference and must outlive the call.
const std::string& Playing(const PlayablesController* controller) {
    static const std::string none;
    const TimelineSegment* segment = controller ? controller->ActiveSegment() : nullptr;
    return segment != nullptr ? segment->Name : none;
}

// A view object with a player holding `segments` (0.2 s each) and, in "Next",
// an "Update" event half-way.
template <typename TView>
TView* MakeView(std::initializer_list<const char*> segments) {
    engine::GameObject* object = engine::GameObject::Create("View");
    // Inactive until the player has its segments and the view has been added, so that activation
    // finds the object complete.
    object->SetActive(false);
    PlayablesController& player = AddHudStates(*object, segments, 0.2);
    auto next = std::make_shared<engine::SequenceAsset>();
    next->SetDuration(0.2);
    next->CreateMarkerTrack();
    // The marker sits at 0.1 s of the 0.2 s segment, which is 3 frames at 30 per second.
    next->markerTrack()->AddMarker<TimelineEventMarker>(0.1).Name = "Update";
    player._playables.push_back({"Next", engine::DirectorWrapMode::Hold, std::move(next)});
    auto* view = object->AddComponent<TView>();
    object->SetActive(true);
    return view;
}

// Resets the input on both sides of a test, so that a touch or key noted by one test can't close a
// prompt in another.
class ActionPromptTest : public ::testing::Test {
protected:
    ActionPromptTest() { engine::Input::Reset(); }
    ~ActionPromptTest() override { engine::Input::Reset(); }
    void RunFrames(int count) {
        for (int i = 0; i < count; ++i) race.Frame(kFrame);
    }
    test::RaceFixture race;
};

TEST_F(ActionPromptTest, SteerLeftPromptClosesOnlyOnLeftSteeringAfterItsAnimation) {
    race.Load();
    auto* view = MakeView<GenericLocalisedTextView>({"Transition_In"});
    HUDActionController prompt;
    prompt._requiredInputAction = HUDActionController::InputAction::SteerLeft;
    prompt.Prepare(view);
    // Prepare finds the running race by itself; the test never hands it over.
    ASSERT_EQ(prompt.RaceComponents.Get(), race.race);
    // The animation lasts 0.2 s, or 6 frames, and the prompt may not close before it has ended.
    view->PlayablesController()->Play("Transition_In");
    // Touching elsewhere (any key) does nothing.
    engine::Input::NotePointerDown();
    RunFrames(1);
    EXPECT_FALSE(prompt.Tick(view, kFrame));
    race.binding.S = -1.0f;
    RunFrames(1);
    // A frame has to run before the control scheme shows the new input, so this confirms that the
    // steering really is to the left before the prompt is asked.
    ASSERT_LT(race.scheme->TargetSteeringAngle, 0.0f);
    EXPECT_FALSE(prompt.Tick(view, kFrame));  // the animation still runs
    // 10 frames are about 0.33 s, well past the end of the animation.
    RunFrames(10);
    EXPECT_TRUE(prompt.Tick(view, kFrame));
    race.binding.S = 1.0f;
    RunFrames(1);
    // The animation is over by now, so steering the wrong way is what keeps the prompt open.
    EXPECT_FALSE(prompt.Tick(view, kFrame));
}

TEST_F(ActionPromptTest, PauseTimeoutPausesTheRaceOnceAndTheScreenStays) {
    race.Load();
    race.race->StartRace();
    auto* view = MakeView<GenericLocalisedTextView>({"Transition_In"});
    HUDActionController prompt;
    prompt._requiredInputAction = HUDActionController::InputAction::Brake;
    prompt._pauseTimeout = 3.0f;
    prompt.Prepare(view);
    // Five ticks of 0.5 s make 2.5 s. The sixth reaches exactly 3.0 s, which isn't enough, and the
    // seventh goes past it and pauses the race.
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(prompt.Tick(view, 0.5f));
    EXPECT_FALSE(race.race->Paused);
    EXPECT_FALSE(prompt.Tick(view, 0.5f));  // 3.0 s: not past it yet
    EXPECT_FALSE(race.race->Paused);
    EXPECT_FALSE(prompt.Tick(view, 0.5f));
    EXPECT_TRUE(race.race->Paused);
    // After the pause the prompt still waits for its action, so further ticks go on returning
    // false.
    EXPECT_FALSE(prompt.Tick(view, 0.5f));
}

// Uses a bare engine instead of the race fixture, so Prepare finds no race. The required action
// can then never be seen, and the prompt must stay open rather than close by mistake.
TEST(ActionPrompt, OutsideARaceARequiredActionNeverClosesAndWarnsEachFrame) {
    engine::Engine engine;
    engine::LogCapture log;
    auto* view = MakeView<GenericLocalisedTextView>({"Transition_In"});
    HUDActionController prompt;
    prompt.RequiredInputAction = HUDActionController::InputAction::Throttle;
    prompt.Prepare(view);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(prompt.Tick(view, kFrame));
    int warnings = 0;
    for (const auto& entry : log.Lines()) {
        // Counts this exact message, so other log lines don't disturb the result. Three ticks must
        // give three warnings, not a single one.
        warnings += entry.Message == "Controller requires race input action but is not in a race." ? 1 : 0;
    }
    EXPECT_EQ(warnings, 3);
}

// The widget has two animation players: one moves the whole overlay in, out and back, the other
// shows the state of its content. The steps run on one widget, so each Setup or reset also has to
// clear what came before it.
TEST(GoalOverlay, PassAtSetupFailAndReset) {
    engine::Engine engine;
    engine::GameObject* object = engine::GameObject::Create("Goal");
    auto* goal = object->AddComponent<GoalOverlayWidget>();
    goal->_playablesController = &AddHudStates(*object, {"Transition_In", "Transition_Reset", "Transition_Out", "State_Disabled"});
    engine::GameObject* content = engine::GameObject::Create("Content");
    goal->_contentStateController = &AddHudStates(*content, {"State_Default", "State_Update", "State_Pass", "State_Fail",
                                                             "Transition_Fail", "Transition_Pass"});
    goal->_progressionText = content->AddComponent<LocalisedText>();
    goal->_progressionText->SetLocalisedText("{0}/{1}");
    // With 3 of 3 the goal is already met, so the passed state is shown at once. The passing
    // transition is kept for a goal reached through UpdateValue, as below.
    goal->Setup("Drift", 3, 3, false);
    EXPECT_EQ(Playing(goal->_contentStateController.Get()), "State_Pass");
    EXPECT_EQ(Playing(goal->_playablesController.Get()), "Transition_In");
    EXPECT_EQ(goal->_progressionText->text(), "3/3");
    goal->Setup("Drift", 1, 3, false);
    EXPECT_EQ(Playing(goal->_contentStateController.Get()), "State_Default");
    // 2 of 3 is progress without passing, so the update state plays; the step to 3 then plays the
    // transition.
    goal->UpdateValue(2);
    EXPECT_EQ(Playing(goal->_contentStateController.Get()), "State_Update");
    goal->UpdateValue(3);
    EXPECT_EQ(Playing(goal->_contentStateController.Get()), "Transition_Pass");
    goal->DoFail();
    EXPECT_TRUE(goal->Failed);
    // A reset clears the failure and the progress but keeps the target, hence "0/3".
    goal->DoReset();
    EXPECT_FALSE(goal->Failed);
    EXPECT_EQ(goal->_progressionText->text(), "0/3");
    EXPECT_EQ(Playing(goal->_playablesController.Get()), "Transition_Reset");
}

// Holds a subtitles view and its controller in a bare engine. Leaving the screen is replaced by a
// counter, so the tests can tell how often it was asked for.
class SubtitlesTest : public ::testing::Test {
protected:
    SubtitlesTest() {
        engine::Input::Reset();
        view = MakeView<SubtitlesView>({"Transition_In"});
        auto* line = engine::GameObject::Create("Line")->AddComponent<LocalisedText>();
        view->_subtitleText = line;
        controller.TakeTransition = [this](const UITransitionProperties&) { ++transitions; };
    }
    ~SubtitlesTest() override { engine::Input::Reset(); }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            // The engine runs before the controller's tick, so the tick sees the animations as
            // they stand after this frame.
            engine.RunFrame(kFrame);
            controller.Tick(view);
        }
    }

    engine::Engine engine;
    SubtitlesView* view = nullptr;
    SubtitlesController controller;
    int transitions = 0;
};

TEST_F(SubtitlesTest, NoLinesAtAllTakesTheTransitionOnTheFirstContinue) {
    controller.Prepare(view);
    // With no line to show, the first continue is already past the end.
    controller.Next(view);
    EXPECT_EQ(transitions, 1);
}

TEST_F(SubtitlesTest, WithoutAButtonATouchCountsOnlyAfterTheLineAnimation) {
    controller._sequenceStringIds = {"LINE_1", "LINE_2"};
    controller._headerStringId = "HEADER";
    controller.Prepare(view);
    EXPECT_EQ(view->_subtitleText->StringId(), "LINE_1");
    EXPECT_EQ(controller.HeaderStringId, "HEADER");
    view->PlayablesController()->Play("Transition_In");
    // This touch comes while the line's animation runs and must not advance the text. The one
    // after 10 more frames does.
    engine::Input::NotePointerDown();
    Frames(1);
    EXPECT_EQ(controller.SequenceIndex(), 0);
    Frames(10);
    engine::Input::NotePointerDown();
    Frames(1);
    EXPECT_EQ(controller.SequenceIndex(), 1);
    EXPECT_EQ(view->_subtitleText->StringId(), "LINE_2");
    // The new text is localised at the "Next" animation's update event.
    EXPECT_EQ(controller.UpdatesLocalised(), 0);
    // 6 frames are 0.2 s, which carries the "Next" animation past its event at 0.1 s. Until then
    // the new string id is set but not yet counted as localised.
    Frames(6);
    EXPECT_EQ(controller.UpdatesLocalised(), 1);
    engine::Input::NotePointerDown();
    Frames(1);
    EXPECT_EQ(transitions, 1);
}

TEST_F(SubtitlesTest, WithAButtonOnlyTheButtonAdvances) {
    engine::GameObject* buttonObject = engine::GameObject::Create("Continue");
    view->ContinueButton = buttonObject->AddComponent<engine::Button>();
    controller.StringIds = {"A", "B"};
    controller.Prepare(view);
    // Attach connects the button's click to the controller, and Detach below has to undo it.
    controller.Attach(view);
    // Without a button this press could count as a continue. 12 frames give it ample time to show
    // an effect.
    engine::Input::PressKey(engine::KeyCode::Space);
    Frames(12);
    EXPECT_EQ(controller.SequenceIndex(), 0);
    // The click acts at once; no frame is run before the index is checked.
    view->ContinueButton->onClick.Invoke();
    EXPECT_EQ(controller.SequenceIndex(), 1);
    controller.Detach(view);
    view->ContinueButton->onClick.Invoke();
    EXPECT_EQ(controller.SequenceIndex(), 1);
}


// Counts the saves of the menu state.
struct CountingSerializer : Serializer {
    // Reports success without writing anything, so the menu state's saving can be counted without
    // touching a file.
    bool Serialize(Serializable&) override { ++Saves; return true; }
    bool Deserialize(Serializable&) override { return true; }
    int Saves = 0;
};

// Prepares a pause view, a menu state with an active session and a counter in place of the
// transition. The race itself is loaded later by Open, because its type must be known before
// loading.
class RacePauseTest : public ::testing::Test {
protected:
    RacePauseTest() {
        engine::Input::Reset();
        view = MakeView<RacePauseView>({"Transition_In"});
        view->_fpsIndicator = engine::GameObject::Create("Fps")->AddComponent<FPSIndicator>();
        view->_qualityWarningPanel = engine::GameObject::Create("Quality");
        view->_fspWarningPanel = engine::GameObject::Create("LowFps");
        engine::GameObject* quit = engine::GameObject::Create("Quit");
        view->QuitButton = quit->AddComponent<PlayablesButton>();
        // The state that the quit button shows in a tutorial has to exist on the button before it
        // can be chosen.
        view->QuitButton->_buttonStates.push_back({"Locked", "Locked", "", "", "", ""});
        menu.ActiveRaceSession.emplace();
        menu.SetSerializer(saves);
        pause.Menu = &menu;
        // Tier choices are compared with this one: 2 is no change, while 1 and 0 are lower.
        pause.CurrentTierIndex = 2;
        pause.TakeTransition = [this](const UITransitionProperties&) { ++quits; };
    }
    // The order matters: the type is set before loading, and the race is started before Prepare,
    // which pauses it.
    void Open(RaceType type) {
        race.config->RaceType = type;
        race.Load();
        race.race->StartRace();
        pause.Prepare(view);
    }

    test::RaceFixture race;
    RacePauseView* view = nullptr;
    std::shared_ptr<CountingSerializer> saves = std::make_shared<CountingSerializer>();
    MenuState menu;
    RacePauseController pause;
    int quits = 0;
};

TEST_F(RacePauseTest, OpeningPausesAndTheFirstPauseOfASessionWarnsOfTheUnmeasuredRate) {
    Open(RaceType::Campaign);
    EXPECT_TRUE(race.race->Paused);
    EXPECT_FALSE(view->_qualityWarningPanel->activeSelf());
    // No lowest rate stored yet: 0 <= 20.
    EXPECT_TRUE(view->_fspWarningPanel->activeSelf());
    EXPECT_TRUE(view->_fpsIndicator->_fpsImage.Visible);
    // A rate within the warning range also colours the indicator as an error.
    EXPECT_EQ(view->_fpsIndicator->_fpsImage.Colour, view->_fpsIndicator->_fpsErrorColour);
    EXPECT_EQ(view->QuitButton->ActiveState(), "Default");
}

TEST_F(RacePauseTest, TierChoiceShowsTheQualityWarningJudgedAtTheTargetRate) {
    // 18 is within the warning limit of 20, so the low rate warning is up from the start.
    menu.ActiveRaceSession->MinimumDisplayedFPS = 18;
    Open(RaceType::Campaign);
    EXPECT_TRUE(view->_fspWarningPanel->activeSelf());
    // The measured 18 belongs to the old tier. A newly chosen tier is judged at the target rate,
    // and 30 is above 20, so one warning replaces the other.
    pause.OnTierChanged(view, 1);  // lower: judged against the target 30
    EXPECT_TRUE(view->_qualityWarningPanel->activeSelf());
    EXPECT_FALSE(view->_fspWarningPanel->activeSelf());
    pause.OnTierChanged(view, 2);  // the current tier again
    EXPECT_FALSE(view->_qualityWarningPanel->activeSelf());
    EXPECT_TRUE(view->_fspWarningPanel->activeSelf());
}

TEST_F(RacePauseTest, AppliedTierEndsTheLapAndTheRace) {
    // A real finish time, so that its replacement by -1 can be seen.
    menu.ActiveRaceSession->LastFinishTime = 61000;
    Open(RaceType::Campaign);
    pause.OnTierChanged(view, 0);
    // Choosing a tier only shows warnings; applying it is what drops the finish time, saves the
    // menu state once and ends the race.
    pause.OnDidApplyTier();
    EXPECT_EQ(menu.ActiveRaceSession->LastFinishTime, -1);
    EXPECT_EQ(saves->Saves, 1);
    EXPECT_TRUE(race.manager->IsGameOver());
}

TEST_F(RacePauseTest, TutorialQuitIsLockedAndDoesNothingElsewhereItEndsTheSession) {
    Open(RaceType::Tutorial);
    EXPECT_TRUE(pause.IsTutorialRaceType());
    EXPECT_EQ(view->QuitButton->ActiveState(), "Locked");
    // A locked button is not the sole guard: Quit called directly must also leave the race, the
    // session and the saves alone.
    pause.Quit();
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(saves->Saves, 0);
    EXPECT_FALSE(race.manager->IsGameOver());

    // A second controller works on the same race, view and menu, so the earlier refusal can't have
    // come from their state.
    RacePauseController other;
    other.Menu = &menu;
    other.TakeTransition = [this](const UITransitionProperties&) { ++quits; };
    // Changed before Prepare, so that the new controller is set up for a race that may be left.
    race.config->RaceType = RaceType::Campaign;
    other.Prepare(view);
    menu.ActiveRaceSession->LastFinishTime = 61000;
    other.Quit();
    // Both controllers raise the same counter, so 1 means that the tutorial's Quit added nothing.
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(menu.ActiveRaceSession->LastFinishTime, -1);
    EXPECT_TRUE(race.manager->IsGameOver());
}

}  // namespace
}  // namespace kiln

#include "race/ui/RaceDebug.h"

namespace kiln {
namespace {

TEST(DebugRaceOverlay, OutsideARaceOnlyLocalisesAndInARaceBindsItsButtonsOnce) {
    engine::Input::Reset();
    {
        // In a block of its own, so that this engine is destroyed before the race fixture brings
        // up another.
        engine::Engine engine;
        RaceHud hud = CreateRaceHud();
        auto* overlay = hud.Root->AddComponent<DebugRaceOverlay>();
        overlay->_raceView = hud.View;
        DebugRaceOverlayController controller;
        controller.Setup(overlay);
        // Without a race the view stays unbound, and Setup has to return normally all the same.
        EXPECT_FALSE(hud.View->RaceManager);
        EXPECT_TRUE(hud.Buttons->gameObject()->activeSelf());
    }
    test::RaceFixture race;
    race.Load();
    RaceHud hud = CreateRaceHud();
    auto* overlay = hud.Root->AddComponent<DebugRaceOverlay>();
    overlay->_raceView = hud.View;
    DebugRaceOverlayController controller;
    controller.Setup(overlay);
    // Refresh follows Setup to show that a further pass leaves the race and button bindings in
    // place.
    controller.Refresh();
    EXPECT_EQ(hud.View->RaceManager.Get(), race.manager);
    EXPECT_TRUE(race.scheme->HasInputBinding(hud.Buttons));
    engine::Input::Reset();
}

// Covers two separate displays. The phone outline compares the screen's width with its height, and
// the touch comparison counts how many frames in a row were spent with and without a touch.
TEST(DebugDisplays, PhoneOutlineFollowsTheOrientationAndTouchRunsAlternate) {
    engine::Input::Reset();
    engine::Engine engine;
    auto* phone = engine::GameObject::Create("Phone")->AddComponent<DebugiPhoneOverlay>();
    phone->_imageComponent = phone->gameObject()->AddComponent<engine::Image>();
    phone->_iphoneXOverlayLandscape = std::make_shared<engine::Sprite>();
    phone->_iphoneXOverlayPortrait = std::make_shared<engine::Sprite>();
    engine::Screen::SetResolution(1280, 720);
    phone->Refresh();
    // The sprites are compared as pointers, so two empty ones are enough to tell the outlines
    // apart.
    EXPECT_EQ(phone->_imageComponent->sprite(), phone->_iphoneXOverlayLandscape);
    engine::Screen::SetResolution(720, 1280);
    phone->Refresh();
    EXPECT_EQ(phone->_imageComponent->sprite(), phone->_iphoneXOverlayPortrait);

    auto* comparison = engine::GameObject::Create("Compare")->AddComponent<TouchInputComparisonTest>();
    comparison->BreaksOld = comparison->gameObject()->AddComponent<engine::Text>();
    engine.RunFrame(kFrame);
    engine.RunFrame(kFrame);
    // Two frames have passed without a touch. Three with one and two more without give "2-3-2",
    // with the touched run in bold.
    engine::Touchscreen::Press(0, {10.0f, 10.0f});
    for (int i = 0; i < 3; ++i) engine.RunFrame(kFrame);
    engine::Touchscreen::Release(0);
    engine.RunFrame(kFrame);
    engine.RunFrame(kFrame);
    EXPECT_EQ(comparison->BreaksOld->text(), "2-<b>3</b>-2");
    engine::Input::Reset();
}

}  // namespace
}  // namespace kiln

namespace kiln {
namespace {

TEST(PowerslideWidget, LightsUpWhileTheFollowedCarDrifts) {
    test::RaceFixture race;
    race.Load();
    auto* cameras = race.race->gameObject()->AddComponent<CameraManager>();
    cameras->SetTarget(race.car->transform());
    engine::GameObject* object = engine::GameObject::Create<engine::RectTransform>("Powerslide");
    auto* widget = object->AddComponent<PowerslideWidget>();
    widget->_playablesController = &AddHudStates(*object, {"State_Idle", "Transition_Powerslide", "Transition_Idle"});
    widget->_powerslideText = object->AddComponent<engine::Text>();
    engine::GameObject* marker = engine::GameObject::Create<engine::RectTransform>("Marker");
    marker->transform()->SetParent(object->transform(), false);
    widget->_speedLossMarker = static_cast<engine::RectTransform*>(marker->transform());
    // With the pivot on the left edge, the anchored x is where the bar starts. Moving it right by
    // 200 and narrowing it by 200 then leaves the right edge at 400.
    widget->_speedLossMarker->SetPivot({0.0f, 0.5f});
    widget->_speedLossMarker->SetSizeDelta({400.0f, 20.0f});
    // A curve with a single key has the same value everywhere, so the green part is 0.5 whatever
    // position is looked up.
    widget->CurveG = engine::AnimationCurve({{0.0f, 0.5f}});
    widget->Setup(cameras, false);
    EXPECT_EQ(widget->_powerslideText->text(), "0");
    EXPECT_EQ(Playing(widget->_playablesController.Get()), "State_Idle");

    VehicleController& car = race.vehicle->Controller();
    const engine::Vector3 at = race.car->transform()->position();
    const engine::Quaternion facing = race.car->transform()->rotation();
    car.MoveTo(at, facing, 20.0f, true, std::nullopt, std::nullopt);  // as a replay puts a drifting car
    // 20 is half of the speed-loss range, which therefore ends at 40.
    car.SetDriftSteeringDeceleration(20.0f);
    // Refreshed by hand without running a frame, so the physics can't change the drift or the
    // speed that were just set.
    widget->Refresh();
    EXPECT_EQ(widget->_powerslideText->text(), "POWERSLIDE");
    EXPECT_EQ(Playing(widget->_playablesController.Get()), "Transition_Powerslide");
    EXPECT_EQ(widget->_powerslideText->color().g, 0.5f);
    // Half the speed-loss range: the left edge at 200 of 400 units, the right edge kept.
    EXPECT_FLOAT_EQ(widget->_speedLossMarker->anchoredPosition().x, 200.0f);
    EXPECT_FLOAT_EQ(widget->_speedLossMarker->sizeDelta().x, 200.0f);
    // The same pose and speed with just the drifting flag cleared, so the return to idle can come
    // from nothing else.
    car.MoveTo(at, facing, 20.0f, false, std::nullopt, std::nullopt);
    widget->Refresh();
    EXPECT_EQ(Playing(widget->_playablesController.Get()), "Transition_Idle");
    EXPECT_FALSE(widget->WasDrifting());
}

}  // namespace
}  // namespace kiln
