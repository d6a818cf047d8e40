#pragma once

#include "engine/fields/EnumInfo.h"
#include "engine/fields/FieldTable.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/palette/PaletteLibrary.h"
#include "data/Enumerations.h"
#include "data/TitleData.h"
#include "engine/routines/Routine.h"
#include "engine/scene/Component.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "frontend/menu/screens/RegionSelect.h"
#include "race/modes/TimeTrialRules.h"
#include "race/ui/RaceOverviewView.h"
#include "ui/sequences/PlayablesController.h"
#include "ui/widgets/LocalisedText.h"
#include "ui/widgets/TimeText.h"

namespace kiln {

// Plays a state on a player that may be absent.
void PlayState(PlayablesController* controller, const std::string& state);

// One badge: the medal won on a track, or its skill rating with the colour of
// its band, a rank sprite for the top ranks and a legend state at 100; or the
// locked or empty state when there is nothing to show.
class SkillRatingWidget : public engine::Component, public engine::Reflected {
    KILN_REFLECT(SkillRatingWidget)

public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<SkillRatingWidget>(*this); }

    std::string DefaultStateAnimationName = "State_Default";
    std::string LockedStateAnimationName = "State_Locked";
    std::string MedalStateAnimationName = "State_Medal";
    std::string SkillRatingStateAnimationName = "State_SkillRating";
    std::string SkillRatingLegendStateAnimationName = "State_SkillRating_Legend";

    engine::Ref<PlayablesController> _playablesController;
    engine::Ref<engine::Image> _medalImage;
    engine::Ref<LocalisedText> _skillRating;
    std::vector<std::shared_ptr<const engine::Sprite>> _medalImages;  // indexed by Medal
    std::shared_ptr<const engine::Sprite> _qualifyingImage;
    std::shared_ptr<const engine::Sprite> _trackLegendImage;
    std::vector<std::shared_ptr<const engine::Sprite>> _rankImages;  // 0 = first
    // Entry 0: rating 100 and ranked badges; entry e: ratings 10 × (10 − e) to 10 × (10 − e) + 9.
    std::vector<PaletteColorField> _trackSkillRatingColors;
    engine::Ref<engine::Image> _trackSkillRatingImage;

    void Setup(Medal medal, std::int32_t trackSkillRating, std::int32_t rank, bool isLocked, bool showSkillRating);
    void ToggleSkillRating(bool show);
    void Unlock();

    engine::Color Color() const;
    // The state last asked for and the colour entry of the rating image (-1: the default colour).
    const std::string& ShownState() const { return mShownState; }
    int ColorIndex() const { return mColorIndex; }
    // The colour entry of a rating in the rating view, clamped to the list.
    static int ColorIndexForRating(std::int32_t trackSkillRating);

protected:
    void Awake() override;

private:
    void Show(const std::string& state);
    void SetRatingColor(int index);
    void SetMedalSprite(const std::shared_ptr<const engine::Sprite>& sprite);

    Medal mMedal = Medal::None;
    std::int32_t mTrackSkillRating = -1;
    std::int32_t mRank = -1;
    engine::Color mDefaultColor = engine::Color::White();
    bool mIsLocked = false;
    bool mIsShowingSkillRating = false;
    std::string mShownState;
    int mColorIndex = -1;
};

// The reward texts of a ladder row or line segment: one text holding both
// amounts when the currencies match, else two.
void SetupRewardTexts(LocalisedText* rewardText, LocalisedText* alternateRewardText, PlayablesController* rewardPlayer,
                      const std::string& currencyStringId, std::int32_t rewardValue,
                      const std::string& alternateCurrencyStringId, std::int32_t alternateRewardValue,
                      const std::string& oneRewardState, const std::string& twoRewardsState);

// One row of a ranking or rating ladder.
class SkillRatingStackerPanel : public engine::Component, public engine::Reflected {
    KILN_REFLECT(SkillRatingStackerPanel)

public:
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<SkillRatingStackerPanel>(*this);
    }

    engine::Ref<PlayablesController> _playablesController;
    engine::Ref<PlayablesController> _rewardPlayablesController;
    engine::Ref<SkillRatingWidget> _skillRating;
    engine::Ref<TimeText> _timeText;
    engine::Ref<LocalisedText> _percentageText;
    engine::Ref<LocalisedText> _rewardText;
    engine::Ref<LocalisedText> _alternateRewardText;
    engine::Ref<LocalisedText> _nameText;
    std::string IdleAnimation = "State_Idle";
    std::string CompletedAnimation = "State_Completed";
    std::string OwnedAnimation = "State_Owned";
    std::string OneRewardAnimationState = "State_One";
    std::string TwoRewardsAnimationState = "State_Two";

    std::int32_t Time = 0;
    bool PlayerOwned = false;

    void Setup(std::int32_t personalBestTime, std::int32_t skillRating, std::int32_t rank, std::int32_t time,
               const std::string& currencyStringId, std::int32_t rewardValue,
               const std::string& alternateCurrencyStringId, std::int32_t alternateRewardValue,
               const std::string& playerName, bool playerOwned);
};

// One segment of the post-race skill-rating line.
class SkillRatingTimelineWidget : public engine::Component, public engine::Reflected {
    KILN_REFLECT(SkillRatingTimelineWidget)

public:
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<SkillRatingTimelineWidget>(*this);
    }

    engine::Ref<PlayablesController> _playablesController;
    engine::Ref<TimeText> _timeText;
    engine::Ref<LocalisedText> _rewardText;
    engine::Ref<LocalisedText> _alternateRewardText;
    engine::Ref<engine::Image> _arrowPip;
    engine::Ref<SkillRatingWidget> _skillRatingWidget;
    engine::Ref<PlayablesController> _rewardPlayablesController;
    std::string IdleAnimationState = "State_Idle";
    std::string ActiveAnimationState = "State_Active";
    std::string NextAnimationState = "State_Next";
    std::string OneRewardAnimationState = "State_One";
    std::string TwoRewardsAnimationState = "State_Two";

    std::int32_t Time = 0;  // rounded to 10 ms

    void Setup(std::int32_t playerPersonalBestTime, std::int32_t time, std::int32_t skillRating, std::int32_t rank,
               const std::string& currencyStringId, std::int32_t rewardAmount,
               const std::string& alternateCurrencyStringId, std::int32_t alternateRewardValue, bool isPlayerPanel);
    static std::int32_t RoundTimeToCentiseconds(std::int32_t time);
};

// The difficulty icon and colours of a tier; also the race overview's badge.
class TierDifficultyWidget : public engine::Component, public engine::Reflected, public IRaceOverviewDifficultyWidget {
    KILN_REFLECT(TierDifficultyWidget)

public:
    struct DifficultyComponents {
        std::shared_ptr<const engine::Sprite> Image;
        PaletteColorField Color;
        PaletteColorField SecondaryColor;
    };

    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<TierDifficultyWidget>(*this); }

    engine::Ref<engine::Image> _image;
    std::vector<DifficultyComponents> _difficultyTiers;  // one per TierDifficulty

    // An index outside the list is logged and leaves the widget as it was.
    void Setup(std::int32_t difficulty) override;
    std::int32_t SelectedTier() const { return mSelectedTier; }
    engine::Color Color() const;
    // White when the selected entry is missing.
    engine::Color PrimaryColor() override;
    engine::Color SecondaryColor() override;

private:
    DifficultyComponents* Selected();
    std::int32_t mSelectedTier = -1;
};

// A tier card: one badge per track, the lock text, and the lock and unlock animation.
// It is the region card's tier card.
class TierRatingWidget : public engine::Component, public engine::Reflected, public ITierRatingCard {
    KILN_REFLECT(TierRatingWidget)

public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<TierRatingWidget>(*this); }

    float _unlockAnimationDelay = 0.5f;
    engine::Ref<PlayablesController> _lockStatePlayablesController;
    std::vector<engine::Ref<SkillRatingWidget>> _medalSlots;
    engine::Ref<LocalisedText> _medalLockText;
    engine::Ref<PlayablesController> _attentionPlayablesController;
    engine::Ref<LocalisedText> _completeableChallengeCount;
    engine::Ref<LocalisedText> _attentionCurrencyAmountText;
    std::string UnlockedAnimationState = "State_Unlocked";
    std::string UnlockedChallengeAnimationState = "State_Unlocked_Challenge";
    std::string LockedAnimationState = "State_Locked";
    std::string IdleAnimationState = "State_Idle";
    std::string DisabledAnimationState = "State_Disabled";
    std::string UnlockedAnimationTransition = "Transition_LockedToDefault";

    void Setup(const std::vector<Medal>& medals, const std::vector<std::int32_t>& skillRatings,
               const std::vector<bool>& lockStates, const std::string& localisedLockText,
               std::int32_t currentMedalCount, std::int32_t medalLockCount, bool showSkillRating, bool isLocked,
               std::int32_t completeableChallenges, std::int32_t challengeCurrencyValue);
    void Setup(const TierCardSetup& setup) override;
    void PlayUnlock(PlayablesController* waitForController) override;
    void ToggleSkillRating(bool show) override;
    bool IsAnimating() const override { return mActiveUnlock.IsRunning(); }

private:
    engine::Routine Unlock(engine::Ref<PlayablesController> waitFor);
    const std::string& UnlockedState() const;

    engine::RoutineHandle mActiveUnlock;
    bool mHasChallenges = false;
};

// How many medals of which kind unlock a tier.
class MedalLockWidget : public engine::Component, public engine::Reflected {
    KILN_REFLECT(MedalLockWidget)

public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<MedalLockWidget>(*this); }

    engine::Ref<LocalisedText> _medalLockText;
    engine::Ref<engine::Image> _requiredMedalType;
    std::shared_ptr<const engine::Sprite> _bronzeSprite;
    std::shared_ptr<const engine::Sprite> _silverSprite;
    std::shared_ptr<const engine::Sprite> _goldSprite;
    std::string _bronzeMedalStringId;
    std::string _silverMedalStringId;
    std::string _goldMedalStringId;

    void Setup(Medal medalLockType, std::int32_t currentMedals, std::int32_t medalLockCount);
    std::string GetMedalString(Medal medal) const;
    std::shared_ptr<const engine::Sprite> GetMedalSprite(Medal medal) const;
};

// A tier button: name, icon, difficulty and the number of tracks left.
class TierSelectorWidget : public engine::Component, public engine::Reflected {
    KILN_REFLECT(TierSelectorWidget)

public:
    TierSelectorWidget() = default;
    TierSelectorWidget(const TierSelectorWidget& other);
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<TierSelectorWidget>(*this); }

    std::function<void(const std::string&)> OnSelected;
    engine::Ref<engine::Button> _button;
    engine::Ref<LocalisedText> _tierName;
    engine::Ref<LocalisedText> _tracksRemainingLabel;
    engine::Ref<engine::Image> _regionIcon;
    engine::Ref<TierDifficultyWidget> _tierDifficultyWidget;
    engine::Ref<engine::Image> _underlinePrimary;
    engine::Ref<engine::Image> _underlineSecondary;

    void Setup(const TitleData::Tier& tierData, std::shared_ptr<const engine::Sprite> regionIcon,
               std::int32_t availableTracks);

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    std::string mTierId;
    int mClickListener = 0;
};

// The race HUD's target badge: the medal or rating ghost that the campaign
// and daily target rule picked, shown on a rating badge.
void ShowRaceTarget(SkillRatingWidget& widget, const CampaignRaceTarget::Display& display);

}  // namespace kiln
