/*
 * Builds a player data object by collecting ten bindings over one connection and handing the list
 * to PlayerData::Asset. Each binding is constructed first, then configured through its serialised
 * field names, then appended. The three inventory and statistics bindings are written out because
 * each needs its own settings, while the seven user-data bindings differ only in name, request
 * type and mappings and go through one lambda.
 */
#include "data/PlayerDataBindings.h"

#include "core/backend/PlayFabDataDatabaseBinding.h"
#include "core/backend/PlayFabInventoryDatabaseBinding.h"
#include "core/backend/PlayFabPlayerStatisticsDatabaseBinding.h"
#include "data/Globals.h"
#include "engine/json/JsonObjectSerializer.h"

#include <string>
#include <vector>

namespace kiln {

std::unique_ptr<PlayerData> MakeBackEndPlayerData(const std::shared_ptr<PlayFabDataDatabaseConnection>& connection,
                                                  engine::WorkerPool& pool, engine::MainThreadDispatcher& dispatcher) {
    using RequestType = PlayFabDataDatabaseConnection::DataRequestType;
    std::vector<std::shared_ptr<DatabaseBinding>> bindings;

    auto statistics = std::make_shared<PlayFabPlayerStatisticsDatabaseBinding>(connection, pool, dispatcher);
    // The settings are addressed by strings, so the compiler does not catch a renamed field:
    // "_name" and "_mappingField" must match the binding's serialised fields, and "mStatistics" is
    // passed on as a name too.
    engine::JsonObjectSerializer::OverwriteFromJson(
        {{"_name", std::string(Globals::PlayerDataKey_Statistics)}, {"_mappingField", "mStatistics"}}, *statistics);
    bindings.push_back(statistics);

    auto currency = std::make_shared<PlayFabInventoryDatabaseBinding>(connection, pool, dispatcher);
    // The same binding class as the inventory below; only a currency field is set here.
    engine::JsonObjectSerializer::OverwriteFromJson(
        {{"_name", std::string(Globals::PlayerDataKey_Currency)}, {"_currencyField", "mCurrencies"}}, *currency);
    bindings.push_back(currency);

    auto inventory = std::make_shared<PlayFabInventoryDatabaseBinding>(connection, pool, dispatcher);
    // In the class mapping, "_key" carries the target field and "_field" the item class, not the
    // other way round.
    engine::JsonObjectSerializer::OverwriteFromJson(
        {{"_name", std::string(Globals::PlayerDataKey_VisualCustomisationInventory)},
         // Cars by their class; every other item is a customisation item.
         {"_defaultInventoryField", "mOwnedVisualCustomisations"},
         {"_inventoryClassFieldMappings",
          engine::Json::array({{{"_key", "mOwnedVehicles"}, {"_field", std::string(VehicleItemClass)}}})}},
        *inventory);
    bindings.push_back(inventory);

    // Captures by reference, which holds because it is only called here, before `bindings` is
    // moved from in the return.
    const auto data = [&](std::string_view name, RequestType type, std::vector<DataKey> mappings) {
        auto binding = std::make_shared<PlayFabDataDatabaseBinding>(connection, std::move(mappings), pool, dispatcher);
        engine::JsonObjectSerializer::OverwriteFromJson(
            {{"_name", std::string(name)}, {"_requestType", static_cast<int>(type)}}, *binding);
        bindings.push_back(binding);
    };
    data(Globals::PlayerDataKey_Tutorial, RequestType::UserData, PlayerData::TutorialMappings());
    data(Globals::PlayerDataKey_GameSummary, RequestType::UserData, PlayerData::GameSummaryMappings());
    // Written only by the customisation sync on the server, so read-only
    // despite its name; public, so other players can dress ghost cars.
    data(Globals::PlayerDataKey_VisualCustomisation, RequestType::UserReadOnlyData,
         PlayerData::VisualCustomisationMappings());
    data(Globals::PlayerDataKey_Tracks, RequestType::UserReadOnlyData, PlayerData::TrackMappings());
    data(Globals::PlayerDataKey_Rewards, RequestType::UserReadOnlyData, PlayerData::RewardMappings());
    data(Globals::PlayerDataKey_Challenges, RequestType::UserReadOnlyData, PlayerData::ChallengeMappings());
    data(Globals::PlayerDataKey_Details, RequestType::UserReadOnlyData, PlayerData::DetailMappings());

    return PlayerData::Asset(connection, std::move(bindings));
}

}  // namespace kiln
