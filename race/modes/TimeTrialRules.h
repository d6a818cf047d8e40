#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/Enumerations.h"
#include "race/RaceManager.h"

namespace kiln {

class MenuState;

// What a finished (or abandoned) timed lap counts for, and when a timed race
// may be restarted. Shared by the campaign, daily and tutorial race screens.
namespace TimeTrialRules {

// Restart is honoured while racing, or in the countdown once at least one
// second of it has passed.
bool CanRestart(RaceManager::RaceStage stage, float startTimer, float raceStartDuration);

enum class LapOutcome {
    Complete,              // counted, its ghost saved
    NotFinished,           // no finish time
    SlowerThanQualifying,  // finished over the qualifying time
    NoRecording,           // the recorder holds no lap
    TimeMismatch,          // the recorded lap is another lap
    WriteFailed,           // the ghost file could not be written
};
std::string ToString(LapOutcome outcome);

// A lap is complete only when it finished within the qualifying time and its
// recording (recordedTime: the recorder's last recording, none without one)
// is this lap and was written to disk by saveGhost (only asked then). Every
// other outcome is an incomplete lap; the recording failures are logged as
// errors.
LapOutcome EvaluateLap(std::int32_t finishTime, std::int32_t qualifyingTime, std::optional<std::int32_t> recordedTime,
                       const std::function<bool()>& saveGhost);

// The lap's figures as the menu state records them.
struct LapFigures {
    std::int32_t FinishTime = -1;
    float DistanceTravelled = 0.0f;       // m
    float DriftDistanceTravelled = 0.0f;  // m
};

// Records the lap in the active race record (a new lap time when complete,
// else an incomplete lap), counts it for the challenges (whole metres) and
// saves the menu state through saveMenuState.
void RecordLap(MenuState& menuState, bool complete, const LapFigures& lap, const std::vector<std::int32_t>* medalTimes,
               const std::function<void()>& saveMenuState);

}  // namespace TimeTrialRules

// What the campaign and daily HUD's target shows as the clock runs: the next
// medal time still in reach, then the qualifying time, or the rating ghost's
// time once the player is past gold.
class CampaignRaceTarget {
public:
    // -1 none, 0..2 a medal, 3 the rating ghost.
    static constexpr std::int32_t RatingGhostIndex = 3;

    struct Display {
        enum class Kind { Qualifying, Medal, RatingGhost };
        Kind Shown = Kind::Qualifying;
        kiln::Medal Medal = kiln::Medal::None;
        std::int32_t Time = -1;
        std::int32_t SkillRating = 0;
        std::int32_t Rank = -1;
        bool operator==(const Display&) const = default;
    };

    void SetupCampaignRaceView(std::int32_t personalBestTime, std::int32_t qualifyingTime, std::int32_t legendTime,
                               std::optional<std::vector<std::int32_t>> medalTimes);
    // The target panel is shown only when the track has medal times.
    bool ShowTargetPanel() const { return mMedalTimes.has_value(); }
    std::int32_t LegendTime() const { return mLegendTime; }
    const std::optional<std::vector<std::int32_t>>& MedalTimes() const { return mMedalTimes; }

    std::int32_t CurrentTimeToMedalIndex(std::int32_t time, std::int32_t replayTargetTime) const;

    // One frame: the display to show when it changed (campaign) or every
    // frame (daily), none otherwise. The target ghost's time, rating and rank.
    std::optional<Display> OnUpdate(kiln::RaceType raceType, std::int32_t currentTime, std::int32_t targetTime,
                                    std::int32_t targetSkillRating, std::int32_t targetRank);

private:
    std::int32_t Medal(std::size_t index) const;

    std::optional<std::vector<std::int32_t>> mMedalTimes;
    std::int32_t mQualifyingTime = 0;
    std::int32_t mLegendTime = 0;
    std::int32_t mPersonalBestTime = -1;
    std::int32_t mLastMedalIndex = -1;
    bool mShownOnce = false;
};

}  // namespace kiln
