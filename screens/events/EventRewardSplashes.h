#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "data/Challenge.h"
#include "data/PlayerData.h"
#include "data/TitleData.h"
#include "screens/events/EventScreenSources.h"
#include "screens/events/RatingWidgets.h"
#include "screens/postrace/RewardSplash.h"
#include "ui/controllers/UIViewController.h"
#include "ui/transitions/UITransitionProperties.h"
#include "ui/views/UIAnimatedView.h"

namespace kiln {

// One claimed event as its splash shows it: the entry with its track, tier
// and region and the player's result on the track.
struct ClaimedEvent {
    const TitleData::DailyRaceScheduleItem* Item = nullptr;
    const TitleData::Track* Track = nullptr;
    const TitleData::Tier* Tier = nullptr;
    const TitleData::Region* Region = nullptr;
    const PlayerData::TrackResult* Result = nullptr;

    // None unless all of them are known.
    static std::optional<ClaimedEvent> Find(const TitleData& title, const PlayerData& player,
                                            const std::string& uniqueId);
};

// What a daily race paid: the rating reward plus, in the same currency, the
// rank reward. Taken from the claim's record when there is one; the rules
// are applied again only for a claim recorded without its amounts.
struct DailyRaceRewardAmount {
    std::int32_t Amount = 0;
    std::int32_t Rank = -1;
    std::int32_t SkillRating = -1;
    static DailyRaceRewardAmount For(const ClaimedEvent& event, const std::string& playerId,
                                     const PlayerData::ClaimedDailyReward* paid);
};

// What a Pro Cup event paid: a rating reward and a rank reward, the latter
// possibly a real-money prize shown on its own view.
struct ProCupRewardAmount {
    std::int32_t RatingReward = 0;
    std::int32_t Rank = -1;
    std::int32_t RankReward = 0;
    bool IsCashPrize = false;
    std::int32_t SkillRating = -1;
    // The amount the currency reward view shows.
    std::int32_t Value = 0;
    static ProCupRewardAmount For(const ClaimedEvent& event, const std::string& playerId,
                                  const PlayerData::ClaimedDailyReward* paid);
};

class DailyRaceRewardSplashView : public UIAnimatedView {
    KILN_REFLECT(DailyRaceRewardSplashView)

public:
    DailyRaceRewardSplashView() = default;
    DailyRaceRewardSplashView(const DailyRaceRewardSplashView& other) = default;
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<DailyRaceRewardSplashView>(*this);
    }

    engine::Ref<engine::Image> _regionIcon;
    engine::Ref<LocalisedText> _trackNameText;
    engine::Ref<TierDifficultyWidget> _tierWidget;
    engine::Ref<SkillRatingWidget> _skillRatingWidget;
    engine::Ref<engine::Image> _rewardThumbnail;
    engine::Ref<LocalisedText> _rewardText;
    engine::Ref<LocalisedText> _dateText;

    void Setup(const std::string& trackNameText, const std::string& localisedEndDate,
               std::shared_ptr<const engine::Sprite> regionIcon, std::int32_t tierDifficulty, const Reward& reward,
               std::int32_t trackSkillRating, std::int32_t rank);
};

class DailyRaceProCupRewardSplashView : public UIAnimatedView {
    KILN_REFLECT(DailyRaceProCupRewardSplashView)

public:
    DailyRaceProCupRewardSplashView() = default;
    DailyRaceProCupRewardSplashView(const DailyRaceProCupRewardSplashView& other) = default;
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<DailyRaceProCupRewardSplashView>(*this);
    }

    engine::Ref<engine::Image> _regionIcon;
    engine::Ref<LocalisedText> _trackNameText;
    engine::Ref<TierDifficultyWidget> _tierWidget;
    engine::Ref<SkillRatingWidget> _skillRatingWidget;
    engine::Ref<LocalisedText> _dateText;

    void Setup(const std::string& trackNameText, const std::string& localisedEndDate,
               std::shared_ptr<const engine::Sprite> regionIcon, std::int32_t tierDifficulty,
               std::int32_t trackSkillRating, std::int32_t rank);
};

// The splash of one claimed daily race: track, tier, date, final rating and
// rank, and the currency earned.
class DailyRaceRewardSplashController : public UIViewControllerOf<DailyRaceRewardSplashView, UIViewController>,
                                        public IEventRewardSplash {
public:
    std::string UniqueId;
    void SetUniqueId(const std::string& uniqueId) override { UniqueId = uniqueId; }
    EventScreenSources Sources;

    const Reward& ShownReward() const { return mReward; }

protected:
    void OnBeforeTransitionIn() override;
    void OnTransitionOutComplete() override;

private:
    Reward mReward;
};

// The splash of one claimed Pro Cup event; the reward shows on a child
// view, the cash-prize view when the rank prize is paid in real money.
class DailyRaceProCupRewardSplashController
    : public UIViewControllerOf<DailyRaceProCupRewardSplashView, UIViewController>,
      public IEventRewardSplash {
public:
    std::string UniqueId;
    void SetUniqueId(const std::string& uniqueId) override { UniqueId = uniqueId; }
    EventScreenSources Sources;
    // Both are ICurrencyRewardView screens.
    engine::Ref<UIViewController> _rewardViewController;
    engine::Ref<UIViewController> _cashRewardViewController;

    // The child the last opening chose; none when it opened none.
    UIViewController* ChosenRewardView() const { return mAddChildTransition.ToController.Get(); }

protected:
    void OnFirstTimeAddedToHeirarchy() override;
    void OnBeforeTransitionIn() override;
    void OnUpdate() override;
    void OnTransitionOutComplete() override;

private:
    UITransitionProperties mAddChildTransition;
};

}  // namespace kiln
