/*
 * Fills the splash screens that present the reward of a daily race or Pro Cup event, looked up by
 * its UniqueId. Before moving in, each controller gathers the event's records with
 * ClaimedEvent::Find, works out the amounts and hands them to its view. The amounts come from the
 * player's claim record if there is one and are otherwise computed from the schedule item and the
 * track result. The daily splash shows a single sum itself, while the Pro Cup splash passes its
 * amounts to a child controller and takes no input until that child has focus.
 */
#include "screens/events/EventRewardSplashes.h"

#include "core/log/Logger.h"
#include "data/Globals.h"
#include "data/LocalisationData.h"
#include "data/MenuState.h"
#include "engine/rendering/Texture2D.h"
#include "screens/events/EventDates.h"
#include "screens/events/EventSeams.h"

namespace kiln {

// Returns an event only when its track, tier, region and player result are all found, so callers
// use those pointers unchecked. A matching item that lacks one does not end the search; a later
// item with the same id is still tried. The item pointer is borrowed from the schedule, so the
// result must not outlive it.
std::optional<ClaimedEvent> ClaimedEvent::Find(const TitleData& title, const PlayerData& player,
                                               const std::string& uniqueId) {
    for (const auto& item : title.DailyRaceSchedule()) {
        if (item->UniqueId() != uniqueId) continue;
        ClaimedEvent event;
        event.Item = item.get();
        event.Track = title.FindTrack(item->TrackId());
        if (event.Track == nullptr) continue;
        event.Tier = title.FindTier(event.Track->TierId());
        event.Region = title.FindRegion(event.Track->RegionId());
        event.Result = player.FindTrackResult(item->TrackId());
        if (event.Tier != nullptr && event.Region != nullptr && event.Result != nullptr) return event;
    }
    return std::nullopt;
}

// A claim record takes precedence for every figure, so the splash shows what was recorded even
// where a calculation made now would differ.
DailyRaceRewardAmount DailyRaceRewardAmount::For(const ClaimedEvent& event, const std::string& playerId,
                                                 const PlayerData::ClaimedDailyReward* paid) {
    const TitleData::DailyRaceScheduleItem& item = *event.Item;
    DailyRaceRewardAmount amount;
    // Set first, because the computed reward and rank below both read it.
    amount.SkillRating = paid != nullptr ? paid->SkillRating : event.Result->SkillRating();
    amount.Amount = paid != nullptr ? paid->RatingReward : item.CalculateRewardForSkillRating(amount.SkillRating);
    // The two rewards can be added only in one currency. A rating reward of 200 and a rank reward
    // of 50 give 250 when the ids match; otherwise the amount stays 200, the rank keeps its
    // default and an error is logged.
    if (item.CurrencyId() == item.RankCurrencyId()) {
        amount.Rank = paid != nullptr ? paid->Rank
                                      : item.CalculateRank(event.Track->TrackSkillGhosts(), event.Result->Time(),
                                                           amount.SkillRating, playerId, false);
        amount.Amount += paid != nullptr ? paid->RankReward : item.GetRewardForRank(amount.Rank);
    } else {
        Logger::LogError(item.UniqueId() + ": Expected matching currency ids. " + item.CurrencyId() + " - " +
                         item.RankCurrencyId());
    }
    return amount;
}

// Keeps the rating and rank rewards apart as well as summing them, since a cash rank reward has to
// be shown separately.
ProCupRewardAmount ProCupRewardAmount::For(const ClaimedEvent& event, const std::string& playerId,
                                           const PlayerData::ClaimedDailyReward* paid) {
    const TitleData::DailyRaceScheduleItem& item = *event.Item;
    ProCupRewardAmount amount;
    amount.SkillRating = paid != nullptr ? paid->SkillRating : event.Result->SkillRating();
    if (paid != nullptr) {
        amount.RatingReward = paid->RatingReward;
        amount.Rank = paid->Rank;
        amount.RankReward = paid->RankReward;
    } else {
        amount.RatingReward = item.CalculateRewardForSkillRating(amount.SkillRating);
        amount.Rank = item.CalculateRank(event.Track->TrackSkillGhosts(), event.Result->Time(), amount.SkillRating,
                                         playerId, false);
        amount.RankReward = item.GetRewardForRank(amount.Rank);
    }
    amount.Value = amount.RatingReward;
    // Cash is tested first, so a real-currency rank reward stays out of Value even if the rating
    // reward uses that currency too. With rewards of 200 and 50, Value is 200 for a cash prize and
    // 250 for matching currencies. Any other currency leaves it at 200 and logs an error, unless
    // the rank reward is zero.
    if (amount.RankReward > 0 && item.RankCurrencyId() == Globals::CurrencyId_Real) {
        amount.IsCashPrize = true;
    } else if (item.RankCurrencyId() == item.CurrencyId()) {
        amount.Value += amount.RankReward;
    } else if (amount.RankReward > 0) {
        Logger::LogError(item.UniqueId() + ": Unexpected currency ids.");
    }
    return amount;
}

// ---------------------------------------------------------------------------
// Views

void DailyRaceRewardSplashView::Setup(const std::string& trackNameText, const std::string& localisedEndDate,
                                      std::shared_ptr<const engine::Sprite> regionIcon, std::int32_t tierDifficulty,
                                      const Reward& reward, std::int32_t trackSkillRating, std::int32_t rank) {
    // Each widget may be unset; it is then skipped and the others are still filled.
    if (LocalisedText* text = _trackNameText.Get()) text->SetLocalisedText(trackNameText);
    if (LocalisedText* text = _dateText.Get()) text->SetLocalisedText(localisedEndDate);
    if (engine::Image* icon = _regionIcon.Get()) icon->SetSprite(std::move(regionIcon));
    if (TierDifficultyWidget* tier = _tierWidget.Get()) tier->Setup(tierDifficulty);
    if (SkillRatingWidget* badge = _skillRatingWidget.Get()) badge->Setup(Medal::None, trackSkillRating, rank, false, true);
    if (engine::Image* thumbnail = _rewardThumbnail.Get()) {
        // The sprite is made from the texture's name. Without a thumbnail it is set to null, so a
        // picture from an earlier reward does not linger.
        const engine::Texture2D* picture = reward.Thumbnail();
        thumbnail->SetSprite(picture != nullptr ? std::make_shared<const engine::Sprite>(engine::Sprite{picture->name()})
                                                : nullptr);
    }
    if (LocalisedText* text = _rewardText.Get()) text->SetParameter(static_cast<float>(reward.Value()), 0);
}

// Takes no reward, unlike the daily view: the Pro Cup amounts go to the child controller.
void DailyRaceProCupRewardSplashView::Setup(const std::string& trackNameText, const std::string& localisedEndDate,
                                            std::shared_ptr<const engine::Sprite> regionIcon,
                                            std::int32_t tierDifficulty, std::int32_t trackSkillRating,
                                            std::int32_t rank) {
    if (LocalisedText* text = _trackNameText.Get()) text->SetLocalisedText(trackNameText);
    if (LocalisedText* text = _dateText.Get()) text->SetLocalisedText(localisedEndDate);
    if (engine::Image* icon = _regionIcon.Get()) icon->SetSprite(std::move(regionIcon));
    if (TierDifficultyWidget* tier = _tierWidget.Get()) tier->Setup(tierDifficulty);
    if (SkillRatingWidget* badge = _skillRatingWidget.Get()) badge->Setup(Medal::None, trackSkillRating, rank, false, true);
}

namespace {

// Uses the short date form, and the invariant culture when there is no localisation data.
std::string EndDateText(const ClaimedEvent& event, const EventScreenSources& sources) {
    const engine::CultureInfo& culture = sources.Localisation != nullptr ? sources.Localisation->CurrentCulture()
                                                                         : engine::CultureInfo::InvariantCulture();
    return FormatEventDate(event.Item->EndDate(), culture, false);
}

// Both splashes call this last, so the texts Setup has just placed are part of the pass.
void Localise(UIView* view, const EventScreenSources& sources) {
    if (view != nullptr && sources.Localisation != nullptr) {
        sources.Localisation->LocaliseTransformHeirarchy(*view->transform(), false);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Daily splash

void DailyRaceRewardSplashController::OnBeforeTransitionIn() {
    const EventScreenSources sources = Sources.Resolve(*this);
    DailyRaceRewardSplashView* view = View();
    std::optional<ClaimedEvent> event;
    if (sources.Title != nullptr && sources.Player != nullptr) {
        event = ClaimedEvent::Find(*sources.Title, *sources.Player, UniqueId);
    }
    // If the event or one of its records is missing, the view keeps its content and the transition
    // goes on.
    if (event && view != nullptr) {
        const DailyRaceRewardAmount amount =
            DailyRaceRewardAmount::For(*event, sources.PlayerId, sources.Player->FindClaimedDailyReward(UniqueId));
        // The reward is set, localised and fetched before Setup, which reads its value and
        // thumbnail.
        mReward.Set(event->Item->CurrencyId(), amount.Amount);
        if (sources.Localisation != nullptr) mReward.Localise(*sources.Localisation);
        if (sources.Resources != nullptr) mReward.FetchResources(*sources.Resources);
        view->Setup(event->Track->FullName(), EndDateText(*event, sources), sources.Sprite(event->Region->IconImagePath()),
                    event->Track->TierDifficulty(), mReward, amount.SkillRating, amount.Rank);
    }
    Localise(view, sources);
}

// The resources are held until the splash is fully out, because the thumbnail is still on screen
// during the transition. Clearing the id means the next showing has to be given its own.
void DailyRaceRewardSplashController::OnTransitionOutComplete() {
    UniqueId.clear();
    mReward.ReleaseResources();
}

// ---------------------------------------------------------------------------
// Pro Cup splash

void DailyRaceProCupRewardSplashController::OnFirstTimeAddedToHeirarchy() {
    // Built once without a target; each showing fills in the child, which depends on the kind of
    // prize.
    mAddChildTransition = UITransitionProperties::AddChild(nullptr, nullptr, nullptr);
}

void DailyRaceProCupRewardSplashController::OnBeforeTransitionIn() {
    const EventScreenSources sources = Sources.Resolve(*this);
    DailyRaceProCupRewardSplashView* view = View();
    // Drops the child of an earlier showing, so neither the check at the end nor OnUpdate acts on
    // it.
    mAddChildTransition.ToController = nullptr;
    std::optional<ClaimedEvent> event;
    if (sources.Title != nullptr && sources.Player != nullptr) {
        event = ClaimedEvent::Find(*sources.Title, *sources.Player, UniqueId);
    }
    if (event && view != nullptr) {
        // Keeps the player from dismissing the splash before the reward view has come up; OnUpdate
        // turns input on again.
        view->SetInteractable(false);
        const ProCupRewardAmount amount =
            ProCupRewardAmount::For(*event, sources.PlayerId, sources.Player->FindClaimedDailyReward(UniqueId));
        view->Setup(event->Track->FullName(), EndDateText(*event, sources), sources.Sprite(event->Region->IconImagePath()),
                    event->Track->TierDifficulty(), amount.SkillRating, amount.Rank);
        UIViewController* child = amount.IsCashPrize ? _cashRewardViewController.Get() : _rewardViewController.Get();
        // A child without this interface is still added below, but receives no amounts.
        if (auto* reward = dynamic_cast<ICurrencyRewardView*>(child)) {
            // With a rating reward of 200 and a rank reward of 50, a cash prize passes 200 and 50,
            // while matching currencies pass 250 and 0.
            reward->SetCurrencyReward(event->Item->CurrencyId(), amount.Value, amount.IsCashPrize ? amount.RankReward : 0);
        }
        // The flag is saved as soon as it is set, so the confirmation still owed to the player
        // does not depend on a later save.
        if (amount.IsCashPrize && sources.Menu != nullptr) {
            sources.Menu->ShowRMPrizeConfirmation = true;
            sources.SaveMenuState();
        }
        if (child != nullptr) {
            // Must be set before the transition starts, and also tells OnUpdate which child to
            // wait for.
            mAddChildTransition.ToController = child;
            Transition(mAddChildTransition);
        }
    }
    // Without a reward view to wait for, the splash takes input at once, so the queue can go on.
    if (view != nullptr && !mAddChildTransition.ToController) view->SetInteractable(true);
    Localise(view, sources);
}

// Polls for the child's focus. Once input is on, the Interactable test fails and nothing more
// happens for this showing.
void DailyRaceProCupRewardSplashController::OnUpdate() {
    UIView* view = UIViewController::View();
    UIViewController* child = mAddChildTransition.ToController.Get();
    if (view != nullptr && !view->Interactable() && child != nullptr && child->HasFocus()) view->SetInteractable(true);
}

// The child target is left in place here and reset by the next transition in.
void DailyRaceProCupRewardSplashController::OnTransitionOutComplete() { UniqueId.clear(); }

}  // namespace kiln
