#pragma once

#include "backend/client/PlayFabClientModels.h"
#include "core/backend/PlayFabDataDatabaseConnection.h"
#include "core/storage/BindingDecodeTask.h"
#include "core/storage/DatabaseBinding.h"
#include "core/storage/PlayFabDatabaseBinding.h"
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
// copies, so what the main thread reads is never changed by a later decode
// and changes only when a whole refresh is applied. Reads go through the
// back-end data connection; writes always fail.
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

    // The decode runs on a worker of `pool` and reports through `dispatcher`;
    // both must outlive the binding.
    PlayFabInventoryDatabaseBinding(std::shared_ptr<PlayFabDataDatabaseConnection> connection,
                                    engine::WorkerPool& pool, engine::MainThreadDispatcher& dispatcher);
    ~PlayFabInventoryDatabaseBinding() override;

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

    void Initialize();
    // The mapping of one database field, or none (logged) when it is not a
    // map from text to an entry class.
    std::optional<MappingData> MapField(const engine::FieldTable& databaseTable, const std::string& fieldName);
    const DataKey* FindFieldClassMapping(const std::string& itemClass) const;
    const std::string& FindInventoryOverride(const std::string& name) const;
    const std::string& FindCurrencyOverrideMapping(const std::string& name) const;
    static const engine::FieldInfo* FindDestinationField(const MappingData& mappingData, const std::string& fieldName);
    void OnDataReadRequestCompleted(bool success);
    void RunDeserializeTask();
    // On the worker: updates the staging maps from the read result.
    bool TryDeserialize();
    void DeserializeInventory(const std::vector<backend::ItemInstance>& inventory);
    void DeserializeVirtualCurrencies(const backend::StringMap<std::int32_t>& currencyBalances,
                                      const backend::StringMap<backend::VirtualCurrencyRechargeTime>* currencyRechargeTimes);
    void SetField(Database& database, const StagingMap& sourceDictionary, const std::string& fieldName);

    std::string _currencyField;
    std::vector<DataKey> _currencyOverrideMappings;
    bool _ignoreUnhandledTypes = false;
    std::string _defaultInventoryField;
    std::vector<DataKey> _inventoryClassFieldMappings;
    std::vector<DataKey> _inventoryOverrideMappings;

    engine::OrderedMap<std::string, MappingData> mMappingFields;
    // By database field name: the default field first, then the class mappings.
    engine::OrderedMap<std::string, StagingMap> mMappedInventoryObjects;
    StagingMap mCurrencyObjects;
    std::vector<const engine::FieldInfo*> mItemInstanceFields;
    std::vector<const engine::FieldInfo*> mVirtualCurrencyRechargeFields;
    std::vector<std::string> mRemoveIds;
    std::shared_ptr<PlayFabDataDatabaseConnection::InventoryRequest> mReadDataRequest;
    std::shared_ptr<PlayFabInventoryDatabaseBinding*> mLifeToken = std::make_shared<PlayFabInventoryDatabaseBinding*>(this);
    // Last, so that it goes first: the decode reads and changes the members above.
    BindingDecodeTask mDecodeTask;
};

}  // namespace kiln
