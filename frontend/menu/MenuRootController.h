#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/PlayerData.h"
#include "frontend/RaceEvents.h"
#include "frontend/menu/MenuEvents.h"
#include "ui/controllers/TabViewController.h"
#include "ui/controllers/UIViewController.h"
#include "ui/transitions/UITransitionController.h"
#include "ui/transitions/UITransitionProperties.h"

namespace kiln {

class ConnectivityErrorOverlayController;
class MenuComponents;
class MenuState;
class PlayerInfoBarController;
class TitleData;
class VehicleLoader;

// The profile screen's choice of whose profile it shows (none: the local
// player).
class IPlayerProfileScreen {
public:
    virtual ~IPlayerProfileScreen() = default;
    virtual void SetLeaderboardResult(std::optional<XPLeaderboardResult> result) = 0;
};

// What the menu root works on, set by whoever places it.
struct MenuRootServices {
    PlayerData* Player = nullptr;
    MenuState* Menu = nullptr;
    TitleData* Title = nullptr;
    VehicleLoader* Vehicles = nullptr;
    ConnectivityErrorOverlayController* ConnectivityOverlay = nullptr;
    std::string TitleId;
    std::string PlayerId;
    // Whether a file below the persistent data folder exists.
    std::function<bool(const std::string& relativePath)> LocalFileExists;
    std::function<void()> SaveMenuState;
    // The localised text of a string id; the id itself when it is unknown.
    std::function<std::string(std::string_view stringId)> Localise;
    // Device and leaderboard calls without a stand-in here; may be empty.
    std::function<void(bool neverSleep)> SetScreenNeverSleeps;
    std::function<void()> FetchPlayerLeaderboardRow;
    // The planar reflections of the current quality tier.
    std::function<bool()> PlanarReflections;
};

// The root screen of the menu scene: the info bar (child stack 0) and the
// content screens (child stack 1). It picks the first content screen, turns
// every menu event its screens post into a screen change, and on entry
// checks whether a finished race must still be submitted or the track
// results resolved with the server.
class MenuRootController : public UIViewControllerOf<UIView> {
    KILN_REFLECT(MenuRootController)

public:
    static constexpr std::string_view MenuComponentsKey = "MenuComponents";
    static constexpr std::string_view MenuSceneName = "Menu";

    MenuRootController();
    ~MenuRootController() override;

    engine::Ref<PlayerInfoBarController> _infoBarController;
    engine::Ref<TabViewControllerBase> _optionsController;
    engine::Ref<UIViewController> _storeController;
    engine::Ref<UIViewController> _challengesController;
    engine::Ref<UIViewController> _customisationEntryController;
    engine::Ref<UIViewController> _playerProfileController;
    engine::Ref<UIViewController> _trainingCenterController;
    engine::Ref<const UITransitionController> _childTransitionController;
    engine::Ref<const UITransitionController> _replaceTransitionController;
    UITransitionProperties _quitTransition;
    UITransitionProperties _leaderboardTransition;
    engine::Ref<UIViewController> _initialMenuController;
    UITransitionProperties _resolveGhostsTransition;
    UITransitionProperties _claimRewardsTransition;
    engine::Ref<UIViewController> _campaignPreviewRaceController;
    engine::Ref<UIViewController> _dailyRacePreviewRaceController;
    engine::Ref<UIViewController> _dailyRaceController;
    engine::Ref<UIViewController> _regionSelectController;
    engine::Ref<UIViewController> _trackSelectController;
    // Their targets take the race (ILoadRaceScreen).
    UITransitionProperties _loadCampaignRaceTransition;
    UITransitionProperties _loadDailyRaceTransition;
    UITransitionProperties _logOutTransition;

    std::vector<std::string> mPlayerDataTrackRefreshKeys;
    std::string NetworkErrorStringId = "CONNECTION_ERROR";

    MenuRootServices Services;

    // --- operations for controls and the event handlers ---
    void OnTransitionBack() { TransitionBack(); }
    void PushOrReplaceChild(UIViewController* target);
    void OnTransitionOptions(int selectedTabIndex);
    void OnTransitionStore() { PushOrReplaceChild(_storeController.Get()); }
    void OnTransitionChallenges() { PushOrReplaceChild(_challengesController.Get()); }
    void OnTransitionTrainingCenter() { PushOrReplaceChild(_trainingCenterController.Get()); }
    void OnTransitionLocalPlayerProfile();
    void OnTransitionPlayerProfile(const ShowProfileEvent& showProfileEvent);
    void OnLogOut(const LogOutEvent&) { Transition(_logOutTransition); }
    void SnapTo(UIViewController* destination, const UITransitionController* transitionController, bool forceRefresh);
    void SnapBack(UIViewController* destination, bool forceRefresh) {
        SnapTo(destination, _replaceTransitionController.Get(), forceRefresh);
    }
    void SnapForward(UIViewController* destination) { SnapTo(destination, nullptr, false); }
    void OnTransitionHome();

    void OnLoadRaceEvent(const LoadRaceEvent& loadRaceEvent);
    void OnPlayerInfoBarEvent(const PlayerInfoBarEvent& infoBarEvent);
    void OnPlayerInfoBarStateEvent(const PlayerInfoBarStateEvent& stateEvent);
    void OnRefreshPlayerInfoBarEvent(const RefreshPlayerInfoBarEvent& refreshEvent);
    void OnLandingScreenEvent(const LandingScreenEvent& landingEvent);
    void OnChallengeHotLinkEvent(const ChallengeHotLinkEvent& hotLinkEvent);

    // Whether the server should recompute the player's track results: some
    // are unresolved or the points disagree, and no ghost is missing.
    static bool ShouldResolveTrackData(const PlayerData& playerData);
    void ResolveTrackResults();

    // The first content screen, from the menu selection and the tutorial
    // steps; may clear parts of the selection.
    UIViewController* ChooseInitialContentScreen();
    // The content stack (child stack 1); none before the root is built.
    std::optional<ReadOnlyStackHandle> ContentStack() const;
    MenuComponents* RegisteredMenuComponents() const;
    bool ResolvingTrackResults() const { return mResolving; }

protected:
    void AddSubControllers(IUISubControllerHeirarchyModifier& heirarchy) override;
    void OnFirstTimeAddedToHeirarchy() override;
    void OnBeforeTransitionIn() override;
    void OnTransitionInComplete() override;
    void OnFocusRegained(const std::string& focusTag) override;
    void OnTransitionOutComplete() override;

private:
    void ResetRaceSession();
    void UnregisterMenuComponents();
    void SetInteractable(bool interactable);
    std::string LocalisedNetworkError() const;
    void SelectTrackAndSnap(const std::string& trackId, UIViewController* previewController);

    UITransitionProperties mPopReplaceChildTransition;
    UITransitionProperties mPushToChildTransition;
    UITransitionProperties mReplaceChildTransition;
    UITransitionProperties mPopFromChildTransition;
    PlayerData::RetryCallback mOnResolveTrackResultsCompleteDelegate;
    std::function<void(bool)> mOnPlayerDataRefreshCompleteDelegate;
    bool mResolving = false;
    // Answers check it, so that none reaches a root that has gone.
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};

}  // namespace kiln
