/*
 * Runs the screen after a race that can upload the player's ghost and then reload the player's
 * statistics. Syncing has two stages, upload and refresh, and mAwaitingRefresh records that the
 * first is done, so a retry resumes at the second. The view's footer shows the current state,
 * while mCanContinue decides whether a key press may leave the screen. The asynchronous answers
 * come back through OnUploadComplete and OnRefreshComplete.
 */
#include "race/ui/SubmitGhostScreen.h"

#include "data/Globals.h"
#include "data/MenuState.h"
#include "data/PlayerData.h"
#include "engine/ui/Input.h"

namespace kiln {

KILN_FIELD_TABLE(SubmitGhostView, UIAnimatedView, KILN_FIELD(SyncButtonRetry), KILN_FIELD(SyncButtonDiscard),
                 KILN_FIELD(SyncButtonContinue), KILN_FIELD(_syncFooterPlayablesController))

void SubmitGhostView::PlayFooter(const std::string& segment) {
    // The state is recorded even when no footer player is wired.
    mFooterState = segment;
    if (kiln::PlayablesController* footer = _syncFooterPlayablesController.Get()) footer->Play(segment);
}

// The retry choice matters only on failure; a success ignores canRetry.
void SubmitGhostView::SetSyncComplete(bool success, bool canRetry) {
    if (success) {
        PlayFooter(SyncFooterCompleteAnimationState);
    } else {
        PlayFooter(canRetry ? SyncFooterFailedRetryAnimationState : SyncFooterFailedAnimationState);
    }
}

SubmitGhostController::SubmitGhostController()
    : mPlayerDataRefreshKeys{std::string(Globals::PlayerDataKey_Statistics)} {}

SubmitGhostController::~SubmitGhostController() { *mAlive = false; }

SubmitGhostView* SubmitGhostController::FooterView() const { return dynamic_cast<SubmitGhostView*>(View()); }

void SubmitGhostController::AddSubControllers(IUISubControllerHeirarchyModifier& heirarchy) {
    UIViewController::AddSubControllers(heirarchy);
    if (UIViewController* results = _resultsDisplayController.Get()) heirarchy.AddChildAndLoadViews(*results, nullptr);
    if (UIViewController* challenges = _challengesProgressController.Get()) {
        heirarchy.AddChildAndLoadViews(*challenges, nullptr);
    }
}

void SubmitGhostController::OnBeforeTransitionIn() {
    mCanContinue = true;
    // Each visit starts with the upload stage; a flag left from an earlier run would make
    // BeginSync skip this run's upload.
    mAwaitingRefresh = false;
    const bool personalBest = Menu != nullptr && Menu->ActiveRaceSession && Menu->ActiveRaceSession->WasPBRun;
    // Only a personal best is uploaded, and only when the screen is set to force it. Otherwise the
    // player can leave at once.
    if (_forceGhostSync && personalBest) {
        BeginSync();
    } else if (SubmitGhostView* view = FooterView()) {
        view->SetNoSyncState();
    }
}

// Listeners exist only between the end of the transition in and the start of the transition out,
// so a press during either animation does nothing. Calls must alternate: connecting twice would
// overwrite the stored ids, and the first listeners could no longer be removed.
void SubmitGhostController::Connect(bool connect) {
    SubmitGhostView* view = FooterView();
    if (view == nullptr) return;
    auto wire = [connect](engine::Button* button, int& listener, std::function<void()> handler) {
        if (button == nullptr) return;
        if (connect) {
            listener = button->onClick.AddListener(std::move(handler));
        } else if (listener != 0) {
            button->onClick.RemoveListener(listener);
            listener = 0;
        }
    };
    wire(view->SyncButtonRetry.Get(), mRetryListener, [this] { BeginSync(); });
    wire(view->SyncButtonDiscard.Get(), mDiscardListener, [this] { DiscardAndContinue(); });
    // The continue button leaves the same way as discard: the run's ghost stays on the
    // device, and the next session starts from the stored best.
    wire(view->SyncButtonContinue.Get(), mContinueListener, [this] { DiscardAndContinue(); });
}

void SubmitGhostController::OnTransitionInComplete() { Connect(true); }
void SubmitGhostController::OnBeforeTransitionOut() { Connect(false); }

void SubmitGhostController::BeginSync() {
    mCanContinue = false;
    if (SubmitGhostView* view = FooterView()) view->SetSyncing();
    // The callbacks hold a weak reference, so an answer that arrives after the controller is
    // destroyed finds it expired and doesn't touch this.
    std::weak_ptr<bool> alive = mAlive;
    // The ghost is already uploaded, so a retry repeats just the statistics refresh.
    if (mAwaitingRefresh) {
        if (Player != nullptr) {
            Player->Refresh(mPlayerDataRefreshKeys, [this, alive](bool success) {
                if (!alive.expired()) OnRefreshComplete(success);
            });
        }
        return;
    }
    if (GhostService == nullptr || Menu == nullptr || !Menu->ActiveRaceSession) {
        // Without a service or session there is nothing to send, so this ends as a failure that
        // offers no retry.
        OnUploadComplete(GhostFileService::GhostUploadResult::MissingLocalFile);
        return;
    }
    const MenuState::RaceSession& session = *Menu->ActiveRaceSession;
    GhostService->SyncIndividualGhost(session.TrackId, PlayerId, session.LastFinishTime,
                                      [this, alive](GhostFileService::GhostUploadResult result) {
                                          if (!alive.expired()) OnUploadComplete(result);
                                      });
}

void SubmitGhostController::OnUploadComplete(GhostFileService::GhostUploadResult result) {
    if (result != GhostFileService::GhostUploadResult::Success) {
        if (SubmitGhostView* view = FooterView()) {
            // Only a connection error offers a retry; other failures show the plain failed footer.
            view->SetSyncComplete(false, result == GhostFileService::GhostUploadResult::ConnectionError);
        }
        mCanContinue = false;
        return;
    }
    mAwaitingRefresh = true;
    std::weak_ptr<bool> alive = mAlive;
    if (Player != nullptr) {
        Player->Refresh(mPlayerDataRefreshKeys, [this, alive](bool success) {
            if (!alive.expired()) OnRefreshComplete(success);
        });
    }
}

// Reached only after a successful upload, so a failure here can always be retried and keeps key
// presses from leaving the screen.
void SubmitGhostController::OnRefreshComplete(bool success) {
    if (SubmitGhostView* view = FooterView()) view->SetSyncComplete(success, true);
    mCanContinue = success;
}

void SubmitGhostController::DiscardAndContinue() {
    if (Menu != nullptr && Menu->ActiveRaceSession) {
        // Taken by value, because the session is ended below while its track and race type are
        // still needed to start the next one.
        const MenuState::RaceSession session = *Menu->ActiveRaceSession;
        const std::int32_t best = Player != nullptr ? Player->GetTrackFinishTime(session.TrackId) : -1;
        if (GhostService != nullptr) GhostService->UnloadGhost(PlayerId, session.LastFinishTime);
        // The old session has to end before its replacement starts, and saving comes last so that
        // the stored state holds the new session. The best time passed on is -1 when there is no
        // player data.
        Menu->EndRaceSession();
        Menu->StartRaceSession(session.TrackId, session.RaceType, best);
        Menu->Serialize();
    }
    Continue();
}

void SubmitGhostController::Continue() {
    if (ContinueEvent) PostEvent(*ContinueEvent);
}

void SubmitGhostController::OnUpdate() {
    // A key press leaves the session as it is, unlike the discard and continue buttons, which
    // start a new one first. It is ignored during a sync and after a failed one.
    if (mCanContinue && engine::Input::anyKeyDown()) Continue();
}

}  // namespace kiln
