#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/DataAsset.h"
#include "engine/json/Json.h"
#include "race/modes/RaceModeControllers.h"

namespace kiln {

// A scripted "RaceEvent" of the tutorial lap, raised when the car has driven
// Distance metres since the start (the generated tutorial scene carries no
// trigger objects of its own).
struct FTUERaceEventMark : engine::Reflected {
    KILN_REFLECT(FTUERaceEventMark)
    std::string EventId;
    float Distance = 0.0f;  // m
};

// The authored values of the tutorial race (content/Race/FTUERace.asset.json):
// the texts are string ids of the title data's localisation tables.
class FTUERaceSettings : public engine::DataAsset {
    KILN_REFLECT(FTUERaceSettings)

public:
    float _introEventDelay = 2.0f;
    std::string _introHeaderStringId;
    std::vector<std::string> _introStringIds;
    std::string _steeringEventId;
    std::string _powerslideEventId;
    std::string _powerslideTutorialEventId;
    float _powerslideTimeDilationInDuration = 1.0f;
    float _powerslideTimeDilationOutDuration = 3.0f;
    float _powerslideTimeDilationScale = 0.05f;
    float _brakeWarningTimer = 1.5f;
    // The hints' and the drift lesson's texts.
    std::string _steeringStringId;
    std::string _powerslideStringId;
    std::string _brakeWarningStringId;
    std::string _restartHintStringId;
    std::vector<std::string> _powerslideIntroStringIds;
    std::vector<std::string> _powerslideLessonStringIds;
    std::string _outroStringId;
    std::vector<FTUERaceEventMark> _raceEventMarks;
};

enum class TutorialOverlay { Steering = 0, Powerslide = 1, BrakeWarning = 2 };
std::string_view ToString(TutorialOverlay overlay);

// The tutorial race's dialogues, lesson screens and hint overlays.
class ITutorialRaceScreens : public IRaceModeScreens {
public:
    virtual void OpenDialogue(const std::string& /*headerStringId*/, const std::vector<std::string>& /*stringIds*/) {}
    virtual void OpenControls(bool /*showTutorial*/) {}
    virtual void OpenPowerslideIntro() {}
    virtual void OpenPowerslide() {}
    virtual void OpenEndRace() {}
    virtual void ShowOverlay(TutorialOverlay /*overlay*/) {}
    // Only when it has or is gaining focus.
    virtual void HideOverlay(TutorialOverlay /*overlay*/) {}
    virtual bool OverlayShown(TutorialOverlay /*overlay*/) const { return false; }
    virtual void PlayIdle() {}
    virtual void SetCanPause(bool /*canPause*/) {}
    // Disabled without a reminder while the introduction shows.
    virtual void SetTouchButtonsEnabled(bool /*enabled*/) {}
    virtual void SetRestartUsable(bool /*usable*/) {}
    // The target widget shows no medal and the target time -1 ms.
    virtual void SetupFTUERaceView() {}
};

// The first-time tutorial lap: pauses the countdown for the introduction and
// the controls screen, reacts to the scripted events (steering and drift
// hints, the drift lesson with its slow-down), warns about long braking and
// records the lap's tutorial figures in the game summary.
class FTUERaceController : public RaceControllerBase {
public:
    // The focus tags of the screens it opens.
    static constexpr std::string_view DialogueFocusTag = "FTUE_Dialogue";
    static constexpr std::string_view ControlsFocusTag = "FTUE_Controls";
    static constexpr std::string_view PowerslideIntroFocusTag = "FTUE_PowerslideIntro";
    static constexpr std::string_view PowerslideFocusTag = "FTUE_Powerslide";

    FTUERaceController(RaceModeServices services, ITutorialRaceScreens& screens, const FTUERaceSettings& settings);
    ~FTUERaceController() override;

    void OnBeforeTransitionIn() override;
    void OnTransitionInComplete() override;
    void OnUpdate(float frameTime) override;
    void OnFocusRegained(const std::string& focusTag) override;
    void OnBeforeTransitionOut() override;

    void OnFTUERaceEvent(const std::string& eventId);
    void UpdateRaceSession(bool wasRestart);
    void OnRaceFinished() { UpdateRaceSession(false); }
    void FinishRace();
    void EvaluateIntro();
    void HandleRestart();
    void ShowIntroEvent();

    RestartTutorialRunner& RestartHint() { return _restartTutorialEvaluator; }
    bool IsShowingIntroduction() const { return mIsShowingIntroduction; }
    bool IntroEventDue() const { return mShowIntroEvent; }
    bool WaitingForTimeDilationTarget() const { return mWaitForTimeDilationTarget; }
    float BrakeWarningTimer() const { return mBrakeWarningTimer; }

protected:
    void OnRestartRace() override;

private:
    void HideOverlays();
    void RaiseEventMarks();

    ITutorialRaceScreens& mScreens;
    const FTUERaceSettings& mSettings;
    RestartTutorialRunner _restartTutorialEvaluator;
    std::vector<std::string> mIntroStringIds;
    float mBrakeWarningTimer = 0.0f;
    bool mIsShowingIntroduction = false;
    bool mShowIntroEvent = false;
    bool mWaitForTimeDilationTarget = false;
    std::uint64_t mRaceEventToken = 0;
    RaceBehaviour* mSubscribedRules = nullptr;
    std::size_t mNextEventMark = 0;
};

// The click-to-continue screen shown while the race's cut-scene camera runs
// before the tutorial lap: once its animation has finished and a delay has
// passed it plays its "Continue" segment; from then on a touch continues.
class FTUEIntroductionController {
public:
    float _continueDelay = 2.0f;
    std::string ContinueAnimation = "Continue";

    void OnBeforeTransitionIn(CameraManager* cameras);
    // Each frame; true on the frame the "Continue" segment is to play.
    bool OnUpdate(float frameTime, bool animationFinished);
    bool CanContinue() const { return mContinuePlayed; }

private:
    float mTimeRemaining = 0.0f;
    bool mContinuePlayed = false;
};

// The screen after the tutorial lap: sends the race summary, completes the
// tutorial's last race step, and on a touch leads to the driver-name dialogue
// and then to the main menu.
class FTUEOutroController {
public:
    static constexpr std::string_view ChangeNameFocusTag = "FTUE_ChangeName";
    std::string RaceSummaryEventName = "player_race_summary";

    struct Exits {
        std::function<void(const std::string&, const engine::Json&)> SendEvent;
        std::function<void()> OpenChangeNameDialogue;
        std::function<void()> OpenMainMenu;
    };

    FTUEOutroController(ITutorialSteps& steps, Exits exits);

    // The tiers are the device settings' (-1 when unknown); the timings the race root's.
    void OnBeforeTransitionIn(std::int32_t currentPerformanceTier, std::int32_t autoPerformanceTier,
                              const std::string& raceTimings);
    void OnUpdate(bool interactable, bool anyKeyOrTouch);
    void OnFocusRegained(const std::string& focusTag);
    const engine::Json& RaceTelemetryEventBody() const { return mRaceTelemetryEventBody; }

private:
    ITutorialSteps& mSteps;
    Exits mExits;
    engine::Json mRaceTelemetryEventBody;
    bool mLeaving = false;
};

void RegisterRaceModeTypes();

}  // namespace kiln
