#pragma once

#include <cstdint>
#include <vector>

#include "engine/loop/Engine.h"

namespace kiln {

class RaceComponents;

// Runs a loaded race headless: starts it, then runs rendered frames of a fixed
// length as fast as the machine allows until the local player finishes (or a
// limit of simulated race time passes), and reports what happened. The frames
// run none of the engine's own fixed steps (the race steps itself), so the
// engine must have a manual clock (its default).
class RaceRunner {
public:
    struct Result {
        bool Finished = false;
        // Milliseconds; -1 when not finished.
        std::int32_t FinishTime = -1;
        // The race clock (ms) at each checkpoint crossed, in crossing order.
        std::vector<std::int32_t> Splits;
        // Fixed steps from the start of the countdown to the step that crossed the finish.
        std::int64_t Steps = 0;
        std::int64_t CountdownSteps = 0;
        std::int64_t Frames = 0;
        // Simulated seconds (countdown included).
        double SimulatedSeconds = 0.0;
        // A hash of the player car's final pose, velocities and the race clock:
        // equal runs give equal hashes, bit for bit.
        std::uint64_t StateHash = 0;
    };

    static constexpr float DefaultFrameTime = 1.0f / 30.0f;

    RaceRunner(engine::Engine& engine, RaceComponents& race, float frameTime = DefaultFrameTime);
    ~RaceRunner();
    RaceRunner(const RaceRunner&) = delete;
    RaceRunner& operator=(const RaceRunner&) = delete;

    // Resets and starts the race, then runs it. Allocates nothing per step.
    Result Run(float maxRaceSeconds);

    // The hash of the local player's car state now.
    std::uint64_t StateHash() const;

private:
    engine::Engine& mEngine;
    RaceComponents& mRace;
    float mFrameTime;
    std::int64_t mSteps = 0;
    std::int64_t mCountdownSteps = 0;
    std::vector<std::int32_t> mSplits;
    std::uint64_t mStepToken = 0;
    std::uint64_t mSplitToken = 0;
    std::uint64_t mFinishToken = 0;
    std::int64_t mStepsAtFinish = -1;
    bool mCountdownOver = false;
};

}  // namespace kiln
