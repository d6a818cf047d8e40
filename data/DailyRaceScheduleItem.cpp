/*
 * Answers which scheduled races are running, last ended, claimable or coming, and what a result in
 * one of them pays. The lookups walk mDailyRaceScheduleItems in stored order and return pointers
 * to items the list still owns, so a pointer must not outlive its item. Those that depend on time
 * read the server time once per call and compare the items with that one moment. The item methods
 * also supply the region test and priority by which a schedule can be thinned.
 */
#include "data/Globals.h"
#include "data/TitleData.h"

#include <algorithm>

namespace kiln {
namespace {

// A server date that did not parse is left at MinValue (no real schedule
// date). A window with such an end is never open, never ended and never
// claimable, so one bad text cannot make an entry run or pay for ever.
bool IsDate(engine::DateTime date) { return date != engine::DateTime::MinValue; }

bool HasRaceWindow(const TitleData::DailyRaceScheduleItem& item) {
    return IsDate(item.StartDate()) && IsDate(item.EndDate());
}

}  // namespace

const TitleData::DailyRaceScheduleItem* TitleData::CurrentDailyRaceScheduleItem() const {
    const engine::DateTime now = UTCServerTime();
    for (const auto& item : mDailyRaceScheduleItems) {
        // The start is inclusive and the end exclusive, so when one race ends as the next begins,
        // only the next is current.
        if (HasRaceWindow(*item) && item->StartDate() <= now && now < item->EndDate()) {
            return item.get();
        }
    }
    return nullptr;
}

const TitleData::DailyRaceScheduleItem* TitleData::PreviousDailyRaceScheduleItem() const {
    const engine::DateTime now = UTCServerTime();
    const DailyRaceScheduleItem* previous = nullptr;
    for (const auto& item : mDailyRaceScheduleItems) {
        // Strictly later, so the first in start order keeps a tie.
        if (HasRaceWindow(*item) && item->EndDate() < now && (previous == nullptr || item->EndDate() > previous->EndDate())) {
            previous = item.get();
        }
    }
    return previous;
}

std::vector<const TitleData::DailyRaceScheduleItem*> TitleData::ClaimableDailyRaceScheduleItems() const {
    const engine::DateTime now = UTCServerTime();
    std::vector<const DailyRaceScheduleItem*> claimable;
    for (const auto& item : mDailyRaceScheduleItems) {
        if (item->CanClaimRewards(now)) {
            claimable.push_back(item.get());
        }
    }
    return claimable;
}

const TitleData::DailyRaceScheduleItem* TitleData::NextProCupCashScheduleItem() const {
    const engine::DateTime now = UTCServerTime();
    for (const auto& item : mDailyRaceScheduleItems) {
        // Takes the first match in list order, which is the nearest one only while the list is
        // sorted by start.
        if (item->Category() == LimitedSeriesType::ProCup && item->RankCurrencyId() == Globals::CurrencyId_Real &&
            item->StartDate() > now) {
            return item.get();
        }
    }
    return nullptr;
}

const TitleData::DailyRaceScheduleItem* TitleData::GetDailyRaceScheduleItem(const std::string& uniqueId) const {
    for (const auto& item : mDailyRaceScheduleItems) {
        if (item->UniqueId() == uniqueId) {
            return item.get();
        }
    }
    return nullptr;
}

const TitleData::DailyRaceScheduleItem* TitleData::GetDailyRaceScheduleItemForTrack(const std::string& trackId) const {
    for (const auto& item : mDailyRaceScheduleItems) {
        if (item->TrackId() == trackId) {
            return item.get();
        }
    }
    return nullptr;
}

bool TitleData::DailyRaceScheduleItem::CanClaimRewards() const { return CanClaimRewards(UTCServerTime()); }

bool TitleData::DailyRaceScheduleItem::CanClaimRewards(engine::DateTime now) const {
    // Both ends count, so a claim at the exact expiry moment still passes.
    return IsDate(RewardClaimStartDate()) && IsDate(RewardExpireDate()) && RewardClaimStartDate() <= now &&
           now <= RewardExpireDate();
}

std::int32_t TitleData::DailyRaceScheduleItem::CalculateRewardForSkillRating(std::int32_t trackSkillRating) const {
    const std::vector<std::int32_t>& tiers = RewardTiers();
    if (tiers.empty()) {
        return 0;  // no reward for any rating
    }
    const std::int32_t last = static_cast<std::int32_t>(tiers.size()) - 1;
    // Integer division picks the tier, and the clamp sends negative ratings to the first and very
    // high ones to the last: with 4 tiers a quotient of 7 gives index 3.
    const std::int32_t bucket = std::clamp(trackSkillRating / Globals::DailyRaceSkillRatingBucketSize, 0, last);
    return tiers[static_cast<std::size_t>(bucket)];
}

// Expects ghosts ordered from the best rank down; -1 means no paid rank. With ghosts ranked 0, 1,
// 2 at 60000, 61000, 62000 and 5 rewards, a new player's 61500 takes rank 2 and 63000 the free
// rank 3; 61000 takes rank 1 with matchOnTime, otherwise 2.
std::int32_t TitleData::DailyRaceScheduleItem::CalculateRank(
    const std::vector<std::unique_ptr<GhostMetadata>>& trackSkillGhosts, std::int32_t time,
    std::int32_t trackSkillRating, const std::string& playerId, bool matchOnTime) const {
    if (time < 0 || trackSkillRating < Globals::Top10SkillRating) {
        return -1;
    }
    const auto rankCount = static_cast<std::int32_t>(RankRewards().size());
    for (const auto& ghost : trackSkillGhosts) {
        if (ghost->Rank() >= rankCount) {
            break;
        }
        if (time < ghost->Time() || (matchOnTime && time == ghost->Time())) {
            return ghost->Rank();
        }
        // Checked after the time test, so a player no faster than their own stored ghost keeps its
        // rank instead of falling below it.
        if (ghost->Id() == playerId) {
            return ghost->Rank();
        }
    }
    if (trackSkillGhosts.size() < RankRewards().size()) {
        return static_cast<std::int32_t>(trackSkillGhosts.size());
    }
    return -1;
}

std::int32_t TitleData::DailyRaceScheduleItem::GetRewardForRank(std::int32_t rank) const {
    const std::vector<std::int32_t>& rewards = RankRewards();
    if (rank < 0 || static_cast<std::size_t>(rank) >= rewards.size()) {
        return 0;
    }
    // Rewards are stored from the worst paid rank to the best, so {10, 20, 50} pays 50 for rank 0
    // and 10 for rank 2.
    return rewards[rewards.size() - 1 - static_cast<std::size_t>(rank)];
}

std::int32_t TitleData::DailyRaceScheduleItem::Priority() const {
    // The extra point lets a regional entry outrank one of the same category without regions.
    return static_cast<std::int32_t>(Category()) + (Regions() ? 1 : 0);
}

bool TitleData::DailyRaceScheduleItem::ResolveData(const std::string& playerCountryCode) const {
    if (!Regions()) {
        return true;
    }
    const std::vector<std::string>& regions = *Regions();
    return std::find(regions.begin(), regions.end(), playerCountryCode) != regions.end();
}

}  // namespace kiln
