/*
 * Shows how the player's ghosts stand against the server, in a tab that follows the ghost file
 * service and in a dialog that rolls back times whose ghost is missing. Both controllers walk the
 * player's track results, format one line per affected track and hand the joined strings to the
 * shared view, which picks the badge state and message largely by which strings are empty. A
 * localisation pass follows. In the dialog a long press leads to rollback, then refresh, then
 * exit, and a failure at either step hands control back with a network error.
 */
#include "frontend/SyncScreens.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "core/app/KilnApplication.h"
#include "core/session/PlayFabPlayerSession.h"
#include "data/Globals.h"
#include "data/LocalisationData.h"
#include "data/TitleData.h"
#include "engine/loop/Time.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/text/Format.h"
#include "engine/ui/Selectable.h"

namespace kiln {

using GhostUploadResult = GhostFileService::GhostUploadResult;

KILN_FIELD_TABLE(DataSyncWidget, engine::Reflected, KILN_FIELD(_showIdleAsDefault), KILN_FIELD(_button),
                 KILN_FIELD(_playablesController), KILN_FIELD(DisabledStateAnimationName),
                 KILN_FIELD(SyncingStateAnimationName), KILN_FIELD(AttentionStateAnimationName),
                 KILN_FIELD(IdleStateAnimationName))
KILN_FIELD_TABLE(SyncView, UIView, KILN_FIELD(ConfirmButton), KILN_FIELD(_syncWidget),
                 KILN_FIELD(_dialogMessageHeaderText), KILN_FIELD(_dialogMessageBodyText),
                 KILN_FIELD(_unsyncedDataHeaderText), KILN_FIELD(_unsyncedDataText))

// ---- Status widget ----

void DataSyncWidget::Awake() {
    if (engine::Button* button = _button.Get()) mClickListener = button->onClick.AddListener([this] { OnButtonClick(); });
    PlayIfNotPlaying(DisabledStateAnimationName);
}

void DataSyncWidget::OnDestroy() {
    // The listener captures this, so it must leave the button before the widget goes. An id of 0
    // means none was added.
    if (engine::Button* button = _button.Get(); button != nullptr && mClickListener != 0) {
        button->onClick.RemoveListener(mClickListener);
    }
    mClickListener = 0;
}

void DataSyncWidget::OnButtonClick() {
    if (mState != DisabledStateAnimationName && ButtonHandler) ButtonHandler();
}

// The first match wins: syncing, then error, then idle, then disabled. Refresh(false, true, true),
// as the dialog sends during a rollback, therefore shows syncing, not attention.
void DataSyncWidget::Refresh(bool hasDataReady, bool hasError, bool isSyncing) {
    if (isSyncing) {
        PlayIfNotPlaying(SyncingStateAnimationName);
    } else if (hasError) {
        PlayIfNotPlaying(AttentionStateAnimationName);
    } else if (hasDataReady || _showIdleAsDefault) {
        PlayIfNotPlaying(IdleStateAnimationName);
    } else {
        PlayIfNotPlaying(DisabledStateAnimationName);
    }
}

// isSyncing matters for a local ghost alone; a missing one or one on another device asks for
// attention even while a sync runs.
void DataSyncWidget::Refresh(GhostStatus ghostStatus, bool isSyncing) {
    switch (ghostStatus) {
        case GhostStatus::None:
        case GhostStatus::Removed:
        case GhostStatus::Cloud: PlayIfNotPlaying(DisabledStateAnimationName); break;
        case GhostStatus::Missing:
        case GhostStatus::OtherDevice: PlayIfNotPlaying(AttentionStateAnimationName); break;
        case GhostStatus::Local: PlayIfNotPlaying(isSyncing ? SyncingStateAnimationName : IdleStateAnimationName); break;
    }
}

// Without a controller the state is still recorded, so State() and the click check keep working.
// With one, a finished clip is played again even for the same segment, while a running one is left
// alone.
void DataSyncWidget::PlayIfNotPlaying(const std::string& segment) {
    PlayablesController* animation = _playablesController.Get();
    if (animation == nullptr) {
        mState = segment;
        return;
    }
    if (animation->IsFinished() || animation->ActiveClipName() != segment) {
        animation->Play(segment);
        mState = segment;
    }
}

// ---- View ----

void SyncView::OnLoadComplete() {
    UIView::OnLoadComplete();
    if (PlayablesButton* confirm = ConfirmButton.Get()) confirm->SetActiveState(std::string(LongPressButtonState));
}

namespace {

// An empty id blanks the text and marks it localised; a real id sets that mark to false, leaving
// the lookup to the LocaliseView pass that the controllers run after Refresh.
void ShowStringId(LocalisedText* text, std::string_view stringId) {
    if (text == nullptr) return;
    if (stringId.empty()) {
        text->SetStringId({});
        text->SetLocalisedText(std::string());
        text->SetIsLocalised(true);
        return;
    }
    text->SetStringId(std::string(stringId));
    text->SetIsLocalised(false);
}

// For text that is already final, such as the track list: the id is emptied so that none from an
// earlier state stays behind.
void ShowText(LocalisedText* text, std::string value) {
    if (text == nullptr) return;
    text->SetStringId({});
    text->SetLocalisedText(std::move(value));
    text->SetIsLocalised(true);
}

}  // namespace

// The badge and the message are chosen separately. An upload error alone turns an idle badge to
// attention, yet it is put into words just when no sync runs, unsynced tracks are waiting and none
// is missing or on another device.
void SyncView::Refresh(bool isSyncing, GhostUploadResult latestErrorReason, const std::string& unsyncedData,
                       const std::string& wrongDeviceData, const std::string& missingData) {
    if (DataSyncWidget* widget = _syncWidget.Get()) {
        widget->Refresh(!unsyncedData.empty(),
                        latestErrorReason != GhostUploadResult::Success || !missingData.empty() ||
                            !wrongDeviceData.empty(),
                        isSyncing);
    }
    if (unsyncedData.empty() && wrongDeviceData.empty() && missingData.empty()) {
        ShowStringId(_unsyncedDataHeaderText.Get(), {});
        ShowText(_unsyncedDataText.Get(), {});
    } else {
        ShowStringId(_unsyncedDataHeaderText.Get(), GhostUnsyncedDataHeaderStringId);
        std::string list;
        // The controllers end each entry with a line break, so the one added here leaves an empty
        // line between groups; the missing group comes last and needs none.
        if (!unsyncedData.empty()) list += unsyncedData + std::string(LineBreakTag);
        if (!wrongDeviceData.empty()) list += wrongDeviceData + std::string(LineBreakTag);
        if (!missingData.empty()) list += missingData;
        ShowText(_unsyncedDataText.Get(), std::move(list));
    }
    LocalisedText* header = _dialogMessageHeaderText.Get();
    LocalisedText* body = _dialogMessageBodyText.Get();
    if (isSyncing) {
        ShowStringId(header, GhostSyncStateSyncingStringId);
        ShowStringId(body, {});
    } else if (!missingData.empty() || !wrongDeviceData.empty()) {
        ShowStringId(header, GhostSyncErrorHeaderMissingFileStringId);
        // File problems outrank upload errors, and when both kinds are present the other-device
        // text wins over the missing-file one.
        ShowStringId(body, !wrongDeviceData.empty() ? GhostSyncErrorOtherDeviceStringId
                                                    : GhostSyncErrorMissingFileStringId);
    } else if (unsyncedData.empty()) {
        ShowStringId(header, GhostSyncStateOKStringId);
        ShowStringId(body, {});
    } else {
        switch (latestErrorReason) {
            case GhostUploadResult::Success:
                ShowStringId(header, GhostSyncStateOKStringId);
                ShowStringId(body, {});
                break;
            case GhostUploadResult::MissingLocalFile:
                ShowStringId(header, GhostSyncErrorHeaderMissingFileStringId);
                ShowStringId(body, GhostSyncErrorMissingFileStringId);
                break;
            case GhostUploadResult::ConnectionError:
                ShowStringId(header, GhostSyncErrorHeaderNoConnectionClient);
                ShowStringId(body, GhostSyncErrorNoConnectionClient);
                break;
            case GhostUploadResult::Rejected:
                ShowStringId(header, GhostSyncErrorHeaderServerRefused);
                ShowStringId(body, GhostSyncErrorServerRefused);
                break;
            case GhostUploadResult::Forbidden:
                ShowStringId(header, GhostSyncErrorHeaderServerRefused);
                ShowStringId(body, GhostSyncErrorBanned);
                break;
        }
    }
}

void SyncView::RefreshWidgetOnly(bool hasDataReady, bool hasError, bool isSyncing) {
    if (DataSyncWidget* widget = _syncWidget.Get()) widget->Refresh(hasDataReady, hasError, isSyncing);
}

// ---- Entry lines ----

std::string GhostSyncTime(std::int32_t milliseconds) {
    // Negative input counts as zero. 83456 ms gives 1 minute, 23 seconds and 45 hundredths, so
    // "01:23.45"; the last digit is cut off, not rounded. 3723450 ms gives "02:03.45", as the hour
    // is dropped.
    const std::int64_t ms = std::max<std::int64_t>(0, milliseconds);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d.%02d", static_cast<int>((ms / 60000) % 60),
                  static_cast<int>((ms / 1000) % 60), static_cast<int>((ms / 10) % 100));
    return text;
}

std::string GhostSyncEntryLine(const LocalisationData* localisation, const std::string& trackName, std::int32_t time,
                               std::int32_t statisticTime) {
    const std::string_view id = SyncViewController::GhostUnsyncedDataEntryStringId;
    // Without localisation the string id itself serves as the pattern, and the invariant culture
    // formats it.
    const std::string format = localisation != nullptr ? localisation->GetLocalisedText(id, true) : std::string(id);
    const std::string server = statisticTime > 0 ? GhostSyncTime(statisticTime) : std::string(SyncViewController::NoneString);
    const engine::CultureInfo& culture =
        localisation != nullptr ? localisation->CurrentCulture() : engine::CultureInfo::InvariantCulture();
    try {
        return engine::Format(culture, format, trackName, GhostSyncTime(time), server);
    } catch (const std::exception&) {
        return format;  // a translation with a broken pattern still shows
    }
}

namespace {

struct ResolvedSources {
    PlayerData* Player = nullptr;
    const TitleData* Title = nullptr;
    LocalisationData* Localisation = nullptr;
};

// The caller's pointers win, and the session fills in just the player and the titles; a null
// Localisation stays null, so users must check it. The result owns nothing and the session handle
// is dropped on return, so the methods resolve afresh instead of keeping the pointers.
ResolvedSources Resolve(const SyncSources& sources, const KilnApplication* application) {
    ResolvedSources resolved{sources.Player, sources.Title, sources.Localisation};
    const std::shared_ptr<PlayFabPlayerSession> session =
        application != nullptr ? application->PlayerSession() : std::shared_ptr<PlayFabPlayerSession>();
    if (session) {
        if (resolved.Player == nullptr) resolved.Player = session->GetDatabase<PlayerData>();
        if (resolved.Title == nullptr) resolved.Title = session->GetDatabase<TitleData>();
    }
    return resolved;
}

void LocaliseView(UIView* view, LocalisationData* localisation) {
    if (view != nullptr && localisation != nullptr) localisation->LocaliseTransformHeirarchy(*view->transform(), false);
}

}  // namespace

// ---- Sync tab ----

SyncViewController::~SyncViewController() {
    // GhostService must still name the service subscribed to, and that service must outlive the
    // subscription, since the call goes through this pointer.
    if (GhostService != nullptr && mSubscribed) GhostService->Unsubscribe(*this);
}

// mSubscribed keeps a repeated transition in from subscribing twice. The view is then filled at
// once rather than at the service's next change.
void SyncViewController::OnBeforeTransitionIn() {
    if (GhostService != nullptr && !mSubscribed) {
        GhostService->Subscribe(*this);
        mSubscribed = true;
    }
    if (GhostService != nullptr) OnSyncStatusChanged(*GhostService);
}

void SyncViewController::OnTransitionOutComplete() {
    if (GhostService != nullptr && mSubscribed) GhostService->Unsubscribe(*this);
    mSubscribed = false;
}

// Rebuilds the lists from scratch each time, so nothing carries over from the last call. If the
// player or title data is missing they stay empty and the view lists no tracks.
void SyncViewController::OnSyncStatusChanged(GhostFileService& service) {
    const ResolvedSources sources = Resolve(Sources, Application());
    std::string unsynced;
    std::string wrongDevice;
    std::string missing;
    if (sources.Player != nullptr && sources.Title != nullptr) {
        for (const auto& [trackId, result] : sources.Player->TrackResults()) {
            const GhostStatus status = result->Status();
            if (status != GhostStatus::Missing && status != GhostStatus::Local && status != GhostStatus::OtherDevice) {
                continue;
            }
            const TitleData::Track* track = sources.Title->FindTrack(trackId);
            if (track == nullptr) continue;
            const std::string entry =
                GhostSyncEntryLine(sources.Localisation, track->FullName(), result->Time(), result->StatisticTime());
            if (status == GhostStatus::Local) {
                unsynced += entry + std::string(LineBreakTag);
            } else if (status == GhostStatus::OtherDevice) {
                wrongDevice += std::string(WrongDeviceColorTagStart) + entry + std::string(WrongDeviceColorTagEnd) +
                               std::string(LineBreakTag);
            } else {
                missing += std::string(MissingColorTagStart) + entry + std::string(MissingColorTagEnd) +
                           std::string(LineBreakTag);
            }
        }
    }
    GhostUploadResult latest = GhostUploadResult::Success;
    // Takes the highest enumerator, not the most recent error, so the order of GhostUploadResult
    // decides which error is shown when tracks differ; with no errors Success stands.
    for (const auto& [trackId, error] : service.UploadErrors()) latest = std::max(latest, error);
    if (SyncView* view = View()) {
        view->Refresh(service.SyncingGhosts(), latest, unsynced, wrongDevice, missing);
        LocaliseView(view, sources.Localisation);
    }
}

// ---- Sync dialog ----

SyncDialogViewController::SyncDialogViewController()
    : mPlayerDataRefreshKeys{std::string(Globals::PlayerDataKey_Tracks)} {}

// The callbacks hold a weak reference to this flag. A late answer finds it false or already gone
// and does nothing, so it does not touch the destroyed dialog.
SyncDialogViewController::~SyncDialogViewController() { *mAlive = false; }

void SyncDialogViewController::OnFirstTimeAddedToHeirarchy() {
    UIViewController::OnFirstTimeAddedToHeirarchy();
    MakeCallbacks();
}

// mOnConfirm stands for all three, as they are made together. The two answers may arrive after the
// dialog is gone and so test the flag; the confirm callback has no such test and depends on its
// listener being removed.
void SyncDialogViewController::MakeCallbacks() {
    if (mOnConfirm) return;
    const std::weak_ptr<bool> alive = mAlive;
    mOnConfirm = [this] { OnConfirmPressed(); };
    mOnRollbackComplete = [this, alive](std::optional<PlayerData::RetryResult> result) {
        if (const auto live = alive.lock(); live && *live) OnRollbackComplete(result);
    };
    mOnRefreshComplete = [this, alive](bool success) {
        if (const auto live = alive.lock(); live && *live) OnRefreshComplete(success);
    };
}

// The listed tracks and the rollback ids are gathered in the same loop, so what the player
// confirms is what is sent; a missing ghost on an unknown track is in neither.
void SyncDialogViewController::OnBeforeTransitionIn() {
    mRollbackTrackIds.clear();
    const ResolvedSources sources = Resolve(Sources, Application());
    std::string missing;
    if (sources.Player != nullptr && sources.Title != nullptr) {
        for (const auto& [trackId, result] : sources.Player->TrackResults()) {
            if (result->Status() != GhostStatus::Missing) continue;
            const TitleData::Track* track = sources.Title->FindTrack(trackId);
            if (track == nullptr) continue;
            missing += std::string(MissingColorTagStart) +
                       GhostSyncEntryLine(sources.Localisation, track->FullName(), result->Time(),
                                          result->StatisticTime()) +
                       std::string(MissingColorTagEnd) + std::string(LineBreakTag);
            mRollbackTrackIds.push_back(trackId);
        }
    }
    if (SyncView* view = View()) {
        // MissingLocalFile puts the badge at attention even with an empty list. The message goes
        // by the list alone: when it is empty the OK text shows, and confirm just refreshes.
        view->Refresh(false, GhostUploadResult::MissingLocalFile, {}, {}, missing);
        LocaliseView(view, sources.Localisation);
    }
}

// The listener lives from the end of the transition in to the start of the transition out, so a
// press during either animation starts nothing.
void SyncDialogViewController::OnTransitionInComplete() {
    SyncView* view = View();
    if (view == nullptr || !view->ConfirmButton) return;
    MakeCallbacks();
    mConfirmListener = view->ConfirmButton->AddLongPressListener([this] { mOnConfirm(); });
}

void SyncDialogViewController::OnBeforeTransitionOut() {
    SyncView* view = View();
    if (view != nullptr && view->ConfirmButton && mConfirmListener != 0) {
        view->ConfirmButton->RemoveLongPressListener(mConfirmListener);
    }
    mConfirmListener = 0;
}

void SyncDialogViewController::OnUpdate() { _genericErrorOverlayController.Update(engine::Time::deltaTime()); }

// The ids decide the step. They survive a failed rollback, so the next press sends it again, but
// are cleared once it succeeds, so after a failed refresh a press repeats the refresh alone.
void SyncDialogViewController::OnConfirmPressed() {
    if (!mRollbackTrackIds.empty()) {
        RollbackTrackTimes();
    } else {
        RefreshPlayerDataAndExit();
    }
}

// Interaction stays off from here through the refresh that follows; OnRefreshComplete restores it,
// or OnRollbackComplete on failure.
void SyncDialogViewController::RollbackTrackTimes() {
    SyncView* view = View();
    if (view != nullptr) {
        view->DisableInteraction();
        view->RefreshWidgetOnly(false, true, true);
    }
    PlayerData* player = Resolve(Sources, Application()).Player;
    if (player == nullptr) {
        OnRollbackComplete(std::nullopt);
        return;
    }
    MakeCallbacks();
    // The call gets its own copy of the ids, as RefreshPlayerDataAndExit clears the member.
    player->RollbackCampaignTrackTimes(std::vector<std::string>(mRollbackTrackIds), mOnRollbackComplete);
}

void SyncDialogViewController::OnRollbackComplete(const std::optional<PlayerData::RetryResult>& result) {
    // Success is an answer with Retry false; no answer at all, or one asking for a retry, ends in
    // the error branch.
    if (result && !result->Retry) {
        RefreshPlayerDataAndExit();
        return;
    }
    if (SyncView* view = View()) {
        view->RestoreInteraction();
        view->RefreshWidgetOnly(false, true, false);
    }
    ShowNetworkError();
}

void SyncDialogViewController::RefreshPlayerDataAndExit() {
    mRollbackTrackIds.clear();
    if (SyncView* view = View()) view->RefreshWidgetOnly(false, false, true);
    PlayerData* player = Resolve(Sources, Application()).Player;
    if (player == nullptr) {
        OnRefreshComplete(false);
        return;
    }
    MakeCallbacks();
    player->Refresh(mPlayerDataRefreshKeys, mOnRefreshComplete);
}

void SyncDialogViewController::OnRefreshComplete(bool success) {
    SyncView* view = View();
    if (view != nullptr) view->RestoreInteraction();
    if (success) {
        Transition(_quitTransition);
        return;
    }
    if (view != nullptr) view->RefreshWidgetOnly(false, true, false);
    ShowNetworkError();
}

void SyncDialogViewController::ShowNetworkError() {
    LocalisationData* localisation = Resolve(Sources, Application()).Localisation;
    _genericErrorOverlayController.ErrorStringId = std::string(NetworkErrorStringId);
    _genericErrorOverlayController.Show(localisation != nullptr ? localisation->GetLocalisedText(NetworkErrorStringId, true)
                                                                : std::string(NetworkErrorStringId));
}

// Each type is checked first, so calling this again registers nothing twice.
void RegisterSyncScreenTypes() {
    if (!engine::ComponentRegistry::IsRegistered("DataSyncWidget")) {
        engine::ComponentRegistry::Register<DataSyncWidget>("DataSyncWidget");
    }
    if (!engine::ComponentRegistry::IsRegistered("SyncView")) engine::ComponentRegistry::Register<SyncView>("SyncView");
}

}  // namespace kiln
