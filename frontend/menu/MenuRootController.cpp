/*
 * Runs the menu's root screen, turning posted menu events into transitions of the content stack
 * and reconciling race and track data when the menu opens. On first entry to the hierarchy it
 * registers the event handlers and builds four transition requests, which the navigation methods
 * refill and reuse. Navigation mostly funnels through two paths: PushOrReplaceChild for screens
 * laid over the content, and SnapTo for a change of the content itself. Once the entry transition
 * ends, at most one follow-up starts: claiming, resolving with the server, or the missing-ghost
 * screen. The preview components are registered with the application before the transition in, and
 * must be unloaded and unregistered when a race loads or the menu leaves.
 */
#include "frontend/menu/MenuRootController.h"

#include "core/app/KilnApplication.h"
#include "core/log/Logger.h"
#include "data/Globals.h"
#include "data/MenuState.h"
#include "data/TitleData.h"
#include "engine/scene/Scene.h"
#include "frontend/ConnectivityOverlay.h"
#include "frontend/menu/MenuComponents.h"
#include "frontend/menu/PlayerInfoBar.h"
#include "race/ghosts/GhostFileService.h"
#include "ui/views/UIView.h"

namespace kiln {

KILN_FIELD_TABLE(MenuRootController, UIViewController)

MenuRootController::MenuRootController()
    : mPlayerDataTrackRefreshKeys{"UserReadOnlyData-Tracks", "VirtualCurrency", "Statistics"} {}

MenuRootController::~MenuRootController() { *mAlive = false; }

// With fewer than two child stacks there is no content stack to index, so callers get none and
// drop their request.
std::optional<ReadOnlyStackHandle> MenuRootController::ContentStack() const {
    const ReadOnlyStackCollection& stacks = Children();
    if (stacks.Count() < 2) return std::nullopt;
    return stacks[1];
}

// The cast gives null both when nothing is stored under the key and when the stored object has
// another type, so callers need only one null test.
MenuComponents* MenuRootController::RegisteredMenuComponents() const {
    KilnApplication* application = Application();
    if (application == nullptr) return nullptr;
    return dynamic_cast<MenuComponents*>(application->GetObject(std::string(MenuComponentsKey)));
}

// --- first content screen ---

UIViewController* MenuRootController::ChooseInitialContentScreen() {
    // The initial menu is the fallback: it stays the answer when data is absent, when no flag is
    // pending, or when a previewed race is neither campaign nor daily.
    UIViewController* screen = _initialMenuController.Get();
    PlayerData* player = Services.Player;
    MenuState* menu = Services.Menu;
    if (player == nullptr || menu == nullptr) return screen;
    MenuState::MenuSelectionState& selection = menu->SelectionState;
    // Normal selection applies before the driver is named and again after the challenges widget
    // step. Only the stretch between the two goes to the else branch, which ignores pending flags.
    if (!player->HasCompletedTutorial(PlayerData::Tutorials::DriverName) ||
        player->HasCompletedTutorial(PlayerData::Tutorials::Challenges_Widget)) {
        // Each pending flag is cleared as it is used, so a later build of the menu doesn't jump to
        // the same screen again. A tier unlock wins over a race preview; if both are set,
        // PreviewRace stays set for the next call.
        if (selection.PendingTierUnlock) {
            selection.PendingTierUnlock = false;
            screen = _regionSelectController.Get();
        } else if (selection.PreviewRace) {
            selection.PreviewRace = false;
            if (selection.SelectedRaceType == RaceType::Campaign) {
                // The campaign screen follows how deep the selection goes: a track opens its
                // preview, a region or tier without a track opens track select, and nothing at all
                // opens region select.
                if (!selection.SelectedTrack.empty()) {
                    screen = _campaignPreviewRaceController.Get();
                } else if (selection.SelectedRegion.empty() && selection.SelectedTier.empty()) {
                    screen = _regionSelectController.Get();
                } else {
                    screen = _trackSelectController.Get();
                }
            } else if (selection.SelectedRaceType == RaceType::Daily) {
                screen = selection.SelectedTrack.empty() ? _dailyRaceController.Get()
                                                         : _dailyRacePreviewRaceController.Get();
            }
        }
    } else {
        // The first run between naming the driver and the challenges widget.
        menu->ClearMenuSelections();
        // The selections were cleared just above, so the region and tier must be written after
        // that for track select to have something to list.
        if (player->HasCompletedTutorial(PlayerData::Tutorials::League_Introduction)) {
            selection.SelectedRegion = "usa";
            selection.SelectedTier = "usa_easy";
            screen = _trackSelectController.Get();
        }
    }
    return screen;
}

// The order of the two calls matters: the info bar has to become child stack 0 and the content
// stack 1, because ContentStack reads index 1.
void MenuRootController::AddSubControllers(IUISubControllerHeirarchyModifier& heirarchy) {
    if (PlayerInfoBarController* infoBar = _infoBarController.Get()) heirarchy.AddChildAndLoadViews(*infoBar, nullptr);
    if (UIViewController* first = ChooseInitialContentScreen()) heirarchy.AddChildAndLoadViews(*first, nullptr);
}

// Everything that must exist once per root is set up here: handlers, reusable requests and the two
// delegates. The navigation methods and ResolveTrackResults rely on it having run.
void MenuRootController::OnFirstTimeAddedToHeirarchy() {
    AddEventHandler<LoadRaceEvent>([this](const LoadRaceEvent& e) { OnLoadRaceEvent(e); });
    AddEventHandler<ShowProfileEvent>([this](const ShowProfileEvent& e) { OnTransitionPlayerProfile(e); });
    AddEventHandler<LogOutEvent>([this](const LogOutEvent& e) { OnLogOut(e); });
    AddEventHandler<PlayerInfoBarEvent>([this](const PlayerInfoBarEvent& e) { OnPlayerInfoBarEvent(e); });
    AddEventHandler<PlayerInfoBarStateEvent>(
        [this](const PlayerInfoBarStateEvent& e) { OnPlayerInfoBarStateEvent(e); });
    AddEventHandler<RefreshPlayerInfoBarEvent>(
        [this](const RefreshPlayerInfoBarEvent& e) { OnRefreshPlayerInfoBarEvent(e); });
    AddEventHandler<LandingScreenEvent>([this](const LandingScreenEvent& e) { OnLandingScreenEvent(e); });
    AddEventHandler<ChallengeHotLinkEvent>([this](const ChallengeHotLinkEvent& e) { OnChallengeHotLinkEvent(e); });

    // These requests are templates. PushOrReplaceChild and SnapTo fill in the controllers just
    // before each Transition, so values left from an earlier use must be overwritten, not trusted.
    mPopReplaceChildTransition = UITransitionProperties::PopReplaceChild(_childTransitionController.Get(), nullptr, nullptr);
    mPushToChildTransition = UITransitionProperties::PushToChild(nullptr, nullptr, nullptr, {}, nullptr);
    mReplaceChildTransition = UITransitionProperties::ReplaceChild(nullptr, nullptr, nullptr, nullptr);
    mPopFromChildTransition = UITransitionProperties::PopFromChild(nullptr, nullptr);

    // The delegates hold only a weak reference, so an answer arriving after the root is destroyed
    // finds it expired. That test has to stay ahead of any use of a member.
    std::weak_ptr<bool> alive = mAlive;
    // Last step of a resolve: it ends the resolving state, gives input back and closes the
    // overlay, with no message on success and the network error text on failure.
    mOnPlayerDataRefreshCompleteDelegate = [this, alive](bool success) {
        if (alive.expired()) return;
        mResolving = false;
        SetInteractable(true);
        if (Services.ConnectivityOverlay != nullptr) {
            Services.ConnectivityOverlay->Resolve(success ? std::nullopt
                                                          : std::optional<std::string>(LocalisedNetworkError()));
        }
    };
    mOnResolveTrackResultsCompleteDelegate = [this, alive](std::optional<PlayerData::RetryResult> result) {
        if (alive.expired()) return;
        // An answer with Retry false moves on to refreshing the listed player data, and the menu
        // stays locked until the refresh delegate runs. No answer, Retry true or no player ends
        // the resolve here with the error text.
        if (result && !result->Retry && Services.Player != nullptr) {
            Services.Player->Refresh(mPlayerDataTrackRefreshKeys, mOnPlayerDataRefreshCompleteDelegate);
            return;
        }
        mResolving = false;
        SetInteractable(true);
        if (Services.ConnectivityOverlay != nullptr) Services.ConnectivityOverlay->Resolve(LocalisedNetworkError());
    };
}

// --- lifecycle ---

void MenuRootController::OnBeforeTransitionIn() {
    // Components that are already registered only need their camera switched off. Otherwise the
    // menu scene is searched root by root, and the first match is configured before it is
    // published under the key.
    if (MenuComponents* registered = RegisteredMenuComponents()) {
        registered->SetCameraEnabled(false);
    } else if (KilnApplication* application = Application()) {
        const engine::Scene scene = engine::SceneManager::GetSceneByName(std::string(MenuSceneName));
        if (scene.IsValid()) {
            for (engine::GameObject* root : scene.GetRootGameObjects()) {
                MenuComponents* found = root->GetComponentInChildren<MenuComponents>(true);
                if (found == nullptr) continue;
                // An empty PlanarReflections function counts as reflections off.
                found->ApplyPerformanceSettings(Services.PlanarReflections ? Services.PlanarReflections() : false);
                found->SetVehicleLoader(Services.Vehicles);
                found->SetCameraEnabled(false);
                application->AddObject(std::string(MenuComponentsKey), found);
                break;
            }
        }
    }
    if (Services.FetchPlayerLeaderboardRow) Services.FetchPlayerLeaderboardRow();
}

void MenuRootController::OnTransitionInComplete() {
    if (Services.SetScreenNeverSleeps) Services.SetScreenNeverSleeps(false);
    KilnApplication* application = Application();
    PlayerData* player = Services.Player;
    MenuState* menu = Services.Menu;
    if (player == nullptr || menu == nullptr) return;

    // A finished race goes to the claim screen only if it was a campaign personal best with a
    // positive time, it beats the recorded result, and its ghost file exists locally. Otherwise
    // the session is ended below.
    if (menu->ActiveRaceSession) {
        const MenuState::RaceSession& session = *menu->ActiveRaceSession;
        if (session.RaceType == RaceType::Campaign && session.LastFinishTime > 0 && session.WasPBRun) {
            const std::int32_t recorded = player->GetTrackFinishTime(session.TrackId);
            // A negative recorded time means there is none, so any finish is better. With 61500
            // just driven, a record of 62000 or -1 qualifies, while an equal 61500 does not.
            const bool better = recorded < 0 || recorded > session.LastFinishTime;
            const bool ghostSaved =
                Services.LocalFileExists &&
                Services.LocalFileExists(GhostFileService::ConstructLocalGhostPath(
                    Services.TitleId, Services.PlayerId, session.TrackId, Services.PlayerId, session.LastFinishTime));
            if (better && ghostSaved) {
                // This path returns before ResetRaceSession, so the session stays available to the
                // claim screen. OnFocusRegained ends it when focus comes back with that
                // transition's tag.
                Transition(_claimRewardsTransition);
                if (application != nullptr) application->PauseAutomatedSyncs = false;
                return;
            }
        }
    }
    ResetRaceSession();
    // The order sets the priority, and only one branch runs. ShouldResolveTrackData answers false
    // while a ghost is missing, which lets that case fall through to the missing-results check.
    if (menu->AnyChallengeClaimable()) {
        Transition(_claimRewardsTransition);
    } else if (ShouldResolveTrackData(*player)) {
        ResolveTrackResults();
    } else if (player->HasAnyMissingTrackResults()) {
        Transition(_resolveGhostsTransition);
    }
    if (application != nullptr) application->PauseAutomatedSyncs = false;
}

// Focus also returns from other screens, so the tag is compared first. After a claim the session
// is ended before the menu state is saved, so the save holds no session still waiting to be
// claimed.
void MenuRootController::OnFocusRegained(const std::string& focusTag) {
    if (focusTag != _claimRewardsTransition.FocusTag) return;
    ResetRaceSession();
    if (Services.SaveMenuState) Services.SaveMenuState();
}

void MenuRootController::OnTransitionOutComplete() { UnregisterMenuComponents(); }

void MenuRootController::ResetRaceSession() {
    if (Services.Menu != nullptr) Services.Menu->EndRaceSession();
}

// Does nothing when no components are registered, so it can run for a race load and again when the
// transition out completes. The car is unloaded while the components are still reachable through
// the key.
void MenuRootController::UnregisterMenuComponents() {
    MenuComponents* registered = RegisteredMenuComponents();
    if (registered == nullptr) return;
    registered->UnloadVehicle();
    Application()->RemoveObject(std::string(MenuComponentsKey));
}

// --- content stack ---

void MenuRootController::PushOrReplaceChild(UIViewController* target) {
    const std::optional<ReadOnlyStackHandle> content = ContentStack();
    if (target == nullptr || !content) return;
    // A target that is neither attached elsewhere nor on the content stack can be opened. The
    // request is dropped unless the top screen has or is gaining focus.
    if (target->Orphaned() && !content->Contains(*target)) {
        UIViewController* top = content->Peek();
        if (top == nullptr || !top->HasOrGainingFocus()) return;
        // With one content screen the target is pushed over it; with two or more it takes the
        // place of the top one. Opening the store and then the challenges thus keeps the depth at
        // 2.
        UITransitionProperties& request = content->Count() > 1 ? mPopReplaceChildTransition : mPushToChildTransition;
        request.ToController = target;
        request.FromController = top;
        Transition(request);
    } else if (target->HasFocus()) {
        // The info bar's buttons toggle: the open screen's button closes it.
        TransitionBack();
    }
}

// Changes the content itself rather than laying a screen over it. Nothing happens without a
// destination, a content stack or a focused top screen.
void MenuRootController::SnapTo(UIViewController* destination, const UITransitionController* transitionController,
                                bool forceRefresh) {
    const std::optional<ReadOnlyStackHandle> content = ContentStack();
    if (destination == nullptr || !content) return;
    UIViewController* top = content->Peek();
    if (top == nullptr || !top->HasFocus() || top == destination) return;
    if (!content->Contains(*destination) || forceRefresh) {
        mReplaceChildTransition.FromController = top;
        mReplaceChildTransition.ToController = destination;
        // The request is shared by all callers, so the transition controller is set each time,
        // even to null; otherwise the previous caller's animation would carry over.
        mReplaceChildTransition.TransitionController = transitionController;
        Transition(mReplaceChildTransition);
    } else if (content->Count() >= 2) {
        mPopFromChildTransition.FromController = top;
        Transition(mPopFromChildTransition);
    }
}

void MenuRootController::OnTransitionHome() {
    if (Services.Menu != nullptr) Services.Menu->ClearMenuSelections();
    SnapTo(_initialMenuController.Get(), _replaceTransitionController.Get(), false);
}

void MenuRootController::OnTransitionOptions(int selectedTabIndex) {
    TabViewControllerBase* options = _optionsController.Get();
    if (options == nullptr) return;
    // A negative index, such as OptionsTab::None (-1), lets the menu choose: the last tab when
    // track results are missing, otherwise the first. With four tabs that is index 3, the value of
    // OptionsTab::Sync.
    if (selectedTabIndex < 0) {
        const bool missing = Services.Player != nullptr && Services.Player->HasAnyMissingTrackResults();
        selectedTabIndex = missing ? options->TabCount() - 1 : 0;
    }
    // The tab has to be chosen before the screen is opened by the next call.
    options->InitialTabIndex = selectedTabIndex;
    PushOrReplaceChild(options);
}

void MenuRootController::OnTransitionLocalPlayerProfile() {
    if (auto* profile = dynamic_cast<IPlayerProfileScreen*>(_playerProfileController.Get())) {
        // Both profile routes share one screen, so the local route must clear the row that an
        // earlier leaderboard profile may have left in it.
        profile->SetLeaderboardResult(std::nullopt);
    }
    PushOrReplaceChild(_playerProfileController.Get());
}

void MenuRootController::OnTransitionPlayerProfile(const ShowProfileEvent& showProfileEvent) {
    if (auto* profile = dynamic_cast<IPlayerProfileScreen*>(_playerProfileController.Get())) {
        profile->SetLeaderboardResult(showProfileEvent.DisplayResult);
    }
    PushOrReplaceChild(_playerProfileController.Get());
}

// --- event routing ---

void MenuRootController::OnPlayerInfoBarEvent(const PlayerInfoBarEvent& infoBarEvent) {
    switch (infoBarEvent.EventId) {
        case PlayerInfoBarEvent::Event::Back: TransitionBack(); break;
        case PlayerInfoBarEvent::Event::Profile: OnTransitionLocalPlayerProfile(); break;
        case PlayerInfoBarEvent::Event::Options:
            // OptionsTab::None converts to -1, which OnTransitionOptions takes as a request to
            // choose the tab itself.
            OnTransitionOptions(static_cast<int>(infoBarEvent.SelectedOptionsTab));
            break;
        case PlayerInfoBarEvent::Event::Store: OnTransitionStore(); break;
        case PlayerInfoBarEvent::Event::Home: OnTransitionHome(); break;
        case PlayerInfoBarEvent::Event::Missions: OnTransitionChallenges(); break;
        case PlayerInfoBarEvent::Event::TrainingCenter: OnTransitionTrainingCenter(); break;
        case PlayerInfoBarEvent::Event::Tickets: break;
    }
}

void MenuRootController::OnPlayerInfoBarStateEvent(const PlayerInfoBarStateEvent& stateEvent) {
    PlayerInfoBarController* infoBar = _infoBarController.Get();
    if (infoBar == nullptr) return;
    infoBar->SetButtonState(stateEvent.BackButton, stateEvent.ChallengesButton);
    infoBar->SetNotificationState(stateEvent.ChallengesNotifications, stateEvent.StoreNotification);
}

void MenuRootController::OnRefreshPlayerInfoBarEvent(const RefreshPlayerInfoBarEvent&) {
    PlayerInfoBarController* infoBar = _infoBarController.Get();
    if (infoBar != nullptr && Services.Player != nullptr) infoBar->OnDatabaseRefresh(Services.Player);
}

void MenuRootController::OnLandingScreenEvent(const LandingScreenEvent& landingEvent) {
    switch (landingEvent.EventId) {
        case LandingScreenEvent::Event::Leaderboard: Transition(_leaderboardTransition); break;
        // A null transition controller is passed for these forward moves, whereas going home and
        // following hot links use the replace controller.
        case LandingScreenEvent::Event::Campaign: SnapTo(_regionSelectController.Get(), nullptr, false); break;
        case LandingScreenEvent::Event::Daily: SnapTo(_dailyRaceController.Get(), nullptr, false); break;
        case LandingScreenEvent::Event::CarCustomisation:
            SnapTo(_customisationEntryController.Get(), nullptr, false);
            break;
        case LandingScreenEvent::Event::Quit: Transition(_quitTransition); break;
    }
}

void MenuRootController::OnLoadRaceEvent(const LoadRaceEvent& loadRaceEvent) {
    // The preview car and its registration go first, before the exit transition starts.
    UnregisterMenuComponents();
    // Any event other than DailyRace takes the campaign exit. It is a reference, so the target
    // that receives the race below is the one Transition then opens.
    UITransitionProperties& exit = loadRaceEvent.EventId == LoadRaceEvent::Event::DailyRace
                                       ? _loadDailyRaceTransition
                                       : _loadCampaignRaceTransition;
    if (auto* target = dynamic_cast<ILoadRaceScreen*>(exit.ToController.Get())) {
        target->SetRaceConfig(loadRaceEvent.RaceConfig);
    }
    Transition(exit);
}

// Makes the given track the menu's selection and opens its preview. An unknown track id returns
// before anything is written, leaving the old selection whole.
void MenuRootController::SelectTrackAndSnap(const std::string& trackId, UIViewController* previewController) {
    TitleData* title = Services.Title;
    MenuState* menu = Services.Menu;
    if (title == nullptr || menu == nullptr) return;
    const TitleData::Track* track = title->FindTrack(trackId);
    if (track == nullptr) return;
    MenuState::MenuSelectionState& selection = menu->SelectionState;
    // This must be worked out before SelectedTrack is overwritten, or it would always be false.
    // Going from track A to B forces a new transition even if the preview is already on the stack;
    // A to A does not.
    const bool forceRefresh = selection.SelectedTrack != trackId;
    selection.SelectedRaceType = track->RaceType();
    selection.SelectedRegion = track->RegionId();
    selection.SelectedTier = track->TierId();
    selection.SelectedTrack = trackId;
    title->FetchTrackStatistics(trackId, false);
    SnapTo(previewController, _replaceTransitionController.Get(), forceRefresh);
}

void MenuRootController::OnChallengeHotLinkEvent(const ChallengeHotLinkEvent& hotLinkEvent) {
    switch (hotLinkEvent.Id) {
        case ChallengeHotLinkEvent::EventId::RegionSelect:
            SnapTo(_regionSelectController.Get(), _replaceTransitionController.Get(), false);
            break;
        case ChallengeHotLinkEvent::EventId::RacePreview:
            SelectTrackAndSnap(hotLinkEvent.TrackId, _campaignPreviewRaceController.Get());
            break;
        case ChallengeHotLinkEvent::EventId::DailyRace: {
            if (Services.Title == nullptr) return;
            const TitleData::DailyRaceScheduleItem* current = Services.Title->CurrentDailyRaceScheduleItem();
            // Without a scheduled race, or with one that names no track, the link is ignored and
            // the selection stays as it was.
            if (current == nullptr || current->TrackId().empty()) return;
            SelectTrackAndSnap(current->TrackId(), _dailyRacePreviewRaceController.Get());
            break;
        }
    }
}

// --- track results ---

bool MenuRootController::ShouldResolveTrackData(const PlayerData& playerData) {
    bool mismatch = false;
    bool unresolved = false;
    bool missingGhost = false;
    // The rewarded level counts as at least 1, so a level 1 player with 0 rewarded is no mismatch,
    // while level 2 with 0 rewarded is.
    if (playerData.Level() > std::max(playerData.RewardedPlayerLevel(), 1)) {
        mismatch = true;
    } else if (playerData.Points() != playerData.GetStatistic("XP")) {
        mismatch = true;
    }
    for (const auto& [trackId, result] : playerData.TrackResults()) {
        // A daily result that the server also holds counts as unresolved even when it is marked
        // resolved locally.
        if (!result->Resolved() || (result->RaceType() == RaceType::Daily && playerData.HasServerTrackResult(trackId))) {
            Logger::Log("Resolving track results for unresolved track data - " + trackId);
            unresolved = true;
        }
        switch (result->Status()) {
            case GhostStatus::None:
            case GhostStatus::Cloud: break;
            case GhostStatus::Removed:
                Logger::Log("Resolving track results for removed ghosts - " + trackId);
                unresolved = true;
                break;
            // These three states all count as a missing ghost, which blocks the resolve at the end
            // whatever the other tracks say.
            case GhostStatus::Missing:
            case GhostStatus::Local:
            case GhostStatus::OtherDevice:
                Logger::Log("Resolving track results for missing ghost data - " + trackId);
                missingGhost = true;
                break;
        }
        // Compares the XP the time should give with the XP credited for the track; a difference in
        // either direction asks for a resolve.
        if (result->ExpectedXPForTime() != result->XPEarnedFromTrack()) {
            Logger::Log("Resolving track results for XP mismatch - " + trackId);
            mismatch = true;
        }
    }
    // One missing ghost outweighs everything else: an unresolved track A together with a track B
    // whose ghost is Local gives false.
    return (unresolved || mismatch) && !missingGhost;
}

void MenuRootController::ResolveTrackResults() {
    if (Services.Player == nullptr) return;
    // The flag, the input lock and the overlay come before the request, so an answer delivered
    // inside the call still undoes them in the right order. The delegates are responsible for
    // releasing all three.
    mResolving = true;
    SetInteractable(false);
    if (Services.ConnectivityOverlay != nullptr) {
        Services.ConnectivityOverlay->IdealDuration = 2.0f;
        Services.ConnectivityOverlay->Show();
    }
    Services.Player->ResolveTrackResults(mOnResolveTrackResultsCompleteDelegate);
}

// Disabling here is paired with a later restore from one of the two delegates, so a new exit from
// the resolve flow must also restore interaction.
void MenuRootController::SetInteractable(bool interactable) {
    UIView* view = View();
    if (view == nullptr) return;
    if (interactable) {
        view->RestoreInteraction();
    } else {
        view->DisableInteraction();
    }
}

std::string MenuRootController::LocalisedNetworkError() const {
    // Without a localiser the raw string id is shown, so the overlay still gets a message and the
    // outcome isn't taken for a success.
    if (!Services.Localise) return NetworkErrorStringId;
    return Services.Localise(NetworkErrorStringId);
}

}  // namespace kiln
