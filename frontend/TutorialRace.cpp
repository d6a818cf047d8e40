#include "frontend/TutorialRace.h"

#include <memory>
#include <stdexcept>

#include "race/Player.h"
#include "race/RaceBehaviour.h"
#include "race/RaceComponents.h"
#include "race/RaceRunner.h"
#include "race/controls/ControlScheme.h"
#include "race/controls/ScriptedDriverInputBinding.h"

namespace kiln {

ScriptedTutorialRace::ScriptedTutorialRace() = default;
ScriptedTutorialRace::~ScriptedTutorialRace() = default;

ITutorialRace::Result ScriptedTutorialRace::Run(engine::Engine& engine, RaceComponents& race, float frameTime) {
    Player* player = race.LocalPlayer();
    if (player == nullptr || !player->Vehicle || race.Track() == nullptr) {
        throw std::runtime_error("the tutorial race has no player car or no track");
    }
    ControlScheme* scheme = player->Behaviour() ? player->Behaviour()->ControlScheme.Get() : nullptr;
    if (scheme == nullptr) throw std::runtime_error("the player's car has no control scheme");
    mDriver = std::make_unique<ScriptedDriverInputBinding>(*player->Vehicle, *race.Track());
    scheme->AddInputBinding(mDriver.get());
    RaceRunner runner(engine, race, frameTime > 0.0f ? frameTime : RaceRunner::DefaultFrameTime);
    const RaceRunner::Result run = runner.Run(MaximumRaceSeconds);
    Result result;
    result.Finished = run.Finished;
    result.FinishTime = run.FinishTime;
    result.Summary = run.Finished ? "finished in " + std::to_string(run.FinishTime) + " ms (scripted driver)"
                                  : "did not finish (scripted driver)";
    return result;
}

}  // namespace kiln
