#include "data/Globals.h"
#include "data/TitleData.h"
#include "engine/log/Log.h"

#include <algorithm>

namespace kiln {
namespace {

// Server dates are UTC whatever the device's culture or zone: ISO 8601, and
// a text without a zone designator is read as UTC too.
std::optional<engine::DateTime> ParseServerDate(const std::string& text) {
    const std::optional<engine::DateTime> parsed = engine::DateTime::TryParse(text);
    if (!parsed) {
        return std::nullopt;
    }
    return engine::DateTime(parsed->Ticks(), engine::DateTimeKind::Utc);
}

}  // namespace

template <typename ScheduleData>
void TitleData::RaceScheduleItem<ScheduleData>::SetData(std::string id, ScheduleData scheduleData) {
    mUniqueId = std::move(id);
    mData = std::move(scheduleData);
    const std::int32_t hash = mData.ContentHash();
    if (mHash == hash) {
        return;
    }
    mHash = hash;
    const std::optional<engine::DateTime> start = ParseServerDate(mData.StartDateUTC);
    const std::optional<engine::DateTime> end = ParseServerDate(mData.EndDateUTC);
    const std::optional<engine::DateTime> claimStart = ParseServerDate(mData.RewardClaimStartDateUTC);
    const std::optional<engine::DateTime> expire = ParseServerDate(mData.RewardExpireDateUTC);
    mDatesValid = start && end && claimStart && expire;
    if (!mDatesValid) {
        engine::Log::Error("Schedule entry " + mUniqueId + " has a date that does not parse (\"" +
                           mData.StartDateUTC + "\", \"" + mData.EndDateUTC + "\", \"" +
                           mData.RewardClaimStartDateUTC + "\", \"" + mData.RewardExpireDateUTC +
                           "\"); it takes part in no lookup.");
    }
    mStartDate = start.value_or(engine::DateTime::MinValue);
    mEndDate = end.value_or(engine::DateTime::MinValue);
    mRewardClaimStartDate = claimStart.value_or(engine::DateTime::MinValue);
    mRewardExpireDate = expire.value_or(engine::DateTime::MinValue);
}

template class TitleData::RaceScheduleItem<TitleData::DailyRaceScheduleData>;

bool TitleData::DailyRaceScheduleItem::CanClaimRewards(engine::DateTime now) const {
    return DatesValid() && RewardClaimStartDate() <= now && now <= RewardExpireDate();
}

std::int32_t TitleData::DailyRaceScheduleItem::CalculateRewardForSkillRating(std::int32_t trackSkillRating) const {
    const std::vector<std::int32_t>& tiers = RewardTiers();
    if (tiers.empty()) {
        return 0;  // no reward for any rating
    }
    const std::int32_t last = static_cast<std::int32_t>(tiers.size()) - 1;
    const std::int32_t bucket = std::clamp(trackSkillRating / Globals::DailyRaceSkillRatingBucketSize, 0, last);
    return tiers[static_cast<std::size_t>(bucket)];
}

std::int32_t TitleData::DailyRaceScheduleItem::CalculateRank(
    const std::vector<std::shared_ptr<GhostMetadata>>& trackSkillGhosts, std::int32_t time,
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
    return rewards[rewards.size() - 1 - static_cast<std::size_t>(rank)];
}

std::int32_t TitleData::DailyRaceScheduleItem::Priority() const {
    return static_cast<std::int32_t>(Category()) + (Regions() ? 1 : 0);
}

bool TitleData::DailyRaceScheduleItem::ResolveData(std::string_view playerCountryCode) const {
    if (!Regions()) {
        return true;
    }
    const std::vector<std::string>& regions = *Regions();
    return std::find(regions.begin(), regions.end(), playerCountryCode) != regions.end();
}

}  // namespace kiln
