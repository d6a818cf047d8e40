/*
 * Binds a leaderboard entry to a row, settles which name may be shown, and works out another
 * player's campaign results from the statistics in the entry's profile. Set copies the entry;
 * ProcessResults then clears the tier results through Reset, fills them track by track and sums
 * medals and ratings. Set does not touch those derived figures, so a reused experience row goes
 * through Unset before it is bound to the next player.
 */
#include "data/LeaderboardResult.h"

#include "core/profile/PlayFabPlayerProfile.h"
#include "data/Globals.h"
#include "engine/text/CultureInfo.h"
#include "engine/text/Format.h"

#include <cmath>

namespace kiln {

namespace {

// The accessors return references, so the empty text has to outlive the call.
const std::string& NoText() {
    static const std::string none;
    return none;
}

// The entry's profile statistic of that name and version; null for none.
const backend::StatisticModel* FindStatistic(const backend::PlayerLeaderboardEntry& entry, const std::string& name,
                                             std::int32_t version) {
    if (!entry.Profile || !entry.Profile->Statistics) {
        return nullptr;
    }
    for (const backend::StatisticModel& statistic : *entry.Profile->Statistics) {
        // The version must match too, so a value from another version of the statistic does not
        // count.
        if (statistic.Name == name && statistic.Version == version) {
            return &statistic;
        }
    }
    return nullptr;
}

}  // namespace

void LeaderboardResult::Set(const backend::PlayerLeaderboardEntry& playerLeaderboardEntry,
                            const std::string& displayName, bool isFriend) {
    mEntry = playerLeaderboardEntry;
    // A name given by the caller wins outright; the profile's tags are not consulted.
    if (!displayName.empty()) {
        mDisplayNameSafe = displayName;
        return;
    }
    static const backend::PlayerProfileModel noProfile;
    const backend::PlayerProfileModel& profile = mEntry->Profile ? *mEntry->Profile : noProfile;
    // Friendship lifts only the review tag; a banned name is masked for friends as well.
    const bool masked = (ProfileExtensions::HasTag(profile, Globals::Tag_DisplayNameReview) && !isFriend) ||
                        ProfileExtensions::HasTag(profile, Globals::Tag_DisplayNameBan) ||
                        profile.DisplayName.empty();
    if (masked) {
        // Without a profile the entry's own player id stands in for it.
        const std::string& playerId = mEntry->Profile ? profile.PlayerId : mEntry->PlayFabId;
        // The id "A1B2C3D4" gives "Player-A1B2C"; one shorter than five characters is used whole.
        mDisplayNameSafe = engine::Format(engine::CultureInfo::InvariantCulture(), PlayerSafeNameString,
                                          std::string_view(playerId).substr(0, 5));
    } else {
        mDisplayNameSafe = profile.DisplayName;
    }
}

void LeaderboardResult::Unset() {
    mEntry.reset();
    mDisplayNameSafe.clear();
}

const std::string& LeaderboardResult::Id() const { return mEntry ? mEntry->PlayFabId : NoText(); }

const std::string& LeaderboardResult::DisplayName() const { return mEntry ? mEntry->DisplayName : NoText(); }

void XPLeaderboardResult::Unset() {
    LeaderboardResult::Unset();
    mProcessed = false;
    mScore = 0;
    mAverageSkillRating = 0.0f;
    mMedalTally.fill(0);
    mCombinedMedalTally.fill(0);
}

void XPLeaderboardResult::Reset(const TitleData& titleData) {
    for (const auto& [tierId, tier] : titleData.Tiers()) {
        // Existing results are cleared in place, so the track count stays the one the tier had
        // when its result was made.
        auto found = mTierResults.find(tierId);
        if (found == mTierResults.end()) {
            found = mTierResults
                        .try_emplace(tierId, tier->RegionId(), static_cast<std::int32_t>(tier->Tracks().size()))
                        .first;
        }
        found->second.Clear();
    }
}

void XPLeaderboardResult::ProcessResults(const TitleData& titleData) {
    Reset(titleData);
    std::int32_t ratingSum = 0;
    std::int32_t ratedCount = 0;
    // With no entry bound the loop skips every track, and the score is worked out from 0 points.
    const auto* entry = PlatformResult() ? &*PlatformResult() : nullptr;
    for (const auto& [trackId, track] : titleData.Tracks()) {
        if (entry == nullptr || track->RaceType() != RaceType::Campaign) {
            continue;
        }
        const auto tierResult = mTierResults.find(track->TierId());
        if (tierResult == mTierResults.end()) {
            continue;
        }
        const backend::StatisticModel* statistic =
            FindStatistic(*entry, track->StatisticName(), track->StatisticVersion());
        if (statistic == nullptr) {
            continue;
        }
        const std::int32_t time = Globals::LeaderboardTimeToRaceTime(statistic->Value);
        // Catches both the -1 of a missing time and a decoded time of 0.
        if (time <= 0) {
            continue;
        }
        PlayerData::TierResult& result = tierResult->second;
        const Medal medal = track->MedalForTime(time);
        if (track->Index() < 0 || track->Index() >= result.TrackCount()) {
            // The tier grew after its result was made: SetResult logs the
            // track and leaves it out, and so does the tally.
            result.SetResult(track->TierId(), trackId, track->Index(), time, medal, -1);
            continue;
        }
        // A negative rating means none: it is stored as -1 and kept out of the average, while the
        // time and medal still count.
        std::int32_t rating = track->CalculateTrackSkillRating(Id(), time);
        if (rating < 0) {
            rating = -1;
        } else {
            ratingSum += rating;
            ++ratedCount;
        }
        result.SetResult(track->TierId(), trackId, track->Index(), time, medal, rating);
        // Medal::None is -1 and would index outside the tally. The counts add to what is there,
        // which is why a second run needs Unset first.
        if (medal != Medal::None) {
            ++mMedalTally[static_cast<std::size_t>(medal)];
        }
    }
    // A better medal counts towards the lesser ones: a tally of 4, 2, 1 becomes 7, 3, 1.
    mCombinedMedalTally = {mMedalTally[0] + mMedalTally[1] + mMedalTally[2], mMedalTally[1] + mMedalTally[2],
                           mMedalTally[2]};
    mScore = titleData.LevelForPoints(StatValue());
    // Avoids dividing by zero; with no rated track the average keeps its value, 0 after Unset.
    if (ratedCount > 0) {
        const float mean = static_cast<float>(ratingSum) / static_cast<float>(ratedCount);
        // Rounds down to one decimal: ratings 50, 45 and 47 have a mean of 47.33, shown as 47.3.
        mAverageSkillRating = std::floor(mean / 0.1f) * 0.1f;
    }
    mProcessed = true;
}

}  // namespace kiln
