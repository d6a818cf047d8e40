/*
 * Runs the race screens of the time trial modes on top of the race, the menu state and optional
 * services for screens, ghosts and tutorial steps. Entering a screen reads the track's targets,
 * lets the mode choose a ghost, then resumes the race or restarts a finished one. Each update
 * either handles the finish once or looks at the restart hint, the restart button and the
 * off-track limit. Finished and restarted laps go through the same session update, which records
 * the lap and builds the result callers read. Campaign and daily races add the ghost, the target
 * display and the fetch of a next rating ghost.
 */
#include "race/modes/RaceModeControllers.h"

#include "data/MenuState.h"
#include "race/Player.h"
#include "race/RaceBehaviour.h"
#include "race/RaceComponents.h"
#include "race/cameras/CameraManager.h"
#include "race/controls/ControlScheme.h"
#include "race/controls/TouchButtonsInputBinding.h"
#include "race/ghosts/GhostHandle.h"
#include "race/ghosts/GhostRecorder.h"
#include "vehicles/Vehicle.h"

namespace kiln {

// Does nothing without a race configuration or menu state. A player without data starts the
// session with a best of -1, the value for no time.
void StartRaceSession(const RaceModeServices& services, kiln::RaceType raceType) {
    const kiln::RaceConfig* config = services.Race != nullptr ? services.Race->RaceConfig() : nullptr;
    if (config == nullptr || services.Menu == nullptr) return;
    const std::int32_t best = services.Player != nullptr ? services.Player->GetTrackFinishTime(config->TrackId) : -1;
    services.Menu->StartRaceSession(config->TrackId, raceType, best);
    if (services.SaveMenuState) services.SaveMenuState();
}

void RaceRootController::OnTimelineEventMarker(const std::string& markerName) {
    // Timeline markers of other names pass through here too and are ignored.
    if (markerName != SetCameraEventAnimationName || mServices.Race == nullptr) return;
    CameraManager* cameras = mServices.Race->CameraManager.Get();
    Player* player = mServices.Race->LocalPlayer();
    if (cameras == nullptr || player == nullptr || player->Transform() == nullptr) return;
    // The target is set before the switch so that the chase camera already has the car to follow;
    // it is set even when there is no chase camera.
    cameras->SetTarget(player->Transform());
    if (cameras->HasCamera(CameraManager::Camera::Chase)) cameras->SetCamera(CameraManager::Camera::Chase, true);
}

void RaceRootController::OnStartRaceEvent(kiln::RaceType raceType) {
    // The session must exist before the race screen opens, because its setup reads the personal
    // best from the active session.
    StartRaceSession(mServices, raceType);
    if (mOpenRaceScreen) mOpenRaceScreen();
}

// ---- RaceControllerBase ----

RaceManager& RaceControllerBase::Manager() const { return *mServices.Race->RaceManager; }

// The controllers require mServices.Race for their whole life and use it unchecked; the menu,
// screens, ghosts and tutorial steps may be absent and are tested before use.
Player* RaceControllerBase::LocalPlayer() const { return mServices.Race->LocalPlayer(); }

float RaceControllerBase::RaceStartDuration() const {
    const kiln::RaceConfig* config = mServices.Race->RaceConfig();
    // Without a configuration a start of two seconds is assumed, both for the restart check and
    // for choosing a ghost.
    return config != nullptr ? config->RaceStartDuration : 2.0f;
}

void RaceControllerBase::TargetLocalPlayer() {
    CameraManager* cameras = mServices.Race->CameraManager.Get();
    Player* player = LocalPlayer();
    engine::Transform* car = player != nullptr ? player->Transform() : nullptr;
    // A camera has to be active already: this corrects the target of a running view and does not
    // start one.
    if (cameras == nullptr || car == nullptr || !cameras->HasActiveCamera()) return;
    if (cameras->GetTarget() != car) cameras->SetTarget(car);
}

void RaceControllerBase::SetChaseCamera() {
    CameraManager* cameras = mServices.Race->CameraManager.Get();
    if (cameras != nullptr && cameras->HasCamera(CameraManager::Camera::Chase)) {
        cameras->SetCamera(CameraManager::Camera::Chase, true);
    }
}

void RaceControllerBase::AddTouchButtons() {
    TouchButtonsInputBinding* buttons = mServices.TouchButtons;
    Player* player = LocalPlayer();
    // Only a human-driven car has a control scheme to bind to; for another behaviour the cast
    // gives null and nothing is added.
    auto* human = player != nullptr ? dynamic_cast<HumanRaceBehaviour*>(player->Behaviour()) : nullptr;
    ControlScheme* scheme = human != nullptr ? human->ControlScheme.Get() : nullptr;
    if (buttons == nullptr || scheme == nullptr) return;
    // The screen can be entered again with the same scheme, as after a pause, and the check keeps
    // the buttons from being bound twice.
    if (!scheme->HasInputBinding(buttons)) scheme->AddInputBinding(buttons);
    if (mServices.Menu != nullptr) {
        // Applied on every entry, even when the binding was already there, so a layout changed in
        // between takes effect.
        if (const auto& layout = mServices.Menu->ActiveControlScheme()) buttons->SetFromPreset(*layout);
    }
}

// Clearing mPausing here lets the player pause again after coming back from the pause screen.
void RaceControllerBase::OnBeforeTransitionIn() {
    mAutomatedSyncsPaused = true;
    mPausing = false;
    mFinishHandled = false;
}

void RaceControllerBase::OnBeforeTransitionOut() { mAutomatedSyncsPaused = false; }

bool RaceControllerBase::HandleTransitionBack() {
    // Refused once the race is over, since the way to the results is already taken, and while a
    // pause is under way, so a second press does not open another pause screen.
    if (Manager().IsGameOver() || mPausing) return false;
    mPausing = true;
    // The pause screen pauses the race itself.
    if (mServices.Screens != nullptr) mServices.Screens->OpenPause();
    return true;
}

// Clearing mFinishHandled makes the finish of the new run count; the mode does the actual reset in
// OnRestartRace.
void RaceControllerBase::RestartRace() {
    ++mRestarts;
    mFinishHandled = false;
    OnRestartRace();
}

// ---- TimeTrialRaceController ----

const TitleData::Track* TimeTrialRaceController::FindTrack() const {
    // Looked up on each call, so no pointer into the title data is kept between calls. Null when
    // there is no title data or the id is not in it.
    return mServices.Title != nullptr ? mServices.Title->FindTrack(mTrackId) : nullptr;
}

void TimeTrialRaceController::OnBeforeTransitionIn() {
    RaceControllerBase::OnBeforeTransitionIn();
    // The hint is for players who have not completed the restart step; without a tutorial service
    // it stays off.
    _restartTutorialEvaluator.Enabled =
        mServices.TutorialSteps != nullptr && !mServices.TutorialSteps->IsComplete(PlayerData::Tutorials::Restart);
    if (mServices.Screens != nullptr) _restartTutorialEvaluator.Reset(*mServices.Screens);
    TargetLocalPlayer();
    AddTouchButtons();

    const kiln::RaceConfig* config = mServices.Race->RaceConfig();
    mTrackId = config != nullptr ? config->TrackId : std::string();
    // Cleared first, so that a track that is not found does not inherit the times of the one
    // before.
    mMedalTimes = {0, 0, 0};
    mQualifyingTime = -1;
    if (const TitleData::Track* track = FindTrack()) {
        // Bounded by both sizes: a track with two medal times fills two slots and leaves the third
        // at 0.
        for (std::size_t i = 0; i < mMedalTimes.size() && i < track->MedalTimes().size(); ++i) {
            mMedalTimes[i] = track->MedalTimes()[i];
        }
        mQualifyingTime = track->QualifyingTime();
    }
    if (mServices.Screens != nullptr) {
        mServices.Screens->SetupRaceView(mServices.Race->CameraManager.Get(), &Manager(), 1, mServices.UnitsAreImperial,
                                         true);
    }
    // Runs after the track id and medal times are set, because the campaign setup finds its track
    // and matches the ghost's medal through them.
    CompleteRaceSetup();
    // A race that is already over cannot be resumed, so entering the screen then starts a new run;
    // otherwise the race goes on from where it stood.
    if (Manager().IsGameOver()) {
        RestartRace();
    } else {
        mServices.Race->ResumeRace();
    }
}

void TimeTrialRaceController::OnTransitionInComplete() {
    if (mServices.Screens != nullptr) {
        // A race resumed after its start goes straight to the racing view, without a second
        // countdown.
        mServices.Screens->ShowRaceView(Manager().Stage == RaceManager::RaceStage::Countdown);
    }
}

void TimeTrialRaceController::OnUpdate(float frameTime) {
    if (Manager().IsGameOver()) {
        // The exit to the results begins at a later flush; until then the
        // lap must not be recorded again.
        if (!mFinishHandled) {
            mFinishHandled = true;
            FinishRace();
        }
        return;
    }
    Player* player = LocalPlayer();
    if (mServices.Screens != nullptr) {
        // Evaluated before the restart button is read, so a hint that fires in this frame already
        // counts for a press in the same frame.
        _restartTutorialEvaluator.Evaluate(*mServices.Screens, RestartHintCarState::FromPlayer(player), frameTime,
                                           mServices.Race->Paused, Manager().Stage);
    }
    RaceBehaviour* rules = player != nullptr ? player->Behaviour() : nullptr;
    auto* human = dynamic_cast<HumanRaceBehaviour*>(rules);
    const ControlScheme* scheme = human != nullptr ? human->ControlScheme.Get() : nullptr;
    if (scheme != nullptr && scheme->Restart) {
        // Pressing restart after the hint has fired completes the tutorial step. Switching the
        // evaluator off keeps the hint from returning in this race.
        if (_restartTutorialEvaluator.DidFire) {
            if (mServices.TutorialSteps != nullptr) {
                mServices.TutorialSteps->Complete(PlayerData::Tutorials::Restart, {});
            }
            _restartTutorialEvaluator.Enabled = false;
        }
        HandleRestart();
    } else if (rules != nullptr && rules->OffTrackTimeRemaining() <= 0.0f) {
        // Running out of off-track time restarts without asking CanRestart, which limits only the
        // player's own button.
        RestartActiveRace();
    }
}

void TimeTrialRaceController::HandleRestart() {
    if (TimeTrialRules::CanRestart(Manager().Stage, Manager().StartTimer, RaceStartDuration())) RestartActiveRace();
}

void TimeTrialRaceController::RestartActiveRace() {
    // The lap being given up has to be recorded first, as the restart resets the race its
    // distances are read from.
    UpdateRaceSession();
    RestartRace();
    if (mServices.Screens != nullptr) mServices.Screens->ShowRaceView(true);
}

void TimeTrialRaceController::OnRestartRace() {
    if (mServices.Screens != nullptr) _restartTutorialEvaluator.Reset(*mServices.Screens);
    SetChaseCamera();
    // Reset before start: the new run must begin from the cleared state.
    mServices.Race->ResetRace();
    mServices.Race->StartRace();
}

void TimeTrialRaceController::FinishRace() {
    // The lap is recorded between finishing the race and opening the results, so the session is up
    // to date when that screen appears. OnUpdate calls this once per run.
    mServices.Race->FinishRace();
    UpdateRaceSession();
    if (mServices.Screens != nullptr) mServices.Screens->OpenRaceResults();
}

void TimeTrialRaceController::OnBeforeTransitionOut() {
    RaceControllerBase::OnBeforeTransitionOut();
    if (mServices.Screens != nullptr && mServices.Menu != nullptr && mServices.Menu->ActiveRaceSession) {
        // Taken when the screen leaves, so it covers the time spent on it. With no measured value
        // the session keeps what it had.
        if (const auto fps = mServices.Screens->MinimumDisplayedFPS()) {
            mServices.Menu->ActiveRaceSession->MinimumDisplayedFPS = *fps;
        }
    }
    if (mServices.Screens != nullptr) _restartTutorialEvaluator.HideOverlay(*mServices.Screens);
}

// Serves both a finished lap and one broken off by a restart. The outcome decides whether the lap
// counts as complete, while the distances are passed on in either case.
void TimeTrialRaceController::UpdateRaceSession() {
    Player* player = LocalPlayer();
    const std::int32_t finishTime = player != nullptr ? player->FinishTime : -1;
    IRaceModeGhosts* ghosts = mServices.Ghosts;
    // The recorder is asked only for a lap with a finish time, so the time of an earlier recording
    // is not compared with an unfinished lap.
    const std::optional<std::int32_t> recorded =
        finishTime > 0 && ghosts != nullptr ? ghosts->LastRecordingTime() : std::nullopt;
    // Saving is handed over as a callback, leaving it to EvaluateLap whether the recording is
    // saved; without a ghost service the callback reports failure.
    const TimeTrialRules::LapOutcome outcome = TimeTrialRules::EvaluateLap(
        finishTime, mQualifyingTime, recorded, [ghosts] { return ghosts != nullptr && ghosts->SaveLastRecording(); });
    const bool complete = outcome == TimeTrialRules::LapOutcome::Complete;

    const RaceBehaviour* rules = player != nullptr ? player->Behaviour() : nullptr;
    TimeTrialRules::LapFigures figures;
    figures.FinishTime = finishTime;
    figures.DistanceTravelled = rules != nullptr ? rules->DistanceTravelled : 0.0f;
    figures.DriftDistanceTravelled = rules != nullptr ? rules->DriftDistanceTravelled : 0.0f;
    const std::vector<std::int32_t> medals(mMedalTimes.begin(), mMedalTimes.end());
    if (mServices.Menu != nullptr) {
        // Must run before the personal bests are read from the session below, so that they reflect
        // this lap.
        TimeTrialRules::RecordLap(*mServices.Menu, complete, figures, &medals, mServices.SaveMenuState);
    }

    // Starting from an empty result keeps values of the previous lap, such as its rating or
    // fetched ghost, from showing up in this one.
    mLastLap = TimeTrialLapResult{};
    mLastLap.TrackId = mTrackId;
    if (const kiln::RaceConfig* config = mServices.Race->RaceConfig()) mLastLap.RaceType = config->RaceType;
    mLastLap.FinishTime = finishTime;
    mLastLap.Outcome = outcome;
    mLastLap.Medal = TitleData::Track::MedalForTime(medals, finishTime);
    if (mServices.Menu != nullptr && mServices.Menu->ActiveRaceSession) {
        mLastLap.PreviousPersonalBest = mServices.Menu->ActiveRaceSession->PreviousPersonalBest;
        mLastLap.PersonalBest = mServices.Menu->ActiveRaceSession->PersonalBest;
    }
    // A rating needs a positive finish time; an unfinished lap keeps the default.
    if (const TitleData::Track* track = FindTrack(); track != nullptr && finishTime > 0) {
        mLastLap.SkillRating = track->CalculateTrackSkillRating(mServices.SignedInPlayer.Id, finishTime);
    }
    // Stores the ghost raced against in this lap, as set up when the screen was entered.
    mLastLap.Ghost = mReplayTarget;
}

// ---- CampaignRaceController and DailyRaceRaceController ----

void CampaignRaceController::CompleteRaceSetup() {
    const TitleData::Track* track = FindTrack();
    const std::int32_t personalBest =
        mServices.Menu != nullptr && mServices.Menu->ActiveRaceSession ? mServices.Menu->ActiveRaceSession->PersonalBest
                                                                        : -1;
    mReplayTarget = ReplayTargetInfo{};
    // Without a track or menu state there is nothing to race against: the target is blank, an
    // empty choice goes to the ghost slot and the panel is hidden. The code below relies on this
    // return and uses both unchecked.
    if (track == nullptr || mServices.Menu == nullptr) {
        mTarget.SetupCampaignRaceView(personalBest, 0, 0, std::nullopt);
        if (mServices.Ghosts != nullptr) mServices.Ghosts->SetReplayGhost(0, GhostChoice{});
        if (mServices.Screens != nullptr) mServices.Screens->ShowTargetPanel(false);
        return;
    }
    const std::vector<const GhostHandle*> loaded =
        mServices.Ghosts != nullptr ? mServices.Ghosts->LoadedGhosts() : std::vector<const GhostHandle*>{};
    // Mode and GhostAidsEnabled are the points where a daily race differs from a campaign race in
    // this choice.
    const RaceModeGhosts::TrackGhostSetup setup =
        RaceModeGhosts::ChooseTrackGhost(Mode(), *mServices.Menu, loaded, *track, mServices.SignedInPlayer,
                                         personalBest, GhostAidsEnabled(*track), RaceStartDuration());
    mUsingPersonalBestFallbackGhost = setup.Choice.UsingPersonalBestFallbackGhost;
    if (mServices.Ghosts != nullptr) {
        mServices.Ghosts->SetMaxDurationSeconds(setup.MaxDurationSeconds);
        // The ghost goes into slot 0 before SetupReplayTarget, which asks the recorder for the
        // vehicle in that slot.
        mServices.Ghosts->SetReplayGhost(0, setup.Choice);
    }

    // A best under the track's legend makes the player the legend.
    std::int32_t legendTime = track->LegendTime();
    mLegendId = track->LegendId();
    // With a legend time of 60000 and a best of 59500, the target becomes 59500 under the player's
    // id. An equal time leaves the legend in place, and a best of -1 is ruled out by the first
    // test.
    if (personalBest > 0 && personalBest < legendTime) {
        legendTime = personalBest;
        mLegendId = mServices.SignedInPlayer.Id;
    }
    // A track without medals passes no list at all, which the target can tell apart from a list of
    // times.
    const bool hasMedals = !track->MedalTimes().empty();
    mTarget.SetupCampaignRaceView(personalBest, track->QualifyingTime(), legendTime,
                                  hasMedals ? std::optional(track->MedalTimes()) : std::nullopt);
    if (mServices.Screens != nullptr) mServices.Screens->ShowTargetPanel(mTarget.ShowTargetPanel());

    const GhostChoice& choice = setup.Choice;
    // The guard also protects the use of choice.Ghost. A value of -1 stands for no rating or rank.
    const std::int32_t rating =
        choice.HasGhost() ? track->CalculateTrackSkillRating(choice.Ghost->Id, choice.TargetTime) : -1;
    const std::int32_t rank = choice.HasGhost() ? ReplayTargetRank(*track, choice, rating) : -1;
    // Comes last because it compares the ghost with the legend time and id settled above.
    SetupReplayTarget(choice, rating, rank);
}

// Needs the menu state, which the caller has checked. With ghosts switched off the choice stays in
// force, but the info is left without name, time or car and is marked disabled.
void CampaignRaceController::SetupReplayTarget(const GhostChoice& choice, std::int32_t rating, std::int32_t rank) {
    const bool disabled = !mServices.Menu->GhostVisibilityOn;
    ReplayTargetInfo info;
    info.Disabled = disabled;
    info.IsPersonalBestFallback = mUsingPersonalBestFallbackGhost;
    if (choice.HasGhost() && !disabled) {
        info.Shown = true;
        info.Name = choice.Name;
        info.Time = choice.TargetTime;
        info.SkillRating = rating;
        info.Rank = rank;
        // Both time and id must match, so another player's ghost with the same time as the legend
        // is not called the record.
        info.WorldRecord = choice.TargetTime == mTarget.LegendTime() && choice.Ghost->Id == mLegendId;
        if (Mode() == kiln::RaceType::Campaign) {
            // A medal ghost is recognised by its exact time: a target of 65000 gets the medal
            // whose slot in mMedalTimes holds 65000. If two medals share a time, the first in this
            // order wins.
            for (kiln::Medal medal : {kiln::Medal::Bronze, kiln::Medal::Silver, kiln::Medal::Gold}) {
                const auto index = static_cast<std::size_t>(medal);
                if (index < mMedalTimes.size() && mMedalTimes[index] == choice.TargetTime) {
                    info.Medal = medal;
                    break;
                }
            }
        }
        // Judged by whose ghost it is, not by its time.
        info.IsPersonalBest = choice.Ghost->Id == mServices.SignedInPlayer.Id;
        info.ShowNamePlates = mServices.Menu->GhostNamePlates;
        kiln::GhostRecorder* recorder = mServices.Race != nullptr ? mServices.Race->GhostRecorder.Get() : nullptr;
        if (Vehicle* ghostCar = recorder != nullptr ? recorder->ReplayTargetVehicle(0) : nullptr) {
            // Points into the ghost vehicle without owning it, so this and the copies made of the
            // info are good only while that car exists.
            info.GhostCar = &ghostCar->transform();
        }
    }
    mReplayTarget = info;
    if (mServices.Screens != nullptr) {
        mServices.Screens->ShowReplayTarget(info);
        // A daily race has no target without a ghost, so this overrides the panel state that
        // CompleteRaceSetup has just set.
        if (Mode() == kiln::RaceType::Daily) mServices.Screens->ShowTargetPanel(info.Shown);
    }
}

void CampaignRaceController::OnUpdate(float frameTime) {
    // The base update may finish or restart the race, so the race state is read only after it.
    TimeTrialRaceController::OnUpdate(frameTime);
    if (Manager().IsGameOver()) return;
    // A hidden or missing ghost is passed as time 0. An empty result leaves the target on screen
    // as it is.
    const auto shown = mTarget.OnUpdate(Mode(), Manager().CurrentRaceTime(), mReplayTarget.Shown ? mReplayTarget.Time : 0,
                                        mReplayTarget.SkillRating, mReplayTarget.Rank);
    if (shown && mServices.Screens != nullptr) mServices.Screens->ShowTarget(*shown);
}

void CampaignRaceController::FinishRace() {
    // The base must go first: it brings the session's personal best up to date for the choice
    // below and replaces mLastLap, which would wipe an id stored earlier.
    TimeTrialRaceController::FinishRace();
    const TitleData::Track* track = FindTrack();
    if (track == nullptr || mServices.Menu == nullptr || !mServices.Menu->ActiveRaceSession) return;
    IRaceModeGhosts* ghosts = mServices.Ghosts;
    const TitleData::GhostMetadata* next = RaceModeGhosts::NextRatingGhostToFetch(
        *track, mServices.SignedInPlayer.Id, mServices.Menu->ActiveRaceSession->PersonalBest,
        [ghosts](std::int32_t key) { return ghosts != nullptr && ghosts->HasLoadedGhost(key); });
    if (next == nullptr) return;
    if (ghosts != nullptr) ghosts->DownloadTrackGhost(*next);
    mLastLap.FetchedGhostId = next->Id();
}

bool DailyRaceRaceController::GhostAidsEnabled(const TitleData::Track& track) const {
    if (track.RaceType() != kiln::RaceType::Daily || mServices.Title == nullptr) return true;
    const TitleData::DailyRaceScheduleItem* current = mServices.Title->CurrentDailyRaceScheduleItem();
    // Only the ProCup series turns the aids off. A track outside the daily races, missing title
    // data or no current race leaves them on.
    return current == nullptr || current->Category() != LimitedSeriesType::ProCup;
}

std::int32_t DailyRaceRaceController::ReplayTargetRank(const TitleData::Track& track, const GhostChoice& choice,
                                                       std::int32_t rating) const {
    if (track.RaceType() != kiln::RaceType::Daily || mServices.Title == nullptr) return -1;
    const TitleData::DailyRaceScheduleItem* current = mServices.Title->CurrentDailyRaceScheduleItem();
    // The current race can belong to another track, for instance when the schedule has moved on
    // since this one was started; a rank from it would mean nothing here.
    if (current == nullptr || current->TrackId() != track.Id()) return -1;
    // Uses the choice's ghost unchecked, so callers ask for a rank only when HasGhost() is true.
    return current->CalculateRank(track.TrackSkillGhosts(), choice.TargetTime, rating, choice.Ghost->Id, true);
}

}  // namespace kiln
