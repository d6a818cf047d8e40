#pragma once

#include <cstdint>
#include <string>

#include "data/Enumerations.h"

namespace kiln {

class Challenge;
class MenuState;
class TitleData;

// What the screens that present one track before a race show: its name,
// region, pictures, difficulty and one open challenge for it.
struct RaceOverviewData {
    bool Found = false;  // the track and its region are in the title data
    std::string TrackName;           // already localised
    std::string RegionNameStringId;  // localised by the view
    std::string TrackImagePath;      // empty when the track image is not shown
    std::string RegionIconImagePath;
    std::int32_t TierDifficulty = 0;
    // The first stored challenge that is active, not complete, can be done on
    // this track in this race type and sets no medal target; none otherwise.
    const Challenge* ShownChallenge = nullptr;

    static RaceOverviewData Setup(const TitleData& titleData, const MenuState& menuState, const std::string& trackId,
                                  kiln::RaceType raceType, bool showTrackImage = true);
};

}  // namespace kiln
