/*
 * Runs database bindings end to end against data that a test sets in plain members. A test fills
 * those members, builds bindings with MakeBinding or DataBinding, joins them to the shared
 * Connection in GameTestDatabase::Make, and calls Refresh or Write. Those two start the operation
 * and then tick the connection and the engine until the database reports back. The service
 * handlers read the members when a call arrives, so a change between two refreshes shows in the
 * next answer, and a write shows in UserData.
 */
#pragma once

// A player's data on the scripted service (title data, user data of two
// kinds, statistics, inventory and currencies), answered by key as the real
// service does, alone or through the combined call; and a database with
// fields of every kind the bindings fill.

#include "backend/client/PlayFabClientModels.h"
#include "core/backend/PlayFabDataDatabaseBinding.h"
#include "core/backend/PlayFabDataDatabaseConnection.h"
#include "core/backend/PlayFabInventoryDatabaseBinding.h"
#include "core/backend/PlayFabPlayerStatisticsDatabaseBinding.h"
#include "core/storage/Database.h"
#include "engine/json/ClientJsonPlugin.h"
#include "engine/json/JsonObjectSerializer.h"
#include "engine/tasks/WorkerPool.h"
#include "tests/core/BackendFixtures.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace kiln::testing {

enum class Tier { Easy = 0, Hard = 1 };
// Repeats the enumerators, so a new one must be added in both places.
KILN_ENUM(Tier, Easy, Hard)

struct ConfigRecord : engine::Reflected {
    KILN_REFLECT(ConfigRecord)
    std::string Language;
    std::int32_t Volume = 0;
};
// The table lists the fields by name and has to be kept in step with the struct; a field added
// above is not in it until it is named here. The same holds for the other tables below.
inline KILN_FIELD_TABLE(ConfigRecord, engine::Reflected, KILN_FIELD(Language), KILN_FIELD(Volume))

// An owned customisation item as the game keeps it.
struct OwnedItem : engine::Reflected {
    KILN_REFLECT(OwnedItem)
    std::string CatalogItem;  // the item id, through an override
    std::string ItemClass;
    std::string ItemId;
    std::string ItemInstanceId;
    std::uint32_t UnitPrice = 0;
    // Optional, so an item without a purchase date differs from one with a default date.
    std::optional<engine::DateTime> PurchaseDate;
    std::int32_t Level = 0;  // custom data from here on
    std::string Colour;
    ConfigRecord Extra;
};
inline KILN_FIELD_TABLE(OwnedItem, engine::Reflected, KILN_FIELD(CatalogItem), KILN_FIELD(ItemClass),
                        KILN_FIELD(ItemId), KILN_FIELD(ItemInstanceId), KILN_FIELD(UnitPrice),
                        KILN_FIELD(PurchaseDate), KILN_FIELD(Level), KILN_FIELD(Colour), KILN_FIELD(Extra))

struct CurrencyEntry : engine::Reflected {
    KILN_REFLECT(CurrencyEntry)
    std::string Code;  // the currency code, through an override
    std::int32_t Balance = 0;
    std::int32_t RechargeMax = 0;
    engine::DateTime RechargeTime;
};
inline KILN_FIELD_TABLE(CurrencyEntry, engine::Reflected, KILN_FIELD(Code), KILN_FIELD(Balance),
                        KILN_FIELD(RechargeMax), KILN_FIELD(RechargeTime))

class GameTestDatabase : public Database {
    KILN_REFLECT(GameTestDatabase)

public:
    // Title data.
    std::string Greeting = "old";
    // The title and player data fields mostly start at values such as -1 and "old", so a field
    // left untouched can be told from one filled with zero or an empty string.
    std::int32_t Count = -1;
    float Ratio = -1.0f;
    // Starts at an ordinary value, as does the tier below, so only data holding true, or Hard for
    // the tier, shows that a binding filled it.
    bool Flag = false;
    Tier Level = Tier::Easy;
    ConfigRecord Config;
    // Starts with a value, so that being emptied is a visible change; Tags below starts empty for
    // the opposite case.
    std::optional<std::string> Motto = "old motto";
    // Player data and read-only player data.
    std::string Name = "old";
    std::int32_t Coins = -1;
    std::optional<std::vector<std::string>> Tags;
    std::int32_t Rank = -1;
    // Statistics.
    engine::OrderedMap<std::string, std::int32_t> Statistics;
    // The 64-bit counterpart of Statistics, for reading the same kind of data into a wider value
    // type.
    engine::OrderedMap<std::string, std::int64_t> WideStatistics;
    // Inventory and currencies.
    engine::OrderedMap<std::string, OwnedItem> Paints;
    engine::OrderedMap<std::string, OwnedItem> Wheels;
    engine::OrderedMap<std::string, OwnedItem> Misc;
    engine::OrderedMap<std::string, CurrencyEntry> Currencies;

    // An initialised instance over these bindings.
    static std::unique_ptr<GameTestDatabase> Make(std::shared_ptr<DatabaseConnection> connection,
                                                  std::vector<std::shared_ptr<DatabaseBinding>> bindings) {
        // The connection and the bindings are put in place first, so that Initialize already finds
        // them. The database shares ownership of both with the test.
        auto database = std::make_unique<GameTestDatabase>();
        database->_connection = std::move(connection);
        database->_bindings = std::move(bindings);
        database->Initialize();
        return database;
    }
};
inline KILN_FIELD_TABLE(GameTestDatabase, Database, KILN_FIELD(Greeting), KILN_FIELD(Count), KILN_FIELD(Ratio),
                        KILN_FIELD(Flag), KILN_FIELD(Level), KILN_FIELD(Config), KILN_FIELD(Motto), KILN_FIELD(Name),
                        KILN_FIELD(Coins), KILN_FIELD(Tags), KILN_FIELD(Rank), KILN_FIELD(Statistics),
                        KILN_FIELD(WideStatistics), KILN_FIELD(Paints), KILN_FIELD(Wheels), KILN_FIELD(Misc),
                        KILN_FIELD(Currencies))

class BindingTest : public BackendTest {
protected:
    using Map = engine::OrderedMap<std::string, std::string>;
    using DataRequestType = PlayFabDataDatabaseConnection::DataRequestType;

    // What the service holds for the player.
    Map TitleData;
    Map UserData;
    Map ReadOnlyData;
    // Permission of the latest UpdateUserData call, or empty when that call carried none as a
    // string.
    std::string LastPermission;
    std::vector<backend::StatisticValue> Stats;
    std::vector<backend::ItemInstance> Inventory;
    backend::StringMap<std::int32_t> Balances;
    backend::StringMap<backend::VirtualCurrencyRechargeTime> RechargeTimes;

    engine::WorkerPool Pool{2};
    std::shared_ptr<PlayFabDataDatabaseConnection> Connection = std::make_shared<PlayFabDataDatabaseConnection>();

    // The base class has already signed in by the time this runs, so these handlers serve only the
    // calls a test makes. Each handler captures the fixture and reads its members at the time of
    // the call.
    BindingTest() {
        using engine::Json;
        Service.Handlers["GetTitleData"] = [this](const Json& body) {
            // Title data goes out as plain strings, while the two kinds of user data below go out
            // as records with a Value.
            return Json{{"Data", Select(TitleData, body["Keys"], false)}};
        };
        Service.Handlers["GetUserData"] = [this](const Json& body) {
            return Json{{"Data", Select(UserData, body["Keys"], true)}};
        };
        Service.Handlers["GetUserReadOnlyData"] = [this](const Json& body) {
            return Json{{"Data", Select(ReadOnlyData, body["Keys"], true)}};
        };
        Service.Handlers["UpdateUserData"] = [this](const Json& body) {
            // An update merges: keys it does not mention keep their values. Removal comes second,
            // so a key that is both set and removed in one request ends up absent.
            for (const auto& [key, value] : body["Data"].items()) {
                UserData.insert_or_assign(key, value.get<std::string>());
            }
            for (const Json& key : body["KeysToRemove"]) {
                UserData.erase(key.get<std::string>());
            }
            LastPermission = body["Permission"].is_string() ? body["Permission"].get<std::string>() : "";
            return Json::object();
        };
        Service.Handlers["GetPlayerStatistics"] = [this](const Json& body) {
            return Json{{"Statistics", SelectStatistics(body["StatisticNames"])}};
        };
        // The request body is ignored: inventory, balances and recharge times are returned
        // together.
        Service.Handlers["GetUserInventory"] = [this](const Json&) {
            return Json{{"Inventory", engine::ClientJsonPlugin::ToJson(Inventory)},
                        {"VirtualCurrency", engine::ClientJsonPlugin::ToJson(Balances)},
                        {"VirtualCurrencyRechargeTimes", engine::ClientJsonPlugin::ToJson(RechargeTimes)}};
        };
        // Builds its parts with the same helpers and members as the single calls, so a binding
        // should get the same data by either route.
        Service.Handlers["GetPlayerCombinedInfo"] = [this](const Json& body) {
            const Json& p = body["InfoRequestParameters"];
            Json payload = Json::object();
            // A part that was not asked for is left out of the payload altogether, which differs
            // from a part that is present but empty.
            if (p["GetTitleData"]) {
                payload["TitleData"] = Select(TitleData, p["TitleDataKeys"], false);
            }
            if (p["GetUserData"]) {
                payload["UserData"] = Select(UserData, p["UserDataKeys"], true);
            }
            if (p["GetUserReadOnlyData"]) {
                payload["UserReadOnlyData"] = Select(ReadOnlyData, p["UserReadOnlyDataKeys"], true);
            }
            if (p["GetPlayerStatistics"]) {
                payload["PlayerStatistics"] = SelectStatistics(p["PlayerStatisticNames"]);
            }
            if (p["GetUserInventory"]) {
                payload["UserInventory"] = engine::ClientJsonPlugin::ToJson(Inventory);
            }
            // Here currencies have a flag of their own, so inventory can be asked for without
            // balances, unlike in GetUserInventory.
            if (p["GetUserVirtualCurrency"]) {
                payload["UserVirtualCurrency"] = engine::ClientJsonPlugin::ToJson(Balances);
                payload["UserVirtualCurrencyRechargeTimes"] = engine::ClientJsonPlugin::ToJson(RechargeTimes);
            }
            return Json{{"InfoResultPayload", payload}, {"PlayFabId", "P-1"}};
        };
    }

    // A binding asset: its editor fields as the asset sets them.
    template <typename TBinding>
    std::shared_ptr<TBinding> MakeBinding(const engine::Json& editorFields) {
        std::shared_ptr<TBinding> binding;
        // The data binding's constructor takes a list of keys that the others lack. The choice is
        // made at compile time, so each binding type needs only the constructor that fits it.
        if constexpr (std::is_same_v<TBinding, PlayFabDataDatabaseBinding>) {
            // The key list is empty because the mappings arrive with the editor fields below.
            binding = std::make_shared<TBinding>(Connection, std::vector<DataKey>{}, Pool, Engine.dispatcher());
        } else {
            binding = std::make_shared<TBinding>(Connection, Pool, Engine.dispatcher());
        }
        // Applied after construction, so fields not named in the JSON keep the values the
        // constructor gave them.
        engine::JsonObjectSerializer::OverwriteFromJson(editorFields, *binding);
        return binding;
    }

    // Builds a data binding from pairs of service key and database field: {"coins", "Coins"}
    // becomes {"_key": "coins", "_field": "Coins"}.
    std::shared_ptr<PlayFabDataDatabaseBinding> DataBinding(const std::string& name, DataRequestType type,
                                                            const std::vector<std::pair<std::string, std::string>>& mappings,
                                                            bool writePublic = false) {
        // Created as an array explicitly, so that no mappings gives an empty list and not null.
        engine::Json list = engine::Json::array();
        for (const auto& [key, field] : mappings) {
            list.push_back({{"_key", key}, {"_field", field}});
        }
        return MakeBinding<PlayFabDataDatabaseBinding>({{"_name", name},
                                                        {"_requestType", static_cast<int>(type)},
                                                        {"_dataMappings", list},
                                                        {"_writePermissionPublic", writePublic}});
    }

    // Refreshes (or writes) and drives frames, ticking the connection as the
    // application does, until the callback has been called; its outcome.
    std::optional<bool> Refresh(Database& database, std::optional<std::vector<std::string>> names = std::nullopt) {
        // Has three outcomes: true or false as the callback reported, and empty when the callback
        // did not come within the frames that Drive allows. A test that expects failure should
        // compare with false, since an empty result is not the same thing.
        std::optional<bool> outcome;
        // The names are passed on as given; leaving them out hands the database nullopt, not an
        // empty list.
        database.Refresh(names, [&outcome](bool success) { outcome = success; });
        Drive(outcome);
        return outcome;
    }
    std::optional<bool> Write(Database& database, std::optional<std::vector<std::string>> names = std::nullopt) {
        std::optional<bool> outcome;
        database.Write(names, [&outcome](bool success) { outcome = success; });
        Drive(outcome);
        return outcome;
    }

    // Makes an inventory entry with a fixed unit price of 25, which tests can expect in UnitPrice.
    static backend::ItemInstance Item(const std::string& instanceId, const std::string& itemClass,
                                      const std::string& itemId, Map customData = {}) {
        backend::ItemInstance item;
        item.ItemInstanceId = instanceId;
        item.ItemClass = itemClass;
        item.ItemId = itemId;
        item.UnitPrice = 25;
        // Without custom data the optional stays unset, so the item is sent as having none and not
        // as having an empty map.
        if (!customData.empty()) {
            item.CustomData.emplace();
            for (const auto& [key, value] : customData) {
                item.CustomData->insert_or_assign(key, value);
            }
        }
        return item;
    }

private:
    // The outcome is taken by reference, so the loop sees the callback's write and stops. One that
    // is already set runs no frame at all. The limit of 80 frames at 0.25 s gives 20 seconds of
    // engine time, which retries or delays in a test must fit into.
    void Drive(const std::optional<bool>& outcome) {
        for (int i = 0; i < 80 && !outcome.has_value(); ++i) {
            // The engine does not tick the connection in these tests, so without this call its
            // queued requests would get no time to be sent.
            Connection->ProcessRequests(Step);
            Frame();
        }
    }

    // Null keys select everything, and an array selects only the keys it names. With A and B
    // stored, ["B", "Z"] gives just B: unknown keys are left out without an error. An empty array
    // selects nothing. The value is wrapped in a record only when records is set.
    static engine::Json Select(const Map& data, const engine::Json& keys, bool records) {
        engine::Json selected = engine::Json::object();
        for (const auto& [key, value] : data) {
            bool wanted = keys.is_null();
            // Anything but an array is replaced by an empty one, so the loop is skipped for null
            // and wanted keeps its starting value.
            for (const engine::Json& k : keys.is_array() ? keys : engine::Json::array()) {
                wanted = wanted || k == key;
            }
            if (wanted) {
                selected[key] = records ? engine::Json{{"Value", value}} : engine::Json(value);
            }
        }
        return selected;
    }

    // Follows the same rule for names as Select, but returns an array in the order of Stats.
    // Entries that share a name are all returned.
    engine::Json SelectStatistics(const engine::Json& names) const {
        engine::Json selected = engine::Json::array();
        for (const backend::StatisticValue& statistic : Stats) {
            bool wanted = names.is_null();
            for (const engine::Json& n : names.is_array() ? names : engine::Json::array()) {
                wanted = wanted || n == statistic.StatisticName;
            }
            if (wanted) {
                selected.push_back(engine::ClientJsonPlugin::ToJson(statistic));
            }
        }
        return selected;
    }
};

}  // namespace kiln::testing
