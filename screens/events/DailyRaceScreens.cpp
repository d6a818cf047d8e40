/*
 * Keeps the preview and race-again screens of a daily race in step with the event schedule while
 * they are up. Both controllers subscribe to the player database on the way in and unsubscribe on
 * the way out, with mSubscribed remembering the database they are registered with. When a refresh
 * brings new player details they ask the schedule again: the preview may move to its
 * event-finished transition, the race-again screen redraws its timer and button. The preview also
 * runs a routine that shows the rewards overlay, the rating overlay and the rating prompt in turn.
 */
#include "screens/events/DailyRaceScreens.h"

#include "core/review/RateAppManager.h"
#include "data/Globals.h"
#include "data/MenuState.h"
#include "data/PlayerData.h"
#include "data/TitleData.h"
#include "screens/events/DailyRacePreviousEvent.h"

namespace kiln {

KILN_FIELD_TABLE(DailyRaceRaceAgainView, PostRaceRaceAgainView)

namespace {

// Looks for an exact match among the keys applied last, so callers can ignore refreshes of other
// data.
bool Refreshed(const Database& database, std::string_view key) {
    for (const std::string& applied : database.LastAppliedBindings()) {
        if (applied == key) return true;
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Preview

DailyRacePreviewRaceController::DailyRacePreviewRaceController() {
    _loadRaceEventType = LoadRaceEvent::Event::DailyRace;
}

DailyRacePreviewRaceController::~DailyRacePreviewRaceController() { Unsubscribe(); }

// Goes to the stored database rather than resolving the sources again, so the call reaches the one
// Subscribe was called on. Clearing the pointer makes a second call, such as the destructor's
// after a transition out, do nothing.
void DailyRacePreviewRaceController::Unsubscribe() {
    if (mSubscribed != nullptr) mSubscribed->Unsubscribe(*this);
    mSubscribed = nullptr;
}

// Missing title data counts as finished, and so does an event that runs on another track.
bool DailyRacePreviewRaceController::EventFinished() const {
    const EventScreenSources sources = Sources.Resolve(*this);
    if (sources.Title == nullptr) return true;
    const TitleData::DailyRaceScheduleItem* current = sources.Title->CurrentDailyRaceScheduleItem();
    return current == nullptr || current->TrackId() != TrackId();
}

bool DailyRacePreviewRaceController::CanTransitionBack() {
    return OverlayHidden(_ftueDailyRaceRewardsOverlayController.Get()) && OverlayHidden(_rateAppOverlayController.Get());
}

// Subscribing before the base transition means a refresh that arrives while the screen is still
// moving in is heard.
void DailyRacePreviewRaceController::OnBeforeTransitionIn() {
    const EventScreenSources sources = Sources.Resolve(*this);
    if (sources.Player != nullptr && mSubscribed == nullptr) {
        sources.Player->Subscribe(*this);
        mSubscribed = sources.Player;
    }
    PreviewRaceControllerOf<PreviewRaceView>::OnBeforeTransitionIn();
}

// The tutorial check only avoids starting a routine with nothing to show; the routine tests it
// again after its waits.
void DailyRacePreviewRaceController::OnTransitionInComplete() {
    const EventScreenSources sources = Sources.Resolve(*this);
    if (EventFinished()) {
        Transition(_eventFinishedTransition);
    } else if (sources.Player != nullptr && View() != nullptr &&
               !sources.Player->HasCompletedTutorial(PlayerData::Tutorials::Daily_Race_Rewards)) {
        mFirstRun.Start(*View(), DelayedTransitionEvaluation());
    }
    PreviewRaceControllerOf<PreviewRaceView>::OnTransitionInComplete();
}

// With no event running at all the preview stays, although OnTransitionInComplete treats that same
// state as finished.
void DailyRacePreviewRaceController::OnDatabaseRefresh(Database& database) {
    if (&database != static_cast<Database*>(mSubscribed) || !Refreshed(database, Globals::PlayerDataKey_Details)) return;
    const EventScreenSources sources = Sources.Resolve(*this);
    // Only a running event on another track sends the preview away here.
    const TitleData::DailyRaceScheduleItem* current =
        sources.Title != nullptr ? sources.Title->CurrentDailyRaceScheduleItem() : nullptr;
    if (current != nullptr && current->TrackId() != TrackId()) Transition(_eventFinishedTransition);
}

// Focus returning from the event-finished transition closes the preview too. The empty tag is
// ruled out first, because a transition without a tag would otherwise match an untagged focus
// change.
void DailyRacePreviewRaceController::OnFocusRegained(const std::string& focusTag) {
    if (!focusTag.empty() && focusTag == _eventFinishedTransition.FocusTag) TransitionBack();
}

void DailyRacePreviewRaceController::HideOverlays() {
    HideOverlayIfShown(*this, _ftueDailyRaceRewardsOverlayController.Get());
    HideOverlayIfShown(*this, _rateAppOverlayController.Get());
}

void DailyRacePreviewRaceController::OnBeforeFocusLost() {
    PreviewRaceControllerOf<PreviewRaceView>::OnBeforeFocusLost();
    HideOverlays();
}

void DailyRacePreviewRaceController::OnBeforeTransitionOut() {
    PreviewRaceControllerOf<PreviewRaceView>::OnBeforeTransitionOut();
    HideOverlays();
    Unsubscribe();
}

// Waits until the preview has focus, and gives up if the screen is orphaned or leaving by then.
// The tutorial and event conditions are read after that wait, since both can change during it.
engine::Routine DailyRacePreviewRaceController::DelayedTransitionEvaluation() {
    using Step = PlayerData::Tutorials;
    // The routine is started before the base class has done its part of OnTransitionInComplete;
    // this frame lets that finish.
    co_await engine::WaitForNextFrame{};
    while (LostOrTransitioningFocus()) {
        if (OrphanedOrTransitioningOut()) co_return;
        co_await engine::WaitForNextFrame{};
    }
    if (OrphanedOrTransitioningOut()) co_return;
    const EventScreenSources sources = Sources.Resolve(*this);
    if (sources.Player == nullptr || sources.Title == nullptr ||
        sources.Player->HasCompletedTutorial(Step::Daily_Race_Rewards)) {
        co_return;
    }
    const TitleData::DailyRaceScheduleItem* current = sources.Title->CurrentDailyRaceScheduleItem();
    // No time on the event yet: the tutorial step stays open, so a later visit tries again.
    if (current == nullptr || sources.Player->GetTrackTimeStatistic(current->StatisticName()) <= 0) co_return;

    mRateApp = MakeRateAppManager ? MakeRateAppManager() : std::make_unique<RateAppManager>();
    // Empty while the preparation is unanswered, then true or false.
    mRateAppPrepared = std::make_shared<std::optional<bool>>();
    // The callback holds a weak pointer, so an answer that comes after the controller is gone, or
    // after a later run has replaced the slot, is dropped.
    std::weak_ptr<std::optional<bool>> prepared = mRateAppPrepared;
    if (mRateApp) {
        // Asked for before the overlays are shown, so the time the player spends on them covers
        // the wait.
        mRateApp->PrepareRateApp([prepared](bool success) {
            if (auto answer = prepared.lock()) *answer = success;
        });
    }
    UIOverlayController* rewards = _ftueDailyRaceRewardsOverlayController.Get();
    ShowOverlay(*this, rewards);
    // The step is kept on the device and written with the player's tutorial record.
    sources.Player->CompleteTutorial(Step::Daily_Race_Rewards);
    // Recorded while the overlay is still up, so leaving halfway does not bring it back on the
    // next visit.
    sources.Player->Write(std::vector<std::string>{std::string(Globals::PlayerDataKey_Tutorial)});
    while (rewards != nullptr && !rewards->Hidden()) co_await engine::WaitForNextFrame{};
    UIOverlayController* rate = _rateAppOverlayController.Get();
    ShowOverlay(*this, rate);
    while (rate != nullptr && !rate->HiddenOrLosingFocus()) co_await engine::WaitForNextFrame{};
    // A late answer gets one extra wait of two seconds, then the prompt is given up.
    if (!mRateAppPrepared->has_value()) {
        co_await engine::WaitForSecondsRealtime{2.0f};
        if (!mRateAppPrepared->has_value()) co_return;
    }
    // The answer is present by now: one of the two checks above has found it.
    if (**mRateAppPrepared && mRateApp) mRateApp->ShowRateApp([](bool) {});
}

// ---------------------------------------------------------------------------
// Race again

void DailyRaceRaceAgainView::SetupDailyRaceState(engine::TimeSpan dailyRaceDurationRemaining) {
    if (EventTimerWidget* timer = _eventTimerWidget.Get()) timer->Setup(dailyRaceDurationRemaining);
    // Zero time left counts as ended. One flag picks both the animation and the button state, so
    // the two cannot disagree.
    const bool running = dailyRaceDurationRemaining.Ticks() > 0;
    _dailyRacePlayablesController.Play(running ? DailyRace_AnimationState : DailyRaceEnded_AnimationState);
    RaceAgainButtonState = running ? DailyDefaultButtonState : LockedButtonState;
}

DailyRaceRaceAgainController::~DailyRaceRaceAgainController() { Unsubscribe(); }

void DailyRaceRaceAgainController::Unsubscribe() {
    if (mSubscribed != nullptr) mSubscribed->Unsubscribe(*this);
    mSubscribed = nullptr;
}

// Without a race session the remaining time is an empty span, which the view draws as an ended
// event with a locked button.
void DailyRaceRaceAgainController::SetDailyRaceState(const TitleData& titleData) {
    const MenuState::RaceSession* session = Session();
    const engine::TimeSpan remaining =
        session != nullptr ? DailyRaceAgainState::TimeRemaining(titleData, session->TrackId, TitleData::UTCServerTime())
                           : engine::TimeSpan();
    if (DailyRaceRaceAgainView* view = View()) view->SetupDailyRaceState(remaining);
}

// Draws the first state, as refreshes are heard only from OnTransitionInComplete on.
void DailyRaceRaceAgainController::CompleteViewSetup() {
    if (Data.Title != nullptr) SetDailyRaceState(*Data.Title);
}

void DailyRaceRaceAgainController::OnTransitionInComplete() {
    PostRaceRaceAgainController<DailyRaceRaceAgainView>::OnTransitionInComplete();
    if (Data.Player != nullptr && mSubscribed == nullptr) {
        Data.Player->Subscribe(*this);
        mSubscribed = Data.Player;
    }
}

void DailyRaceRaceAgainController::OnBeforeTransitionOut() {
    PostRaceRaceAgainController<DailyRaceRaceAgainView>::OnBeforeTransitionOut();
    Unsubscribe();
}

// Unlike the preview, this screen stays when its event ends and only changes its look.
void DailyRaceRaceAgainController::OnDatabaseRefresh(Database& database) {
    if (&database != static_cast<Database*>(mSubscribed) || Data.Title == nullptr) return;
    if (Refreshed(database, Globals::PlayerDataKey_Details)) SetDailyRaceState(*Data.Title);
}

void DailyRaceRaceAgainController::OnRaceAgain() {
    // A finished event is not raced again: the press does nothing.
    const MenuState::RaceSession* session = Session();
    // The schedule is asked again at the press, because the button shows the state of the last
    // redraw and the event may have ended since.
    if (session != nullptr && Data.Title != nullptr && DailyRaceAgainState::CanRaceAgain(*Data.Title, session->TrackId)) {
        PostRaceRaceAgainController<DailyRaceRaceAgainView>::OnRaceAgain();
    }
}

}  // namespace kiln
