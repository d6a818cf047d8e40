#pragma once

#include "backend/client/PlayFabClientModels.h"
#include "core/backend/PlayFabBindingFields.h"
#include "core/backend/PlayFabDataDatabaseConnection.h"
#include "core/storage/DatabaseBinding.h"
#include "engine/containers/OrderedMap.h"
#include "engine/fields/FieldTable.h"

#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kiln {

// Reads the player's inventory and currency balances into database fields
// that are maps keyed by text: one map per item class (by item instance id)
// and one map of currencies (by currency code). Each entry is an object of
// the game's own entry class, whose fields are filled by name from the item
// record, from the item's custom data (texts decoded into the fields' types)
// and from the balance and recharge record. Entries are kept by the binding
// from one refresh to the next, updated in place on the decode worker, and
// dropped when their item or currency disappears; Apply hands the database
// copies, so what the main thread reads is never changed by a later decode.
// Reads go through the back-end data connection; writes always fail.
class PlayFabInventoryDatabaseBinding : public DatabaseBindingOf<PlayFabDataDatabaseConnection> {
    KILN_REFLECT(PlayFabInventoryDatabaseBinding)

public:
    static constexpr const char* IdFieldName = "Id";
    static constexpr const char* BalanceFieldName = "Balance";

    // One mapped database field: a map from text to the entry class T.
    struct MappingData {
        const engine::FieldInfo* MappingFieldInfo = nullptr;
        const engine::TypeDescriptor* DestinationFieldType = nullptr;
        std::vector<const engine::FieldInfo*> DestinationFieldInfo;  // the public fields of T
    };

    explicit PlayFabInventoryDatabaseBinding(std::shared_ptr<PlayFabDataDatabaseConnection> connection = nullptr);

    bool ExpectsInventory() const { return !_inventoryClassFieldMappings.empty(); }
    bool ExpectsCurrency() const { return !_currencyField.empty(); }

protected:
    void OnPrepare(Database& database) override;
    void OnWrite(Database& database) override;
    void Apply(Database& database) override;
    void Clear() override;
    void OnFetch() override;

private:
    // Entries of one mapped field, each boxed as the field's entry class.
    using StagingMap = engine::OrderedMap<std::string, std::any>;
    // What a decode reads besides the reply: made once, when the binding is
    // prepared, and shared with every decode.
    struct DecodeContext;
    // The staging maps, handed to a decode and back.
    struct Staging {
        std::vector<std::pair<std::string, StagingMap>> Inventory;
        StagingMap Currency;
    };
    struct Decoded {
        bool Succeeded = false;
        Staging Maps;
    };

    void Initialize();
    // The mapping of one database field, or none (logged) when it is not a
    // map from text to an entry class.
    std::optional<MappingData> MapField(const engine::FieldTable& databaseTable, const std::string& fieldName);
    void OnDataReadRequestCompleted(bool success);
    void RunDeserializeTask();
    void SetField(Database& database, const StagingMap& sourceDictionary, const std::string& fieldName);

    static bool TryDeserialize(const DecodeContext& context, const backend::PlayFabResultCommon* result,
                               Staging& staging);
    static void DeserializeInventory(const DecodeContext& context, const std::vector<backend::ItemInstance>& inventory,
                                     Staging& staging);
    static void DeserializeVirtualCurrencies(
        const DecodeContext& context, const backend::StringMap<std::int32_t>& currencyBalances,
        const backend::StringMap<backend::VirtualCurrencyRechargeTime>* currencyRechargeTimes, Staging& staging);

    std::string _currencyField;
    std::vector<DataKey> _currencyOverrideMappings;
    bool _ignoreUnhandledTypes = false;
    std::string _defaultInventoryField;
    std::vector<DataKey> _inventoryClassFieldMappings;
    std::vector<DataKey> _inventoryOverrideMappings;

    std::shared_ptr<const DecodeContext> mContext;
    // By database field name: the default field first, then the class mappings.
    engine::OrderedMap<std::string, StagingMap> mMappedInventoryObjects;
    StagingMap mCurrencyObjects;
    std::shared_ptr<PlayFabDataDatabaseConnection::InventoryRequest> mReadDataRequest;
    // A decode that ends after the binding was cleared (a reset) no longer counts.
    std::uint64_t mDecodeGeneration = 0;
    std::shared_ptr<bool> mLife = std::make_shared<bool>(true);
};

}  // namespace kiln
