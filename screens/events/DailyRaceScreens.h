#pragma once

// The screens around one running daily race or Pro Cup event: its preview in
// the menu, its pre-race screen in the race scene and the race-again screen
// after a lap. The race itself is asked for with the menu's load-race event
// (kind DailyRace) and started with the pre-race screen's start-race event.

#include <memory>
#include <optional>
#include <string>

#include "core/storage/IDatabaseSubscriber.h"
#include "engine/time/TimeSpan.h"
#include "frontend/menu/screens/MenuScreenSupport.h"
#include "frontend/menu/screens/PreviewRace.h"
#include "screens/events/EventScreenSources.h"
#include "screens/postrace/RaceAgain.h"
#include "ui/controllers/UIOverlayController.h"
#include "ui/widgets/TimerWidgets.h"

namespace kiln {

class RateAppManager;

// The preview of the running event: leaves when the event is over (or runs
// on another track) and, once the player has a time on it, shows the
// first-time rewards overlay and then asks for a review.
class DailyRacePreviewRaceController : public PreviewRaceControllerOf<PreviewRaceView>, public IDatabaseSubscriber {
public:
    DailyRacePreviewRaceController();
    ~DailyRacePreviewRaceController() override;

    engine::Ref<UIOverlayController> _ftueDailyRaceRewardsOverlayController;
    engine::Ref<UIOverlayController> _rateAppOverlayController;
    UITransitionProperties _eventFinishedTransition;
    EventScreenSources Sources;
    // Makes the review flow; none: the application's own.
    std::function<std::unique_ptr<RateAppManager>()> MakeRateAppManager;

    void OnDatabaseRefresh(Database& database) override;

protected:
    bool CanTransitionBack() override;
    void OnBeforeTransitionIn() override;
    void OnTransitionInComplete() override;
    void OnBeforeFocusLost() override;
    void OnFocusRegained(const std::string& focusTag) override;
    void OnBeforeTransitionOut() override;

private:
    // Whether no event runs now on the preview's track.
    bool EventFinished() const;
    void HideOverlays();
    void Unsubscribe();
    engine::Routine DelayedTransitionEvaluation();

    PlayerData* mSubscribed = nullptr;
    ViewRoutine mFirstRun;
    std::unique_ptr<RateAppManager> mRateApp;
    std::shared_ptr<std::optional<bool>> mRateAppPrepared;
};

// The pre-race screen of a daily race in the race scene.
class DailyRacePreRaceController : public PreRaceControllerOf<PreviewRaceView> {};

class DailyRaceRaceAgainView : public PostRaceRaceAgainView {
    KILN_REFLECT(DailyRaceRaceAgainView)

public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<DailyRaceRaceAgainView>(*this); }

    SegmentPlayer _dailyRacePlayablesController;
    engine::Ref<EventTimerWidget> _eventTimerWidget;
    std::string DailyDefaultButtonState = "Default";
    std::string LockedButtonState = "Locked";
    std::string DailyRace_AnimationState = "State_DailyRace";
    std::string DailyRaceEnded_AnimationState = "State_DailyRaceEnded";

    void SetupDailyRaceState(engine::TimeSpan dailyRaceDurationRemaining);
};

// The race-again screen of a daily race: the event's time left, and a
// locked race-again button once the event is over.
class DailyRaceRaceAgainController : public PostRaceRaceAgainController<DailyRaceRaceAgainView>, public IDatabaseSubscriber {
public:
    ~DailyRaceRaceAgainController() override;

    void SetDailyRaceState(const TitleData& titleData);
    void OnRaceAgain() override;
    void OnDatabaseRefresh(Database& database) override;

protected:
    void OnTransitionInComplete() override;
    void OnBeforeTransitionOut() override;
    void CompleteViewSetup() override;

private:
    void Unsubscribe();

    PlayerData* mSubscribed = nullptr;
};

}  // namespace kiln
