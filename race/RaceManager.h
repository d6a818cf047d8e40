#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/scene/Transform.h"
#include "race/Player.h"
#include "race/RaceConfig.h"
#include "tracks/Track.h"

namespace kiln {

class RaceBehaviour;
class Track;
class Vehicle;

// The race's stage, clock and players. Called once per fixed step before and
// after the cars: it holds the cars on the grid during the countdown, lets
// the inputs go when it ends, advances the clock while racing, stamps each
// player's finish time and ends the race when every player has finished.
class RaceManager : public engine::Component {
public:
    enum class RaceStage : std::int32_t { Countdown = 0, Race = 1, GameOver = 2 };

    RaceManager() = default;
    RaceManager(const RaceManager& other);
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<RaceManager>(*this); }

    RaceStage Stage = RaceStage::GameOver;
    float StartTimer = 0.0f;
    engine::Ref<kiln::Track> Track;
    std::shared_ptr<const kiln::RaceConfig> RaceConfig;

    bool IsGameOver() const { return Stage == RaceStage::GameOver; }
    // The clock in whole milliseconds, truncated toward zero.
    std::int32_t CurrentRaceTime() const;
    float CurrentRaceTimeSeconds() const { return mCurrentRaceTime; }
    std::int32_t PlayerCount() const { return static_cast<std::int32_t>(mPlayers.size()); }
    // A new list in index order.
    std::vector<Player*> Players() const;

    void OnRaceLoaded(std::shared_ptr<const kiln::RaceConfig> raceConfig, kiln::Track* track,
                      std::span<kiln::Vehicle* const> playerVehicles);
    void InitTrack(kiln::Track* track) { Track = track; }
    // The player cars must be loaded (none is refused with std::invalid_argument).
    void InitPlayers(std::span<kiln::Vehicle* const> playerVehicles);
    void OnPlayerFinished(RaceBehaviour& raceBehaviour);
    Player* GetPlayer(std::int32_t index) const;
    Player* GetPlayerForVehicle(const kiln::Vehicle* vehicle) const;
    void EnablePlayerInput();
    void DisablePlayerInput(bool forceBrake);
    void EndRace();
    // None without a start grid.
    engine::Transform* GridTransformForPlayerIndex(std::int32_t index) const;
    void OnResetRace();
    void OnStartRace();
    void StartRace();
    void AlignCarsWithGrid();
    // One countdown step's hold of a car on a grid slot: the slot's ground
    // position under the car's own height, at rest and braking.
    static void HoldOnGridSlot(Vehicle& car, const engine::Transform& slot);
    void PreTransformUpdateFixedUpdate();
    void PostTransformUpdateFixedUpdate();
    bool AllPlayersFinished() const;

    // The finish time of a clock value: whole milliseconds truncated to a multiple of 10.
    static std::int32_t FinishTimeForClock(float seconds);

private:
    void UnsubscribePlayers();

    std::map<std::int32_t, std::unique_ptr<Player>> mPlayers;
    std::vector<std::uint64_t> mFinishTokens;
    float mCurrentRaceTime = 0.0f;
};

}  // namespace kiln
