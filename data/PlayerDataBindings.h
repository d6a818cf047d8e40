#pragma once

#include "core/backend/PlayFabDataDatabaseConnection.h"
#include "data/PlayerData.h"
#include "engine/tasks/MainThreadDispatcher.h"
#include "engine/tasks/WorkerPool.h"

#include <memory>
#include <string_view>

namespace kiln {

// The catalogue item class of cars; the inventory binding puts every other
// owned item with the customisation items.
inline constexpr std::string_view VehicleItemClass = "Vehicle";

// The player data over the back-end data connection, with one binding per
// name of Globals::PlayerDataKey_*: statistics, currencies, the inventory,
// the two client-written user-data bindings and the read-only ones the
// server functions write. The bindings decode on `pool`.
std::unique_ptr<PlayerData> MakeBackEndPlayerData(const std::shared_ptr<PlayFabDataDatabaseConnection>& connection,
                                                  engine::WorkerPool& pool, engine::MainThreadDispatcher& dispatcher);

}  // namespace kiln
