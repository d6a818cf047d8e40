/*
 * Works out skill ratings, medals, points, rank ownership, levels and league ratings from data
 * already held by the title and its tracks. The functions are const or static and change nothing,
 * so they can be called in any order once the data is set. Times are in milliseconds with smaller
 * being better, and 0 or less generally means no time. IsPlayerRanked builds on
 * CalculateTrackSkillRating, and the medal points build on the plain time points.
 */
#include "core/log/Logger.h"
#include "data/Globals.h"
#include "data/TitleData.h"

#include <algorithm>
#include <cmath>

namespace kiln {

std::int32_t TitleData::GhostMetadata::TrackSkillRating() const {
    return Globals::TrackLegendSkillRating - mRecord.Rating;
}

engine::TimeSpan TitleData::Track::TimeSinceStatisticDataSync() const {
    return UTCServerTime() - mStatisticDataSyncTime;
}

std::int32_t TitleData::Track::CalculateTrackSkillRating(const std::string& playerId, std::int32_t time) const {
    if (time <= 0) {
        return -1;
    }
    // Another player who equals a real legend's time is placed one below the legend rating. The
    // legend's own time goes on to the table instead.
    if (!mLegendIsFallback && time == mLegendTime && playerId != mLegendId) {
        return Globals::TrackLegendSkillRating - 1;
    }
    if (mTrackSkillRatings && mTrackSkillRatings->size() == static_cast<std::size_t>(Globals::PercentileSize)) {
        const std::vector<std::int32_t>& table = *mTrackSkillRatings;
        for (std::size_t i = 0; i < table.size(); ++i) {
            // The table runs from fastest to slowest, so the first entry that isn't faster
            // decides. With entries 60000 and 61500, a time of 61000 stops at index 1 and rates
            // PercentileSize - 1.
            if (table[i] >= time) {
                return Globals::PercentileSize - static_cast<std::int32_t>(i);
            }
        }
        return 0;
    }
    Logger::LogWarning("TrackSkillRatings data in improper format.");
    return 0;
}

Medal TitleData::Track::MedalForTime(const std::vector<std::int32_t>& medalTimes, std::int32_t time) {
    if (time <= 0) {
        return Medal::None;
    }
    // Gold is tried first because a time that meets its limit normally meets the slower ones as
    // well.
    for (Medal medal : {Medal::Gold, Medal::Silver, Medal::Bronze}) {
        const auto index = static_cast<std::size_t>(medal);
        if (index < medalTimes.size() && medalTimes[index] >= time) {
            return medal;
        }
    }
    return Medal::None;
}

std::int32_t TitleData::Track::PointsForTrackTime(std::int32_t finishTime, float xpPerMillisecond) const {
    if (mRecord.RaceType != kiln::RaceType::Campaign || finishTime <= 0) {
        return 0;
    }
    const auto underQualifying = static_cast<float>(mRecord.QualifyingTime - finishTime);
    // Rounds down before the cast, which matters below zero: -1.5 becomes -2, while the cast alone
    // would give -1.
    return static_cast<std::int32_t>(std::floor(underQualifying * xpPerMillisecond));
}

std::int32_t TitleData::Track::PointsForTrackTimeMedals(std::int32_t finishTime, float xpPerMillisecond) const {
    std::int32_t points = PointsForTrackTime(finishTime, xpPerMillisecond);
    if (mRecord.RaceType != kiln::RaceType::Campaign || finishTime == 0) {
        return points;
    }
    // No time (negative) counts as the qualifying time, for the bonuses too.
    const std::int32_t time = finishTime < 0 ? mRecord.QualifyingTime : finishTime;
    const std::size_t count = std::min(mRecord.MedalTimes.size(), mRecord.XPReward.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (mRecord.MedalTimes[i] >= time) {
            points += mRecord.XPReward[i];
        }
    }
    return points;
}

const TitleData::GhostMetadata* TitleData::Track::GetRankedGhost(std::int32_t rank) const {
    for (const auto& ghost : mTrackSkillGhosts) {
        if (ghost->Rank() == rank) {
            // The search ends at the first ghost of that rank, even if its rating is too low to be
            // returned.
            return ghost->TrackSkillRating() > Globals::Top10SkillRating ? ghost.get() : nullptr;
        }
    }
    return nullptr;
}

bool TitleData::Track::IsPlayerRanked(std::int32_t rank, std::int32_t time, const std::string& id) const {
    if (mTrackSkillGhosts.empty() || CalculateTrackSkillRating(id, time) <= Globals::Top10SkillRating) {
        return false;
    }
    const GhostMetadata* holder = nullptr;
    for (const auto& ghost : mTrackSkillGhosts) {
        if (ghost->Rank() == rank) {
            holder = ghost.get();
            break;
        }
    }
    // Nobody holds the rank, so a player rated high enough takes it.
    if (holder == nullptr) {
        return true;
    }
    if (time <= 0) {
        return false;
    }
    if (time < holder->Time()) {
        return true;
    }
    if (time == holder->Time() && holder->IsFallback()) {
        return true;
    }
    // A slower or equal time only counts if the player is already the holder.
    return holder->Id() == id;
}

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
    // A rank beyond the known board size extends the board, which keeps the difference below from
    // going negative.
    const std::int32_t size = currentRank > maximumRank ? currentRank : maximumRank;
    // Prevents a division by zero for a board of one.
    if (size < 2) {
        return 0.0f;
    }
    // A 64-bit product: boards beyond 21 million players would overflow 32 bits.
    const auto rating =
        static_cast<std::int32_t>(static_cast<std::int64_t>(size - currentRank) * 100 / (size - 1));
    return std::floor(static_cast<float>(rating) / 0.1f) * 0.1f;
}

}  // namespace kiln
