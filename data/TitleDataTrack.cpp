#include "data/Globals.h"
#include "data/TitleData.h"
#include "engine/log/Log.h"
#include "engine/text/StringHash.h"

#include <algorithm>
#include <cmath>

namespace kiln {

std::int32_t TitleData::GhostMetadata::TrackSkillRating() const {
    return Globals::TrackLegendSkillRating - Data.Rating;
}

std::int32_t TitleData::GhostMetadata::HashKey() const {
    std::int32_t hash = Data.Time ^ 1;
    if (!Data.Id.empty()) {
        hash ^= engine::StringHash(Data.Id);
    }
    if (!TrackId.empty()) {
        hash ^= engine::StringHash(TrackId);
    }
    return hash;
}

void TitleData::Track::SetData(std::string id, TrackData record) {
    mId = std::move(id);
    mData = std::move(record);
}

void TitleData::Track::SetStatisticData(const StatisticData* statisticData, engine::DateTime now) {
    if (statisticData == nullptr) {
        return;
    }
    mStatisticsTime = now;
    mStatisticName = statisticData->Name;
    mStatisticVersion = statisticData->Version;
    mStatisticPlayerCount = statisticData->Size;
    mTrackSkillRatings = statisticData->Percentiles;
}

void TitleData::Track::SetGhostData(const std::string& benchmarkPlayerId,
                                    const std::vector<GhostData>* trackSkillGhosts) {
    if (trackSkillGhosts != nullptr) {
        const std::vector<GhostData>& ghosts = *trackSkillGhosts;
        if (mTrackSkillGhosts.size() > ghosts.size()) {
            mTrackSkillGhosts.resize(ghosts.size());
        }
        for (std::size_t i = 0; i < ghosts.size(); ++i) {
            if (i == mTrackSkillGhosts.size()) {
                mTrackSkillGhosts.push_back(std::make_shared<GhostMetadata>());
            }
            GhostMetadata& ghost = *mTrackSkillGhosts[i];
            ghost.Data = ghosts[i];
            ghost.TrackId = mId;
            ghost.IsFallback = false;
            ghost.Hash = ghosts[i].ContentHash();
            const std::int32_t rating = ghosts[i].Rating;
            ghost.IsRatingGhost = mTrackSkillRatings && rating >= 0 &&
                                  static_cast<std::size_t>(rating) < mTrackSkillRatings->size() &&
                                  (*mTrackSkillRatings)[static_cast<std::size_t>(rating)] == ghosts[i].Time;
        }
        // Stable, so equal ratings keep the server's order on every run.
        std::stable_sort(mTrackSkillGhosts.begin(), mTrackSkillGhosts.end(),
                         [](const auto& a, const auto& b) { return a->Data.Rating < b->Data.Rating; });
    }

    if (!mTrackSkillGhosts.empty() && mTrackSkillGhosts.front()->Data.Rating == 0) {
        const GhostMetadata& legend = *mTrackSkillGhosts.front();
        mLegendId = legend.Data.Id;
        mLegendName = legend.Data.Name;
        mLegendTime = legend.Data.Time;
        mLegendIsFallback = legend.Data.Id == benchmarkPlayerId;
        return;
    }
    mLegendId = benchmarkPlayerId;
    mLegendName = std::string(WorldRecordFallbackName);
    if (mTrackSkillRatings && !mTrackSkillRatings->empty()) {
        mLegendTime = mTrackSkillRatings->front();
    } else {
        const auto gold = static_cast<std::size_t>(Medal::Gold);
        mLegendTime = gold < mData.MedalTimes.size() ? mData.MedalTimes[gold] : 0;
    }
    mLegendIsFallback = true;
}

std::int32_t TitleData::Track::CalculateTrackSkillRating(const std::string& playerId, std::int32_t time) const {
    if (time <= 0) {
        return -1;
    }
    if (!mLegendIsFallback && time == mLegendTime && playerId != mLegendId) {
        return Globals::TrackLegendSkillRating - 1;
    }
    if (mTrackSkillRatings && mTrackSkillRatings->size() == static_cast<std::size_t>(Globals::PercentileSize)) {
        const std::vector<std::int32_t>& table = *mTrackSkillRatings;
        for (std::size_t i = 0; i < table.size(); ++i) {
            if (table[i] >= time) {
                return Globals::PercentileSize - static_cast<std::int32_t>(i);
            }
        }
        return 0;
    }
    engine::Log::Warning("TrackSkillRatings data in improper format.");
    return 0;
}

Medal TitleData::Track::MedalForTime(const std::vector<std::int32_t>& medalTimes, std::int32_t time) {
    if (time <= 0) {
        return Medal::None;
    }
    for (Medal medal : {Medal::Gold, Medal::Silver, Medal::Bronze}) {
        const auto index = static_cast<std::size_t>(medal);
        if (index < medalTimes.size() && medalTimes[index] >= time) {
            return medal;
        }
    }
    return Medal::None;
}

std::int32_t TitleData::Track::PointsForTrackTime(std::int32_t finishTime, float xpPerMillisecond) const {
    if (mData.RaceType != kiln::RaceType::Campaign || finishTime <= 0) {
        return 0;
    }
    const auto underQualifying = static_cast<float>(mData.QualifyingTime - finishTime);
    return static_cast<std::int32_t>(std::floor(underQualifying * xpPerMillisecond));
}

std::int32_t TitleData::Track::PointsForTrackTimeMedals(std::int32_t finishTime, float xpPerMillisecond) const {
    std::int32_t points = PointsForTrackTime(finishTime, xpPerMillisecond);
    if (mData.RaceType != kiln::RaceType::Campaign || finishTime <= 0) {
        return points;
    }
    const std::size_t count = std::min(mData.MedalTimes.size(), mData.XPReward.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (mData.MedalTimes[i] >= finishTime) {
            points += mData.XPReward[i];
        }
    }
    return points;
}

const TitleData::GhostMetadata* TitleData::Track::GetRankedGhost(std::int32_t rank) const {
    for (const auto& ghost : mTrackSkillGhosts) {
        if (ghost->Rank() == rank) {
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
    if (holder == nullptr) {
        return true;
    }
    if (time <= 0) {
        return false;
    }
    if (time < holder->Time()) {
        return true;
    }
    if (time == holder->Time() && holder->IsFallback) {
        return true;
    }
    return holder->Id() == id;
}

}  // namespace kiln
