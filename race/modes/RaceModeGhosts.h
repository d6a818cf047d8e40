#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "data/Enumerations.h"
#include "data/TitleData.h"
#include "race/ghosts/GhostRecorder.h"

namespace kiln {

class GhostHandle;
class MenuState;

// How a chosen ghost is shown while it replays (handed to the recorder with it).
using GhostReplayOptions = GhostRecorder::ReplayOptions;

// One hand-over to replay target 0: which loaded ghost replays, under which
// name, stretched to cross the line at TargetTime. No ghost clears the target.
struct GhostChoice {
    const GhostHandle* Ghost = nullptr;
    std::string Name;
    std::int32_t TargetTime = 0;
    std::optional<GhostReplayOptions> Options;
    // The player's own best lap stands in for a rating ghost that is not loaded.
    bool UsingPersonalBestFallbackGhost = false;

    bool HasGhost() const { return Ghost != nullptr; }
};

// Who is racing, for the rules that look at ghost owners.
struct GhostChoicePlayer {
    std::string Id;
    std::string DisplayName;
};

// The choice of the one ghost a campaign or daily lap races against. Ghost
// lists are the ghost file service's loaded ghosts in their stored order;
// every walk goes from the last to the first, as the service appends newer
// ghosts at the end.
namespace RaceModeGhosts {

using LoadedGhosts = std::span<const GhostHandle* const>;

// The newest own ghost of the track whose time is at or under the personal
// best (else the oldest own ghost met), replayed to finish at the personal
// best under the player's name; none clears the target.
GhostChoice PersonalBestGhost(LoadedGhosts loaded, const std::string& trackId, const GhostChoicePlayer& player,
                              std::int32_t personalBestTime, const GhostReplayOptions& options);

// The track's ghost nearest to targetTime (ties: the later in the list). A
// ghost at exactly targetTime that is not a shipped track ghost replays under
// its owner's name and time; any other replays under ghostName, stretched to
// targetTime.
GhostChoice ClosestGhost(LoadedGhosts loaded, const std::string& trackId, const std::string& ghostName,
                         std::int32_t targetTime, const GhostReplayOptions& options);

// The track's ghost at exactly targetTime under its own name; without one,
// the personal-best ghost, flagged as a fallback.
GhostChoice TimeGhostWithPBFallback(LoadedGhosts loaded, const std::string& trackId, std::int32_t targetTime,
                                    std::int32_t personalBestTime, const GhostChoicePlayer& player,
                                    const GhostReplayOptions& options);

// The rating a lap of `rating` chases next: the next whole bucket strictly
// above it below the top-10 rating, one more from there, clamped to
// 1..length; below 1 the lowest rating.
std::int32_t TargetSkillRating(std::int32_t rating, std::int32_t bucketSize, std::int32_t length);

// The time of the rating ghost a personal best chases; none when the track
// has no rating table yet.
std::optional<std::int32_t> RatingGhostTargetTime(const TitleData::Track& track, const std::string& playerId,
                                                  std::int32_t personalBestTime, std::int32_t bucketSize);

// Replay options from the menu state's ghost settings. Disabled (a Pro Cup
// race) shows no braking markers or line and starts the ghost with the race.
GhostReplayOptions ReplayOptionsFor(const MenuState& menuState, bool isEnabled, float raceStartDuration);

// The whole choice before a campaign (Campaign) or daily (Daily) lap.
struct TrackGhostSetup {
    GhostChoice Choice;
    // The recorder's longest recording: the qualifying time in whole seconds.
    std::int32_t MaxDurationSeconds = 0;
};
TrackGhostSetup ChooseTrackGhost(kiln::RaceType mode, const MenuState& menuState, LoadedGhosts loaded,
                                 const TitleData::Track& track, const GhostChoicePlayer& player,
                                 std::int32_t personalBestTime, bool isEnabled, float raceStartDuration);

// The rating ghost to fetch after a lap, so that the next attempt has a
// faster target: from the last to the first described ghost, the first
// verified rating ghost of another player rated above the new best and not
// loaded yet. None when there is nothing to fetch.
const TitleData::GhostMetadata* NextRatingGhostToFetch(const TitleData::Track& track, const std::string& playerId,
                                                       std::int32_t personalBestTime,
                                                       const std::function<bool(std::int32_t)>& hasLoadedGhost);

}  // namespace RaceModeGhosts

}  // namespace kiln
