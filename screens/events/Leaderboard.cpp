/*
 * Fetches an experience board, turns its entries into pooled result objects and shows them in a
 * recycling list. FetchLeaderboard picks one of four requests from the friends flag and the top
 * toggle, puts the view in its loading state and waits; OnLeaderboardFetchComplete rebuilds the
 * active results, then gives the scroll rect the controller as data provider. From there
 * CellChanged fills a row by way of the view's RefreshCell. Clicks travel the other way, from row
 * to view to controller, through handlers that Connect installs after the transition in and
 * removes before the transition out.
 */
#include "screens/events/Leaderboard.h"

#include "core/app/KilnApplication.h"
#include "core/profile/PlayFabPlayerProfile.h"
#include "core/session/PlayFabPlayerSession.h"
#include "data/Globals.h"
#include "data/LocalisationData.h"
#include "data/TitleData.h"
#include "screens/events/RatingWidgets.h"
#include "ui/widgets/ScrollUtils.h"

namespace kiln {

// ---------------------------------------------------------------------------
// Row

LeaderboardEntryWidget::LeaderboardEntryWidget(const LeaderboardEntryWidget& other)
    : engine::Component(other),
      _button(other._button),
      _profileButton(other._profileButton),
      _rankText(other._rankText),
      _displayNameText(other._displayNameText),
      _levelText(other._levelText),
      _xpText(other._xpText),
      _skillRatingText(other._skillRatingText) {}

void LeaderboardEntryWidget::Awake() {
    if (PlayablesButton* button = _profileButton.Get()) {
        // The listener reads OnShowProfile and mCellIndex at click time, so a handler assigned
        // after Awake still works and a recycled row reports the index from its latest Setup.
        mProfileListener = button->onClick.AddListener([this] {
            if (OnShowProfile) OnShowProfile(mCellIndex);
        });
    }
}

void LeaderboardEntryWidget::OnDestroy() {
    // An id of 0 is treated as no listener added by Awake, so there is nothing to remove.
    if (PlayablesButton* button = _profileButton.Get(); button != nullptr && mProfileListener != 0) {
        button->onClick.RemoveListener(mProfileListener);
    }
}

void LeaderboardEntryWidget::Setup(int cellIndex, std::int32_t rank, const std::string& displayName,
                                   std::int32_t level, std::int32_t xp, float skillRating, bool highlight, bool) {
    mCellIndex = cellIndex;
    // Rank 0 is tested before the highlight, so a player who leads the board gets the Leader look,
    // not Player. The remaining rows alternate by cell index, not by rank: cell 4 is Default, cell
    // 5 is Alt.
    if (rank == 0) {
        mButtonState = LeaderButtonState;
    } else if (highlight) {
        mButtonState = PlayerButtonState;
    } else {
        mButtonState = cellIndex % 2 == 0 ? DefaultButtonState : AltButtonState;
    }
    if (PlayablesButton* button = _button.Get()) button->SetActiveState(mButtonState);
    // Ranks count from zero: 0 is shown as 1 and 49 as 50.
    if (LocalisedText* text = _rankText.Get()) text->SetParameter(static_cast<float>(rank + 1), 0);
    if (LocalisedText* text = _displayNameText.Get()) text->SetLocalisedText(displayName);
    if (LocalisedText* text = _levelText.Get()) text->SetParameter(static_cast<float>(level), 0);
    if (LocalisedText* text = _xpText.Get()) text->SetParameter(static_cast<float>(xp), 0);
    if (LocalisedText* text = _skillRatingText.Get()) text->SetParameter(skillRating, 0);
}

// ---------------------------------------------------------------------------
// View

LeaderboardView::LeaderboardView(const LeaderboardView& other)
    : UIAnimatedView(other),
      ScrollRect(other.ScrollRect),
      FriendsButton(other.FriendsButton),
      WorldButton(other.WorldButton),
      DisplayToggle(other.DisplayToggle),
      _primaryWindowPlayable(other._primaryWindowPlayable),
      _accountConnnectStatusPlayable(other._accountConnnectStatusPlayable),
      _scrollSpeed(other._scrollSpeed) {}

void LeaderboardView::Play(const char* state) { PlayState(_primaryWindowPlayable.Get(), state); }

// Keeps the two board buttons opposed, one Active and the other Default. Each Show method calls
// this first, so the buttons and the account status match the controller's state whichever main
// animation follows.
void LeaderboardView::Setup(bool playFabAccountConnected, bool showingFriends) {
    if (PlayablesButton* button = FriendsButton.Get()) {
        button->SetActiveState(showingFriends ? ButtonStateActive : ButtonStateDefault);
    }
    if (PlayablesButton* button = WorldButton.Get()) {
        button->SetActiveState(showingFriends ? ButtonStateDefault : ButtonStateActive);
    }
    PlayState(_accountConnnectStatusPlayable.Get(),
              playFabAccountConnected ? AccountConnectedState : AccountDisconnectedState);
}

void LeaderboardView::ShowResults(bool connected, bool friends, int resultCount, int highlightCellIndex,
                                  bool scrollToHighlight) {
    Setup(connected, friends);
    // RefreshCell compares against this index. The controller calls ShowResults before it hands
    // the list its provider, so rows filled from then on use the new value.
    mHighlightCellIndex = highlightCellIndex;
    // Has to run before the flag is cleared below: a view that was loading plays the transition
    // out of loading, any other goes straight to the default state.
    Play(mIsLoading ? LoadingTransitionAnimation : DefaultStateAnimation);
    mIsLoading = false;
    // A scroll left over from earlier results would keep pulling towards an outdated target.
    if (mScrollToTargetRoutine.IsRunning()) StopRoutine(mScrollToTargetRoutine);
    mScrollTarget.reset();
    // A highlight of -1, meaning the player is not listed, leaves no target. The count check also
    // keeps the division below from dividing by zero.
    if (resultCount > 0 && scrollToHighlight && highlightCellIndex >= 0) {
        // With 50 rows, cell 0 gives 1.0, cell 10 gives 0.8 and cell 49 gives 0.02, so the value
        // falls as the row lies further down.
        mScrollTarget = 1.0f - static_cast<float>(highlightCellIndex) / static_cast<float>(resultCount);
        // While the view is inactive the target is still recorded, but no routine is started.
        if (RecyclingScrollRect* scroll = ScrollRect.Get(); scroll != nullptr && gameObject()->activeInHierarchy()) {
            mScrollToTargetRoutine = StartRoutine(ScrollUtils::ScrollToTarget(*scroll, *mScrollTarget, _scrollSpeed, 0.01f));
        }
    }
}

void LeaderboardView::ShowError(bool connected, bool friends) {
    Setup(connected, friends);
    mHighlightCellIndex = -1;
    Play(ErrorStateAnimation);
    mIsLoading = false;
}

void LeaderboardView::ShowLoading(bool connected, bool friends) {
    Setup(connected, friends);
    // Makes the next ShowResults play the loading-to-default transition.
    mIsLoading = true;
    Play(LoadingStateAnimation);
}

void LeaderboardView::ShowPlayFabAccountConnect(bool connected, bool friends) {
    Setup(connected, friends);
    Play(AccountStateAnimation);
}

void LeaderboardView::ConnectRows() {
    RecyclingScrollRect* scroll = ScrollRect.Get();
    if (scroll == nullptr) return;
    for (LeaderboardEntryWidget* row : scroll->gameObject()->GetComponentsInChildren<LeaderboardEntryWidget>(true)) {
        // The row's handler looks up the view's handler when the event happens. Clearing the
        // view's handlers therefore silences the rows without touching them, and setting them
        // again needs no rewiring. Rows that already have a handler keep it.
        if (!row->OnToggleExpand) {
            row->OnToggleExpand = [this](int index, bool expanded) {
                if (OnCellExpandChanged) OnCellExpandChanged(index, expanded);
            };
        }
        if (!row->OnShowProfile) {
            row->OnShowProfile = [this](int index) {
                if (OnShowProfile) OnShowProfile(index);
            };
        }
    }
}

void LeaderboardView::RefreshCell(engine::RectTransform& cell, int cellIndex, const XPLeaderboardResult& result) {
    auto* row = cell.gameObject()->GetComponent<LeaderboardEntryWidget>();
    if (row == nullptr) return;
    // Score() fills the level text and StatValue() the xp text. The highlight test needs an index
    // of at least 0, since -1 stands for no highlighted row.
    row->Setup(cellIndex, result.Position(), result.DisplayNameSafe(), result.Score(), result.StatValue(),
               result.AverageSkillRating(), mHighlightCellIndex >= 0 && cellIndex == mHighlightCellIndex, false);
}

// ---------------------------------------------------------------------------
// Controller

LeaderboardController::LeaderboardController() : mLifeToken(std::make_shared<LeaderboardController*>(this)) {}

// Pending fetch callbacks hold a weak_ptr to this token. The controller's own reference goes away
// with it, and the null covers a callback that has already locked the token.
LeaderboardController::~LeaderboardController() { *mLifeToken = nullptr; }

// A missing view or toggle counts as off, which selects the board around the player.
bool LeaderboardController::ShowingTopFifty() const {
    const LeaderboardView* view = View();
    const AnimatedToggle* toggle = view != nullptr ? view->DisplayToggle.Get() : nullptr;
    return toggle != nullptr && toggle->Toggled();
}

// Builds both transitions ahead of time; FetchLeaderboard reuses them whenever the account screen
// has to appear or go, so this must run before the first fetch that needs one.
void LeaderboardController::OnFirstTimeAddedToHeirarchy() {
    mPlayFabAccountAddChildTransition = UITransitionProperties::AddChild(nullptr, _playFabAccountController.Get(), nullptr);
    mPlayFabAccountRemoveChildTransition = UITransitionProperties::RemoveChild(nullptr, _playFabAccountController.Get());
}

bool LeaderboardController::AccountLinkShown() const {
    const UIViewController* link = _playFabAccountController.Get();
    return link != nullptr && link->Parent() == this;
}

void LeaderboardController::FetchLeaderboard() {
    // One request at a time: a call made while a board is pending starts nothing.
    if (mAwaitingResults) return;
    const EventScreenSources sources = Sources.Resolve(*this);
    mPlayFabAccountConnected =
        sources.Profile != nullptr && sources.Profile->HasLoginIdentity(backend::LoginIdentityProvider::PlayFab);
    LeaderboardView* view = View();
    // World boards need no linked account, friends boards do. A friends request without one skips
    // this block and reaches the account prompt at the end.
    if (mPlayFabAccountConnected || !mShowingFriends) {
        if (AccountLinkShown()) Transition(mPlayFabAccountRemoveChildTransition);
        const bool top = ShowingTopFifty();
        const Request request = mShowingFriends ? (top ? Request::FriendsTop : Request::FriendsAroundPlayer)
                                                : (top ? Request::WorldTop : Request::WorldAroundPlayer);
        // The callback may outlive the controller, so it captures the weak token instead of this
        // and does nothing once the controller is gone.
        std::weak_ptr<LeaderboardController*> life = mLifeToken;
        auto done = [life](const std::optional<PlayFabLeaderboardManager::Entries>& entries) {
            if (auto self = life.lock(); self && *self != nullptr) (*self)->OnLeaderboardFetchComplete(entries);
        };
        // Set before the request goes out, because a fetcher may call done before it returns.
        // Setting it afterwards would leave the flag true and block later fetches. ShowLoading
        // comes first for the same reason, so that results always follow the loading state.
        mAwaitingResults = true;
        if (view != nullptr) view->ShowLoading(mPlayFabAccountConnected, mShowingFriends);
        // A Fetch supplied from outside replaces the session's manager and receives the same
        // callback.
        if (Fetch) {
            Fetch(request, sources.PlayerId, _maximumResults, done);
            return;
        }
        PlayFabLeaderboardManager* boards = nullptr;
        if (KilnApplication* application = Application(); application != nullptr && application->PlayerSession()) {
            boards = application->PlayerSession()->LeaderboardManager();
        }
        if (boards == nullptr) {
            // An empty optional reports failure through the normal completion path, which clears
            // the waiting flag and shows the error state.
            static const std::optional<PlayFabLeaderboardManager::Entries> kNoBoard;
            OnLeaderboardFetchComplete(kNoBoard);
            return;
        }
        const std::string statistic(Globals::Statistic_XP);
        switch (request) {
            case Request::FriendsTop: boards->GetFriendLeaderboard(statistic, 0, _maximumResults, -1, done); break;
            case Request::FriendsAroundPlayer:
                boards->GetFriendLeaderboardAroundPlayer(statistic, sources.PlayerId, _maximumResults, -1, done);
                break;
            case Request::WorldTop: boards->GetLeaderboard(statistic, 0, _maximumResults, -1, done); break;
            case Request::WorldAroundPlayer:
                boards->GetLeaderboardAroundPlayer(statistic, sources.PlayerId, _maximumResults, -1, done);
                break;
        }
        return;
    }
    // The prompt animation plays even when no account controller is set; only the child transition
    // is skipped.
    if (!AccountLinkShown() && _playFabAccountController) Transition(mPlayFabAccountAddChildTransition);
    if (view != nullptr) view->ShowPlayFabAccountConnect(mPlayFabAccountConnected, mShowingFriends);
}

void LeaderboardController::OnLeaderboardFetchComplete(const std::optional<PlayFabLeaderboardManager::Entries>& entries) {
    // Cleared before the early return, so an orphaned controller can fetch again later.
    mAwaitingResults = false;
    if (Orphaned()) return;
    const EventScreenSources sources = Sources.Resolve(*this);
    LeaderboardView* view = View();
    RecyclingScrollRect* scroll = view != nullptr ? view->ScrollRect.Get() : nullptr;
    // Returns the previous entries to the pool first, so the loop below can reuse them and indices
    // start again at 0.
    ClearActiveResults();
    // Without the player's own row nothing is highlighted.
    int highlight = -1;
    if (entries) {
        for (const backend::PlayerLeaderboardEntry& entry : *entries) {
            // The benchmark entry is dropped before it takes an index. If it comes first and the
            // player third, the player's highlight is 1, not 2.
            if (!mBenchmarkId.empty() && entry.PlayFabId == mBenchmarkId) continue;
            std::string name;
            if (entry.PlayFabId == sources.PlayerId) {
                // The current size is the index this entry is about to get. It is a cell index and
                // can differ from the entry's position on the board.
                highlight = static_cast<int>(mActiveLeaderboardResults.size());
                if (sources.Profile != nullptr) name = sources.Profile->DisplayName();
            }
            std::unique_ptr<XPLeaderboardResult> result;
            // Pooled objects are used before new ones are allocated, so repeated fetches of
            // similar size allocate little.
            if (!mResultsPool.empty()) {
                result = std::move(mResultsPool.back());
                mResultsPool.pop_back();
            } else {
                result = std::make_unique<XPLeaderboardResult>();
            }
            result->Set(entry, name, mShowingFriends);
            mActiveLeaderboardResults.push_back(std::move(result));
        }
    }
    if (!mActiveLeaderboardResults.empty()) {
        const bool top = ShowingTopFifty();
        // The top board expands its first row, the other board the player's row. If the player is
        // missing, max(-1, 0) falls back to row 0, which exists because the list is not empty
        // here.
        const int expanded = top ? 0 : std::max(highlight, 0);
        mActiveLeaderboardResults[static_cast<std::size_t>(expanded)]->IsExpanded = true;
        if (view != nullptr) {
            // Scrolling to the player is asked for only on the board around the player; the top
            // board passes false.
            view->ShowResults(mPlayFabAccountConnected, mShowingFriends, CellCount(), highlight, !top);
        }
        if (scroll != nullptr) scroll->SetDataProvider(this);
        return;
    }
    // A failed fetch and a board with no rows left after filtering both end here, with the list
    // detached from this provider.
    if (scroll != nullptr) scroll->SetDataProvider(nullptr);
    if (view != nullptr) view->ShowError(mPlayFabAccountConnected, mShowingFriends);
}

void LeaderboardController::ClearActiveResults() {
    for (auto& result : mActiveLeaderboardResults) {
        result->Unset();
        // Moving leaves null pointers in the active list, so it must be cleared before anything
        // reads it again.
        mResultsPool.push_back(std::move(result));
    }
    mActiveLeaderboardResults.clear();
}

void LeaderboardController::CellChanged(engine::RectTransform& cell, int cellIndex) {
    // Rejects cell requests that arrive during the transition out or with an index from an
    // earlier, longer list.
    if (OrphanedOrTransitioningOut() || cellIndex < 0 || cellIndex >= CellCount()) return;
    const EventScreenSources sources = Sources.Resolve(*this);
    XPLeaderboardResult& result = *mActiveLeaderboardResults[static_cast<std::size_t>(cellIndex)];
    // Processing waits until a row is first shown, so entries never scrolled to cost nothing.
    // Without title data the result stays unprocessed and is tried again the next time its cell
    // changes.
    if (!result.Processed() && sources.Title != nullptr) result.ProcessResults(*sources.Title);
    if (LeaderboardView* view = View()) view->RefreshCell(cell, cellIndex, result);
}

void LeaderboardController::OnShowPlayerProfile(int cellIndex) {
    if (cellIndex < 0 || cellIndex >= CellCount()) return;
    mShowProfileEvent.DisplayResult = *mActiveLeaderboardResults[static_cast<std::size_t>(cellIndex)];
    PostEvent(mShowProfileEvent);
}

void LeaderboardController::OnCellExpandChanged(int cellIndex, bool isExpanded) {
    // The state is kept on the result, not the row widget, because rows are reused for other
    // entries.
    if (cellIndex < 0 || cellIndex >= CellCount()) return;
    mActiveLeaderboardResults[static_cast<std::size_t>(cellIndex)]->IsExpanded = isExpanded;
}

void LeaderboardController::OnFriendsButtonPressed() {
    // Pressing the button of the board already chosen does not fetch it again.
    if (mShowingFriends) return;
    mShowingFriends = true;
    FetchLeaderboard();
}

void LeaderboardController::OnWorldButtonPressed() {
    if (!mShowingFriends) return;
    mShowingFriends = false;
    FetchLeaderboard();
}

// The new value is not needed here, since FetchLeaderboard reads the toggle itself through
// ShowingTopFifty.
void LeaderboardController::OnViewToggled(bool) { FetchLeaderboard(); }

void LeaderboardController::OnBeforeTransitionIn() {
    const EventScreenSources sources = Sources.Resolve(*this);
    const bool connected =
        sources.Profile != nullptr && sources.Profile->HasLoginIdentity(backend::LoginIdentityProvider::PlayFab);
    // Without a linked account the screen falls back to the world board, so it opens on results
    // and not on the account prompt.
    if (!connected) mShowingFriends = false;
    // An empty id turns the benchmark filter off. It has to be settled before the fetch, whose
    // completion uses it.
    mBenchmarkId.clear();
    if (sources.Title != nullptr && sources.Title->Parameters()) mBenchmarkId = sources.Title->Parameters()->BenchmarkId;
    FetchLeaderboard();
    if (sources.Localisation != nullptr && View() != nullptr) {
        sources.Localisation->LocaliseTransformHeirarchy(*View()->transform(), false);
    }
}

// Calls must alternate between true and false: button listeners are added to those already there,
// so connecting twice would run each press twice.
void LeaderboardController::Connect(bool connect) {
    LeaderboardView* view = View();
    if (view == nullptr) return;
    if (!connect) {
        for (auto& [button, id] : mButtonListeners) {
            if (button) button->onClick.RemoveListener(id);
        }
        mButtonListeners.clear();
        // Clearing the view's handlers is enough to cut off the rows, which forward through them.
        view->OnShowProfile = nullptr;
        view->OnCellExpandChanged = nullptr;
        if (AnimatedToggle* toggle = view->DisplayToggle.Get()) toggle->OnToggled = nullptr;
        return;
    }
    view->OnShowProfile = [this](int index) { OnShowPlayerProfile(index); };
    view->OnCellExpandChanged = [this](int index, bool expanded) { OnCellExpandChanged(index, expanded); };
    view->ConnectRows();
    if (AnimatedToggle* toggle = view->DisplayToggle.Get()) toggle->OnToggled = [this](bool on) { OnViewToggled(on); };
    if (PlayablesButton* button = view->WorldButton.Get()) {
        // The id is stored with its button because both are needed to remove the listener later.
        mButtonListeners.emplace_back(button, button->onClick.AddListener([this] { OnWorldButtonPressed(); }));
    }
    if (PlayablesButton* button = view->FriendsButton.Get()) {
        mButtonListeners.emplace_back(button, button->onClick.AddListener([this] { OnFriendsButtonPressed(); }));
    }
}

// Input is live only between the end of the transition in and the start of the transition out.
void LeaderboardController::OnTransitionInComplete() { Connect(true); }
void LeaderboardController::OnBeforeTransitionOut() { Connect(false); }
// Results are kept until the view has left, so the list does not lose its entries while still
// visible.
void LeaderboardController::OnTransitionOutComplete() { ClearActiveResults(); }

}  // namespace kiln
