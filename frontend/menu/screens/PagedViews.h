#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/PlayerData.h"
#include "engine/assets/AssetHandle.h"
#include "engine/assets/AssetReference.h"
#include "engine/scene/Object.h"
#include "engine/ui/Selectable.h"
#include "ui/controllers/UIViewController.h"
#include "ui/sequences/PlayablesController.h"
#include "ui/sequences/PlayablesMarkers.h"
#include "race/ui/Subtitles.h"
#include "ui/views/UIAnimatedView.h"
#include "ui/widgets/LocalisedText.h"

namespace kiln {

class ITutorialSteps;
class LocalisationData;
class ResourceManager;

// A sequence of pages (a text and a picture each) with indicators, page
// buttons and a continue button; going past the last page closes the screen.
class PaginatedView : public UIAnimatedView {
    KILN_REFLECT(PaginatedView)

public:
    PaginatedView() = default;
    PaginatedView(const PaginatedView& other);
    ~PaginatedView() override;
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<PaginatedView>(*this); }

    std::function<void(std::int32_t pageIndex)> OnSelect;
    engine::Ref<kiln::PlayablesController> PaginationPlayablesController;
    engine::Ref<engine::Button> _continueButton;
    std::vector<engine::Ref<engine::Button>> _pageButtons;
    std::vector<engine::Ref<kiln::PlayablesController>> _pageIndicators;
    // The page text; may be null.
    engine::Ref<LocalisedText> _text;
    std::string IdleAnimation = "State_Idle";
    std::string NextAnimation = "Transition_Next";
    std::string ActivePageAnimation = "State_Active";
    std::string InactivePageAnimation = "State_Inactive";
    std::string DefaultPageAnimation = "State_Default";
    std::string DisabledPageAnimation = "State_Disabled";

    std::int32_t PageIndex() const { return mPageIndex; }

    void Setup(std::int32_t pageCount);
    void ChangePage(std::int32_t pageIndex, const std::string& stringId, engine::Object* sprite);
    // False when the view has no change animation to carry the swap.
    bool BeginChangePage();
    void OnPageSelected();
    void OnPageButtonClicked(std::int32_t index);

    // What the view shows: the page text id, the picture, and the segment
    // each indicator was asked to play.
    const std::string& TextId() const { return mTextId; }
    engine::Object* Picture() const { return mPicture; }
    const std::vector<std::string>& IndicatorStates() const { return mIndicatorStates; }

protected:
    void Awake() override;

private:
    void PlayIndicator(std::int32_t index, const std::string& segment);
    bool PaginationFinished();

    std::int32_t mPageIndex = 0;
    std::string mTextId;
    engine::Object* mPicture = nullptr;
    std::vector<std::string> mIndicatorStates;
    int mContinueListener = 0;
    std::vector<int> mPageListeners;
};

class PagedViewController : public UIViewControllerOf<PaginatedView> {
public:
    // One page, filled in the editor.
    class Page {
    public:
        Page() = default;
        Page(const Page& other) : StringId(other.StringId), ImagePath(other.ImagePath), AssetReference(other.AssetReference) {}
        ~Page();

        std::string StringId;
        std::string ImagePath;
        engine::AssetReference AssetReference;

        std::int32_t Index() const { return mIndex; }
        engine::Object* Asset() const { return mAsset; }

        void PrepareAsset(ResourceManager* resources, std::int32_t pageIndex, std::function<void(std::int32_t)> onComplete,
                          bool loadSynchronously);
        void ReleaseAsset();

    private:
        void OnLoadCompleteInternal(const engine::AssetHandle<>& handle);

        std::int32_t mIndex = -1;
        engine::Object* mAsset = nullptr;
        engine::AssetHandle<> mHandle;
        int mCompletedListener = 0;
        std::function<void(std::int32_t)> mAssetCallback;
    };

    PagedViewController() = default;
    ~PagedViewController() override;

    std::vector<Page> _pages;
    std::string UpdatePageAnimationEvent = "Update";
    // Where page pictures by resource key come from; may be null.
    ResourceManager* Resources = nullptr;
    LocalisationData* Localisation = nullptr;

    void UpdatePage();
    void OnChangePage(std::int32_t pageIndex);
    void OnViewAnimationEvent(const TimelineEventMarker& marker);
    void OnAssetLoadComplete(std::int32_t pageIndex);
    std::int32_t SequenceIndex() const { return mSequenceIndex; }

protected:
    void OnBeforeTransitionIn() override;
    void OnTransitionInComplete() override;
    void OnBeforeTransitionOut() override;
    void OnTransitionOutComplete() override;

private:
    std::int32_t mSequenceIndex = 0;
    kiln::PlayablesController* mMarkerSource = nullptr;
};

// A paged view that is one tutorial step: the first showing opens an
// introduction with subtitles; leaving by back records the step.
class PagedTutorialController : public PagedViewController {
public:
    PagedTutorialController();

    // Its target is the subtitles screen.
    UITransitionProperties _firstTimeIntroductionTransition;
    std::string _firstTimeIntroductionHeaderStringId;
    std::vector<std::string> _firstTimeIntroductionStringIds;
    PlayerData::Tutorials _tutorialId = PlayerData::Tutorials::None;
    ITutorialSteps* Tutorials = nullptr;

    PlayerData::Tutorials Tutorial() const { return _tutorialId; }

protected:
    void HandleTransitionBack() override;
    void OnFirstTimeAddedToHeirarchy() override;
    void OnTransitionInComplete() override;

private:
    UITransitionProperties mBackTransition;
};

// Waits for its animation to finish, then takes its one exit at the first
// key press or touch.
class ClickToContinueController : public UIViewControllerOf<UIAnimatedView> {
public:
    UITransitionProperties _transition;
    LocalisationData* Localisation = nullptr;

    // The rule each frame: the view is interactable, its animation has
    // finished and a key or touch went down this frame.
    static bool ShouldContinue(bool interactable, bool animationFinished, bool anyKeyDown) {
        return interactable && animationFinished && anyKeyDown;
    }

protected:
    void OnBeforeTransitionIn() override;
    void OnUpdate() override;
};

}  // namespace kiln
