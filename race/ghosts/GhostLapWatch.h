#pragma once

#include <cstdint>
#include <vector>

#include "engine/scene/Object.h"

namespace kiln {

class RaceBehaviour;
class RaceComponents;

// Where each ghost car of a race ended its lap: the race clock when its
// replay ran out (the recorder hands the car back to physics), and when the
// car crossed the finish line by its own race rules (an input replay drives
// the car through physics, so that is where it really ends). Watches every
// replay target after each fixed step; a target whose car is swapped for its
// owner's is followed onto the new car.
class GhostLapWatch {
public:
    struct Lap {
        std::int32_t Ended = -1;    // race clock, ms; -1: the replay did not run out
        std::int32_t Crossed = -1;  // race clock, ms; -1: the car did not cross the line
        // The ghost's own clock (ms) when the race ended before its replay
        // did (the recorder stops every replay at the finish); -1 otherwise.
        std::int32_t StoppedAt = -1;
    };

    explicit GhostLapWatch(RaceComponents& race);
    ~GhostLapWatch();
    GhostLapWatch(const GhostLapWatch&) = delete;
    GhostLapWatch& operator=(const GhostLapWatch&) = delete;

    // One per replay target, as of now (the race may have stopped the
    // replays after its last step).
    const std::vector<Lap>& Laps();
    // Before each further lap.
    void Reset();

private:
    struct Watched {
        engine::Ref<RaceBehaviour> Rules;
        std::uint64_t Token = 0;
        bool WasActive = false;
    };

    void Check();
    void Follow(std::size_t index, RaceBehaviour* rules);

    RaceComponents& mRace;
    std::vector<Lap> mLaps;
    std::vector<Watched> mWatched;
    std::uint64_t mStepToken = 0;
};

}  // namespace kiln
