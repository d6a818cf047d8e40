/*
 * Replays a ghost's inputs by taking away the local player's control scheme and writing the car's
 * inputs after each physics step. The constructor writes frame 0 before the first step; the
 * post-step handler then counts race steps and writes the frame of that number. Destruction stops
 * the handler and gives the scheme back.
 */
#include "race/ghosts/GhostInputDriver.h"

#include <algorithm>
#include <stdexcept>

#include "race/Player.h"
#include "race/RaceBehaviour.h"
#include "race/RaceComponents.h"
#include "race/controls/ControlScheme.h"
#include "vehicles/VehicleController.h"

namespace kiln {

GhostInputDriver::GhostInputDriver(RaceComponents& race, const Ghost& ghost) : mRace(race), mGhost(ghost) {
    // Both checks come before any change to the race, since a constructor that throws runs no
    // destructor to undo it.
    if (ghost.Length() == 0) throw std::invalid_argument("GhostInputDriver: the ghost has no frames");
    Player* player = race.LocalPlayer();
    if (player == nullptr || player->Behaviour() == nullptr) {
        throw std::invalid_argument("GhostInputDriver: the race has no local player with race rules");
    }
    // Without controls the race rules leave the car's inputs as written here.
    mScheme = player->Behaviour()->ControlScheme.Get();
    player->Behaviour()->ControlScheme = nullptr;
    mToken = race.PhysicsSimulation().PostTransformUpdateEventHandlers.Subscribe([this] { AfterStep(); });
    Apply(0);
}

GhostInputDriver::~GhostInputDriver() {
    mRace.PhysicsSimulation().PostTransformUpdateEventHandlers.Unsubscribe(mToken);
    if (Player* player = mRace.LocalPlayer(); player != nullptr && player->Behaviour() != nullptr) {
        player->Behaviour()->ControlScheme = mScheme;
    }
}

void GhostInputDriver::AfterStep() {
    // The recorder took frame k in race step k + 1; this sets frame k + 1 for the next.
    if (mRace.RaceManager->Stage == RaceManager::RaceStage::Race) {
        ++mRaceSteps;
    } else if (mRace.RaceManager->Stage == RaceManager::RaceStage::Countdown) {
        mRaceSteps = 0;
    }
    // In any other stage the count stands still, so the same frame is written again.
    Apply(mRaceSteps);
}

void GhostInputDriver::Apply(int frameIndex) {
    Player* player = mRace.LocalPlayer();
    VehicleController* controller = player != nullptr ? player->Controller() : nullptr;
    if (controller == nullptr) return;
    // Past the end the last frame is held: with 100 frames, a count of 100 or more reads index 99.
    // The constructor's length check keeps the index from being -1.
    const GhostFrame& frame = mGhost.Frames[static_cast<std::size_t>(std::min(frameIndex, mGhost.Length() - 1))];
    controller->ThrottlePosition = Ghost::FromSByte(frame.Throttle);
    controller->BrakePosition = Ghost::FromSByte(frame.Brake);
    controller->SteeringAngle = Ghost::FromSByte(frame.SteeringAngle);
}

}  // namespace kiln
