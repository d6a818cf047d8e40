/*
 * Picks the animation state of the race-again screen from the player's medals and challenge
 * counts. HasTrackMedal feeds ShowMedalLock, and both results go into SetupCampaignState, which
 * does the final choice without reading any data itself.
 */
#include "race/modes/CampaignRaceAgain.h"

#include "data/PlayerData.h"
#include "data/TitleData.h"

namespace kiln::CampaignRaceAgain {

bool HasTrackMedal(const PlayerData& playerData, const std::string& trackId) {
    const PlayerData::TrackResult* result = playerData.FindTrackResult(trackId);
    // A result can exist without a medal; its value is then below zero.
    return result != nullptr && static_cast<std::int32_t>(result->Medal()) >= 0;
}

bool ShowMedalLock(const TitleData& titleData, const PlayerData& playerData, bool hasTrackMedal,
                   std::int32_t trackChallengeCount) {
    if (!hasTrackMedal || trackChallengeCount > 0) return false;
    for (const auto& [id, track] : titleData.Tracks()) {
        if (track->RaceType() != RaceType::Campaign) continue;
        const auto tier = playerData.TierResults().find(track->TierId());
        if (tier == playerData.TierResults().end() || !tier->second || !tier->second->Unlocked()) continue;
        const PlayerData::TierResult& result = *tier->second;
        const std::int32_t index = track->Index();
        // Medals and LockStates are separate lists, so the index must fit both before either is
        // read.
        if (index < 0 || static_cast<std::size_t>(index) >= result.Medals.size() ||
            static_cast<std::size_t>(index) >= result.LockStates.size()) {
            continue;
        }
        if (!result.LockStates[static_cast<std::size_t>(index)] && result.Medals[static_cast<std::size_t>(index)] == Medal::None) {
            return true;
        }
    }
    return false;
}

std::string_view SetupCampaignState(std::int32_t trackChallengeCount, std::int32_t challengeCount, bool showMedalLock,
                                    bool hasTrackMedal) {
    // Tested first because both conditions can hold: with 0 challenges here, 3 elsewhere and both
    // flags true, the medal state wins.
    if (showMedalLock && hasTrackMedal) return BronzeMedals_AnimationState;
    if (challengeCount > 0 && trackChallengeCount == 0 && hasTrackMedal) return NoTrackChallenges_AnimationState;
    return Default_AnimationState;
}

}  // namespace kiln::CampaignRaceAgain
