/*
 * Runs the tutorial lap as a few flags moved on by OnUpdate, by race events and by the focus tags
 * of the screens it opens. A restart arms the introduction, which holds the countdown until the
 * controls screen is done; during the lap, distance marks raise events on the player's race
 * behaviour, and the subscription made in OnBeforeTransitionIn brings them back here as hints or
 * as the slowed-down drift lesson. Two smaller controllers cover the screens around the lap: one
 * is a delay timer, the other sends the summary and leads on to the name dialogue and the menu.
 */
#include "race/modes/FTUERaceController.h"

#include "data/GameSummary.h"
#include "data/MenuState.h"
#include "engine/fields/TypeRegistry.h"
#include "race/Player.h"
#include "race/RaceBehaviour.h"
#include "race/RaceComponents.h"
#include "race/cameras/CameraManager.h"
#include "race/controls/ControlScheme.h"
#include "race/controls/TouchButtonsInputBinding.h"
#include "race/modes/RaceModeScreen.h"
#include "vehicles/VehicleController.h"

namespace kiln {

KILN_FIELD_TABLE(FTUERaceEventMark, engine::Reflected, KILN_FIELD(EventId), KILN_FIELD(Distance))

KILN_FIELD_TABLE(FTUERaceSettings, engine::DataAsset, KILN_FIELD(_introEventDelay), KILN_FIELD(_introHeaderStringId),
                 KILN_FIELD(_introStringIds), KILN_FIELD(_steeringEventId), KILN_FIELD(_powerslideEventId),
                 KILN_FIELD(_powerslideTutorialEventId), KILN_FIELD(_powerslideTimeDilationInDuration),
                 KILN_FIELD(_powerslideTimeDilationOutDuration), KILN_FIELD(_powerslideTimeDilationScale),
                 KILN_FIELD(_brakeWarningTimer), KILN_FIELD(_steeringStringId), KILN_FIELD(_powerslideStringId),
                 KILN_FIELD(_brakeWarningStringId), KILN_FIELD(_restartHintStringId),
                 KILN_FIELD(_powerslideIntroStringIds), KILN_FIELD(_powerslideLessonStringIds),
                 KILN_FIELD(_outroStringId), KILN_FIELD(_raceEventMarks))

void RegisterRaceModeTypes() {
    engine::TypeRegistry::Register<FTUERaceSettings>();
    engine::TypeRegistry::Register<RaceModeScreen>();
}

std::string_view ToString(TutorialOverlay overlay) {
    switch (overlay) {
        case TutorialOverlay::Steering: return "steering";
        case TutorialOverlay::Powerslide: return "powerslide";
        case TutorialOverlay::BrakeWarning: return "brake warning";
    }
    // Reached only by a value cast from outside the enumerators.
    return "unknown";
}

using Tutorials = PlayerData::Tutorials;
using Stage = RaceManager::RaceStage;

FTUERaceController::FTUERaceController(RaceModeServices services, ITutorialRaceScreens& screens,
                                       const FTUERaceSettings& settings)
    : RaceControllerBase(std::move(services)),
      mScreens(screens),
      mSettings(settings),
      mIntroStringIds(settings._introStringIds) {
    // Replaces the screens passed in with the services, so the base class and this one talk to the
    // same object.
    mServices.Screens = &mScreens;
}

FTUERaceController::~FTUERaceController() {
    // The handler captures this, so it must not outlive the controller. The stored pointer is only
    // compared until it matches the player's current behaviour, because the behaviour it was taken
    // from may have been replaced.
    if (mSubscribedRules != nullptr && LocalPlayer() != nullptr && LocalPlayer()->Behaviour() == mSubscribedRules) {
        mSubscribedRules->OnRaceEventTrigger.Unsubscribe(mRaceEventToken);
    }
}

void FTUERaceController::OnBeforeTransitionIn() {
    RaceControllerBase::OnBeforeTransitionIn();
    ITutorialSteps* steps = mServices.TutorialSteps;
    if (steps != nullptr && !steps->IsComplete(Tutorials::Introduction)) {
        steps->Complete(Tutorials::Introduction, {Tutorials::Tiering});
    }
    _restartTutorialEvaluator.Enabled = true;
    _restartTutorialEvaluator.Reset(mScreens);
    TargetLocalPlayer();
    // The null test on mSubscribedRules stops a second transition in from subscribing twice, which
    // would handle each event twice; OnBeforeTransitionOut clears it again.
    if (Player* player = LocalPlayer(); player != nullptr && player->Behaviour() != nullptr && mSubscribedRules == nullptr) {
        mSubscribedRules = player->Behaviour();
        mRaceEventToken =
            mSubscribedRules->OnRaceEventTrigger.Subscribe([this](const std::string& id) { OnFTUERaceEvent(id); });
    }
    AddTouchButtons();
    mScreens.SetupRaceView(mServices.Race->CameraManager.Get(), &Manager(), 0, mServices.UnitsAreImperial, true);
    mScreens.SetupFTUERaceView();
    if (Manager().IsGameOver()) {
        RestartRace();
    } else {
        mServices.Race->ResumeRace();
    }
    mServices.Race->CacheRaceEvents();
}

void FTUERaceController::OnTransitionInComplete() {
    // While the introduction is due or open the race view is held back; the controls branch of
    // OnFocusRegained shows it later.
    if (mShowIntroEvent || mIsShowingIntroduction) {
        mScreens.PlayIdle();
    } else {
        mScreens.ShowRaceView(Manager().Stage == Stage::Countdown);
    }
}

void FTUERaceController::OnRestartRace() {
    // Must come before ResetRace: it reads the stage, the race time and the behaviour's counters
    // of the lap being given up.
    UpdateRaceSession(true);
    SetChaseCamera();
    mWaitForTimeDilationTarget = false;
    mNextEventMark = 0;
    mBrakeWarningTimer = 0.0f;
    mServices.Race->ResetRace();
    mServices.Race->StartRace();
    HideOverlays();
    EvaluateIntro();
    _restartTutorialEvaluator.Reset(mScreens);
}

void FTUERaceController::EvaluateIntro() {
    mIsShowingIntroduction = false;
    mShowIntroEvent = false;
    ITutorialSteps* steps = mServices.TutorialSteps;
    // Without a step service the introduction is armed on every restart. This only sets the flag;
    // OnUpdate opens the dialogue once the countdown has run for the delay.
    if (steps == nullptr || !steps->IsComplete(Tutorials::Race_Introduction)) {
        mScreens.SetCanPause(true);
        mShowIntroEvent = true;
    }
}

void FTUERaceController::RaiseEventMarks() {
    Player* player = LocalPlayer();
    RaceBehaviour* rules = player != nullptr ? player->Behaviour() : nullptr;
    if (rules == nullptr) return;
    const auto& marks = mSettings._raceEventMarks;
    // A loop, since one long frame can pass several marks. The marks must be listed by rising
    // distance: one at 300 m placed before one at 100 m would hold the second back until 300 m.
    while (mNextEventMark < marks.size() && rules->DistanceTravelled >= marks[mNextEventMark].Distance) {
        rules->OnRaceEventTrigger.Invoke(marks[mNextEventMark].EventId);
        ++mNextEventMark;
    }
}

void FTUERaceController::OnUpdate(float frameTime) {
    RaceManager& manager = Manager();
    // StartTimer counts down, so with a start duration of 5 and a delay of 2 the dialogue opens
    // once the timer drops below 3.
    if (mShowIntroEvent && manager.StartTimer < RaceStartDuration() - mSettings._introEventDelay) {
        ShowIntroEvent();
    }
    Player* player = LocalPlayer();
    if (manager.Stage == Stage::Race) {
        RaiseEventMarks();
        // Second half of the drift lesson's start: OnFTUERaceEvent begins the slow-down, and the
        // race is paused only when the time scale has come down to the target, 0.05 by default.
        // The restart hint is reset here and not evaluated on this frame.
        if (mWaitForTimeDilationTarget && mServices.Race->TimeScale <= mSettings._powerslideTimeDilationScale) {
            mServices.Race->PauseRace();
            _restartTutorialEvaluator.Reset(mScreens);
            mScreens.OpenPowerslideIntro();
            mWaitForTimeDilationTarget = false;
        } else {
            _restartTutorialEvaluator.Evaluate(mScreens, RestartHintCarState::FromPlayer(player), frameTime,
                                               mServices.Race->Paused, manager.Stage);
        }
        const VehicleController* controller = player != nullptr ? player->Controller() : nullptr;
        // Adds up unbroken braking only, as a single frame without the brake sets the timer back
        // to 0. Letting go does not hide a warning already shown; the next race event, a restart
        // or the transition out does.
        if (controller != nullptr && controller->BrakePosition > 0.0f) {
            mBrakeWarningTimer += frameTime;
            if (mBrakeWarningTimer >= mSettings._brakeWarningTimer && !mScreens.OverlayShown(TutorialOverlay::BrakeWarning)) {
                mScreens.ShowOverlay(TutorialOverlay::BrakeWarning);
            }
        } else {
            mBrakeWarningTimer = 0.0f;
        }
    }
    // FinishRace runs once per finish, and the return keeps the restart input and the off-track
    // check below from acting on a finished race.
    if (manager.IsGameOver()) {
        if (!mFinishHandled) {
            mFinishHandled = true;
            FinishRace();
        }
        return;
    }
    RaceBehaviour* rules = player != nullptr ? player->Behaviour() : nullptr;
    // Only a human's behaviour carries a control scheme; for another kind, or a null pointer, the
    // cast gives null and the restart input is skipped.
    auto* human = dynamic_cast<HumanRaceBehaviour*>(rules);
    const ControlScheme* scheme = human != nullptr ? human->ControlScheme.Get() : nullptr;
    if (scheme != nullptr && scheme->Restart) {
        HandleRestart();
        return;
    }
    // Running out of off-track time restarts at once, without the CanRestart test that a restart
    // asked for by the player goes through in HandleRestart.
    if (rules != nullptr && rules->OffTrackTimeRemaining() <= 0.0f) {
        RestartRace();
        mScreens.ShowRaceView(true);
    }
}

void FTUERaceController::HandleRestart() {
    if (TimeTrialRules::CanRestart(Manager().Stage, Manager().StartTimer, RaceStartDuration())) {
        RestartRace();
        mScreens.ShowRaceView(true);
    }
}

void FTUERaceController::ShowIntroEvent() {
    mIsShowingIntroduction = true;
    // Cleared here so that OnUpdate does not open the dialogue again on the next frame, when the
    // timer condition still holds.
    mShowIntroEvent = false;
    mServices.Race->PauseRace();
    mScreens.SetTouchButtonsEnabled(false);
    mScreens.OpenDialogue(mSettings._introHeaderStringId, mIntroStringIds);
}

// Two chains run through here, each step keyed by a screen's tag: the dialogue leads to the
// controls and then to the race, and the drift introduction leads to the drift screen and then
// back to the lap.
void FTUERaceController::OnFocusRegained(const std::string& focusTag) {
    if (focusTag == DialogueFocusTag) {
        mScreens.OpenControls(true);
    } else if (focusTag == ControlsFocusTag) {
        if (mServices.TouchButtons != nullptr && mServices.Menu != nullptr) {
            if (const auto& layout = mServices.Menu->ActiveControlScheme()) mServices.TouchButtons->SetFromPreset(*layout);
        }
        // This is the step EvaluateIntro tests, so once it is complete later restarts go straight
        // into the countdown.
        if (mServices.TutorialSteps != nullptr) mServices.TutorialSteps->Complete(Tutorials::Race_Introduction, {});
        mIsShowingIntroduction = false;
        mScreens.SetCanPause(true);
        // A fresh countdown after the introduction.
        mServices.Race->StartRace();
        mScreens.ShowRaceView(true);
    } else if (focusTag == PowerslideIntroFocusTag) {
        mScreens.OpenPowerslide();
    } else if (focusTag == PowerslideFocusTag) {
        if (mServices.Race->Paused) mServices.Race->ResumeRace();
        // Eases time back to full speed instead of jumping: by default from 0.05 to 1 over a
        // duration of 3.
        mServices.Race->StartTimeDilation(mSettings._powerslideTimeDilationOutDuration,
                                          mSettings._powerslideTimeDilationScale, 1.0f);
    }
}

void FTUERaceController::OnFTUERaceEvent(const std::string& eventId) {
    // Comes before the id is looked at, so any event takes the brake warning down, even one with
    // an empty or unknown id.
    mScreens.HideOverlay(TutorialOverlay::BrakeWarning);
    // An empty id would otherwise match a setting that was left empty.
    if (eventId.empty()) return;
    if (eventId == mSettings._powerslideTutorialEventId) {
        mServices.Race->StartTimeDilation(mSettings._powerslideTimeDilationInDuration, 1.0f,
                                          mSettings._powerslideTimeDilationScale);
        // Only the slow-down starts here; OnUpdate watches this flag to pause the race and open
        // the lesson.
        mWaitForTimeDilationTarget = true;
    } else if (eventId == mSettings._powerslideEventId) {
        if (!mScreens.OverlayShown(TutorialOverlay::Powerslide)) mScreens.ShowOverlay(TutorialOverlay::Powerslide);
    } else if (eventId == mSettings._steeringEventId) {
        if (!mScreens.OverlayShown(TutorialOverlay::Steering)) mScreens.ShowOverlay(TutorialOverlay::Steering);
    }
}

void FTUERaceController::FinishRace() {
    // The figures are taken before the race is told to finish.
    UpdateRaceSession(false);
    mServices.Race->FinishRace();
    mScreens.OpenEndRace();
}

void FTUERaceController::UpdateRaceSession(bool wasRestart) {
    // A restart counts only when it breaks off a running lap. One during the countdown adds no
    // figures but still saves the menu state. Figures add up over attempts: two restarts in
    // mid-lap and then a finish give 2 restarts and the durations and collisions of all three.
    const bool counted = wasRestart && Manager().Stage == Stage::Race;
    MenuState* menu = mServices.Menu;
    if (menu == nullptr) return;
    if (!wasRestart || counted) {
        if (!menu->GameSummary) menu->GameSummary.emplace();
        GameSummary::TutorialSummary& tutorials = menu->GameSummary->Tutorials;
        Player* player = LocalPlayer();
        const RaceBehaviour* rules = player != nullptr ? player->Behaviour() : nullptr;
        tutorials.IntroRace_Duration += Manager().CurrentRaceTime() / 1000;
        if (rules != nullptr) {
            tutorials.IntroRace_Collisions += rules->NumCollisions;
            tutorials.IntroRace_PowerslideCollisions += rules->NumDriftCollisions;
            tutorials.IntroRace_DriftFrames += rules->FramesSpentDrifting;
            // The cast drops the fraction on each call, so 2.9 adds 2.
            tutorials.IntroRace_TotalFrameDriftDeceleration +=
                static_cast<std::int32_t>(rules->TotalDriftSteeringDeceleration);
        }
        if (counted) tutorials.IntroRace_Restarts += 1;
    }
    if (mServices.SaveMenuState) mServices.SaveMenuState();
}

void FTUERaceController::HideOverlays() {
    for (TutorialOverlay overlay : {TutorialOverlay::Steering, TutorialOverlay::Powerslide, TutorialOverlay::BrakeWarning}) {
        mScreens.HideOverlay(overlay);
    }
}

void FTUERaceController::OnBeforeTransitionOut() {
    RaceControllerBase::OnBeforeTransitionOut();
    HideOverlays();
    if (mSubscribedRules != nullptr && LocalPlayer() != nullptr && LocalPlayer()->Behaviour() == mSubscribedRules) {
        mSubscribedRules->OnRaceEventTrigger.Unsubscribe(mRaceEventToken);
    }
    // Cleared even when the unsubscribe was skipped, so the next transition in subscribes to
    // whichever behaviour the player has then.
    mSubscribedRules = nullptr;
    mScreens.SetRestartUsable(true);
    _restartTutorialEvaluator.HideOverlay(mScreens);
}

// ---- FTUEIntroductionController ----

void FTUEIntroductionController::OnBeforeTransitionIn(CameraManager* cameras) {
    if (cameras != nullptr && cameras->HasCamera(CameraManager::Camera::Cutscene)) {
        cameras->SetCamera(CameraManager::Camera::Cutscene, false);
    }
    mTimeRemaining = _continueDelay;
    mContinuePlayed = false;
}

// The delay starts only when the animation has finished, and must fall below zero: with a delay of
// 2 and frames of 0.5, the fourth frame leaves exactly 0 and the fifth returns true. After that it
// stays false until the next transition in.
bool FTUEIntroductionController::OnUpdate(float frameTime, bool animationFinished) {
    if (mContinuePlayed || !animationFinished) return false;
    mTimeRemaining -= frameTime;
    if (mTimeRemaining >= 0.0f) return false;
    mContinuePlayed = true;
    return true;
}

// ---- FTUEOutroController ----

FTUEOutroController::FTUEOutroController(ITutorialSteps& steps, Exits exits) : mSteps(steps), mExits(std::move(exits)) {
    // Filled with placeholders so that the body has all its keys before the first transition in,
    // which then overwrites each one but the track.
    mRaceTelemetryEventBody = engine::Json::object();
    mRaceTelemetryEventBody["Track"] = "FTUE";
    mRaceTelemetryEventBody["CurrentPerformanceTier"] = -1;
    mRaceTelemetryEventBody["AutoPerformanceTier"] = -1;
    mRaceTelemetryEventBody["RaceTimings"] = "";
}

void FTUEOutroController::OnBeforeTransitionIn(std::int32_t currentPerformanceTier, std::int32_t autoPerformanceTier,
                                               const std::string& raceTimings) {
    // The only place that clears the flag, so a touch is answered once per visit to this screen.
    mLeaving = false;
    mRaceTelemetryEventBody["CurrentPerformanceTier"] = currentPerformanceTier;
    mRaceTelemetryEventBody["AutoPerformanceTier"] = autoPerformanceTier;
    mRaceTelemetryEventBody["RaceTimings"] = raceTimings;
    // Each exit may be left unset, and calling an empty std::function throws, hence the test
    // before each call.
    if (mExits.SendEvent) mExits.SendEvent(RaceSummaryEventName, mRaceTelemetryEventBody);
    mSteps.Complete(Tutorials::Race_Complete, {});
}

void FTUEOutroController::OnUpdate(bool interactable, bool anyKeyOrTouch) {
    if (!interactable || !anyKeyOrTouch || mLeaving) return;
    // One request until the dialogue answers.
    mLeaving = true;
    if (mExits.OpenChangeNameDialogue) mExits.OpenChangeNameDialogue();
}

void FTUEOutroController::OnFocusRegained(const std::string& focusTag) {
    // The menu opens only after the name dialogue gives focus back; other tags leave the screen as
    // it is.
    if (focusTag != ChangeNameFocusTag) return;
    mSteps.Complete(Tutorials::DriverName, {});
    if (mExits.OpenMainMenu) mExits.OpenMainMenu();
}

}  // namespace kiln
