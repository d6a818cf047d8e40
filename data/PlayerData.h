#pragma once

#include "data/Enumerations.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kiln {

// The signed-in player's saved state and the objects resolved from it.
class PlayerData {
public:
    class TierResult;
};

// One campaign tier as a player has driven it: per track (by track index)
// the medal, the skill rating and whether the track is still locked, and how
// many tracks hold each medal or better.
class PlayerData::TierResult {
public:
    std::string RegionId;
    std::vector<Medal> Medals;
    std::vector<std::int32_t> SkillRatings;  // -1 for none
    std::vector<bool> LockStates;            // true = locked
    // CombinedMedals[m]: tracks whose medal is m or better.
    std::array<std::int32_t, 3> CombinedMedals{0, 0, 0};
    Medal MedalLockType = Medal::None;
    std::int32_t MedalLockCount = 0;
    std::int32_t MedalLockProgress = 0;

    // The three per-track arrays sized for a tier of trackCount tracks, cleared.
    TierResult(std::string regionId, std::int32_t trackCount);

    bool Unlocked() const { return MedalLockProgress >= MedalLockCount; }
    std::int32_t UnlockMedalDeficit() const;
    std::int32_t TrackCount() const { return static_cast<std::int32_t>(Medals.size()); }

    // Every medal None, every rating -1, every track locked, no medals counted.
    void Clear();
    // Adds one track's result at its index in the tier. A result without a
    // time (0 or less) changes nothing; an index outside the tier is logged
    // and changes nothing. Any medal also unlocks the next track of the tier.
    void SetResult(const std::string& tierId, const std::string& trackId, std::int32_t index, std::int32_t time,
                   Medal medal, std::int32_t skillRating);

    // CombinedMedals[medal]; 0 for None.
    std::int32_t GetMedalTypeCount(Medal medal) const;
    // Every track of the tier has that medal or better; false for None.
    bool HasCompletedTierMedals(Medal medal) const;
};

}  // namespace kiln
