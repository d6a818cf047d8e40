/*
 * Runs the options tab bar and keeps its sync badge current while the screen is shown. The view
 * looks up a PlayablesButton for its tab buttons when it wakes, then switches their states as the
 * selected tab changes. Before the transition in, the controller subscribes to the ghost service
 * and pushes the current state to the badge; later notifications take the same path. The close
 * button is connected once the transition in completes, and the transition out undoes both
 * connections.
 */
#include "frontend/options/OptionsScreen.h"

#include "data/LocalisationData.h"
#include "data/PlayerData.h"
#include "frontend/SyncScreens.h"

namespace kiln {

KILN_FIELD_TABLE(OptionsTabView, UIAnimatedTabView, KILN_FIELD(CloseButton), KILN_FIELD(SyncWidget),
                 KILN_FIELD(DefaultButtonState), KILN_FIELD(ActiveButtonState))
KILN_FIELD_TABLE(OptionsController, UIViewController, KILN_FIELD(_viewObject), KILN_FIELD(_addressableViewObject),
                 KILN_FIELD(_loadOption), KILN_FIELD(_defaultTabIndex), KILN_FIELD(_tabTransitionController),
                 KILN_FIELD(_tabControllers))

KILN_FIELD_TABLE(OptionsSyncBadge, engine::Reflected, KILN_FIELD(_widget))

void OptionsSyncBadge::Refresh(bool hasDataReady, bool hasError, bool isSyncing) {
    if (DataSyncWidget* widget = _widget.Get()) widget->Refresh(hasDataReady, hasError, isSyncing);
}

// ---------------------------------------------------------------------------
// The tab bar

void OptionsTabView::Awake() {
    UIAnimatedTabView::Awake();
    _playableButtons.clear();
    for (const engine::Ref<engine::Button>& button : Buttons()) {
        PlayablesButton* playable = nullptr;
        if (engine::Button* tab = button.Get()) {
            playable = dynamic_cast<PlayablesButton*>(tab);
            if (playable == nullptr) playable = tab->gameObject()->GetComponent<PlayablesButton>();
        }
        // An entry is added even when nothing was found, so positions match Buttons(). With three
        // tabs whose middle one has no PlayablesButton the list is first, null, third, and
        // selecting index 2 still reaches the third.
        _playableButtons.emplace_back(playable);
    }
}

void OptionsTabView::SetTabSelected(int index) {
    for (std::size_t i = 0; i < _playableButtons.size(); ++i) {
        if (PlayablesButton* button = _playableButtons[i].Get()) {
            // An index that matches no button, such as -1, puts them all in the default state.
            button->SetActiveState(static_cast<int>(i) == index ? ActiveButtonState : DefaultButtonState);
        }
    }
}

// ---------------------------------------------------------------------------
// The controller

OptionsController::OptionsController() {
    _backHandler = BackHandlerType::Transition;
    _backTransition.TransitionType = UITransitionType::Back;
}

void OptionsController::OnFirstTimeAddedToHeirarchy() {
    TabViewBaseController<OptionsTabView>::OnFirstTimeAddedToHeirarchy();
    mCloseHandler = [this] { OnClosePressed(); };
}

void OptionsController::OnBeforeTransitionIn() {
    TabViewBaseController<OptionsTabView>::OnBeforeTransitionIn();
    if (GhostFiles != nullptr) {
        GhostFiles->Subscribe(*this);
        // GhostFiles is public and may change while the screen is shown, so the service actually
        // subscribed to is kept for the matching Unsubscribe.
        mSubscribed = GhostFiles;
        OnSyncStatusChanged(*GhostFiles);
    }
    if (OptionsTabView* view = View(); view != nullptr && Localisation != nullptr) {
        Localisation->LocaliseTransformHeirarchy(*view->transform(), false);
    }
}

void OptionsController::OnTransitionInComplete() {
    TabViewBaseController<OptionsTabView>::OnTransitionInComplete();
    if (OptionsTabView* view = View()) {
        if (engine::Button* close = view->CloseButton.Get()) mCloseListener = close->onClick.AddListener(mCloseHandler);
    }
}

void OptionsController::OnBeforeTransitionOut() {
    TabViewBaseController<OptionsTabView>::OnBeforeTransitionOut();
    if (OptionsTabView* view = View()) {
        // An id of 0 means no listener was added, as when the transition in did not complete.
        if (engine::Button* close = view->CloseButton.Get(); close != nullptr && mCloseListener != 0) {
            close->onClick.RemoveListener(mCloseListener);
        }
    }
    mCloseListener = 0;
    if (mSubscribed != nullptr) {
        mSubscribed->Unsubscribe(*this);
        mSubscribed = nullptr;
    }
}

void OptionsController::OnSyncStatusChanged(GhostFileService& ghostFileService) {
    std::int32_t local = 0;
    std::int32_t missing = 0;
    std::int32_t otherDevice = 0;
    // Without a player the counts stay 0, so the badge is told of neither data nor error. With
    // local 0, missing 2 and otherDevice 0 it gets hasDataReady false and hasError true.
    if (const PlayerData* player = ghostFileService.Env().Player) player->GetTrackResultGhostStatus(local, missing, otherDevice);
    OptionsTabView* view = View();
    ISyncStatusDisplay* badge = view != nullptr ? view->SyncStatus() : nullptr;
    if (badge != nullptr) badge->Refresh(local > 0, otherDevice > 0 || missing > 0, ghostFileService.SyncingGhosts());
}

void OptionsController::OnClosePressed() { TransitionBack(); }

}  // namespace kiln
