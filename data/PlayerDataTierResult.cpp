/*
 * Keeps the outcome of one tier in three arrays of equal length, indexed by track, beside running
 * medal counts. SetResult adds a track's result and opens locks; Clear returns everything to the
 * unplayed state. The counts only grow between Clears, so a track is to be recorded once per pass.
 */
#include "core/log/Logger.h"
#include "data/PlayerData.h"

#include <algorithm>
#include <utility>

namespace kiln {

namespace {

// The slot of a medal in CombinedMedals; -1 for None (and for values no
// medal has, which a server record could carry).
int MedalSlot(Medal medal) {
    const int slot = static_cast<int>(medal);
    return slot >= 0 && slot <= static_cast<int>(Medal::Gold) ? slot : -1;
}

}  // namespace

PlayerData::TierResult::TierResult(std::string regionId, std::int32_t trackCount)
    : RegionId(std::move(regionId)) {
    // Clamped before the cast, as a negative count would turn into a huge size.
    const auto count = static_cast<std::size_t>(std::max<std::int32_t>(0, trackCount));
    Medals.resize(count);
    SkillRatings.resize(count);
    LockStates.resize(count);
    // Needed after the resizes, which leave ratings at 0 and locks open.
    Clear();
}

std::int32_t PlayerData::TierResult::UnlockMedalDeficit() const {
    // 10 required with 7 earned gives 3; with 12 earned it gives 0, not -2.
    return std::max<std::int32_t>(0, MedalLockCount - MedalLockProgress);
}

void PlayerData::TierResult::Clear() {
    std::fill(Medals.begin(), Medals.end(), Medal::None);
    std::fill(SkillRatings.begin(), SkillRatings.end(), -1);
    std::fill(LockStates.begin(), LockStates.end(), true);
    CombinedMedals.fill(0);
}

void PlayerData::TierResult::SetResult(const std::string& tierId, const std::string& trackId, std::int32_t index,
                                       std::int32_t time, Medal medal, std::int32_t skillRating) {
    if (time <= 0) {
        return;
    }
    if (index < 0 || index >= TrackCount()) {
        Logger::LogWarning("TierResult " + tierId + " - " + trackId + " exceeds available track count.");
        return;
    }
    const int slot = MedalSlot(medal);
    // A medal also counts for the lower ones: slot 2 raises slots 0, 1 and 2.
    for (int m = 0; m <= slot; ++m) {
        ++CombinedMedals[static_cast<std::size_t>(m)];
    }
    const auto i = static_cast<std::size_t>(index);
    Medals[i] = medal;
    SkillRatings[i] = skillRating;
    LockStates[i] = false;
    // Only a medal opens the next track, and the last track has none.
    if (slot >= 0 && i + 1 < LockStates.size()) {
        LockStates[i + 1] = false;
    }
}

std::int32_t PlayerData::TierResult::GetMedalTypeCount(Medal medal) const {
    const int slot = MedalSlot(medal);
    return slot < 0 ? 0 : CombinedMedals[static_cast<std::size_t>(slot)];
}

bool PlayerData::TierResult::HasCompletedTierMedals(Medal medal) const {
    const int slot = MedalSlot(medal);
    return slot >= 0 && CombinedMedals[static_cast<std::size_t>(slot)] >= TrackCount();
}

}  // namespace kiln
