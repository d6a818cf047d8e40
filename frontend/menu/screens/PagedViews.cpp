/*
 * Runs screens that show a sequence of pages, plus a screen that waits for a key. PaginatedView
 * turns clicks into a page number and passes it to OnSelect; PagedViewController stores that
 * number and either plays the change animation or updates at once. With an animation, a timeline
 * marker triggers UpdatePage, which hands the page's text and picture to the view. Pictures load
 * before the transition in and are released after the transition out, and a picture that arrives
 * late refreshes its page. PagedTutorialController adds a first-time introduction and records
 * completion on leaving.
 */
#include "frontend/menu/screens/PagedViews.h"

#include "core/log/Logger.h"
#include "core/resources/ResourceManager.h"
#include "data/LocalisationData.h"
#include "engine/assets/AssetSystem.h"
#include "engine/rendering/Texture2D.h"
#include "engine/ui/Input.h"
#include "race/modes/RaceModeServices.h"
#include "race/ui/Subtitles.h"

namespace kiln {

namespace {

void LocaliseViewOf(UIViewController& screen, LocalisationData* localisation) {
    if (localisation != nullptr && screen.View() != nullptr) {
        localisation->LocaliseTransformHeirarchy(*screen.View()->transform(), true);
    }
}

}  // namespace

// ---- PaginatedView ----

PaginatedView::PaginatedView(const PaginatedView& other)
    : UIAnimatedView(other),
      PaginationPlayablesController(other.PaginationPlayablesController),
      _continueButton(other._continueButton),
      _pageButtons(other._pageButtons),
      _pageIndicators(other._pageIndicators),
      _text(other._text),
      IdleAnimation(other.IdleAnimation),
      NextAnimation(other.NextAnimation),
      ActivePageAnimation(other.ActivePageAnimation),
      InactivePageAnimation(other.InactivePageAnimation),
      DefaultPageAnimation(other.DefaultPageAnimation),
      DisabledPageAnimation(other.DisabledPageAnimation) {}

// A listener id of 0 means that none was added. The page loop is bounded by both lists, because a
// view that never woke has no listener ids yet.
PaginatedView::~PaginatedView() {
    if (_continueButton && mContinueListener != 0) _continueButton->onClick.RemoveListener(mContinueListener);
    for (std::size_t index = 0; index < mPageListeners.size() && index < _pageButtons.size(); ++index) {
        if (_pageButtons[index]) _pageButtons[index]->onClick.RemoveListener(mPageListeners[index]);
    }
}

// The copy constructor takes over the references and animation names but not the listener ids, so
// a cloned view adds its own listeners here.
void PaginatedView::Awake() {
    UIAnimatedView::Awake();
    mIndicatorStates.assign(_pageIndicators.size(), std::string());
    if (_continueButton) mContinueListener = _continueButton->onClick.AddListener([this] { OnPageSelected(); });
    mPageListeners.assign(_pageButtons.size(), 0);
    for (std::size_t index = 0; index < _pageButtons.size(); ++index) {
        if (!_pageButtons[index]) continue;
        const auto page = static_cast<std::int32_t>(index);
        // The page number is captured by value, since the loop counter is gone by the time of a
        // click.
        mPageListeners[index] = _pageButtons[index]->onClick.AddListener([this, page] { OnPageButtonClicked(page); });
    }
}

// The segment is recorded even when the indicator reference is empty. An index outside the list is
// ignored, so there may be more pages than indicators.
void PaginatedView::PlayIndicator(std::int32_t index, const std::string& segment) {
    if (index < 0 || index >= static_cast<std::int32_t>(_pageIndicators.size())) return;
    if (mIndicatorStates.size() != _pageIndicators.size()) mIndicatorStates.resize(_pageIndicators.size());
    mIndicatorStates[static_cast<std::size_t>(index)] = segment;
    if (auto& indicator = _pageIndicators[static_cast<std::size_t>(index)]) indicator->Play(segment);
}

// A view without a pagination controller counts as finished; otherwise its clicks would never get
// through.
bool PaginatedView::PaginationFinished() {
    return !PaginationPlayablesController || PaginationPlayablesController->IsFinished();
}

void PaginatedView::Setup(std::int32_t pageCount) {
    mPageIndex = 0;
    if (PaginationPlayablesController) PaginationPlayablesController->Play(IdleAnimation);
    for (std::int32_t index = 0; index < static_cast<std::int32_t>(_pageIndicators.size()); ++index) {
        // With 5 indicators and 3 pages, number 0 is active, 1 and 2 show the default state, and 3
        // and 4 are disabled.
        PlayIndicator(index, index == 0 ? ActivePageAnimation
                                        : index < pageCount ? DefaultPageAnimation : DisabledPageAnimation);
    }
}

void PaginatedView::ChangePage(std::int32_t pageIndex, const std::string& stringId, engine::Object* sprite) {
    // The old page is set inactive before the new one is set active. On the first update after
    // Setup both are page 0, and this order leaves it active.
    PlayIndicator(mPageIndex, InactivePageAnimation);
    PlayIndicator(pageIndex, ActivePageAnimation);
    mPageIndex = pageIndex;
    mTextId = stringId;
    if (LocalisedText* text = _text.Get()) text->SetStringId(stringId);
    mPicture = sprite;
}

// False tells the controller that no animation started, so it must update the page itself.
bool PaginatedView::BeginChangePage() {
    kiln::PlayablesController* pagination = PaginationPlayablesController.Get();
    if (pagination == nullptr || !pagination->HasAnimation(NextAnimation)) return false;
    pagination->Play(NextAnimation);
    return true;
}

// Clicks during a page change are dropped. On the last of 3 pages this asks for page 3, which the
// controller takes as the request to close.
void PaginatedView::OnPageSelected() {
    if (PaginationFinished() && OnSelect) OnSelect(mPageIndex + 1);
}

void PaginatedView::OnPageButtonClicked(std::int32_t index) {
    if (PaginationFinished() && OnSelect) OnSelect(index);
}

// ---- PagedViewController::Page ----

PagedViewController::Page::~Page() {
    // Nothing may call back into a page that has gone.
    if (mHandle.IsValid()) {
        mHandle.RemoveCompleted(mCompletedListener);
        mHandle.Release();
    }
}

// An image path wins over the asset reference and is resolved at once, without the callback; the
// controller reads that picture in its own UpdatePage. The reference is loaded through a handle,
// and the callback reports when it is ready.
void PagedViewController::Page::PrepareAsset(ResourceManager* resources, std::int32_t pageIndex,
                                             std::function<void(std::int32_t)> onComplete, bool loadSynchronously) {
    mIndex = pageIndex;
    mAssetCallback = std::move(onComplete);
    if (!ImagePath.empty()) {
        mAsset = resources != nullptr ? resources->GetResource<engine::Texture2D>(ImagePath) : nullptr;
        return;
    }
    if (!AssetReference.RuntimeKeyIsValid()) return;
    // One page holds one handle at a time. It can still be valid here when the screen returns
    // before an earlier load has ended; that load then serves the new index and callback set
    // above.
    if (mHandle.IsValid()) {
        Logger::LogError("The asset handle of page {0} is already valid.", {std::to_string(pageIndex)});
        return;
    }
    mHandle = engine::AssetSystem::Current().LoadAssetAsync(AssetReference.RuntimeKey(),
                                                            engine::AssetType::Of<engine::Texture2D>());
    if (loadSynchronously) {
        mAsset = mHandle.WaitForCompletion();
        if (mAssetCallback) mAssetCallback(mIndex);
    } else {
        // The listener holds this page's address, so the page must not move in memory while the
        // load runs.
        mCompletedListener = mHandle.AddCompleted([this](const engine::AssetHandle<>& handle) { OnLoadCompleteInternal(handle); });
    }
}

void PagedViewController::Page::OnLoadCompleteInternal(const engine::AssetHandle<>& handle) {
    // The index is -1 when ReleaseAsset ran during the load; the release put off then is done now.
    if (mIndex < 0) {
        ReleaseAsset();
        return;
    }
    mAsset = handle.Result();
    if (mAssetCallback) mAssetCallback(mIndex);
}

// Callback, picture and index are cleared before the early return, so a page released in mid-load
// reports nothing to the controller. The handle and its listener stay until completion, when
// OnLoadCompleteInternal calls this again.
void PagedViewController::Page::ReleaseAsset() {
    mAssetCallback = nullptr;
    mAsset = nullptr;
    mIndex = -1;
    if (!mHandle.IsValid()) return;
    if (!mHandle.IsDone()) {
        Logger::LogWarning("Attempting to release asset before load completed.");
        return;
    }
    mHandle.RemoveCompleted(mCompletedListener);
    mCompletedListener = 0;
    mHandle.Release();
    mHandle = engine::AssetHandle<>();
}

// ---- PagedViewController ----

PagedViewController::~PagedViewController() {
    // Covers a controller destroyed without a transition out; OnBeforeTransitionOut clears the
    // pointer, so the listener is not removed twice.
    if (mMarkerSource != nullptr) {
        mMarkerSource->RemoveListener<TimelineEventMarker>({this, &PagedViewController::OnViewAnimationEvent});
    }
}

// The range check also covers an empty page list and the index one past the end that remains while
// the screen closes. Localising comes last because ChangePage has just set a new string id.
void PagedViewController::UpdatePage() {
    PaginatedView* view = View();
    if (view == nullptr || mSequenceIndex < 0 || mSequenceIndex >= static_cast<std::int32_t>(_pages.size())) return;
    const Page& page = _pages[static_cast<std::size_t>(mSequenceIndex)];
    view->ChangePage(mSequenceIndex, page.StringId, page.Asset());
    LocaliseViewOf(*this, Localisation);
}

void PagedViewController::OnChangePage(std::int32_t pageIndex) {
    // Stored before the animation starts, because UpdatePage reads it when the marker arrives.
    // Until then the view keeps its old page index and can set that indicator inactive.
    mSequenceIndex = pageIndex;
    if (pageIndex >= 0 && pageIndex < static_cast<std::int32_t>(_pages.size())) {
        // Without a change animation no marker comes: the page is shown at once.
        if (PaginatedView* view = View(); view != nullptr && !view->BeginChangePage()) UpdatePage();
    } else {
        // Past the last page the screen closes.
        TransitionBack();
    }
}

void PagedViewController::OnViewAnimationEvent(const TimelineEventMarker& marker) {
    if (marker.Name == UpdatePageAnimationEvent) UpdatePage();
}

void PagedViewController::OnAssetLoadComplete(std::int32_t pageIndex) {
    // Pictures of other pages need no refresh: UpdatePage fetches them when their turn comes.
    if (pageIndex == mSequenceIndex) UpdatePage();
}

void PagedViewController::OnBeforeTransitionIn() {
    for (std::size_t index = 0; index < _pages.size(); ++index) {
        _pages[index].PrepareAsset(Resources, static_cast<std::int32_t>(index),
                                   [this](std::int32_t pageIndex) { OnAssetLoadComplete(pageIndex); }, false);
    }
    mSequenceIndex = 0;
    PaginatedView* view = View();
    if (view == nullptr) return;
    if (view->PaginationPlayablesController) {
        // Remembered separately, so that the listener is later removed from the controller it was
        // added to, even if the view has gone or changed.
        mMarkerSource = view->PaginationPlayablesController.Get();
        mMarkerSource->AddListener<TimelineEventMarker>({this, &PagedViewController::OnViewAnimationEvent});
    }
    // Setup resets the indicators and the page index, so it has to run before the first page is
    // shown.
    view->Setup(static_cast<std::int32_t>(_pages.size()));
    UpdatePage();
}

// Selections are connected once the screen is fully in, and cut again before it leaves, so clicks
// during either transition change no page.
void PagedViewController::OnTransitionInComplete() {
    if (PaginatedView* view = View()) view->OnSelect = [this](std::int32_t pageIndex) { OnChangePage(pageIndex); };
}

void PagedViewController::OnBeforeTransitionOut() {
    if (PaginatedView* view = View()) view->OnSelect = nullptr;
    if (mMarkerSource != nullptr) {
        mMarkerSource->RemoveListener<TimelineEventMarker>({this, &PagedViewController::OnViewAnimationEvent});
    }
    mMarkerSource = nullptr;
}

// Pictures are kept until the screen is out, as the view may still be showing them during the
// transition.
void PagedViewController::OnTransitionOutComplete() {
    for (Page& page : _pages) page.ReleaseAsset();
}

// ---- PagedTutorialController ----

PagedTutorialController::PagedTutorialController() {
    // Back navigation must reach HandleTransitionBack.
    _backHandler = BackHandlerType::Code;
}

void PagedTutorialController::OnFirstTimeAddedToHeirarchy() {
    PagedViewController::OnFirstTimeAddedToHeirarchy();
    mBackTransition = UITransitionProperties::Back(nullptr);
}

void PagedTutorialController::OnTransitionInComplete() {
    PagedViewController::OnTransitionInComplete();
    // Without a tutorial service the step counts as not done, and the introduction is shown.
    const bool done = Tutorials != nullptr && Tutorials->IsComplete(_tutorialId);
    if (done) return;
    // The texts must be in place before the transition starts. A target that is not a
    // SubtitlesController is still opened, just without them.
    if (auto* subtitles = dynamic_cast<SubtitlesController*>(_firstTimeIntroductionTransition.ToController.Get())) {
        subtitles->HeaderStringId = _firstTimeIntroductionHeaderStringId;
        subtitles->StringIds = _firstTimeIntroductionStringIds;
    }
    Transition(_firstTimeIntroductionTransition);
}

void PagedTutorialController::HandleTransitionBack() {
    // Completion is recorded on the way out, not on entry.
    if (Tutorials != nullptr) Tutorials->Complete(_tutorialId, {});
    Transition(mBackTransition);
}

// ---- ClickToContinueController ----

void ClickToContinueController::OnBeforeTransitionIn() { LocaliseViewOf(*this, Localisation); }

void ClickToContinueController::OnUpdate() {
    UIAnimatedView* view = View();
    // A pending transition blocks further input, so a second key press cannot start it again.
    if (view == nullptr || !HasFocus() || PendingTransition()) return;
    kiln::PlayablesController* animation = view->PlayablesController();
    // A view without an animation has nothing to wait for and counts as finished.
    const bool finished = animation == nullptr || animation->IsFinished();
    if (ShouldContinue(view->Interactable(), finished, engine::Input::anyKeyDown())) Transition(_transition);
}

}  // namespace kiln
