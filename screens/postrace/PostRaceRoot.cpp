/*
 * Drives the screens that follow a race from the state of one result claim. The base controller
 * starts the claim when its screen comes in, shows or resolves the connecting overlay as the
 * status changes, and then passes the change on to the subclass through OnResultChanged. The
 * post-race root combines that status with the player's button events to pick the next transition,
 * and sends the race summary on quitting. The dialog controller leaves by itself once there is
 * nothing left to claim, and asks about a retry after a failure. The registration at the end makes
 * these types and their views known to the engine by name.
 */
#include "screens/postrace/PostRaceRoot.h"

#include "core/app/KilnApplication.h"
#include "core/log/Logger.h"
#include "data/ApplicationState.h"
#include "data/MenuState.h"
#include "data/TitleData.h"
#include "frontend/ConnectivityOverlay.h"
#include "race/RaceComponents.h"
#include "race/cameras/CameraManager.h"
#include "race/ui/SubmitGhostScreen.h"
#include "engine/fields/TypeRegistry.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Graphic.h"
#include "screens/events/EventsRegistration.h"
#include "screens/postrace/ProgressionLines.h"
#include "screens/postrace/ResultsDisplay.h"
#include "ui/sequences/PlayablesController.h"
#include "ui/widgets/WidgetTypes.h"
#include "engine/ui/Selectable.h"
#include "screens/postrace/RaceAgain.h"
#include "screens/postrace/RewardSplash.h"
#include "screens/postrace/SessionSummary.h"
#include "screens/postrace/RewardWidgets.h"

namespace kiln {

KILN_FIELD_TABLE(PostRaceRootController, UIViewController, KILN_FIELD(_viewObject), KILN_FIELD(_addressableViewObject),
                 KILN_FIELD(_loadOption), KILN_FIELD(_startWithOverlay), KILN_FIELD(_raceTransition),
                 KILN_FIELD(_quitTransition), KILN_FIELD(_resultsCompleteTransition), KILN_FIELD(_raceAgainTransition),
                 KILN_FIELD(_sessionSummaryTransition), KILN_FIELD(_initialController))

// ---- ClaimRewardsController ----

ClaimRewardsController::ClaimRewardsController() {
    // Both hooks are set before SetUp can run, since SetUp may report a status or start its
    // routine straight away.
    mClaim.OnResultChanged = [this] { ResultChanged(); };
    // The routine runs on this screen's view, so the view has to be loaded before the claim is set
    // up.
    mClaim.StartRoutine = [this](engine::Routine routine) {
        if (UIView* view = View()) view->StartManagedCoroutine("ClaimRewards", std::move(routine));
    };
}

void ClaimRewardsController::OnBeforeTransitionIn() {
    mIsShowingOverlay = false;
    if (!_startWithOverlay) {
        mClaim.SetUp();
        return;
    }
    // The overlay goes up before the routine's first pass can resolve it.
    auto start = std::move(mClaim.StartRoutine);
    // For the length of SetUp the start hook only parks the routine here. If the routine ran at
    // once and finished in its first pass, ResolveOverlay would find no overlay and the one shown
    // afterwards would stay up.
    std::optional<engine::Routine> pending;
    mClaim.StartRoutine = [&pending](engine::Routine routine) { pending.emplace(std::move(routine)); };
    const bool sending = mClaim.SetUp();
    // The temporary hook refers to the local variable above, so the real one has to be back before
    // this method returns. Later retries need the real one as well.
    mClaim.StartRoutine = std::move(start);
    if (sending) ShowOverlay();
    if (pending && mClaim.StartRoutine) mClaim.StartRoutine(std::move(*pending));
}

void ClaimRewardsController::ShowOverlay() {
    if (mIsShowingOverlay || _connectivityOverlayController == nullptr) return;
    mIsShowingOverlay = true;
    _connectivityOverlayController->IdealDuration = ConnectivityOverlayDuration;
    _connectivityOverlayController->Show();
}

// Acts on an overlay this controller put up and ignores the call otherwise, so a claim that ran
// without one can report its outcome freely. Success passes no text, failure passes the localised
// network error.
void ClaimRewardsController::ResolveOverlay(bool success) {
    if (!mIsShowingOverlay) return;
    mIsShowingOverlay = false;
    if (_connectivityOverlayController == nullptr) return;
    if (success) {
        _connectivityOverlayController->Resolve(std::nullopt);
    } else {
        _connectivityOverlayController->Resolve(LocaliseFor(*this, Localise, NetworkErrorStringId));
    }
}

// The overlay is settled before the subclass hears of the change, because the subclass may start a
// transition away from this screen. A pending status leaves the overlay as it is.
void ClaimRewardsController::ResultChanged() {
    switch (mClaim.Result()) {
        case ResultStatus::Failed:
        case ResultStatus::RefreshFailed: ResolveOverlay(false); break;
        case ResultStatus::Complete: ResolveOverlay(true); break;
        default: break;
    }
    OnResultChanged();
}

// Also called while a request is still running: the pending cases send nothing new and just show
// the player that the claim is being waited for. A complete claim, or one with no result, is left
// alone.
void ClaimRewardsController::Retry() {
    switch (mClaim.Result()) {
        case ResultStatus::Pending:
        case ResultStatus::RefreshPending: ShowOverlay(); break;
        case ResultStatus::Failed:
            ShowOverlay();
            mClaim.Retry();
            break;
        case ResultStatus::RefreshFailed:
            // The status moves first, so the overlay is not resolved by the old one.
            mClaim.Retry();
            ShowOverlay();
            break;
        default: break;
    }
}

// ---- PostRaceRootController ----

void PostRaceRootController::ResetTelemetryBody() {
    // Built with its keys in place so that the body can be read before a summary was sent; -1
    // stands for a tier that is not known.
    mRaceTelemetryEventBody = engine::Json::object();
    mRaceTelemetryEventBody["Track"] = "";
    mRaceTelemetryEventBody["CurrentPerformanceTier"] = -1;
    mRaceTelemetryEventBody["AutoPerformanceTier"] = -1;
    mRaceTelemetryEventBody["RaceTimings"] = "";
}

void PostRaceRootController::OnFirstTimeAddedToHeirarchy() {
    ResetTelemetryBody();
    AddEventHandler<PostRaceEvent>([this](const PostRaceEvent& postRaceEvent) { OnPostRaceEvent(postRaceEvent); });
}

void PostRaceRootController::AddSubControllers(IUISubControllerHeirarchyModifier& heirarchy) {
    ClaimRewardsController::AddSubControllers(heirarchy);
    if (UIViewController* initial = _initialController.Get()) heirarchy.AddChildAndLoadViews(*initial, nullptr);
    // A wish to continue from an earlier showing must not carry over, or the next completed claim
    // would move on without the player pressing anything.
    mReadyToContinue = false;
}

void PostRaceRootController::OnBeforeTransitionIn() {
    // The base call starts the claim first. The statistics fetch below is extra and is skipped
    // without title data, a race configuration or a track id.
    ClaimRewardsController::OnBeforeTransitionIn();
    TitleData* title = Services().Title;
    const RaceConfig* config = Race != nullptr ? Race->RaceConfig() : nullptr;
    if (title != nullptr && config != nullptr && !config->TrackId.empty()) {
        title->FetchTrackStatistics(config->TrackId, config->RaceType == RaceType::Daily);
    }
}

void PostRaceRootController::OnTransitionInComplete() {
    if (Race != nullptr && Race->CameraManager.Get() != nullptr) {
        Race->CameraManager->SetCamera(CameraManager::Camera::Cutscene, false);
    }
}

// Turns a button press into a transition, or into a wait when the claim is not done. For example,
// Continue while the status is Pending and no rewards are known sets mReadyToContinue and shows
// the overlay through Retry; when the status becomes Complete, OnResultChanged makes the move.
void PostRaceRootController::OnPostRaceEvent(const PostRaceEvent& postRaceEvent) {
    using Event = PostRaceEvent::Event;
    switch (postRaceEvent.EventId) {
        case Event::Continue:
            // The order of the tests matters: with no result there is nothing to claim, and known
            // rewards are shown even if the claim is still under way. The wait is left for the
            // case where neither settles it.
            if (Result() == ResultStatus::NoResult) {
                Transition(_raceAgainTransition);
            } else if (HasRewardsToShow()) {
                Transition(_sessionSummaryTransition);
            } else if (Result() == ResultStatus::Complete) {
                Transition(_raceAgainTransition);
            } else {
                mReadyToContinue = true;
                Retry();
            }
            break;
        case Event::Claim:
            // Collecting rewards needs a completed claim, so an early press is remembered and a
            // failed claim is sent again.
            if (Result() != ResultStatus::Complete) {
                mReadyToContinue = true;
                Retry();
            } else if (postRaceEvent.AutoQuitOnClaim) {
                Quit();
            } else {
                Transition(_resultsCompleteTransition);
            }
            break;
        case Event::Race: Transition(_raceTransition); break;
        case Event::EndSession: Quit(); break;
    }
}

// Completes a press that came too early. Without such a press the screen stays and waits for the
// player. Rewards are looked up again here, since the claim may have brought some after the button
// was pressed.
void PostRaceRootController::OnResultChanged() {
    if (Result() == ResultStatus::Complete && mReadyToContinue) {
        Transition(HasRewardsToShow() ? _resultsCompleteTransition : _raceAgainTransition);
    }
}

void PostRaceRootController::Quit() {
    if (MenuState* menu = Services().Menu) {
        menu->SelectionState.PreviewRace = true;
        if (menu->ActiveRaceSession && menu->ActiveRaceSession->RaceType == RaceType::Campaign) {
            // After a campaign race the menu comes back with no track selected; other race types
            // keep their selection.
            menu->SelectionState.SelectedTrack.clear();
        }
        menu->UnseenRewards.Clear();
        // Sent before the transition, while the race session and the race scene that supply its
        // values can still be read.
        SendRaceSummaryTelemetry(*menu);
    }
    Transition(_quitTransition);
}

void PostRaceRootController::SendRaceSummaryTelemetry(MenuState& menuState) {
    // A default Json is null, not an object, so this covers a quit before the controller was first
    // added to the hierarchy.
    if (!mRaceTelemetryEventBody.is_object()) ResetTelemetryBody();
    mRaceTelemetryEventBody["Track"] = menuState.ActiveRaceSession ? menuState.ActiveRaceSession->TrackId : "";
    mRaceTelemetryEventBody["CurrentPerformanceTier"] = AppState != nullptr ? AppState->DefaultPerformanceTierIndex : -1;
    mRaceTelemetryEventBody["AutoPerformanceTier"] = AppState != nullptr ? AppState->AutoPerformanceTierIndex : -1;
    mRaceTelemetryEventBody["RaceTimings"] = Race != nullptr ? Race->RaceTimings().ToString() : "";
    // The hook replaces the application's sending rather than adding to it, so the event goes out
    // once.
    if (SendEvent) {
        SendEvent(RaceSummaryEventName, mRaceTelemetryEventBody);
    } else if (KilnApplication* application = Application()) {
        application->SendEvent(RaceSummaryEventName, mRaceTelemetryEventBody);
    }
}

// ---- ClaimRewardsDialogController ----

void ClaimRewardsDialogController::OnBeforeTransitionIn() {
    // Has to come before the base call: the set-up can report NoResult from inside it, which sets
    // the flag, and a later reset would allow a second request back.
    mLeaving = false;
    ClaimRewardsController::OnBeforeTransitionIn();
}

// A failure opens the retry dialog over this screen, and the answer comes back through
// OnFocusRegained. The pending statuses need no move.
void ClaimRewardsDialogController::OnResultChanged() {
    switch (Result()) {
        case ResultStatus::Failed:
        case ResultStatus::RefreshFailed: Transition(_retryDialogTransition); break;
        case ResultStatus::NoResult:
        case ResultStatus::Complete:
            // One request back only: the set-up reports NoResult before the
            // transition in completes, which asks again.
            if (!mLeaving) {
                mLeaving = true;
                Transition(BackTransition());
            }
            break;
        default: break;
    }
}

void ClaimRewardsDialogController::OnTransitionInComplete() {
    if (Result() == ResultStatus::NoResult) {
        Logger::LogWarning("Transitioned to ClaimRewardsDialogController but nothing to claim.");
        // If the set-up already asked to go back, the flag is set and this adds just the warning;
        // otherwise the request is made here, so the player is not left on an empty screen.
        if (!mLeaving) {
            mLeaving = true;
            Transition(BackTransition());
        }
    }
}

void ClaimRewardsDialogController::OnFocusRegained(const std::string& focusTag) {
    // Focus can return from other screens too; the tag picks out the retry dialog.
    if (focusTag != _retryDialogTransition.FocusTag) return;
    // Without a RetryConfirmed callback, closing the dialog counts as a yes.
    if (RetryConfirmed && !RetryConfirmed()) {
        // Cancelled: leave, the time stays owed on the device.
        Transition(BackTransition());
        return;
    }
    Retry();
}

}  // namespace kiln

namespace kiln {

void RegisterPostRaceTypes() {
    // One name stands for the whole set: once it is registered, a repeated call returns here and
    // registers nothing twice.
    if (engine::ComponentRegistry::IsRegistered("ResultsDisplayView")) return;
    engine::TypeRegistry::Register<PostRaceRootController>();
    engine::TypeRegistry::Register<ResultsDisplayController>();
    engine::ComponentRegistry::Register<ResultsDisplayView>("ResultsDisplayView");
    engine::TypeRegistry::Register<PostRaceProgressionLineController>();
    engine::TypeRegistry::Register<PostRaceSkillRatingProgressionLineController>();
    engine::ComponentRegistry::Register<PostRaceProgressionLineView>("PostRaceProgressionLineView");
    engine::ComponentRegistry::Register<PostRaceSkillRatingProgressionLineView>("PostRaceSkillRatingProgressionLineView");
    engine::TypeRegistry::Register<VisualCustomisationRewardSplashController>();
    engine::ComponentRegistry::Register<VisualCustomisationRewardSplashView>("VisualCustomisationRewardSplashView");
    engine::TypeRegistry::Register<RewardViewController>();
    engine::TypeRegistry::Register<CashRewardViewController>();
    engine::ComponentRegistry::Register<RewardView>("RewardView");
    engine::ComponentRegistry::Register<CashRewardView>("CashRewardView");
    engine::ComponentRegistry::Register<LevelUpRewardSplashView>("LevelUpRewardSplashView");
    engine::ComponentRegistry::Register<TierUnlockRewardSplashView>("TierUnlockRewardSplashView");
    engine::ComponentRegistry::Register<SessionTallyView>("SessionTallyView");
    engine::ComponentRegistry::Register<RewardSummaryView>("RewardSummaryView");
    engine::ComponentRegistry::Register<PostSessionView>("PostSessionView");
    engine::ComponentRegistry::Register<CampaignRaceAgainView>("CampaignRaceAgainView");
    engine::ComponentRegistry::RegisterOnce<SubmitGhostView>("SubmitGhostView");
    // Button, and Image further down, are general engine types that other screens may have
    // registered already, so these names are checked one by one and not covered by the test at the
    // top.
    if (!engine::ComponentRegistry::IsRegistered("Button")) engine::ComponentRegistry::Register<engine::Button>("Button");
    // The authored views hold players, image widgets and the rating widgets' timeline segments.
    RegisterPlayablesComponents();
    if (!engine::ComponentRegistry::IsRegistered("Image")) engine::ComponentRegistry::Register<engine::Image>("Image");
    RegisterWidgetTypes();
    RegisterEventsTypes();
}

}  // namespace kiln
