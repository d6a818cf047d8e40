#include "data/TitleData.h"

#include "data/Globals.h"
#include "engine/text/StringHash.h"

#include <cmath>

namespace kiln {

KILN_FIELD_TABLE(TitleData::TitleParameters, engine::Reflected, KILN_FIELD(XPPerLevel), KILN_FIELD(XPPerMillisecond),
                 KILN_FIELD(BenchmarkId), KILN_FIELD(TierDatabaseVersion), KILN_FIELD(ChallengeRefreshDuration),
                 KILN_FIELD(ChallengesVersion), KILN_FIELD(ChallengeTypeLimit), KILN_FIELD(MaximumActiveChallenges),
                 KILN_FIELD(ECPerLevel))
KILN_FIELD_TABLE(TitleData::RaceScheduleData, engine::Reflected, KILN_FIELD(TrackId), KILN_FIELD(TrackDataId),
                 KILN_FIELD(StatisticName), KILN_FIELD(StartDateUTC), KILN_FIELD(EndDateUTC),
                 KILN_FIELD(RewardClaimStartDateUTC), KILN_FIELD(RewardExpireDateUTC))
KILN_FIELD_TABLE(TitleData::DailyRaceScheduleData, TitleData::RaceScheduleData, KILN_FIELD(Category),
                 KILN_FIELD(CurrencyId), KILN_FIELD(RewardTiers), KILN_FIELD(RankCurrencyId), KILN_FIELD(RankRewards),
                 KILN_FIELD(Regions))
KILN_FIELD_TABLE(TitleData::StatisticData, engine::Reflected, KILN_FIELD(Percentiles), KILN_FIELD(Name),
                 KILN_FIELD(Size), KILN_FIELD(Version))
KILN_FIELD_TABLE(TitleData::GhostData, engine::Reflected, KILN_FIELD(Id), KILN_FIELD(Name), KILN_FIELD(Time),
                 KILN_FIELD(Rating), KILN_FIELD(Rank), KILN_FIELD(StatisticName), KILN_FIELD(StatisticVersion),
                 KILN_FIELD(VerifiedGhost))
KILN_FIELD_TABLE(TitleData::TrackData, engine::Reflected, KILN_FIELD(RegionId), KILN_FIELD(TierId),
                 KILN_FIELD(SceneName), KILN_FIELD(RaceType), KILN_FIELD(QualifyingTime), KILN_FIELD(MedalTimes),
                 KILN_FIELD(XPReward))
KILN_FIELD_TABLE(TitleData, Database, KILN_PRIVATE_FIELD(mParameters))

namespace {

// Content hashes: 1, then every number, flag and array element and every
// non-empty text mixed in by exclusive or (an integer hashes to itself).
void HashText(std::int32_t& hash, const std::string& text) {
    if (!text.empty()) {
        hash ^= engine::StringHash(text);
    }
}

void HashInts(std::int32_t& hash, const std::vector<std::int32_t>& values) {
    for (std::int32_t value : values) {
        hash ^= value;
    }
}

}  // namespace

std::int32_t TitleData::RaceScheduleData::BaseContentHash() const {
    std::int32_t hash = 1;
    HashText(hash, TrackId);
    HashText(hash, TrackDataId);
    HashText(hash, StatisticName);
    HashText(hash, StartDateUTC);
    HashText(hash, EndDateUTC);
    HashText(hash, RewardClaimStartDateUTC);
    HashText(hash, RewardExpireDateUTC);
    return hash;
}

std::int32_t TitleData::DailyRaceScheduleData::ContentHash() const {
    std::int32_t hash = BaseContentHash();
    hash ^= static_cast<std::int32_t>(Category);
    HashText(hash, CurrencyId);
    HashInts(hash, RewardTiers);
    HashText(hash, RankCurrencyId);
    HashInts(hash, RankRewards);
    if (Regions) {
        for (const std::string& region : *Regions) {
            HashText(hash, region);
        }
    }
    return hash;
}

std::int32_t TitleData::GhostData::ContentHash() const {
    std::int32_t hash = 1;
    HashText(hash, Id);
    HashText(hash, Name);
    hash ^= Time;
    hash ^= Rating;
    hash ^= Rank;
    HashText(hash, StatisticName);
    hash ^= StatisticVersion;
    hash ^= VerifiedGhost ? 1 : 0;
    return hash;
}

TitleData::TitleData() = default;
TitleData::~TitleData() = default;

std::int32_t TitleData::LevelForPoints(std::int32_t points) const {
    if (!mParameters || mParameters->XPPerLevel <= 0) {
        return 1;
    }
    return points / mParameters->XPPerLevel + 1;
}

std::int32_t TitleData::PointsForLevel(std::int32_t level) const {
    if (!mParameters || mParameters->XPPerLevel <= 0) {
        return 0;
    }
    return mParameters->XPPerLevel * (level - 1);
}

float TitleData::CalculateLeagueRating(std::int32_t currentRank) const {
    return CalculateLeagueRating(currentRank, mXPLeaderboardSize);
}

float TitleData::CalculateLeagueRating(std::int32_t currentRank, std::int32_t maximumRank) {
    const std::int32_t size = currentRank > maximumRank ? currentRank : maximumRank;
    if (size < 2) {
        return 0.0f;
    }
    // 64-bit product: boards beyond 21 million players would overflow 32 bits.
    const auto rating =
        static_cast<std::int32_t>(static_cast<std::int64_t>(size - currentRank) * 100 / (size - 1));
    return std::floor(static_cast<float>(rating) / 0.1f) * 0.1f;
}

TitleData::DailyRaceScheduleItem* TitleData::CurrentDailyRaceScheduleItem(engine::DateTime now) const {
    for (const auto& item : mDailyRaceSchedule) {
        if (item->DatesValid() && item->StartDate() <= now && now < item->EndDate()) {
            return item.get();
        }
    }
    return nullptr;
}

TitleData::DailyRaceScheduleItem* TitleData::PreviousDailyRaceScheduleItem(engine::DateTime now) const {
    DailyRaceScheduleItem* previous = nullptr;
    for (const auto& item : mDailyRaceSchedule) {
        // Strictly later, so the first in start order keeps a tie.
        if (item->DatesValid() && item->EndDate() < now &&
            (previous == nullptr || item->EndDate() > previous->EndDate())) {
            previous = item.get();
        }
    }
    return previous;
}

TitleData::DailyRaceScheduleItem* TitleData::NextProCupCashScheduleItem(engine::DateTime now) const {
    for (const auto& item : mDailyRaceSchedule) {
        if (item->DatesValid() && item->Category() == LimitedSeriesType::ProCup &&
            item->RankCurrencyId() == Globals::CurrencyId_Real && item->StartDate() > now) {
            return item.get();
        }
    }
    return nullptr;
}

TitleData::DailyRaceScheduleItem* TitleData::GetDailyRaceScheduleItem(std::string_view uniqueId) const {
    for (const auto& item : mDailyRaceSchedule) {
        if (item->UniqueId() == uniqueId) {
            return item.get();
        }
    }
    return nullptr;
}

TitleData::DailyRaceScheduleItem* TitleData::GetDailyRaceScheduleItemForTrack(std::string_view trackId) const {
    for (const auto& item : mDailyRaceSchedule) {
        if (item->TrackId() == trackId) {
            return item.get();
        }
    }
    return nullptr;
}

}  // namespace kiln
