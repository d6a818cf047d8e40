#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "race/modes/RaceModeServices.h"

namespace kiln {

// The rules of a race-mode screen: it takes the race root while shown,
// pauses automated syncs, turns the back key into the pause screen (never
// for a race that is over, and only once until it is shown again) and
// restarts races. The screen over the HUD forwards its hooks here.
class RaceControllerBase {
public:
    explicit RaceControllerBase(RaceModeServices services) : mServices(std::move(services)) {}
    virtual ~RaceControllerBase() = default;
    RaceControllerBase(const RaceControllerBase&) = delete;
    RaceControllerBase& operator=(const RaceControllerBase&) = delete;

    virtual void OnBeforeTransitionIn();
    virtual void OnTransitionInComplete() {}
    virtual void OnUpdate(float frameTime) = 0;
    virtual void OnBeforeTransitionOut();
    virtual void OnFocusRegained(const std::string& /*focusTag*/) {}
    // The back key or the HUD's pause: true when the pause screen opens.
    bool HandleTransitionBack();
    void RestartRace();

    bool Pausing() const { return mPausing; }
    bool AutomatedSyncsPaused() const { return mAutomatedSyncsPaused; }
    std::int32_t Restarts() const { return mRestarts; }
    const RaceModeServices& Services() const { return mServices; }

protected:
    virtual void OnRestartRace() {}
    // The cameras follow the local player's car.
    void TargetLocalPlayer();
    void SetChaseCamera();
    // The HUD's touch buttons drive the car, in the player's saved layout.
    void AddTouchButtons();
    RaceManager& Manager() const;
    Player* LocalPlayer() const;
    float RaceStartDuration() const;

    RaceModeServices mServices;
    bool mPausing = false;
    bool mAutomatedSyncsPaused = false;
    // The race that ended has been handed to the results: until the screen
    // is shown again (or the race restarts) it is not recorded a second time.
    bool mFinishHandled = false;
    std::int32_t mRestarts = 0;
};

// The race root's answer to the pre-race screen's start: the menu state opens
// the race record with the player's best on the race's track, and is saved.
void StartRaceSession(const RaceModeServices& services, kiln::RaceType raceType);

// The race scene's root screen: the intro animation's "SetCamera" marker
// puts the chase camera on the local car; the pre-race screen's start opens
// the race record and the race-mode screen.
class RaceRootController {
public:
    std::string SetCameraEventAnimationName = "SetCamera";

    RaceRootController(RaceModeServices services, std::function<void()> openRaceScreen)
        : mServices(std::move(services)), mOpenRaceScreen(std::move(openRaceScreen)) {}

    void OnTimelineEventMarker(const std::string& markerName);
    void OnStartRaceEvent(kiln::RaceType raceType);

private:
    RaceModeServices mServices;
    std::function<void()> mOpenRaceScreen;
};

// What the overview after a timed lap presents.
struct TimeTrialLapResult {
    std::string TrackId;
    kiln::RaceType RaceType = kiln::RaceType::Campaign;
    std::int32_t FinishTime = -1;
    TimeTrialRules::LapOutcome Outcome = TimeTrialRules::LapOutcome::NotFinished;
    kiln::Medal Medal = kiln::Medal::None;
    std::int32_t PreviousPersonalBest = -1;
    std::int32_t PersonalBest = -1;
    std::int32_t SkillRating = -1;
    ReplayTargetInfo Ghost;
    std::optional<std::string> FetchedGhostId;
};

// Timed laps (campaign and daily races): sets up the lap, restarts it on
// request or when the car has been off the track too long, records every
// lap in the menu state and leaves for the results when the race is over.
class TimeTrialRaceController : public RaceControllerBase {
public:
    using RaceControllerBase::RaceControllerBase;

    void OnBeforeTransitionIn() override;
    void OnTransitionInComplete() override;
    void OnUpdate(float frameTime) override;
    void OnBeforeTransitionOut() override;

    void HandleRestart();
    void RestartActiveRace();
    virtual void FinishRace();
    void UpdateRaceSession();

    RestartTutorialRunner& RestartHint() { return _restartTutorialEvaluator; }
    const std::string& TrackId() const { return mTrackId; }
    const std::array<std::int32_t, 3>& MedalTimes() const { return mMedalTimes; }
    std::int32_t QualifyingTime() const { return mQualifyingTime; }
    const TimeTrialLapResult& LastLap() const { return mLastLap; }
    const ReplayTargetInfo& ReplayTarget() const { return mReplayTarget; }

protected:
    virtual void CompleteRaceSetup() {}
    void OnRestartRace() override;
    const TitleData::Track* FindTrack() const;

    RestartTutorialRunner _restartTutorialEvaluator;
    std::string mTrackId;
    std::array<std::int32_t, 3> mMedalTimes{0, 0, 0};
    std::int32_t mQualifyingTime = -1;
    TimeTrialLapResult mLastLap;
    ReplayTargetInfo mReplayTarget;
    CampaignRaceTarget mTarget;
};

// Campaign and daily races against one chosen ghost.
class CampaignRaceController : public TimeTrialRaceController {
public:
    using TimeTrialRaceController::TimeTrialRaceController;
    void OnUpdate(float frameTime) override;
    void FinishRace() override;

protected:
    void CompleteRaceSetup() override;
    virtual kiln::RaceType Mode() const { return kiln::RaceType::Campaign; }
    // Braking markers, racing line and the start offset (off in a Pro Cup race).
    virtual bool GhostAidsEnabled(const TitleData::Track& /*track*/) const { return true; }
    virtual std::int32_t ReplayTargetRank(const TitleData::Track& /*track*/, const GhostChoice& /*choice*/,
                                          std::int32_t /*rating*/) const {
        return -1;
    }
    void SetupReplayTarget(const GhostChoice& choice, std::int32_t rating, std::int32_t rank);

    bool mUsingPersonalBestFallbackGhost = false;
    std::string mLegendId;
};

class DailyRaceRaceController : public CampaignRaceController {
public:
    using CampaignRaceController::CampaignRaceController;

protected:
    kiln::RaceType Mode() const override { return kiln::RaceType::Daily; }
    bool GhostAidsEnabled(const TitleData::Track& track) const override;
    std::int32_t ReplayTargetRank(const TitleData::Track& track, const GhostChoice& choice,
                                  std::int32_t rating) const override;
};

}  // namespace kiln
