#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "screens/events/RatingWidgets.h"
#include "screens/postrace/PostRaceViews.h"
#include "ui/controllers/UIViewController.h"
#include "ui/transitions/UITransitionController.h"
#include "ui/transitions/UITransitionProperties.h"
#include "ui/views/UIAnimatedView.h"
#include "ui/widgets/ImageWidgets.h"
#include "ui/widgets/LocalisedText.h"

namespace kiln {

class ResourceManager;
class UITransitionController;
class VehicleCustomisationData;

// The localised text of a string id (the id itself when not set).
using LocaliseFunction = std::function<std::string(const std::string&)>;
std::string LocaliseOrId(const LocaliseFunction& localise, const std::string& stringId);
// As LocaliseOrId; without a function, the texts of the screen's application.
std::string LocaliseFor(const UIViewController& screen, const LocaliseFunction& localise, const std::string& stringId);

// "{medal}", "{medal_name}" and "{tier_name}" of a tier's lock in a text.
std::string ReplaceTierTokens(std::string text, Medal medal, const std::string& medalName, const std::string& tierName);

class LevelUpRewardSplashView : public UIAnimatedView {
    KILN_REFLECT(LevelUpRewardSplashView)

public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<LevelUpRewardSplashView>(*this); }
    engine::Ref<LocalisedText> _levelText;     // optional
    engine::Ref<LocalisedText> _currencyText;  // optional
    std::int32_t LevelText = 0;     // level text parameter 0
    std::int32_t CurrencyText = 0;  // currency text parameter 0
    void Setup(std::int32_t level, std::int32_t currencyValue);
};

class TierUnlockRewardSplashView : public UIAnimatedView {
    KILN_REFLECT(TierUnlockRewardSplashView)

public:
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<TierUnlockRewardSplashView>(*this);
    }
    // The authored parts (each optional).
    engine::Ref<LocalisedText> _tierNameText;
    engine::Ref<LocalisedText> _medalsEarnedText;
    engine::Ref<TierDifficultyWidget> _difficultyWidget;
    std::string TierName;
    std::string MedalsText;
    std::int32_t MedalLockCount = 0;
    std::string RegionIcon;
    std::int32_t Difficulty = -1;
    void Setup(const std::string& fullName, const std::string& medalUnlockText, std::int32_t medalLockCount,
               const std::string& regionIcon, std::int32_t tierDifficulty);
};

class VisualCustomisationRewardSplashView : public UIAnimatedView {
    KILN_REFLECT(VisualCustomisationRewardSplashView)

public:
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<VisualCustomisationRewardSplashView>(*this);
    }
    engine::Ref<ImageLoadingWidget> _imageLoadingWidget;
    std::string CategoryStringId;
    std::string ItemName;
    std::string UnlockText;
    std::string ExclusivityText;
    bool ExclusivityShown = false;
    std::shared_ptr<const engine::Texture> Image;  // the item's icon, once loaded

    void Setup(const std::string& categoryStringId, const std::string& itemName, const std::string& unlockText,
               const std::string& exclusivityLocalisedText, std::shared_ptr<const engine::Texture> itemTexture);
    void OnImageLoadComplete(std::shared_ptr<const engine::Texture> texture);
};

// What the splashes read.
struct RewardSplashData {
    const TitleData* Title = nullptr;
    const VehicleCustomisationData* Customisation = nullptr;
    LocaliseFunction Localise;
    // Where the item icons load; the application's resource manager when not set.
    ResourceManager* Resources = nullptr;
    // Runs an icon's load, which must outlive the splash so that an icon
    // arriving after it left is let go; the application when not set (and
    // running), else the splash's view.
    engine::Component* RoutineHost = nullptr;
};

class LevelUpRewardSplashController : public UIViewControllerOf<LevelUpRewardSplashView> {
public:
    RewardSplashData Data;
    std::int32_t Level = 0;

    static void SetupView(LevelUpRewardSplashView& view, const RewardSplashData& data, std::int32_t level);

protected:
    void OnBeforeTransitionIn() override;
    void OnTransitionOutComplete() override { Level = 0; }
};

class TierUnlockRewardSplashController : public UIViewControllerOf<TierUnlockRewardSplashView> {
public:
    static constexpr const char* MedalUnlockStringId = "DESC_REWARD_REGION_TIER_MEDALS";
    RewardSplashData Data;
    std::string TierId;

    // Fills the view for a tier; an unknown tier or region leaves it as it was.
    static void SetupView(TierUnlockRewardSplashView& view, const RewardSplashData& data, const std::string& tierId,
                          const LocaliseFunction& localise);

protected:
    void OnBeforeTransitionIn() override;
    void OnTransitionOutComplete() override { TierId.clear(); }
};

class VisualCustomisationRewardSplashController : public UIViewControllerOf<VisualCustomisationRewardSplashView> {
    KILN_REFLECT(VisualCustomisationRewardSplashController)

public:
    static constexpr const char* RewardUnlockStringId = "DESC_REWARD_REGION_TIER_COMPLETE";
    static constexpr const char* ItemExclusivityStringId = "LABEL_CAR_EXCLUSIVE";
    RewardSplashData Data;
    std::string ItemId;

    // Fills the view's texts for an item (no image yet); false for an id that
    // is no customisation item (a whole car, or unknown), which fills nothing.
    static bool SetupView(VisualCustomisationRewardSplashView& view, const RewardSplashData& data,
                          const std::string& itemId, const LocaliseFunction& localise);
    // The icon this splash holds loaded; empty with none.
    const std::string& LoadedAssetPath() const { return mLoadedAssetPath; }

protected:
    void OnBeforeTransitionIn() override;
    void OnTransitionOutComplete() override;

private:
    ResourceManager* Resources() const;
    engine::Routine LoadIcon(std::string path);

    std::string mLoadedAssetPath;
    std::string mLoadingPath;  // the icon of the item shown now
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};

// A splash of an event reward (daily race, Pro Cup), which the events
// screens build; the queue only hands it the reward's unique id.
class IEventRewardSplash {
public:
    virtual ~IEventRewardSplash() = default;
    virtual void SetUniqueId(const std::string& uniqueId) = 0;
};

// Announces rewards one full-screen splash at a time, in a fixed order,
// advancing on any key or touch, and goes back when nothing is left.
class RewardSplashController : public UIViewControllerOf<UIAnimatedView> {
public:
    engine::Ref<TierUnlockRewardSplashController> _tierUnlockSplashController;
    engine::Ref<UIViewController> _dailyRaceRewardSplashController;        // an IEventRewardSplash
    engine::Ref<UIViewController> _dailyRaceProCupRewardSplashController;  // an IEventRewardSplash
    engine::Ref<LevelUpRewardSplashController> _levelUpSplashController;
    engine::Ref<VisualCustomisationRewardSplashController> _visualCustomisationRewardSplashController;
    engine::Ref<const UITransitionController> _transitionController;
    // Whether the Pro Cup splash takes input now (its view interactable); always when not set.
    std::function<bool()> ProCupSplashInteractable;

    // The queue, filled by the screens that open it.
    std::int32_t Level = 0;
    std::string TierId;
    std::vector<std::string> VisualCustomisationItemIds;
    std::vector<std::string> DailyRaceUniqueIds;
    std::vector<std::string> DailyRaceProCupUniqueIds;

    void TransitionFrom(UIViewController& fromController);

    // What the queue will announce, in the order it shows them.
    enum class SplashKind { TierUnlock, LevelUp, ProCup, Daily, VisualCustomisation };
    struct Announcement {
        SplashKind Kind;
        std::string Id;  // tier id, level, unique id or item id
    };
    std::vector<Announcement> Announcements() const;
    // Nothing was left: it asked to go back.
    bool Leaving() const { return mLeaving; }
    // Every splash announced since the queue last came in, in order (splash name and id).
    const std::vector<std::string>& Shown() const { return mShown; }

protected:
    void OnTransitionInComplete() override;
    void OnUpdate() override;
    void OnTransitionOutComplete() override;

private:
    // The next entry after tier and level: Pro Cup, daily, then customisation.
    bool AddNextListEntry();
    void Add(UIViewController& splash);
    void Record(const UIViewController& splash, const std::string& id);

    bool mLeaving = false;
    std::vector<std::string> mShown;
};

// The transition to the queue; its target's queue is filled before it runs.
using RewardSplashTransition = UITransitionToProperties<RewardSplashController>;

}  // namespace kiln
