/*
 * Judges a timed lap, records its result, and picks the target time shown while the clock runs.
 * EvaluateLap checks the lap and saves its ghost; RecordLap then takes the verdict as a plain flag
 * and updates the menu state. CampaignRaceTarget is loaded by SetupCampaignRaceView before a race,
 * after which OnUpdate compares each frame's medal index with the last one. Times of zero or less
 * count as absent throughout.
 */
#include "race/modes/TimeTrialRules.h"

#include "core/log/Logger.h"
#include "data/MenuState.h"

namespace kiln {

namespace TimeTrialRules {

bool CanRestart(RaceManager::RaceStage stage, float startTimer, float raceStartDuration) {
    if (stage == RaceManager::RaceStage::Race) return true;
    // The timer runs down: with a duration of 3, restart opens once it is below 2.
    return stage == RaceManager::RaceStage::Countdown && startTimer < raceStartDuration - 1.0f;
}

std::string ToString(LapOutcome outcome) {
    switch (outcome) {
        case LapOutcome::Complete: return "complete";
        case LapOutcome::NotFinished: return "not finished";
        case LapOutcome::SlowerThanQualifying: return "slower than the qualifying time";
        case LapOutcome::NoRecording: return "no ghost recorded";
        case LapOutcome::TimeMismatch: return "ghost time mismatch";
        case LapOutcome::WriteFailed: return "ghost not written";
    }
    return "unknown";
}

LapOutcome EvaluateLap(std::int32_t finishTime, std::int32_t qualifyingTime, std::optional<std::int32_t> recordedTime,
                       const std::function<bool()>& saveGhost) {
    if (finishTime <= 0) return LapOutcome::NotFinished;
    // A time equal to the qualifying time still passes.
    if (finishTime > qualifyingTime) return LapOutcome::SlowerThanQualifying;
    if (!recordedTime) {
        Logger::LogError("No ghost recorded for Time: {0}", {finishTime});
        return LapOutcome::NoRecording;
    }
    if (*recordedTime != finishTime) {
        Logger::LogError("Ghost time mismatch; Expected: {0} Recorded: {1}", {finishTime, *recordedTime});
        return LapOutcome::TimeMismatch;
    }
    // Saving comes last so that no ghost is written for a rejected lap. An empty callback counts
    // as a failed write.
    if (!saveGhost || !saveGhost()) {
        Logger::LogError("Ghost failed to write to disk.");
        return LapOutcome::WriteFailed;
    }
    return LapOutcome::Complete;
}

void RecordLap(MenuState& menuState, bool complete, const LapFigures& lap, const std::vector<std::int32_t>* medalTimes,
               const std::function<void()>& saveMenuState) {
    // The session is optional; challenge progress and the save below happen with or without it,
    // and for incomplete laps too.
    if (menuState.ActiveRaceSession) {
        if (complete) {
            menuState.ActiveRaceSession->SetNewLapTime(lap.FinishTime);
        } else {
            menuState.ActiveRaceSession->SetIncompleteLap();
        }
    }
    // The integer cast drops the fraction, so 1234.9 m counts as 1234.
    menuState.UpdateChallengeProgressForLap(static_cast<float>(static_cast<std::int32_t>(lap.DistanceTravelled)),
                                            static_cast<float>(static_cast<std::int32_t>(lap.DriftDistanceTravelled)),
                                            lap.FinishTime, medalTimes);
    if (saveMenuState) saveMenuState();
}

}  // namespace TimeTrialRules

void CampaignRaceTarget::SetupCampaignRaceView(std::int32_t personalBestTime, std::int32_t qualifyingTime,
                                               std::int32_t legendTime,
                                               std::optional<std::vector<std::int32_t>> medalTimes) {
    mPersonalBestTime = personalBestTime;
    mQualifyingTime = qualifyingTime;
    mLegendTime = legendTime;
    mMedalTimes = std::move(medalTimes);
    mLastMedalIndex = -1;
    mShownOnce = false;
}

std::int32_t CampaignRaceTarget::Medal(std::size_t index) const {
    // A short table counts its missing medals as absent (0), never read past its end.
    return mMedalTimes && index < mMedalTimes->size() ? (*mMedalTimes)[index] : 0;
}

std::int32_t CampaignRaceTarget::CurrentTimeToMedalIndex(std::int32_t time, std::int32_t replayTargetTime) const {
    // Two entries are enough: gold then reads as 0, and the result can be bronze, silver or none,
    // never gold.
    if (!mMedalTimes || mMedalTimes->size() < 2) return -1;
    const std::int32_t bronze = Medal(0);
    const std::int32_t silver = Medal(1);
    const std::int32_t gold = Medal(2);
    // The ghost is the target only if it and the personal best are both at or under gold, and the
    // clock has not passed the ghost. With gold 60000, best 58000 and ghost 57000 the index is 3
    // up to 57000, then 2 from 57001.
    if (mPersonalBestTime > 0 && replayTargetTime >= time && gold >= replayTargetTime && gold >= mPersonalBestTime &&
        replayTargetTime > 0) {
        return RatingGhostIndex;
    }
    // With medals at 90000, 75000 and 60000, a clock of 60000 gives 2, 60001 gives 1, 75001 gives
    // 0 and 90001 gives -1. Without a qualifying time, bronze stays the target past 90000.
    if (time > bronze && mQualifyingTime > 0) return -1;
    if (bronze > 0 && time > silver) return 0;
    if (silver > 0 && time > gold) return 1;
    if (gold <= 0) return -1;
    return 2;
}

std::optional<CampaignRaceTarget::Display> CampaignRaceTarget::OnUpdate(kiln::RaceType raceType,
                                                                        std::int32_t currentTime,
                                                                        std::int32_t targetTime,
                                                                        std::int32_t targetSkillRating,
                                                                        std::int32_t targetRank) {
    if (raceType == kiln::RaceType::Tutorial) return std::nullopt;
    Display display;
    if (raceType == kiln::RaceType::Campaign) {
        const std::int32_t index = CurrentTimeToMedalIndex(currentTime, targetTime);
        // -1 is both the starting value and a real result, so mShownOnce is needed to let the
        // first frame through.
        if (mShownOnce && index == mLastMedalIndex) return std::nullopt;
        mShownOnce = true;
        mLastMedalIndex = index;
        if (index < 0) {
            // The index is already remembered here, so nothing is returned until it changes.
            if (mQualifyingTime <= 0) return std::nullopt;
            display.Shown = Display::Kind::Qualifying;
            display.Time = mQualifyingTime;
            return display;
        }
        if (index < RatingGhostIndex) {
            display.Shown = Display::Kind::Medal;
            // The index serves as enum value and table position alike, so both must keep the same
            // order.
            display.Medal = static_cast<kiln::Medal>(index);
            display.Time = Medal(static_cast<std::size_t>(index));
            return display;
        }
    }
    // Campaign arrives here only with the ghost index; other race types arrive on every call.
    display.Shown = Display::Kind::RatingGhost;
    display.Time = targetTime;
    display.SkillRating = targetSkillRating;
    display.Rank = targetRank;
    return display;
}

}  // namespace kiln
