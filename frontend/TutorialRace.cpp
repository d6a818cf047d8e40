/*
 * Runs one whole tutorial race without a display and reports how it ended. Run checks its setup,
 * gives the player's control scheme a scripted driver, wires services and screens together, starts
 * the session and lets the controller run until it finishes or the frame limit is reached. The
 * services point at other locals and at the caller's data, so they hold for this one call.
 */
#include "frontend/TutorialRace.h"

#include <memory>
#include <stdexcept>

#include "data/MenuState.h"
#include "data/PlayerData.h"
#include "race/Player.h"
#include "race/RaceBehaviour.h"
#include "race/RaceComponents.h"
#include "race/RaceRunner.h"
#include "race/controls/ControlScheme.h"
#include "race/controls/ScriptedDriverInputBinding.h"
#include "race/modes/FTUERaceController.h"
#include "race/modes/HeadlessModeRun.h"
#include "race/modes/RaceModeControllers.h"
#include "race/modes/RaceModeServices.h"

namespace kiln {

TutorialRaceMode::TutorialRaceMode(const FTUERaceSettings& settings) : mSettings(settings) {}
TutorialRaceMode::~TutorialRaceMode() = default;

ITutorialRace::Result TutorialRaceMode::Run(const Setup& setup) {
    RaceComponents* race = setup.Race;
    if (setup.Engine == nullptr || race == nullptr || setup.Player == nullptr || setup.Title == nullptr) {
        throw std::invalid_argument("TutorialRaceMode: the engine, the race, the title and the player data are needed");
    }
    Player* player = race->LocalPlayer();
    if (player == nullptr || !player->Vehicle || race->Track() == nullptr) {
        throw std::runtime_error("the tutorial race has no player car or no track");
    }
    ControlScheme* scheme = player->Behaviour() ? player->Behaviour()->ControlScheme.Get() : nullptr;
    if (scheme == nullptr) throw std::runtime_error("the player's car has no control scheme");
    // The scheme receives a bare pointer, so the driver belongs to the mode object and outlives
    // this call.
    mDriver = std::make_unique<ScriptedDriverInputBinding>(*player->Vehicle, *race->Track());
    scheme->AddInputBinding(mDriver.get());

    MenuState ownMenu;
    PlayerDataTutorialSteps steps(*setup.Player);
    NoRaceModeGhosts ghosts;
    HeadlessRaceModeScreens screens;
    screens.Localisation = setup.Title;
    screens.TutorialTexts = &mSettings;
    screens.OnLine = setup.OnLine;
    RaceModeServices services;
    services.Race = race;
    // With no menu state from the caller, a local one serves and is dropped afterwards.
    services.Menu = setup.Menu != nullptr ? setup.Menu : &ownMenu;
    services.Title = setup.Title;
    services.Player = setup.Player;
    services.TutorialSteps = &steps;
    services.Ghosts = &ghosts;
    services.Screens = &screens;
    services.SignedInPlayer = GhostChoicePlayer{setup.PlayerId, setup.DisplayName};
    StartRaceSession(services, RaceType::Tutorial);

    const float frameTime = setup.FrameTime > 0.0f ? setup.FrameTime : RaceRunner::DefaultFrameTime;
    // The limit follows the frame time: at 0.02 s each race second allows 50 frames, and 3000
    // frames come on top.
    const auto maxFrames = static_cast<std::int64_t>(MaximumRaceSeconds / frameTime) + 3000;
    FTUERaceController controller(services, screens, mSettings);
    const HeadlessModeRunResult run =
        RunHeadlessTutorial(*setup.Engine, controller, screens, steps, *race, frameTime, maxFrames);
    Result result;
    result.Finished = run.Finished;
    result.FinishTime = player->FinishTime;
    // Restarts() counts the first start too, so 1 is reported as 0 restarts.
    result.Summary = run.Finished ? "tutorial complete in " + std::to_string(player->FinishTime) + " ms, " +
                                        std::to_string(controller.Restarts() - 1) + " restarts"
                                  : "tutorial not complete";
    return result;
}

}  // namespace kiln
