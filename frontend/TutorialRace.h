#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace engine {
class Engine;
}

namespace kiln {

class RaceComponents;
class ScriptedDriverInputBinding;

// The first-time tutorial race as the start-up flow runs it: the seam
// between the flow and whoever drives the race (the tutorial race mode, or
// the scripted driver until that mode exists).
class ITutorialRace {
public:
    struct Result {
        bool Finished = false;
        std::int32_t FinishTime = -1;  // ms
        std::string Summary;           // one line for the run's report
    };

    virtual ~ITutorialRace() = default;
    // Runs the loaded race to its end, frame by frame on `engine`.
    virtual Result Run(engine::Engine& engine, RaceComponents& race, float frameTime) = 0;
};

// The tutorial track raced by the scripted driver through the race runtime.
class ScriptedTutorialRace final : public ITutorialRace {
public:
    ScriptedTutorialRace();
    ~ScriptedTutorialRace() override;
    // Simulated seconds after which an unfinished race is given up.
    float MaximumRaceSeconds = 300.0f;
    Result Run(engine::Engine& engine, RaceComponents& race, float frameTime) override;

private:
    // The car's control scheme keeps the binding for the race's life.
    std::unique_ptr<ScriptedDriverInputBinding> mDriver;
};

}  // namespace kiln
