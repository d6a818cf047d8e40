/*
 * Notes for each replay target when its car finished and how its replay ended. A finish arrives
 * through the event of the car's race rules; an end is seen by polling, as a target going from
 * active to inactive between two checks. The check runs after each physics step and when the laps
 * are read, and also moves the finish subscription to the car's current rules.
 */
#include "race/ghosts/GhostLapWatch.h"

#include "race/RaceBehaviour.h"
#include "race/RaceComponents.h"
#include "race/RaceManager.h"
#include "race/ghosts/Ghost.h"
#include "race/ghosts/GhostRecorder.h"
#include "vehicles/Vehicle.h"

namespace kiln {

GhostLapWatch::GhostLapWatch(RaceComponents& race) : mRace(race) {
    GhostRecorder* recorder = race.GhostRecorder.Get();
    const int count = recorder != nullptr ? recorder->ReplayTargetCount() : 0;
    mLaps.resize(static_cast<std::size_t>(count));
    mWatched.resize(static_cast<std::size_t>(count));
    mStepToken = race.PhysicsSimulation().PostTransformUpdateEventHandlers.Subscribe([this] { Check(); });
    for (std::size_t i = 0; i < mWatched.size(); ++i) {
        Vehicle* car = recorder->ReplayTargetVehicle(static_cast<int>(i));
        Follow(i, car != nullptr ? dynamic_cast<RaceBehaviour*>(car->Behaviour()) : nullptr);
    }
}

GhostLapWatch::~GhostLapWatch() {
    mRace.PhysicsSimulation().PostTransformUpdateEventHandlers.Unsubscribe(mStepToken);
    // The finish handlers capture this watch, so they must not outlive it.
    for (std::size_t i = 0; i < mWatched.size(); ++i) Follow(i, nullptr);
}

void GhostLapWatch::Reset() {
    for (Lap& lap : mLaps) lap = Lap{};
    // Without this, a replay active before the reset and stopped by the next check would be noted
    // in the cleared lap.
    for (Watched& watched : mWatched) watched.WasActive = false;
}

void GhostLapWatch::Follow(std::size_t index, RaceBehaviour* rules) {
    Watched& watched = mWatched[index];
    // Each check comes through here, so rules that already have a subscription are left alone
    // rather than subscribed twice.
    if (watched.Rules.Get() == rules && (rules == nullptr || watched.Token != 0)) return;
    // A car that was unloaded took its event with it.
    if (RaceBehaviour* old = watched.Rules.Get(); old != nullptr && watched.Token != 0) old->OnFinished.Unsubscribe(watched.Token);
    watched.Rules = rules;
    watched.Token = 0;
    if (rules == nullptr) return;
    watched.Token = rules->OnFinished.Subscribe([this, index](RaceBehaviour&) {
        Lap& lap = mLaps[index];
        // A negative time means none noted yet, so the first crossing stands.
        if (lap.Crossed < 0) lap.Crossed = RaceManager::FinishTimeForClock(mRace.RaceManager->CurrentRaceTimeSeconds());
    });
}

const std::vector<GhostLapWatch::Lap>& GhostLapWatch::Laps() {
    Check();
    return mLaps;
}

void GhostLapWatch::Check() {
    GhostRecorder* recorder = mRace.GhostRecorder.Get();
    if (recorder == nullptr) return;
    for (std::size_t i = 0; i < mLaps.size(); ++i) {
        const GhostRecorder::ReplayTarget* target = recorder->GetReplayTarget(static_cast<int>(i));
        if (target == nullptr) continue;
        Watched& watched = mWatched[i];
        if (watched.WasActive && !target->Active && target->Ghost != nullptr) {
            Lap& lap = mLaps[i];
            // Only a replay on its last frames ran out; any other was stopped by the race's end.
            if (target->FrameIndex >= target->Ghost->Length() - 2) {
                // With 100 frames, index 98 or above lands here, while 97 counts as stopped.
                if (lap.Ended < 0) lap.Ended = mRace.RaceManager->CurrentRaceTime();
            } else if (lap.Ended < 0 && lap.StoppedAt < 0) {
                lap.StoppedAt = static_cast<std::int32_t>(target->Time * 1000.0f);
            }
        }
        // Updated after the comparison, so one stop is noted once even when a read follows the
        // step's check.
        watched.WasActive = target->Active;
        Vehicle* car = recorder->ReplayTargetVehicle(static_cast<int>(i));
        Follow(i, car != nullptr ? dynamic_cast<RaceBehaviour*>(car->Behaviour()) : nullptr);
    }
}

}  // namespace kiln
