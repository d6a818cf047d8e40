/*
 * Moves a race between Countdown, Race and GameOver, with a clock in float seconds that advances
 * only in the Race stage. OnRaceLoaded stores the track and config first, because InitPlayers
 * reads both to build the player map and to subscribe to each car's finish event. OnResetRace puts
 * the cars on their grid slots and zeroes the clock, and OnStartRace arms the countdown that the
 * pre-transform step runs down. Finish events mark the players, and the post-transform step reads
 * those marks to decide whether the race is over.
 */
#include "race/RaceManager.h"

#include <stdexcept>

#include "core/log/Logger.h"
#include "engine/loop/Time.h"
#include "race/RaceBehaviour.h"
#include "race/TrackAccess.h"
#include "vehicles/Vehicle.h"

namespace kiln {

// The players, finish tokens and clock keep their defaults here. The players are uniquely owned
// and the tokens belong to handlers that captured the other manager, so a copy needs its own
// InitPlayers.
RaceManager::RaceManager(const RaceManager& other)
    : engine::Component(other),
      Stage(other.Stage),
      StartTimer(other.StartTimer),
      Track(other.Track),
      RaceConfig(other.RaceConfig) {}

std::int32_t RaceManager::CurrentRaceTime() const {
    return static_cast<std::int32_t>(mCurrentRaceTime * 1000.0f);
}

std::int32_t RaceManager::FinishTimeForClock(float seconds) {
    // The integer division drops the last digit and the multiplication restores the scale: 12.375
    // s gives 12375, then 1237, then 12370.
    return static_cast<std::int32_t>(seconds * 1000.0f) / 10 * 10;
}

std::vector<Player*> RaceManager::Players() const {
    std::vector<Player*> players;
    players.reserve(mPlayers.size());
    // The pointers are borrowed from the map and dangle once InitPlayers clears it.
    for (const auto& [index, player] : mPlayers) players.push_back(player.get());
    return players;
}

void RaceManager::OnRaceLoaded(std::shared_ptr<const kiln::RaceConfig> raceConfig, kiln::Track* track,
                               std::span<kiln::Vehicle* const> playerVehicles) {
    Track = track;
    RaceConfig = std::move(raceConfig);
    InitPlayers(playerVehicles);
}

// Pairs tokens with players by position. The map iterates in ascending index and InitPlayers adds
// the tokens in that same order, so the i-th token belongs to the i-th player. It has to run while
// the players still exist, since they lead to the behaviours that hold the subscriptions.
void RaceManager::UnsubscribePlayers() {
    std::size_t i = 0;
    for (const auto& [index, player] : mPlayers) {
        if (i < mFinishTokens.size()) {
            if (RaceBehaviour* behaviour = player->Behaviour()) behaviour->OnFinished.Unsubscribe(mFinishTokens[i]);
        }
        ++i;
    }
    mFinishTokens.clear();
}

// The config decides how many players there are; vehicles beyond that count are ignored. The old
// players are dropped before the checks, so a throw does not bring them back, and a throw inside
// the loop leaves the players already added in the map.
void RaceManager::InitPlayers(std::span<kiln::Vehicle* const> playerVehicles) {
    UnsubscribePlayers();
    mPlayers.clear();
    if (!RaceConfig) throw std::logic_error("RaceManager::InitPlayers: no race config");
    const auto& configs = RaceConfig->Players;
    if (playerVehicles.size() < configs.size()) {
        throw std::invalid_argument("RaceManager::InitPlayers: " + std::to_string(configs.size()) +
                                    " players but " + std::to_string(playerVehicles.size()) + " cars");
    }
    for (std::size_t i = 0; i < configs.size(); ++i) {
        kiln::Vehicle* vehicle = playerVehicles[i];
        auto* behaviour = vehicle != nullptr ? dynamic_cast<RaceBehaviour*>(vehicle->Behaviour()) : nullptr;
        if (behaviour == nullptr) {
            throw std::invalid_argument("RaceManager::InitPlayers: player " + std::to_string(i) +
                                        " has no car with race rules");
        }
        auto player = std::make_unique<Player>(vehicle);
        player->PlayerIndex = static_cast<std::int32_t>(i);
        player->Id = configs[i].Id;
        player->Name = configs[i].Name;
        // The car carries the same index as its map key, which is how OnPlayerFinished gets from
        // the behaviour back to the player.
        behaviour->PlayerIndex = static_cast<std::int32_t>(i);
        mFinishTokens.push_back(behaviour->OnFinished.Subscribe([this](RaceBehaviour& b) { OnPlayerFinished(b); }));
        behaviour->TrackBounds = Track ? TrackAccess::ResetVolume(*Track) : engine::Bounds();
        mPlayers.emplace(static_cast<std::int32_t>(i), std::move(player));
    }
}

void RaceManager::OnPlayerFinished(RaceBehaviour& raceBehaviour) {
    // Only the first finish is stamped; a repeated event leaves FinishTime alone but still
    // disables the input.
    if (Player* player = GetPlayer(raceBehaviour.PlayerIndex); player != nullptr && !player->Finished) {
        player->Finished = true;
        player->FinishTime = FinishTimeForClock(mCurrentRaceTime);
    }
    raceBehaviour.DisableInput(true);
}

Player* RaceManager::GetPlayer(std::int32_t index) const {
    const auto it = mPlayers.find(index);
    return it != mPlayers.end() ? it->second.get() : nullptr;
}

Player* RaceManager::GetPlayerForVehicle(const kiln::Vehicle* vehicle) const {
    for (const auto& [index, player] : mPlayers) {
        // Without the null test, a null argument would match a player whose vehicle reference is
        // empty.
        if (vehicle != nullptr && player->Vehicle.Get() == vehicle) return player.get();
    }
    return nullptr;
}

void RaceManager::EnablePlayerInput() {
    for (const auto& [index, player] : mPlayers) {
        if (RaceBehaviour* behaviour = player->Behaviour()) behaviour->EnableInput();
    }
}

void RaceManager::DisablePlayerInput(bool forceBrake) {
    for (const auto& [index, player] : mPlayers) {
        if (RaceBehaviour* behaviour = player->Behaviour()) behaviour->DisableInput(forceBrake);
    }
}

void RaceManager::EndRace() {
    Stage = RaceStage::GameOver;
    DisablePlayerInput(true);
}

engine::Transform* RaceManager::GridTransformForPlayerIndex(std::int32_t index) const {
    if (!Track) return nullptr;
    const std::int32_t n = TrackAccess::StartGridCount(*Track);
    // An empty grid must leave here, because adding or subtracting zero in the loops below would
    // never bring the slot into range.
    if (n == 0) return nullptr;
    // With 4 slots and an offset of 3, player 0 gets slot 3, and player 2 gets 5, which wraps to
    // 1.
    std::int32_t slot = index + (RaceConfig ? RaceConfig->StartGridOffset : 0);
    // Repeated subtraction, as the grid is short; a negative sum wraps from the end.
    while (slot >= n) slot -= n;
    while (slot < 0) slot += n;
    return TrackAccess::StartGridSlot(*Track, slot);
}

void RaceManager::OnResetRace() {
    // GameOver keeps the fixed steps from counting down or advancing the clock until OnStartRace
    // or StartRace changes the stage.
    Stage = RaceStage::GameOver;
    DisablePlayerInput(true);
    mCurrentRaceTime = 0.0f;
    for (const auto& [index, player] : mPlayers) {
        player->Finished = false;
        player->FinishTime = -1;
        engine::Transform* slot = GridTransformForPlayerIndex(index);
        if (slot != nullptr && player->Vehicle) {
            // Sets the slot's full position and rotation, unlike the countdown hold, which leaves
            // the car's height and rotation as they are.
            player->Vehicle->SnapTo(slot->position(), slot->rotation(), 0.0f, false, true, false, true);
        } else {
            Logger::LogError("No Start Grid for track.");
        }
    }
}

void RaceManager::OnStartRace() {
    // The clock is not touched here; OnResetRace is what zeroes it, so it has to come first for a
    // race to start from 0.
    Stage = RaceStage::Countdown;
    StartTimer = RaceConfig ? RaceConfig->RaceStartDuration : 2.0f;
}

// Goes straight to racing without a countdown, leaving StartTimer as it was.
void RaceManager::StartRace() {
    Stage = RaceStage::Race;
    EnablePlayerInput();
}

void RaceManager::AlignCarsWithGrid() {
    for (const auto& [index, player] : mPlayers) {
        if (RaceBehaviour* behaviour = player->Behaviour()) behaviour->DisableInput(true);
        engine::Transform* slot = GridTransformForPlayerIndex(index);
        if (slot == nullptr || !player->Vehicle) continue;
        HoldOnGridSlot(*player->Vehicle, *slot);
    }
}

void RaceManager::HoldOnGridSlot(Vehicle& car, const engine::Transform& slot) {
    const engine::Transform& pose = car.transform();
    const engine::Vector3 grid = slot.position();
    const engine::Vector3 here = pose.position();
    // The rotation passed is the car's current one, so the hold does not turn the car back to the
    // slot's heading.
    car.MoveTo(engine::Vector3(grid.x, here.y, grid.z), pose.rotation(), 0.0f, false, true, false);
}

void RaceManager::PreTransformUpdateFixedUpdate() {
    const float dt = engine::Time::fixedDeltaTime();
    switch (Stage) {
        case RaceStage::Countdown:
            // With 1.0 s on the timer and steps of 0.25 s, the first three steps hold the cars and
            // the fourth reaches 0 and releases them. The clock first advances on the fifth step,
            // because the releasing step leaves through this case.
            StartTimer -= dt;
            if (StartTimer > 0.0f) {
                AlignCarsWithGrid();
            } else {
                Stage = RaceStage::Race;
                StartTimer = 0.0f;
                EnablePlayerInput();
            }
            break;
        case RaceStage::Race:
            mCurrentRaceTime += dt;
            break;
        case RaceStage::GameOver:
            break;
    }
}

void RaceManager::PostTransformUpdateFixedUpdate() {
    // Without a config, or with another game-over condition, finished players do not end the race
    // and it runs on until EndRace or a reset. The stage test also means the inputs are disabled
    // here once per race, not on each later step.
    if (Stage == RaceStage::Race && RaceConfig &&
        RaceConfig->GameOverCondition == kiln::RaceConfig::GameOverType::Automatic && AllPlayersFinished()) {
        Stage = RaceStage::GameOver;
        DisablePlayerInput(true);
    }
}

// True for an empty player map, so an automatic race without players ends at its first
// post-transform step in the Race stage.
bool RaceManager::AllPlayersFinished() const {
    for (const auto& [index, player] : mPlayers) {
        if (!player->Finished) return false;
    }
    return true;
}

}  // namespace kiln
