#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace engine {
class Engine;
}

namespace kiln {

class FTUERaceSettings;
class MenuState;
class PlayerData;
class RaceComponents;
class ScriptedDriverInputBinding;
class TitleData;

// The first-time tutorial race as the start-up flow runs it: the seam
// between the flow and whoever drives the race.
class ITutorialRace {
public:
    struct Setup {
        engine::Engine* Engine = nullptr;
        RaceComponents* Race = nullptr;
        float FrameTime = 0.0f;  // 0: the race runner's default
        const TitleData* Title = nullptr;
        PlayerData* Player = nullptr;
        MenuState* Menu = nullptr;  // none: the race keeps a menu state of its own
        std::string PlayerId;
        std::string DisplayName;
        // Every line the race's screens show.
        std::function<void(const std::string& line)> OnLine;
    };
    struct Result {
        bool Finished = false;
        std::int32_t FinishTime = -1;  // ms
        std::string Summary;           // one line for the run's report
    };

    virtual ~ITutorialRace() = default;
    // Runs the loaded race to its end, frame by frame.
    virtual Result Run(const Setup& setup) = 0;
};

// The tutorial race mode (its introduction, hints and drift lesson, the
// steps it completes), driven by the scripted driver, with the race mode's
// screens answered as a headless player would.
class TutorialRaceMode final : public ITutorialRace {
public:
    // Race/FTUERace, loaded by the caller; it must outlive the runs.
    explicit TutorialRaceMode(const FTUERaceSettings& settings);
    ~TutorialRaceMode() override;
    // Simulated seconds after which an unfinished race is given up.
    float MaximumRaceSeconds = 300.0f;
    Result Run(const Setup& setup) override;

private:
    const FTUERaceSettings& mSettings;
    // The car's control scheme keeps the binding for the race's life.
    std::unique_ptr<ScriptedDriverInputBinding> mDriver;
};

}  // namespace kiln
