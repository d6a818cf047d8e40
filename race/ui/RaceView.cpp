/*
 * Drives the in-race HUD from whatever object the camera follows: on each frame the view and its
 * two widgets ask the camera manager for its target, find that target's vehicle or race rules, and
 * push speed, race time, checkpoints and off-track time into texts and animation segments. Setup
 * has to run before a race, because it hands over the managers and clears what the previous race
 * left; without a camera manager the widgets' updates return at once. Shown values are cached
 * between frames, so animations start on a change instead of restarting every frame. Pausing is
 * just announced through OnPause and left to the listeners.
 */
#include "race/ui/RaceView.h"

#include <cmath>

#include "core/log/Logger.h"
#include "data/Globals.h"
#include "engine/loop/Time.h"
#include "engine/time/TimeSpan.h"
#include "race/Player.h"
#include "race/RaceBehaviour.h"
#include "race/RaceConfig.h"
#include "race/cameras/CameraManager.h"
#include "race/ui/PlayerMarker.h"
#include "vehicles/Vehicle.h"

namespace kiln {

namespace {

bool IsPlaying(const engine::Ref<PlayablesController>& controller, const std::string& name) {
    const TimelineSegment* segment = controller ? controller->ActiveSegment() : nullptr;
    return segment != nullptr && segment->Name == name;
}

// Gives null both for a missing target and for one without rules, and the two widgets handle that
// as a normal case.
RaceBehaviour* RulesUnder(engine::Transform* target) {
    return target == nullptr ? nullptr : target->gameObject()->GetComponentInChildren<RaceBehaviour>(true);
}

}  // namespace

void PlayHudState(const engine::Ref<PlayablesController>& controller, const std::string& name) {
    if (controller) controller->TryPlay(name);
}

// ---- CheckpointWidget ----

CheckpointWidget::CheckpointWidget(const CheckpointWidget& other)
    : engine::Component(other),
      engine::Reflected(other),
      _playablesController(other._playablesController),
      _checkpointsText(other._checkpointsText),
      _checkpointPipPlayablesControllers(other._checkpointPipPlayablesControllers),
      IdleStateAnimation(other.IdleStateAnimation),
      ActivateStateAnimation(other.ActivateStateAnimation),
      FailedStateAnimation(other.FailedStateAnimation),
      InactiveStateAnimation(other.InactiveStateAnimation),
      ActiveTransitionAnimation(other.ActiveTransitionAnimation),
      ActiveStateAnimation(other.ActiveStateAnimation) {}

// The copy constructor leaves out the token and mSubscribed, so a clone starts unsubscribed and
// destroying it can't remove the original's handler.
CheckpointWidget::~CheckpointWidget() { Unsubscribe(); }

// Needs the same mBehaviour that issued the token, so it must run before mBehaviour is replaced or
// cleared. A second call does nothing, which lets OnDestroy and the destructor both make it.
void CheckpointWidget::Unsubscribe() {
    if (mSubscribed && mBehaviour) mBehaviour->OnFinishMissedCheckpoints.Unsubscribe(mFinishToken);
    mSubscribed = false;
}

void CheckpointWidget::SetTexts(std::int32_t crossed) {
    if (!_checkpointsText) return;
    _checkpointsText->SetParameter(static_cast<float>(crossed), 0);
    _checkpointsText->SetParameter(static_cast<float>(mCheckpointCount), 1);
}

void CheckpointWidget::Setup(CameraManager* cameraManager, RaceManager* raceManager) {
    Unsubscribe();
    mCheckpointCount = mDisplayCheckpointCount = 0;
    mBehaviour = nullptr;
    // With no remembered target, the next Refresh that finds one takes its binding branch, even if
    // the camera still follows the same car as in the last race.
    mCurrentTarget = nullptr;
    mCameraManager = cameraManager;
    mRaceManager = raceManager;
    mLastRaceStage = raceManager != nullptr ? raceManager->Stage : RaceManager::RaceStage::GameOver;
    SetTexts(0);
    SetInactive();
}

void CheckpointWidget::SetInactive() {
    PlayHudState(_playablesController, InactiveStateAnimation);
    for (const engine::Ref<PlayablesController>& pip : _checkpointPipPlayablesControllers) {
        PlayHudState(pip, InactiveStateAnimation);
    }
}

// Rebuilds the whole widget in its resting states, without transitions. With 5 pips, 3 checkpoints
// and 1 crossed, pips 0 to 2 are shown, pip 0 as active and the next two as inactive, and pips 3
// and 4 are hidden. A race without checkpoints puts the widget in its inactive state and leaves
// the pips as they are.
void CheckpointWidget::SetupWidget(std::int32_t crossed) {
    SetTexts(crossed);
    if (mCheckpointCount == 0) {
        PlayHudState(_playablesController, InactiveStateAnimation);
        return;
    }
    PlayHudState(_playablesController, IdleStateAnimation);
    for (std::size_t i = 0; i < _checkpointPipPlayablesControllers.size(); ++i) {
        const engine::Ref<PlayablesController>& pip = _checkpointPipPlayablesControllers[i];
        if (!pip) continue;
        const auto index = static_cast<std::int32_t>(i);
        pip->gameObject()->SetActive(index < mCheckpointCount);
        PlayHudState(pip, index < crossed ? ActiveStateAnimation : InactiveStateAnimation);
    }
}

// Animates just the checkpoints gained since the last update, so several crossed in one frame each
// get their transition. Going from 2 to 4 of 4 runs i = 2 and i = 3; at i = 3 the count is reached
// and the widget's own activate segment plays too. It reads the old mDisplayCheckpointCount, so
// Refresh stores the new value after this call.
void CheckpointWidget::ActivateCheckpoints(std::int32_t crossed) {
    SetTexts(crossed);
    for (std::int32_t i = mDisplayCheckpointCount; i < crossed; ++i) {
        if (i + 1 == mCheckpointCount) PlayHudState(_playablesController, ActivateStateAnimation);
        // The pip list is authored separately from the track's checkpoint count and may be
        // shorter; the text still counts the checkpoints that have no pip.
        if (static_cast<std::size_t>(i) < _checkpointPipPlayablesControllers.size()) {
            PlayHudState(_checkpointPipPlayablesControllers[static_cast<std::size_t>(i)], ActiveTransitionAnimation);
        }
    }
}

void CheckpointWidget::OnFinishMissedCheckpoints(RaceBehaviour&) {
    PlayHudState(_playablesController, FailedStateAnimation);
}

void CheckpointWidget::Refresh() {
    if (!mCameraManager || !mRaceManager) return;
    engine::Transform* target = mCameraManager->GetTarget();
    if (target == nullptr) return;
    // Binds again when the camera moves to another target, and also retries each frame while the
    // current target has no rules yet.
    if (target != mCurrentTarget.Get() || !mBehaviour) {
        Unsubscribe();
        mCurrentTarget = target;
        mBehaviour = RulesUnder(target);
        if (!mBehaviour) return;
        mFinishToken = mBehaviour->OnFinishMissedCheckpoints.Subscribe(
            [this](RaceBehaviour& behaviour) { OnFinishMissedCheckpoints(behaviour); });
        mSubscribed = true;
        mCheckpointCount = mBehaviour->CheckpointTracker.CheckpointCount();
        // Starting from the count already crossed shows a car picked up in mid-race at once in its
        // resting state, rather than playing a transition for each earlier checkpoint.
        mDisplayCheckpointCount = mBehaviour->CheckpointTracker.CheckpointsCrossedCount;
        SetupWidget(mDisplayCheckpointCount);
    }
    const RaceManager::RaceStage stage = mRaceManager->Stage;
    const std::int32_t crossed = mBehaviour->CheckpointTracker.CheckpointsCrossedCount;
    if (stage == RaceManager::RaceStage::Race) {
        if (crossed < mDisplayCheckpointCount) {
            // A falling count means that progress was reset, so the pips are rebuilt rather than
            // animated.
            SetupWidget(crossed);
        } else if (crossed > mDisplayCheckpointCount) {
            ActivateCheckpoints(crossed);
        }
        mDisplayCheckpointCount = crossed;
    } else if (mLastRaceStage == RaceManager::RaceStage::Race) {
        // Runs once, on the first update after the race stage ends, because mLastRaceStage is
        // overwritten below.
        SetInactive();
    } else if (stage == RaceManager::RaceStage::Countdown && mCheckpointCount > 0 &&
               IsPlaying(_playablesController, InactiveStateAnimation)) {
        // Wakes the widget for a new countdown. Testing for the inactive segment keeps this from
        // running every frame, since the rebuild moves the widget to idle. The checkpoint test
        // matters for the same reason: with a count of 0 the rebuild would play the inactive
        // segment again and the condition would stay true.
        SetupWidget(0);
    }
    mLastRaceStage = stage;
}

// ---- OffTrackWidget ----

void OffTrackWidget::Setup(CameraManager* cameraManager) {
    mCameraManager = cameraManager;
    mGraceTimer = 0.0f;
    mIsShowing = false;
    PlayHudState(_playablesController, OutStateAnimation);
}

void OffTrackWidget::Update() { Refresh(engine::Time::deltaTime()); }

// A target without rules counts as being on the track, so a warning that is showing gets hidden. A
// missing target changes nothing.
void OffTrackWidget::Refresh(float frameTime) {
    if (!mCameraManager) return;
    engine::Transform* target = mCameraManager->GetTarget();
    if (target == nullptr) return;
    RaceBehaviour* rules = RulesUnder(target);
    if (rules != nullptr && rules->IsOffTrack) {
        // Written during the grace time as well, so the number is already right when the warning
        // comes in. It is held at 0 once the time has run out.
        if (_timeRemainingText) _timeRemainingText->SetParameter(std::max(rules->OffTrackTimeRemaining(), 0.0f), 0);
        if (!mIsShowing) {
            // The timer is cleared only by Setup and when a shown warning hides, so short
            // excursions add up: with a grace time of 0.5, 0.3 seconds off, a return and 0.3
            // seconds off again bring the warning up.
            mGraceTimer += frameTime;
            if (mGraceTimer > _displayGraceTime) {
                PlayHudState(_playablesController, TransitionInAnimation);
                mIsShowing = true;
            }
        }
    } else if (mIsShowing) {
        PlayHudState(_playablesController, TransitionOutAnimation);
        mGraceTimer = 0.0f;
        mIsShowing = false;
    }
}

// ---- RaceView ----

void RaceView::ReplayTargetInfo::Reset() {
    if (Marker) Marker->SetActive(false);
    Medal = Time = SkillRating = Rank = -1;
}

// Copies the template's wiring and segment names only. Managers, target, ghost records and OnPause
// listeners belong to one running view, so a clone needs its own Awake and Setup.
RaceView::RaceView(const RaceView& other)
    : UIAnimatedView(other),
      TouchButtonsInput(other.TouchButtonsInput),
      _hudElements(other._hudElements),
      IdleAnimation(other.IdleAnimation),
      CountdownAnimation(other.CountdownAnimation),
      ShowAnimation(other.ShowAnimation),
      GoAnimation(other.GoAnimation),
      FinishAnimation(other.FinishAnimation) {}

RaceView::~RaceView() = default;

void RaceView::Awake() {
    UIAnimatedView::Awake();
    if (_hudElements && _hudElements->PauseButton) {
        mPauseListener = _hudElements->PauseButton->onClick.AddListener([this] { RaisePause(); });
    }
}

// Losing the application raises the same event as the pause button, and it does so even while
// SetCanPause has disabled that button. Listeners must therefore expect it at any stage, and more
// than once, as a pause and a loss of focus can both arrive.
void RaceView::OnApplicationPause(bool paused) {
    if (paused) RaisePause();
}

void RaceView::OnApplicationFocus(bool focused) {
    if (!focused) RaisePause();
}

// Can be called again for each race on the same view. It leaves the touch buttons disabled until
// Show, and clears the ghost records, so SetupGhostMarker has to come after it.
void RaceView::Setup(kiln::CameraManager* cameraManager, kiln::RaceManager* raceManager, int replayTargetCount,
                     bool convertToMi, bool allowRestart) {
    CameraManager = cameraManager;
    RaceManager = raceManager;
    TargetVehicle = nullptr;
    mLastTarget = nullptr;
    mConvertToMi = convertToMi;
    RaceHUDElements* hud = _hudElements.Get();
    if (hud != nullptr) {
        if (hud->OffTrackWidget) hud->OffTrackWidget->Setup(cameraManager);
        if (hud->CheckpointWidget) hud->CheckpointWidget->Setup(cameraManager, raceManager);
        if (hud->RestartIcon) hud->RestartIcon->gameObject()->SetActive(true);
        if (hud->FinishIcon) hud->FinishIcon->gameObject()->SetActive(false);
    }
    if (TouchButtonsInput) {
        TouchButtonsInput->SetRestartInteractable(allowRestart);
        TouchButtonsInput->SetDisabled(true, false);
    }
    if (hud != nullptr) {
        if (hud->GhostMarker) hud->GhostMarker->SetActive(false);
        if (hud->GhostStatusWidget) hud->GhostStatusWidget->SetActive(false);
        if (hud->TargetPanel) hud->TargetPanel->SetActive(false);
        if (hud->SpeedText) hud->SpeedText->SetParameter(0.0f, 0);
        if (hud->CurrentTime) hud->CurrentTime->SetTargetTimeSpan(engine::TimeSpan::FromMilliseconds(0.0));
    }
    mDisplayedSpeed = 0;
    CurrentTime = 0;
    // The markers grow to the largest ghost count seen and never shrink.
    if (!mInfosMade) {
        mInfosMade = true;
        // The first record takes the template's own marker, which also serves as the prototype for
        // the copies. A first call asking for 3 therefore makes 2 copies, and a later call asking
        // for 2 keeps all 3 records.
        ReplayTargetInfo first;
        if (hud != nullptr) first.Marker = hud->GhostMarker;
        mReplayTargetInfos.push_back(first);
    }
    while (static_cast<int>(mReplayTargetInfos.size()) < replayTargetCount) {
        ReplayTargetInfo info;
        engine::GameObject* prototype = mReplayTargetInfos.front().Marker.Get();
        if (prototype != nullptr) {
            engine::GameObject* copy = engine::Object::Instantiate(prototype, prototype->transform()->parent());
            // The copy is placed under the prototype's parent with the same local position and
            // rotation, so it starts exactly where the authored marker sits.
            copy->transform()->SetLocalPosition(prototype->transform()->localPosition());
            copy->transform()->SetLocalRotation(prototype->transform()->localRotation());
            info.Marker = copy;
        }
        mReplayTargetInfos.push_back(info);
    }
    for (ReplayTargetInfo& info : mReplayTargetInfos) info.Reset();
}

bool RaceView::SetupGhostMarker(int targetIndex, engine::Transform* ghostCar, const std::string& ghostName,
                                std::int32_t medal, std::int32_t targetTime, std::int32_t skillRating,
                                std::int32_t rank, bool showNamePlates, bool isWorldRecord) {
    if (targetIndex < 0 || targetIndex >= static_cast<int>(mReplayTargetInfos.size())) {
        Logger::LogError("Not enough instanced markers {0} to set replay target widget {1}.",
                         {static_cast<int>(mReplayTargetInfos.size()), targetIndex});
        return false;
    }
    ReplayTargetInfo& info = mReplayTargetInfos[static_cast<std::size_t>(targetIndex)];
    // The values are stored before the marker is looked at, so the record is filled in even when
    // there is no marker object or no ghost car to follow.
    info.Medal = medal;
    info.SkillRating = skillRating;
    info.Rank = rank;
    info.Time = targetTime;
    if (!info.Marker) return true;
    const bool hasGhost = ghostCar != nullptr;
    info.Marker->SetActive(hasGhost);
    if (!hasGhost) return true;
    if (PlayerMarker* marker = info.Marker->GetComponent<PlayerMarker>()) {
        marker->Setup(CameraManager.Get(),
                      showNamePlates ? PlayerMarker::DisplayModes::Both : PlayerMarker::DisplayModes::Behind, ghostCar,
                      ghostName, static_cast<Medal>(medal), isWorldRecord);
    }
    return true;
}

void RaceView::PlayIdle() {
    if (PlayablesController()) PlayablesController()->TryPlay(IdleAnimation);
}

void RaceView::Show(bool doCountdown) {
    if (PlayablesController()) PlayablesController()->TryPlay(doCountdown ? CountdownAnimation : ShowAnimation);
    if (TouchButtonsInput) TouchButtonsInput->SetDisabled(false, doCountdown);
}

void RaceView::Finished() {
    if (PlayablesController()) PlayablesController()->TryPlay(FinishAnimation);
}

void RaceView::SetCanPause(bool canPause) {
    if (_hudElements && _hudElements->PauseButton) _hudElements->PauseButton->SetInteractable(canPause);
}

void RaceView::Refresh() {
    kiln::PlayablesController* animation = PlayablesController();
    const TimelineSegment* segment = animation != nullptr ? animation->ActiveSegment() : nullptr;
    // This part comes before the camera checks, so the countdown runs even while there is no
    // target to follow.
    if (segment != nullptr && segment->Name == CountdownAnimation && RaceManager) {
        // Leaving the countdown stage is what starts "Go". The segment name then no longer
        // matches, so it is started once.
        if (RaceManager->Stage != RaceManager::RaceStage::Countdown) {
            animation->TryPlay(GoAnimation);
        } else {
            // The countdown animation follows the race's own countdown clock.
            const RaceConfig* config = RaceManager->RaceConfig.get();
            const float duration = config != nullptr ? config->RaceStartDuration : 0.0f;
            const float left = duration > 0.0f ? RaceManager->StartTimer / duration : 0.0f;
            // Turns the time left into a position from the start: with a duration of 4 and
            // StartTimer at 3, left is 0.75 and the segment is set to a quarter of its length. A
            // timer above the duration is held at the start, and a duration of 0 goes straight to
            // the end.
            animation->SetTime(segment->Duration() * std::max(0.0f, 1.0f - left), false);
        }
    }
    if (!CameraManager) return;
    engine::Transform* target = CameraManager->GetTarget();
    if (target == nullptr) return;
    // The vehicle is looked up only when the target changes, which saves a component search on
    // every frame.
    if (target != mLastTarget.Get()) {
        mLastTarget = target;
        TargetVehicle = target->gameObject()->GetComponent<Vehicle>();
    }
    Vehicle* vehicle = TargetVehicle.Get();
    if (vehicle == nullptr) return;
    RaceHUDElements* hud = _hudElements.Get();

    std::int32_t speed = 0;
    if (RaceManager && RaceManager->Stage != RaceManager::RaceStage::Countdown) {
        // Metres per second to km/h: a velocity of 25 shows as 90. During the countdown the speed
        // stays 0, whatever the car's body is doing.
        float shown = vehicle->Rigidbody().velocity().Magnitude() * 3.6f;
        if (mConvertToMi) shown *= Globals::MiPerKm;
        speed = static_cast<std::int32_t>(std::nearbyint(shown));
    }
    mDisplayedSpeed = speed;
    if (hud != nullptr && hud->SpeedText) hud->SpeedText->SetParameter(static_cast<float>(speed), 0);

    std::int32_t time = 0;
    if (RaceManager) {
        const Player* player = RaceManager->GetPlayerForVehicle(vehicle);
        if (player != nullptr && player->Finished) {
            // A finished player's clock stops at the recorded time, while the race clock may go on
            // for others.
            time = player->FinishTime;
        } else {
            time = static_cast<std::int32_t>(RaceManager->CurrentRaceTimeSeconds() * 1000.0f);
        }
    }
    // The text is rewritten only when the millisecond value changes; Setup puts both the text and
    // CurrentTime at 0, so they start in step.
    const bool changed = time != CurrentTime;
    CurrentTime = time;
    if (changed && hud != nullptr && hud->CurrentTime) {
        hud->CurrentTime->SetTargetTimeSpan(engine::TimeSpan::FromMilliseconds(static_cast<double>(time)));
    }
    // Reached only with a followed vehicle, so overrides get a non-null pointer, and the speed and
    // time are already up to date.
    OnUpdate(vehicle);
}

}  // namespace kiln
