/*
 * Picks which loaded ghost a lap replays against and which rating ghost to fetch afterwards.
 * ChooseTrackGhost builds the replay options, then settles on the player's own ghost, a medal-time
 * ghost (campaign only) or a rating ghost, stopping at the first case that applies. The rating
 * path turns the personal best into a rating, raises it to the next target, looks up that target's
 * time and searches the loaded ghosts for exactly that time. No state is kept here: a choice
 * points to a handle it does not own, so the handle must outlive it.
 */
#include "race/modes/RaceModeGhosts.h"

#include <algorithm>
#include <cstdlib>

#include "data/Globals.h"
#include "data/MenuState.h"
#include "race/ghosts/GhostFileService.h"
#include "race/ghosts/GhostHandle.h"

namespace kiln::RaceModeGhosts {

namespace {

// Null entries count as not on the track, so the walks below test this first and may then
// dereference the ghost.
bool OnTrack(const GhostHandle* ghost, const std::string& trackId) {
    return ghost != nullptr && ghost->TrackId() == trackId;
}

GhostChoice Cleared() { return GhostChoice{}; }

}  // namespace

GhostChoice PersonalBestGhost(LoadedGhosts loaded, const std::string& trackId, const GhostChoicePlayer& player,
                              std::int32_t personalBestTime, const GhostReplayOptions& options) {
    const GhostHandle* remembered = nullptr;
    // Slower own ghosts are only remembered while the walk goes on. With own times 65000, 60900,
    // 63000 in stored order and a best of 61000, 63000 is remembered first, then 60900 replaces it
    // and ends the walk.
    for (auto it = loaded.rbegin(); it != loaded.rend(); ++it) {
        const GhostHandle* ghost = *it;
        if (!OnTrack(ghost, trackId) || ghost->Id != player.Id) continue;
        remembered = ghost;
        if (ghost->Time <= personalBestTime) break;
    }
    if (remembered == nullptr) return Cleared();
    GhostChoice choice;
    choice.Ghost = remembered;
    choice.Name = player.DisplayName;
    choice.TargetTime = personalBestTime;
    choice.Options = options;
    return choice;
}

GhostChoice ClosestGhost(LoadedGhosts loaded, const std::string& trackId, const std::string& ghostName,
                         std::int32_t targetTime, const GhostReplayOptions& options) {
    const GhostHandle* nearest = nullptr;
    std::int64_t nearestDistance = 0;
    for (auto it = loaded.rbegin(); it != loaded.rend(); ++it) {
        const GhostHandle* ghost = *it;
        if (!OnTrack(ghost, trackId)) continue;
        // Widened to 64 bits before subtracting, since the gap between two 32-bit times may not
        // fit in 32 bits.
        const std::int64_t distance = std::llabs(static_cast<std::int64_t>(ghost->Time) - targetTime);
        // Strictly nearer only: on a tie the one met first (the later in the list) stays.
        if (nearest == nullptr || distance < nearestDistance) {
            nearest = ghost;
            nearestDistance = distance;
        }
    }
    if (nearest == nullptr) return Cleared();
    GhostChoice choice;
    choice.Ghost = nearest;
    choice.Options = options;
    // Both branches end at targetTime; the test only decides whose name is shown.
    if (nearest->Time == targetTime && nearest->Id != GhostFileService::TrackGhostId) {
        choice.Name = nearest->Name;
        choice.TargetTime = nearest->Time;
    } else {
        choice.Name = ghostName;
        choice.TargetTime = targetTime;
    }
    return choice;
}

GhostChoice TimeGhostWithPBFallback(LoadedGhosts loaded, const std::string& trackId, std::int32_t targetTime,
                                    std::int32_t personalBestTime, const GhostChoicePlayer& player,
                                    const GhostReplayOptions& options) {
    // The time alone identifies the wanted ghost, whoever owns it; if two share it, the one later
    // in the list wins.
    for (auto it = loaded.rbegin(); it != loaded.rend(); ++it) {
        const GhostHandle* ghost = *it;
        if (OnTrack(ghost, trackId) && ghost->Time == targetTime) {
            GhostChoice choice;
            choice.Ghost = ghost;
            choice.Name = ghost->Name;
            choice.TargetTime = ghost->Time;
            choice.Options = options;
            return choice;
        }
    }
    GhostChoice choice = PersonalBestGhost(loaded, trackId, player, personalBestTime, options);
    // Set even when no own ghost was found, so the flag does not promise a ghost to replay;
    // HasGhost tells that.
    choice.UsingPersonalBestFallbackGhost = true;
    return choice;
}

std::int32_t TargetSkillRating(std::int32_t rating, std::int32_t bucketSize, std::int32_t length) {
    if (rating < 1) return 1;
    // Below the top-10 rating, a bucket of 10 turns 23 into 33 / 10 * 10 = 30 and 30 into 40, so a
    // rating on a boundary still moves up. bucketSize must not be zero.
    std::int32_t target = rating < Globals::Top10SkillRating ? ((rating + bucketSize) / bucketSize) * bucketSize
                                                             : rating + 1;
    // std::clamp needs a high bound no lower than its low one, hence the inner max. A target of 30
    // with a length of 25 becomes 25.
    return std::clamp(target, 1, std::max(length, 1));
}

std::optional<std::int32_t> RatingGhostTargetTime(const TitleData::Track& track, const std::string& playerId,
                                                  std::int32_t personalBestTime, std::int32_t bucketSize) {
    const auto& ratings = track.TrackSkillRatings();
    // A track whose statistics have not come yet has no table; indexing it
    // would read outside it.
    if (!ratings || ratings->empty()) return std::nullopt;
    const auto length = static_cast<std::int32_t>(ratings->size());
    const std::int32_t rating = track.CalculateTrackSkillRating(playerId, personalBestTime);
    // The highest rating sits first: in a table of 100, target 100 reads index 0, 30 reads 70 and
    // 1 reads 99. The clamp to 1..length is what keeps the index inside the table.
    const std::int32_t index = length - TargetSkillRating(rating, bucketSize, length);
    return (*ratings)[static_cast<std::size_t>(index)];
}

GhostReplayOptions ReplayOptionsFor(const MenuState& menuState, bool isEnabled, float raceStartDuration) {
    GhostReplayOptions options;
    options.Visible = menuState.GhostVisibilityOn;
    if (isEnabled) {
        options.BrakingMarkersVisible = menuState.GhostBrakingVisibilityOn;
        options.RacingLineVisible = menuState.GhostRacingLineVisibilityOn;
        // With a 3 s start, a playback offset of 500 ms gives 2.5 s; 4000 ms would give -1 s and
        // is held at 0.
        options.OffsetDuration = std::max(
            raceStartDuration - static_cast<float>(menuState.GhostPlaybackOffsetMillis) / 1000.0f, 0.0f);
    } else {
        options.BrakingMarkersVisible = false;
        options.RacingLineVisible = false;
        options.OffsetDuration = raceStartDuration;
    }
    return options;
}

TrackGhostSetup ChooseTrackGhost(kiln::RaceType mode, const MenuState& menuState, LoadedGhosts loaded,
                                 const TitleData::Track& track, const GhostChoicePlayer& player,
                                 std::int32_t personalBestTime, bool isEnabled, float raceStartDuration) {
    TrackGhostSetup setup;
    const GhostReplayOptions options = ReplayOptionsFor(menuState, isEnabled, raceStartDuration);
    setup.MaxDurationSeconds = track.QualifyingTime() / 1000;
    const std::string& trackId = track.Id();

    // Decided before the mode is looked at, so it holds for campaign and daily alike. The own
    // ghost is the wanted one here, so it is not flagged as a fallback.
    if (menuState.GhostPersonalBest || track.IsPlayerRanked(0, personalBestTime, player.Id)) {
        setup.Choice = PersonalBestGhost(loaded, trackId, player, personalBestTime, options);
        return setup;
    }

    // A missing rating table is treated like a rating ghost that is not loaded: the own ghost
    // steps in, flagged.
    auto ratingGhost = [&](std::int32_t bucketSize) {
        const auto target = RatingGhostTargetTime(track, player.Id, personalBestTime, bucketSize);
        if (!target) {
            GhostChoice choice = PersonalBestGhost(loaded, trackId, player, personalBestTime, options);
            choice.UsingPersonalBestFallbackGhost = true;
            return choice;
        }
        return TimeGhostWithPBFallback(loaded, trackId, *target, personalBestTime, player, options);
    };

    if (mode != kiln::RaceType::Campaign) {
        setup.Choice = ratingGhost(Globals::DailyRaceSkillRatingBucketSize);
        return setup;
    }
    const std::vector<std::int32_t>& medals = track.MedalTimes();
    // The enum value is the index into the times; a medal without an entry reads as 0 instead of
    // past the end.
    auto medal = [&medals](Medal m) {
        const auto index = static_cast<std::size_t>(m);
        return index < medals.size() ? medals[index] : 0;
    };
    // Lower is better and the comparisons are strict, so equalling a medal time earns it. With
    // bronze 70000, silver 65000 and gold 60000, a best of 66000 chases silver, 65000 chases gold
    // and 60000 goes on to the rating ghosts. A negative best starts at bronze.
    if (personalBestTime < 0 || personalBestTime > medal(Medal::Bronze)) {
        setup.Choice = ClosestGhost(loaded, trackId, "Bronze", medal(Medal::Bronze), options);
    } else if (personalBestTime > medal(Medal::Silver)) {
        setup.Choice = ClosestGhost(loaded, trackId, "Silver", medal(Medal::Silver), options);
    } else if (personalBestTime > medal(Medal::Gold)) {
        setup.Choice = ClosestGhost(loaded, trackId, "Gold", medal(Medal::Gold), options);
    } else {
        setup.Choice = ratingGhost(Globals::CampaignRaceSkillRatingBucketSize);
    }
    return setup;
}

const TitleData::GhostMetadata* NextRatingGhostToFetch(const TitleData::Track& track, const std::string& playerId,
                                                       std::int32_t personalBestTime,
                                                       const std::function<bool(std::int32_t)>& hasLoadedGhost) {
    const std::int32_t rating = track.CalculateTrackSkillRating(playerId, personalBestTime);
    const auto& ghosts = track.TrackSkillGhosts();
    // Takes the first suitable entry, not the nearest rating. For a rating of 40 and ghosts rated
    // 60, 50, 30 in order, 30 is passed over and 50 is returned. Entries are dereferenced
    // unchecked, so none may be null.
    for (auto it = ghosts.rbegin(); it != ghosts.rend(); ++it) {
        const TitleData::GhostMetadata& ghost = **it;
        // An empty callback means no ghost counts as loaded; it is tested first because calling an
        // empty std::function throws.
        if (ghost.TrackSkillRating() > rating && ghost.IsRatingGhost() && ghost.VerifiedGhost() &&
            ghost.Id() != playerId && !(hasLoadedGhost && hasLoadedGhost(ghost.HashKey()))) {
            return &ghost;
        }
    }
    return nullptr;
}

}  // namespace kiln::RaceModeGhosts
