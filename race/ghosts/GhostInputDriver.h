#pragma once

#include <cstdint>

#include "race/ghosts/Ghost.h"

namespace kiln {

class ControlScheme;
class RaceComponents;

// Drives the local player's car with a ghost's recorded inputs: frame k's
// throttle, brake and steering in race step k, written straight to the car
// (its controls are taken off while the driver lives), so that a lap recorded
// this way replays bit for bit. Each step's post-step sets the next step's
// inputs; the countdown holds frame 0's. The ghost and the race must outlive it.
class GhostInputDriver {
public:
    GhostInputDriver(RaceComponents& race, const Ghost& ghost);
    ~GhostInputDriver();
    GhostInputDriver(const GhostInputDriver&) = delete;
    GhostInputDriver& operator=(const GhostInputDriver&) = delete;

private:
    void AfterStep();
    void Apply(int frameIndex);

    RaceComponents& mRace;
    const Ghost& mGhost;
    ControlScheme* mScheme = nullptr;
    std::uint64_t mToken = 0;
    int mRaceSteps = 0;
};

}  // namespace kiln
