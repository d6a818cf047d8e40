#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kiln {

class PlayerData;
class TitleData;

// Which state the campaign's race-again screen shows after a lap.
namespace CampaignRaceAgain {

inline constexpr std::string_view Default_AnimationState = "State_Default";
inline constexpr std::string_view NoTrackChallenges_AnimationState = "State_NoTrackChallenges";
inline constexpr std::string_view BronzeMedals_AnimationState = "State_BronzeMedals";

// The player's result on the track has a medal; false without a result.
bool HasTrackMedal(const PlayerData& playerData, const std::string& trackId);

// With a medal here and no challenge on this track: true when some campaign
// track (in the title's order) of an unlocked tier is open and still without
// a medal, so the screen points the player at it.
bool ShowMedalLock(const TitleData& titleData, const PlayerData& playerData, bool hasTrackMedal,
                   std::int32_t trackChallengeCount);

std::string_view SetupCampaignState(std::int32_t trackChallengeCount, std::int32_t challengeCount, bool showMedalLock,
                                    bool hasTrackMedal);

}  // namespace CampaignRaceAgain

}  // namespace kiln
