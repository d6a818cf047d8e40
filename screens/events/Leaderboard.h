/*
 * Splits the experience leaderboard into a row widget that shows one entry, a view that holds
 * animation and scroll state, and a controller that holds the results and decides which board to
 * request. The controller pushes state into the view through its Show methods and serves cells as
 * the list's data provider, while row events come back through std::function members. Results move
 * between an active list and a pool inside the controller, so the view gets them by reference for
 * one call at a time.
 */
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/leaderboards/PlayFabLeaderboardManager.h"
#include "data/LeaderboardResult.h"
#include "frontend/menu/MenuEvents.h"
#include "screens/events/EventScreenSources.h"
#include "ui/controllers/UIEvents.h"
#include "ui/controllers/UIViewController.h"
#include "ui/views/UIAnimatedView.h"
#include "ui/widgets/Buttons.h"
#include "ui/widgets/LocalisedText.h"
#include "ui/widgets/RecyclingScrollRect.h"

namespace kiln {

// One row of the experience leaderboard.
class LeaderboardEntryWidget : public engine::Component, public engine::Reflected {
    KILN_REFLECT(LeaderboardEntryWidget)

public:
    // Setup chooses among these in the order Leader, Player, then Default or Alt by even or odd
    // cell.
    static constexpr const char* DefaultButtonState = "Default";
    static constexpr const char* AltButtonState = "Alt";
    static constexpr const char* PlayerButtonState = "Player";
    static constexpr const char* LeaderButtonState = "Leader";

    LeaderboardEntryWidget() = default;
    // Copies the widget references only. Handlers, cell index and listener id start fresh, so a
    // clone does not try to remove a listener that belongs to its source.
    LeaderboardEntryWidget(const LeaderboardEntryWidget& other);
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<LeaderboardEntryWidget>(*this);
    }

    engine::Ref<PlayablesButton> _button;
    engine::Ref<PlayablesButton> _profileButton;
    engine::Ref<LocalisedText> _rankText;
    engine::Ref<LocalisedText> _displayNameText;
    engine::Ref<LocalisedText> _levelText;
    engine::Ref<LocalisedText> _xpText;
    engine::Ref<LocalisedText> _skillRatingText;
    std::function<void(int, bool)> OnToggleExpand;
    // Receives the cell index, not the rank; set by LeaderboardView::ConnectRows unless a handler
    // is already there.
    std::function<void(int)> OnShowProfile;

    // The rank counts from zero and is shown one higher. The cell index is what later click events
    // report.
    void Setup(int cellIndex, std::int32_t rank, const std::string& displayName, std::int32_t level, std::int32_t xp,
               float skillRating, bool highlight, bool startExpanded);
    const std::string& ButtonState() const { return mButtonState; }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    // Changes with each Setup as the list reuses the row.
    int mCellIndex = 0;
    // Id returned by the profile button's AddListener; 0 while there is none.
    int mProfileListener = 0;
    std::string mButtonState;
};

// Shows one of four main states: results, loading, error or account prompt. It fetches nothing
// itself and keeps just what later calls need, namely the loading flag, the highlighted cell and
// the running scroll.
class LeaderboardView : public UIAnimatedView {
    KILN_REFLECT(LeaderboardView)

public:
    static constexpr const char* ErrorStateAnimation = "State_Error";
    static constexpr const char* LoadingStateAnimation = "State_Loading";
    static constexpr const char* DefaultStateAnimation = "State_Default";
    static constexpr const char* AccountStateAnimation = "State_AccountConnect";
    // Played in place of the default state when results arrive while the view is loading.
    static constexpr const char* LoadingTransitionAnimation = "Transition_LoadingToDefault";
    static constexpr const char* AccountConnectedState = "State_Connected";
    static constexpr const char* AccountDisconnectedState = "State_Disconnected";
    static constexpr const char* ButtonStateActive = "Active";
    static constexpr const char* ButtonStateDefault = "Default";

    LeaderboardView() = default;
    // Leaves out handlers, the loading flag, the highlight and the scroll routine, so a clone
    // starts idle and has to be connected itself.
    LeaderboardView(const LeaderboardView& other);
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<LeaderboardView>(*this); }

    // The rows call these through the view, so setting them to null disconnects all connected rows
    // at once.
    std::function<void(int)> OnShowProfile;
    std::function<void(int, bool)> OnCellExpandChanged;
    engine::Ref<RecyclingScrollRect> ScrollRect;
    engine::Ref<PlayablesButton> FriendsButton;
    engine::Ref<PlayablesButton> WorldButton;
    engine::Ref<AnimatedToggle> DisplayToggle;
    // Plays the main state animations; the controller below separately plays the connected or
    // disconnected state.
    engine::Ref<kiln::PlayablesController> _primaryWindowPlayable;
    engine::Ref<kiln::PlayablesController> _accountConnnectStatusPlayable;
    float _scrollSpeed = 2.0f;

    void Setup(bool playFabAccountConnected, bool showingFriends);
    void ShowResults(bool playFabAccountConnected, bool showingFriends, int resultCount, int highlightCellIndex,
                     bool scrollToHighlight);
    void ShowError(bool playFabAccountConnected, bool showingFriends);
    void ShowLoading(bool playFabAccountConnected, bool showingFriends);
    void ShowPlayFabAccountConnect(bool playFabAccountConnected, bool showingFriends);
    void RefreshCell(engine::RectTransform& cell, int cellIndex, const XPLeaderboardResult& result);
    // The scroll target asked for last: 1 − highlight / rows; none when not scrolling.
    std::optional<float> ScrollTarget() const { return mScrollTarget; }
    // Gives the rows under the list the view's handlers (once each).
    void ConnectRows();

private:
    void Play(const char* state);
    // Kept so that new results can stop a scroll still in progress.
    engine::RoutineHandle mScrollToTargetRoutine;
    bool mIsLoading = false;
    // Cell index of the player's row, or -1 for none.
    int mHighlightCellIndex = -1;
    std::optional<float> mScrollTarget;
};

// The experience ("XP") leaderboard: world or friends, the top of the board
// or the part around the player, in a recycling list.
class LeaderboardController : public UIViewControllerOf<LeaderboardView, UIViewController>,
                              public IRecyclingScrollRectDataProvider {
public:
    // Combines two choices, world or friends and top or around the player: friends with the toggle
    // off gives FriendsAroundPlayer.
    enum class Request { WorldTop, WorldAroundPlayer, FriendsTop, FriendsAroundPlayer };
    using Fetcher = std::function<void(Request request, const std::string& playerId, std::int32_t maxResults,
                                       PlayFabLeaderboardManager::LeaderboardCallback onComplete)>;

    LeaderboardController();
    ~LeaderboardController() override;

    // Optional screen added as a child while a friends board is wanted without a linked account,
    // and removed at the next permitted fetch.
    engine::Ref<UIViewController> _playFabAccountController;
    // Upper limit passed with each request; filtering can leave fewer rows.
    std::int32_t _maximumResults = 50;
    EventScreenSources Sources;
    // Where boards come from; none: the session's leaderboard manager.
    Fetcher Fetch;

    bool ShowingTopFifty() const;
    bool ShowingFriends() const { return mShowingFriends; }
    bool AwaitingResults() const { return mAwaitingResults; }
    const std::vector<std::unique_ptr<XPLeaderboardResult>>& ActiveResults() const { return mActiveLeaderboardResults; }

    void FetchLeaderboard();
    void OnLeaderboardFetchComplete(const std::optional<PlayFabLeaderboardManager::Entries>& entries);
    void ClearActiveResults();
    // Counts active results only, and so bounds the index checks in the cell and click methods.
    int CellCount() const override { return static_cast<int>(mActiveLeaderboardResults.size()); }
    void CellChanged(engine::RectTransform& cell, int cellIndex) override;
    void OnShowPlayerProfile(int cellIndex);
    void OnCellExpandChanged(int cellIndex, bool isExpanded);
    void OnFriendsButtonPressed();
    void OnWorldButtonPressed();
    void OnViewToggled(bool toggleValue);

protected:
    void OnFirstTimeAddedToHeirarchy() override;
    void OnBeforeTransitionIn() override;
    void OnTransitionInComplete() override;
    void OnBeforeTransitionOut() override;
    void OnTransitionOutComplete() override;

private:
    bool AccountLinkShown() const;
    void Connect(bool connect);

    UITransitionProperties mPlayFabAccountAddChildTransition;
    UITransitionProperties mPlayFabAccountRemoveChildTransition;
    // Unset results waiting for reuse. An object is either here or in the active list, never in
    // both.
    std::vector<std::unique_ptr<XPLeaderboardResult>> mResultsPool;
    // Indexed by cell, in the order the entries arrived, without the benchmark entry.
    std::vector<std::unique_ptr<XPLeaderboardResult>> mActiveLeaderboardResults;
    ShowProfileEvent mShowProfileEvent;
    // Entry id to leave out of the board; empty means nothing is left out.
    std::string mBenchmarkId;
    // True from the start of a request until its completion, and blocks further fetches meanwhile.
    bool mAwaitingResults = false;
    bool mShowingFriends = false;
    // Read from the profile at each fetch and passed on to the view when that fetch completes.
    bool mPlayFabAccountConnected = false;
    std::vector<std::pair<engine::Ref<engine::Button>, int>> mButtonListeners;
    // Points back to the controller until the destructor sets it to null; callbacks watch it
    // through a weak_ptr.
    std::shared_ptr<LeaderboardController*> mLifeToken;
};

}  // namespace kiln
