#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/PlayerData.h"
#include "engine/fields/FieldTable.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/ui/Selectable.h"
#include "frontend/ConnectivityOverlay.h"
#include "race/ghosts/GhostFileService.h"
#include "ui/controllers/UIViewController.h"
#include "ui/sequences/PlayablesController.h"
#include "ui/transitions/UITransitionProperties.h"
#include "ui/views/UIView.h"
#include "ui/widgets/Buttons.h"
#include "ui/widgets/LocalisedText.h"

namespace kiln {

class LocalisationData;
class TitleData;

// A small status badge of background sync work: disabled, idle, syncing or
// needing attention. A click reaches the screen's handler unless disabled.
class DataSyncWidget : public engine::Component, public engine::Reflected {
    KILN_REFLECT(DataSyncWidget)

public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<DataSyncWidget>(*this); }

    std::function<void()> ButtonHandler;
    bool _showIdleAsDefault = false;
    engine::Ref<engine::Button> _button;
    engine::Ref<PlayablesController> _playablesController;
    std::string DisabledStateAnimationName = "State_Disabled";
    std::string SyncingStateAnimationName = "State_Syncing";
    std::string AttentionStateAnimationName = "State_Attention";
    std::string IdleStateAnimationName = "State_Idle";

    void OnButtonClick();
    void Refresh(bool hasDataReady, bool hasError, bool isSyncing);
    void Refresh(GhostStatus ghostStatus, bool isSyncing);
    // The segment chosen last (the controller's active one once it plays).
    const std::string& State() const { return mState; }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    // A looping state that is already playing is not restarted.
    void PlayIfNotPlaying(const std::string& segment);

    std::string mState;
    int mClickListener = 0;
};

// The ghost sync view: a status widget, a message and the list of tracks out
// of step with the server; its confirm button answers a long press.
class SyncView : public UIView {
    KILN_REFLECT(SyncView)

public:
    static constexpr std::string_view LongPressButtonState = "LongPress";
    static constexpr std::string_view GhostSyncStateSyncingStringId = "GHOST_SYNC_STATE_SYNCING";
    static constexpr std::string_view GhostSyncStateOKStringId = "GHOST_SYNC_STATE_OK";
    static constexpr std::string_view GhostUnsyncedDataHeaderStringId = "GHOST_UNSYNCED_DATA_HEADER";
    static constexpr std::string_view GhostSyncErrorHeaderMissingFileStringId = "GHOST_SYNC_ERROR_HEADER_MISSING_FILE";
    static constexpr std::string_view GhostSyncErrorMissingFileStringId = "GHOST_SYNC_ERROR_MISSING_FILE";
    static constexpr std::string_view GhostSyncErrorOtherDeviceStringId = "GHOST_SYNC_ERROR_OTHER_DEVICE";
    static constexpr std::string_view GhostSyncErrorHeaderNoConnectionClient =
        "GHOST_SYNC_ERROR_HEADER_NO_CONNECTION_CLIENT";
    static constexpr std::string_view GhostSyncErrorNoConnectionClient = "GHOST_SYNC_ERROR_NO_CONNECTION_CLIENT";
    static constexpr std::string_view GhostSyncErrorHeaderServerRefused = "GHOST_SYNC_ERROR_HEADER_SERVER_REFUSED";
    static constexpr std::string_view GhostSyncErrorServerRefused = "GHOST_SYNC_ERROR_SERVER_REFUSED";
    static constexpr std::string_view GhostSyncErrorBanned = "GHOST_SYNC_ERROR_BANNED";
    static constexpr std::string_view LineBreakTag = "<br>";

    SyncView() = default;
    SyncView(const SyncView&) = default;
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<SyncView>(*this); }

    engine::Ref<PlayablesButton> ConfirmButton;
    engine::Ref<DataSyncWidget> _syncWidget;
    engine::Ref<LocalisedText> _dialogMessageHeaderText;
    engine::Ref<LocalisedText> _dialogMessageBodyText;
    engine::Ref<LocalisedText> _unsyncedDataHeaderText;
    engine::Ref<LocalisedText> _unsyncedDataText;

    void Refresh(bool isSyncing, GhostFileService::GhostUploadResult latestErrorReason, const std::string& unsyncedData,
                 const std::string& wrongDeviceData, const std::string& missingData);
    void RefreshWidgetOnly(bool hasDataReady, bool hasError, bool isSyncing);

protected:
    void OnLoadComplete() override;
};

// What both sync screens read: the player's track results, the tracks and
// the texts. Unset fields come from the signed-in session.
struct SyncSources {
    PlayerData* Player = nullptr;
    const TitleData* Title = nullptr;
    LocalisationData* Localisation = nullptr;
};

// The entry line of one track: its full name, the player's time and the
// server's statistic time ("None" when there is none), times as mm:ss.ff.
std::string GhostSyncEntryLine(const LocalisationData* localisation, const std::string& trackName,
                               std::int32_t time, std::int32_t statisticTime);
// "mm:ss.ff": the minutes field of the span (hours dropped), seconds, hundredths.
std::string GhostSyncTime(std::int32_t milliseconds);

// The ghost-sync tab: which tracks are out of step with the server and why,
// with the latest upload error; follows the ghost file service while shown.
class SyncViewController : public UIViewControllerOf<SyncView, UIViewController>, public IGhostFileServiceSubscriber {
public:
    static constexpr std::string_view GhostUnsyncedDataEntryStringId = "GHOST_UNSYNCED_DATA_ENTRY";
    static constexpr std::string_view WrongDeviceColorTagStart = "<#F3DB46>";
    static constexpr std::string_view WrongDeviceColorTagEnd = "</color>";
    static constexpr std::string_view NoneString = "None";
    static constexpr std::string_view MissingColorTagStart = "<#FF6500>";
    static constexpr std::string_view MissingColorTagEnd = "</color>";
    static constexpr std::string_view LineBreakTag = "<br>";

    SyncViewController() = default;
    // A tab that goes while shown leaves the service's list.
    ~SyncViewController() override;

    // The signed-in player's ghost file service; set by whoever shows the tab.
    GhostFileService* GhostService = nullptr;
    SyncSources Sources;

    void OnSyncStatusChanged(GhostFileService& service) override;

protected:
    void OnBeforeTransitionIn() override;
    void OnTransitionOutComplete() override;

private:
    bool mSubscribed = false;
};

// Lists the tracks whose ghost file is missing; a long press of confirm asks
// the server to roll their times back, refreshes the track results and leaves.
class SyncDialogViewController : public UIViewControllerOf<SyncView, UIViewController> {
public:
    static constexpr std::string_view NetworkErrorStringId = "CONNECTION_ERROR";
    static constexpr std::string_view GhostUnsyncedDataEntryStringId = "GHOST_UNSYNCED_DATA_ENTRY";
    static constexpr std::string_view NoneString = "None";
    static constexpr std::string_view MissingColorTagStart = "<#FF6500>";
    static constexpr std::string_view MissingColorTagEnd = "</color>";
    static constexpr std::string_view LineBreakTag = "<br>";

    SyncDialogViewController();
    ~SyncDialogViewController() override;

    StartupErrorOverlay _genericErrorOverlayController;
    UITransitionProperties _quitTransition;
    SyncSources Sources;

    const std::vector<std::string>& RollbackTrackIds() const { return mRollbackTrackIds; }

    void OnConfirmPressed();
    void RollbackTrackTimes();
    void OnRollbackComplete(const std::optional<PlayerData::RetryResult>& result);
    void RefreshPlayerDataAndExit();
    void OnRefreshComplete(bool success);

protected:
    void OnFirstTimeAddedToHeirarchy() override;
    void OnBeforeTransitionIn() override;
    void OnTransitionInComplete() override;
    void OnBeforeTransitionOut() override;
    void OnUpdate() override;

private:
    // Made once; also for a dialog driven before it joins a hierarchy.
    void MakeCallbacks();
    void ShowNetworkError();

    std::vector<std::string> mRollbackTrackIds;
    std::function<void()> mOnConfirm;
    PlayerData::RetryCallback mOnRollbackComplete;
    std::function<void(bool)> mOnRefreshComplete;
    std::vector<std::string> mPlayerDataRefreshKeys;
    int mConfirmListener = 0;
    // Answers check it, so that none reaches a screen that has gone.
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};

// The sync screens' component types, for templates and editor data.
void RegisterSyncScreenTypes();

}  // namespace kiln
