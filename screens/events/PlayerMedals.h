#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/fields/Reflected.h"
#include "frontend/dialogs/SocialDialogs.h"
#include "frontend/menu/screens/RegionSelect.h"
#include "data/LeaderboardResult.h"
#include "data/PlayerData.h"
#include "data/TitleData.h"
#include "screens/events/EventScreenSources.h"
#include "ui/controllers/UIViewController.h"
#include "ui/views/UIView.h"
#include "ui/widgets/Buttons.h"
#include "ui/widgets/LocalisedText.h"

namespace kiln {

// One region block of the medals page, as the region rating card of the
// campaign grid provides it.
class IRegionRatingBlock {
public:
    virtual ~IRegionRatingBlock() = default;
    virtual void Setup(const std::string& regionId, const std::string& regionImage, bool isLocked) = 0;
    virtual void SetupTier(std::int32_t tierIndex, const std::vector<Medal>& medals,
                           const std::vector<std::int32_t>& skillRatings, const std::vector<bool>& lockStates,
                           std::int32_t completeableChallenges, std::int32_t challengeCurrencyValue,
                           const std::string& localisedLockText, std::int32_t currentMedalCount,
                           std::int32_t medalLockCount, bool isLocked, bool showSkillRating) = 0;
    virtual void ToggleSkillRating(bool show) = 0;
};

// The medals page's region block over the campaign grid's region card: the
// card drives the block's tier cards, which the block hands it when it wakes.
class MedalsRegionBlock : public engine::Component, public engine::Reflected, public IRegionRatingBlock {
    KILN_REFLECT(MedalsRegionBlock)

public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<MedalsRegionBlock>(*this); }

    engine::Ref<RegionRatingWidget> _regionWidget;
    // One per tier index (tier cards, as the region card takes them).
    std::vector<engine::Ref<engine::Component>> _tierCards;

    void Setup(const std::string& regionId, const std::string& regionImage, bool isLocked) override;
    void SetupTier(std::int32_t tierIndex, const std::vector<Medal>& medals,
                   const std::vector<std::int32_t>& skillRatings, const std::vector<bool>& lockStates,
                   std::int32_t completeableChallenges, std::int32_t challengeCurrencyValue,
                   const std::string& localisedLockText, std::int32_t currentMedalCount, std::int32_t medalLockCount,
                   bool isLocked, bool showSkillRating) override;
    void ToggleSkillRating(bool show) override;

protected:
    void Awake() override;
};

class PlayerMedalsView : public UIView {
    KILN_REFLECT(PlayerMedalsView)

public:
    PlayerMedalsView() = default;
    PlayerMedalsView(const PlayerMedalsView& other);
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<PlayerMedalsView>(*this); }

    std::function<void(bool)> OnSkillRatingToggled;
    engine::Ref<AnimatedToggle> _skillRatingToggle;
    engine::Ref<engine::Transform> _contentParent;
    engine::Ref<engine::GameObject> _contentPrefab;
    engine::Ref<LocalisedText> _driverName;
    engine::Ref<LocalisedText> _driverLevel;

    void Setup(const std::string& driverName, std::int32_t driverLevel, bool showSkillRating);
    void SetupRegion(std::int32_t regionIndex, const std::string& regionId, const std::string& regionHeaderImage,
                     bool isLocked);
    void SetupTier(std::int32_t regionIndex, std::int32_t tierIndex, const std::vector<Medal>& medals,
                   const std::vector<std::int32_t>& skillRatings, const std::vector<bool>& lockStates,
                   const std::string& localisedLockText, std::int32_t currentMedalCount, std::int32_t medalLockCount,
                   bool isLocked);
    void ToggleSkillRating(bool showSkillRating, bool snapToggle);
    std::size_t BlockCount() const { return mChildren.size(); }

protected:
    void Awake() override;

private:
    std::vector<IRegionRatingBlock*> mChildren;  // by region index; owned by their objects
};

// The medals page of a profile: the local player's, or a leaderboard row's.
// It is the profile screen's medal panel.
class PlayerMedalsController : public UIViewControllerOf<PlayerMedalsView, UIViewController>, public IPlayerMedalsPanel {
public:
    EventScreenSources Sources;
    // The row to show; none for the local player. Set by the profile screen.
    const XPLeaderboardResult* LeaderboardResult = nullptr;
    void SetLeaderboardResult(const XPLeaderboardResult* result) override { LeaderboardResult = result; }

    void DisplayLocalPlayer();
    void DisplayLeaderboardPlayer(const XPLeaderboardResult& leaderboardResult);
    using TierResultLookup = std::function<const PlayerData::TierResult*(const std::string& tierId)>;
    void AddReigons(const TitleData& titleData, const std::array<std::int32_t, 3>& medalTally,
                    const TierResultLookup& tierResults);
    void OnSkillRatingToggled(bool showSkillRating);

protected:
    void OnBeforeTransitionIn() override;
    void OnTransitionInComplete() override;
    void OnFocusRegained(const std::string& focusTag) override;
    void OnBeforeTransitionOut() override;
};

}  // namespace kiln
