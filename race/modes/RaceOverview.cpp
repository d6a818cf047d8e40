/*
 * Builds the flat record that a pre-race screen draws, looking up the track first, then its
 * region, then the first stored challenge that passes the filter.
 */
#include "race/modes/RaceOverview.h"

#include "data/Challenge.h"
#include "data/MenuState.h"
#include "data/TitleData.h"

namespace kiln {

RaceOverviewData RaceOverviewData::Setup(const TitleData& titleData, const MenuState& menuState,
                                         const std::string& trackId, kiln::RaceType raceType, bool showTrackImage) {
    RaceOverviewData data;
    const TitleData::Track* track = titleData.FindTrack(trackId);
    const TitleData::Region* region = track != nullptr ? titleData.FindRegion(track->RegionId()) : nullptr;
    // Found stays false and the other fields keep their defaults, even when only the region is
    // unknown.
    if (track == nullptr || region == nullptr) return data;
    data.Found = true;
    data.TrackName = track->ShortName();
    data.RegionNameStringId = region->NameStringId();
    if (showTrackImage) data.TrackImagePath = track->ImagePath();
    data.RegionIconImagePath = region->IconImagePath();
    data.TierDifficulty = track->TierDifficulty();
    // Entries may hold null, so the pointer is tested first. ShownChallenge is borrowed and lasts
    // no longer than that entry's challenge.
    for (const auto& [id, challenge] : menuState.Challenges) {
        if (challenge && challenge->IsActive() && !challenge->Complete() &&
            challenge->IsChallengeCompleteable(trackId, raceType) &&
            Challenge::HighestMedalForMission(challenge->Function()) == Medal::None) {
            data.ShownChallenge = challenge.get();
            break;
        }
    }
    return data;
}

}  // namespace kiln
