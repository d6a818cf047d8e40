#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Object.h"
#include "engine/ui/Selectable.h"
#include "race/ghosts/GhostFileService.h"
#include "ui/controllers/UIEvents.h"
#include "ui/controllers/UIViewController.h"
#include "ui/sequences/PlayablesController.h"
#include "ui/views/UIAnimatedView.h"

namespace kiln {

class MenuState;
class PlayerData;

// The footer of the submit-ghost screen: buttons and the sync states.
class SubmitGhostView : public UIAnimatedView {
    KILN_REFLECT(SubmitGhostView)

public:
    SubmitGhostView() = default;
    SubmitGhostView(const SubmitGhostView& other) = default;
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<SubmitGhostView>(*this); }

    engine::Ref<engine::Button> SyncButtonRetry;
    engine::Ref<engine::Button> SyncButtonDiscard;
    engine::Ref<engine::Button> SyncButtonContinue;
    engine::Ref<kiln::PlayablesController> _syncFooterPlayablesController;
    std::string SyncFooterBasicAnimationState = "State_Basic";
    std::string SyncFooterFailedRetryAnimationState = "State_SyncFailedRetry";
    std::string SyncFooterFailedAnimationState = "State_SyncFailed";
    std::string SyncFooterCompleteAnimationState = "State_SyncComplete";
    std::string SyncFooterSyncingAnimationState = "State_Syncing";

    void SetNoSyncState() { PlayFooter(SyncFooterBasicAnimationState); }
    void SetSyncing() { PlayFooter(SyncFooterSyncingAnimationState); }
    void SetSyncComplete(bool success, bool canRetry);
    // The footer segment played last; empty before any.
    const std::string& FooterState() const { return mFooterState; }

private:
    void PlayFooter(const std::string& segment);
    std::string mFooterState;
};

// After a personal best: sends its ghost to the ghost web service at once,
// shows whether that worked, and lets the player retry, discard the run or
// go on. It hands control back with the post-race "continue" event.
class SubmitGhostController : public UIViewControllerOf<SubmitGhostView, UIViewController> {
public:
    SubmitGhostController();
    ~SubmitGhostController() override;

    bool _forceGhostSync = true;
    engine::Ref<UIViewController> _resultsDisplayController;
    engine::Ref<UIViewController> _challengesProgressController;

    // What the screen works on; set by whoever places it (the post-race root
    // with the signed-in player's service and data).
    GhostFileService* GhostService = nullptr;
    PlayerData* Player = nullptr;
    MenuState* Menu = nullptr;
    std::string PlayerId;
    // The post-race root's "continue" event (its event id Continue, 0), made
    // once by the root and posted each time the screen goes on.
    std::shared_ptr<const UIEvent> ContinueEvent;

    bool CanContinue() const { return mCanContinue; }
    bool AwaitingRefresh() const { return mAwaitingRefresh; }

    void BeginSync();
    void DiscardAndContinue();
    void Continue();
    void OnUploadComplete(GhostFileService::GhostUploadResult result);
    void OnRefreshComplete(bool success);

protected:
    void AddSubControllers(IUISubControllerHeirarchyModifier& heirarchy) override;
    void OnBeforeTransitionIn() override;
    void OnTransitionInComplete() override;
    void OnBeforeTransitionOut() override;
    void OnUpdate() override;

private:
    SubmitGhostView* FooterView() const;
    void Connect(bool connect);

    std::vector<std::string> mPlayerDataRefreshKeys;
    bool mCanContinue = true;
    bool mAwaitingRefresh = false;
    int mRetryListener = 0;
    int mDiscardListener = 0;
    int mContinueListener = 0;
    // Answers check it, so that none reaches a screen that has gone.
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};

}  // namespace kiln
