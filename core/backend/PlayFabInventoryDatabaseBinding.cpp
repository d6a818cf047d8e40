/*
 * Copies the player's items and currency balances from a back-end reply into map fields of a game
 * database. Preparation must come first: it resolves the configured field names into mappings,
 * makes a staging map for each inventory field and builds the one read request that later fetches
 * queue. When a read succeeds, a worker decodes the reply into the staging maps, matching record
 * fields to entry fields by name, and Apply then refills the database fields from them. The
 * mappings and staging maps are shared between these steps, so whatever releases the reply or
 * destroys the binding first waits for the worker.
 */
#include "core/backend/PlayFabInventoryDatabaseBinding.h"

#include "core/log/Logger.h"
#include "core/records/StorageError.h"
#include "core/storage/Database.h"
#include "engine/util/TypeName.h"

#include <stdexcept>
#include <unordered_set>

namespace kiln {

// Only the editor-set configuration is listed; the staging maps, the request and the resolved
// mappings are runtime state, rebuilt from it.
KILN_FIELD_TABLE(PlayFabInventoryDatabaseBinding, DatabaseBinding,
    KILN_SAVED_FIELD(_currencyField),
    KILN_SAVED_FIELD(_currencyOverrideMappings),
    KILN_SAVED_FIELD(_ignoreUnhandledTypes),
    KILN_SAVED_FIELD(_defaultInventoryField),
    KILN_SAVED_FIELD(_inventoryClassFieldMappings),
    KILN_SAVED_FIELD(_inventoryOverrideMappings))

namespace {

using StagingMap = engine::OrderedMap<std::string, std::any>;

// The result points into the table, so it can be kept only as long as the table lives.
std::vector<const engine::FieldInfo*> PublicFields(const engine::FieldTable& table) {
    std::vector<const engine::FieldInfo*> fields;
    for (const engine::FieldInfo& field : table.Fields()) {
        if (field.IsPublic()) {
            fields.push_back(&field);
        }
    }
    return fields;
}

// Here Key() is the name in the back-end record and Field() the name in the entry class. The first
// match wins and a name without an override maps to itself. The result may be a reference to the
// argument, so a caller that passes a temporary must copy it within the same statement.
const std::string& Override(const std::vector<DataKey>& overrides, const std::string& name) {
    for (const DataKey& mapping : overrides) {
        if (mapping.Key() == name) {
            return mapping.Field();
        }
    }
    return name;
}

// The entry under the key, made (a default entry) when there is none.
void* FindOrAddEntry(StagingMap& staging, const std::string& key, const engine::TypeDescriptor& entryType) {
    // One lookup serves both cases: a new key gets an empty std::any, filled just below, while a
    // known key keeps its object and is updated in place.
    auto [entry, added] = staging.try_emplace(key);
    if (added) {
        entry->second = entryType.MakeDefault();
    }
    // The address points inside the boxed object, so callers finish with it before they add or
    // erase entries.
    return entryType.BoxedAddress(entry->second);
}

// Sets an entry's field from a boxed value; std::invalid_argument when the
// types differ.
void SetEntryField(const engine::FieldInfo& destination, void* entry, const std::any& value) {
    destination.Type().Unbox(value, destination.Address(entry));
}

// Callers collect the keys first and erase here, because erasing while they range over the same
// map would disturb the iteration.
void RemoveKeys(StagingMap& staging, const std::vector<std::string>& keys) {
    for (const std::string& key : keys) {
        staging.erase(key);
    }
}

}  // namespace

PlayFabInventoryDatabaseBinding::PlayFabInventoryDatabaseBinding(
    std::shared_ptr<PlayFabDataDatabaseConnection> connection, engine::WorkerPool& pool,
    engine::MainThreadDispatcher& dispatcher)
    : mDecodeTask(pool, dispatcher) {
    // The connection is an inherited member, which an initializer list cannot name, so it is set
    // in the body.
    _connection = std::move(connection);
}

// The decode job holds a raw pointer to this binding, so no member may go before the job has
// ended.
PlayFabInventoryDatabaseBinding::~PlayFabInventoryDatabaseBinding() { mDecodeTask.Wait(); }

void PlayFabInventoryDatabaseBinding::Initialize() {
    mReadDataRequest = std::make_shared<PlayFabDataDatabaseConnection::InventoryRequest>();
    TrackRequest(mReadDataRequest);
    mReadDataRequest->Data = std::make_shared<backend::GetUserInventoryRequest>();
    // The connection may still hold the request after the binding is gone. The token is a member
    // and dies with the binding, so a late completion fails to lock it and does nothing.
    const std::weak_ptr<PlayFabInventoryDatabaseBinding*> life = mLifeToken;
    mReadDataRequest->OnComplete = [life](bool success) {
        if (const auto self = life.lock()) {
            (*self)->OnDataReadRequestCompleted(success);
        }
    };
}

// Checks one configured field and stores its mapping under the field's name, where the decode and
// SetField look it up. The returned value is a copy that tells the caller whether it worked.
std::optional<PlayFabInventoryDatabaseBinding::MappingData> PlayFabInventoryDatabaseBinding::MapField(
    const engine::FieldTable& databaseTable, const std::string& fieldName) {
    // An unset name is a valid configuration and gives no log, unlike a name that the database
    // does not have.
    if (fieldName.empty()) {
        return std::nullopt;
    }
    const engine::FieldInfo* field = databaseTable.Find(fieldName);
    if (field == nullptr) {
        Logger::LogError("No matching field on database " + databaseTable.TypeName() + " matching " + fieldName +
                         ".");
        return std::nullopt;
    }
    const engine::TypeDescriptor& type = field->Type();
    // The order matters: the element type is asked for only once the field is known to be a map,
    // and its record only once the element is known to be one. CanCreate is needed because the
    // decode makes default entries.
    if (type.Kind() != engine::TypeKind::Map || type.Element().Kind() != engine::TypeKind::Record ||
        !type.Element().Record().CanCreate()) {
        Logger::LogError("MappingField '" + fieldName + "' does not map to required Dictionary<string,T> field.");
        return std::nullopt;
    }
    MappingData mapping;
    mapping.MappingFieldInfo = field;
    mapping.DestinationFieldType = &type.Element();
    mapping.DestinationFieldInfo = PublicFields(type.Element().Record());
    // One database field takes one mapping. Two item classes that name the same field, or a class
    // that names the default or currency field, would overwrite each other in Apply, so the second
    // one throws. Mappings are not emptied afterwards, so preparing the binding twice throws as
    // well.
    if (!mMappingFields.try_emplace(fieldName, mapping).second) {
        throw std::invalid_argument("PlayFabInventoryDatabaseBinding " + Name() + " maps the field " + fieldName +
                                    " twice");
    }
    return mapping;
}

void PlayFabInventoryDatabaseBinding::OnPrepare(Database& database) {
    Initialize();
    const engine::FieldTable& table = engine::FieldTable::Of(database);
    // A default field alone does not turn the inventory on, since ExpectsInventory looks at the
    // class mappings.
    if (ExpectsInventory()) {
        MapField(table, _defaultInventoryField);
        // The staging map is made even if MapField found no usable field. DeserializeInventory
        // therefore looks for both the staging map and the mapping before it uses a key.
        mMappedInventoryObjects.try_emplace(_defaultInventoryField);
        for (const DataKey& mapping : _inventoryClassFieldMappings) {
            MapField(table, mapping.Key());
            mMappedInventoryObjects.try_emplace(mapping.Key());
        }
        // The source fields are the same for every item, so they are looked up once here and not
        // during each decode.
        mItemInstanceFields = PublicFields(backend::ItemInstance::StaticFieldTable());
    }
    if (!_currencyField.empty()) {
        // The log does not stop preparation; each later decode that carries currencies then fails
        // in DeserializeVirtualCurrencies.
        if (!MapField(table, _currencyField).has_value()) {
            Logger::LogError("CurrencyField '" + _currencyField + "' does not map to a valid database field.");
        }
        mVirtualCurrencyRechargeFields = PublicFields(backend::VirtualCurrencyRechargeTime::StaticFieldTable());
    }
}

// These mappings read the other way round from the overrides: Field() is the item class that is
// searched for and Key() the database field that receives it. The first match wins, and null means
// the class has no field of its own.
const DataKey* PlayFabInventoryDatabaseBinding::FindFieldClassMapping(const std::string& itemClass) const {
    for (const DataKey& mapping : _inventoryClassFieldMappings) {
        if (mapping.Field() == itemClass) {
            return &mapping;
        }
    }
    return nullptr;
}

const std::string& PlayFabInventoryDatabaseBinding::FindInventoryOverride(const std::string& name) const {
    return Override(_inventoryOverrideMappings, name);
}

const std::string& PlayFabInventoryDatabaseBinding::FindCurrencyOverrideMapping(const std::string& name) const {
    return Override(_currencyOverrideMappings, name);
}

// Null is a normal answer: the entry class needs to declare only the fields the game wants, and
// callers skip the rest.
const engine::FieldInfo* PlayFabInventoryDatabaseBinding::FindDestinationField(const MappingData& mappingData,
                                                                               const std::string& fieldName) {
    for (const engine::FieldInfo* field : mappingData.DestinationFieldInfo) {
        if (field->Name() == fieldName) {
            return field;
        }
    }
    return nullptr;
}

void PlayFabInventoryDatabaseBinding::OnFetch() {
    try {
        if (Connection() == nullptr) {
            throw std::logic_error("PlayFabInventoryDatabaseBinding " + Name() + " has no connection");
        }
        // The request built in OnPrepare is queued for every fetch, and TryDeserialize reads the
        // reply from that same object.
        Connection()->QueueReadRequest(mReadDataRequest);
    } catch (const std::exception& exception) {
        Logger::LogException(exception);
        // A fetch that cannot start must still be reported as finished, so an exception ends it as
        // a failure.
        OnFetchComplete(false);
    }
}

void PlayFabInventoryDatabaseBinding::OnDataReadRequestCompleted(bool success) {
    if (success) {
        RunDeserializeTask();
    } else {
        // A failed read skips the decode, so the staged entries stay as the last decode left them.
        OnFetchComplete(false);
    }
}

void PlayFabInventoryDatabaseBinding::RunDeserializeTask() {
    // Both callbacks capture the bare pointer; the wait in the destructor keeps it valid for the
    // decode.
    mDecodeTask.Run([this] { return TryDeserialize(); }, [this](bool result) { OnFetchComplete(result); });
}

// The connection can answer with the combined reply or with a plain inventory reply, so the type
// is found at run time. Exceptions end here and become false, which RunDeserializeTask hands to
// OnFetchComplete.
bool PlayFabInventoryDatabaseBinding::TryDeserialize() {
    try {
        const PlayFabDataDatabaseConnection::ResultRecord& result = mReadDataRequest->Result;
        // A dynamic_cast of a null pointer gives null, so a missing result passes both tests and
        // is reported below as "null".
        if (const auto* combined = dynamic_cast<const backend::GetPlayerCombinedInfoResult*>(result.get())) {
            const auto& payload = combined->InfoResultPayload;
            // A section missing from the combined reply is passed over without failing, and its
            // staged entries are not touched.
            if (ExpectsInventory() && payload.has_value() && payload->UserInventory.has_value()) {
                DeserializeInventory(*payload->UserInventory);
            }
            if (ExpectsCurrency() && payload.has_value() && payload->UserVirtualCurrency.has_value()) {
                DeserializeVirtualCurrencies(*payload->UserVirtualCurrency,
                                             payload->UserVirtualCurrencyRechargeTimes.has_value()
                                                 ? &*payload->UserVirtualCurrencyRechargeTimes
                                                 : nullptr);
            }
        } else if (const auto* single = dynamic_cast<const backend::GetUserInventoryResult*>(result.get())) {
            if (ExpectsInventory()) {
                DeserializeInventory(single->Inventory);
            }
            if (ExpectsCurrency()) {
                DeserializeVirtualCurrencies(single->VirtualCurrency, &single->VirtualCurrencyRechargeTimes);
            }
        } else {
            throw StorageError("Unsupported data type " +
                               (result != nullptr ? engine::TypeNameOf(*result) : std::string("null")) + ".");
        }
        return true;
    } catch (const std::exception& exception) {
        Logger::LogException(exception);
        return false;
    }
}

void PlayFabInventoryDatabaseBinding::DeserializeInventory(const std::vector<backend::ItemInstance>& inventory) {
    for (const backend::ItemInstance& item : inventory) {
        // This test comes before the lookup, so with the flag set an item without a class is
        // skipped even if a mapping names the empty class.
        if (_ignoreUnhandledTypes && item.ItemClass.empty()) {
            continue;
        }
        const DataKey* classMapping = FindFieldClassMapping(item.ItemClass);
        if (classMapping == nullptr && _ignoreUnhandledTypes) {
            continue;
        }
        // With one mapping from class "weapon" to field Swords, a "weapon" item goes to Swords and
        // a "hat" item to the default field. With _ignoreUnhandledTypes set, the "hat" was already
        // skipped above, so the default field receives nothing.
        const std::string& key = classMapping != nullptr ? classMapping->Key() : _defaultInventoryField;
        const auto staging = mMappedInventoryObjects.find(key);
        const auto mapping = mMappingFields.find(key);
        // A key without a usable mapping costs only this item: it is logged and the other items
        // are still decoded.
        if (staging == mMappedInventoryObjects.end() || mapping == mMappingFields.end()) {
            Logger::LogError("No precached inventory information for key " + key);
            continue;
        }
        const MappingData& data = mapping->second;
        void* entry = FindOrAddEntry(staging->second, item.ItemInstanceId, *data.DestinationFieldType);

        // The item record, field by field (renamed by the overrides); a type
        // that differs from the entry's field fails the decode.
        for (const engine::FieldInfo* source : mItemInstanceFields) {
            if (const engine::FieldInfo* destination = FindDestinationField(data, FindInventoryOverride(source->Name()))) {
                SetEntryField(*destination, entry, source->Get(item));
            }
        }
        // Then the custom data, which may replace a copied value; a value
        // that does not read is logged and its field left as it was.
        if (item.CustomData.has_value()) {
            for (const auto& [name, text] : *item.CustomData) {
                // Custom data names are matched directly against the entry's fields; the inventory
                // overrides apply only to the item record.
                const engine::FieldInfo* destination = FindDestinationField(data, name);
                if (destination == nullptr) {
                    Logger::LogError("No matching field " + name);
                    continue;
                }
                try {
                    SetEntryField(*destination, entry, detail::DecodeStoredText(*destination, text));
                } catch (const std::exception& exception) {
                    Logger::LogException(exception);
                }
            }
        }
    }

    // Entries whose item is gone, from every mapped map.
    std::unordered_set<std::string> present;
    for (const backend::ItemInstance& item : inventory) {
        present.insert(item.ItemInstanceId);
    }
    mRemoveIds.clear();
    for (auto& [name, map] : mMappedInventoryObjects) {
        for (const auto& [id, entry] : map) {
            // With a1 and a2 staged and only a1 in the new inventory, a2 is collected and erased.
            if (present.count(id) == 0) {
                mRemoveIds.push_back(id);
            }
        }
        // The list is not emptied between maps, so it may still hold ids from an earlier one.
        // Those are absent from the inventory too, so they have no place in this map either.
        RemoveKeys(map, mRemoveIds);
    }
}

void PlayFabInventoryDatabaseBinding::DeserializeVirtualCurrencies(
    const backend::StringMap<std::int32_t>& currencyBalances,
    const backend::StringMap<backend::VirtualCurrencyRechargeTime>* currencyRechargeTimes) {
    const auto mapping = mMappingFields.find(_currencyField);
    // Unlike an unmapped item class, which is logged and skipped, a missing currency mapping
    // throws, and TryDeserialize turns that into a failed decode.
    if (mapping == mMappingFields.end()) {
        throw std::invalid_argument("CurrencyField '" + _currencyField + "' does not map to a valid database field.");
    }
    const MappingData& data = mapping->second;
    // The argument becomes a temporary string, and without an override the function returns a
    // reference to it. Copying into a std::string keeps the name valid after this statement.
    const std::string idField = FindCurrencyOverrideMapping(IdFieldName);
    const std::string balanceField = FindCurrencyOverrideMapping(BalanceFieldName);
    for (const auto& [code, balance] : currencyBalances) {
        void* entry = FindOrAddEntry(mCurrencyObjects, code, *data.DestinationFieldType);
        if (const engine::FieldInfo* destination = FindDestinationField(data, idField)) {
            SetEntryField(*destination, entry, std::any(code));
        }
        if (const engine::FieldInfo* destination = FindDestinationField(data, balanceField)) {
            // The boxed value is a std::int32_t, so the entry's balance field must have that type
            // or the decode fails.
            SetEntryField(*destination, entry, std::any(balance));
        }
        if (currencyRechargeTimes == nullptr) {
            continue;
        }
        const auto recharge = currencyRechargeTimes->find(code);
        // A currency without a recharge record gets only its id and balance.
        if (recharge == currencyRechargeTimes->end()) {
            continue;
        }
        for (const engine::FieldInfo* source : mVirtualCurrencyRechargeFields) {
            if (const engine::FieldInfo* destination =
                    FindDestinationField(data, FindCurrencyOverrideMapping(source->Name()))) {
                SetEntryField(*destination, entry, source->Get(recharge->second));
            }
        }
    }
    mRemoveIds.clear();
    for (const auto& [code, entry] : mCurrencyObjects) {
        // A currency counts as gone when its code is missing from the balances; a balance of 0
        // keeps its entry.
        if (!currencyBalances.contains(code)) {
            mRemoveIds.push_back(code);
        }
    }
    RemoveKeys(mCurrencyObjects, mRemoveIds);
}

// Writes the staged maps into the database fields, inventory first and then currencies. An
// exception is logged and ends the pass.
void PlayFabInventoryDatabaseBinding::Apply(Database& database) {
    try {
        if (ExpectsInventory()) {
            for (const auto& [name, map] : mMappedInventoryObjects) {
                SetField(database, map, name);
            }
        }
        if (ExpectsCurrency()) {
            SetField(database, mCurrencyObjects, _currencyField);
        }
    } catch (const std::exception& exception) {
        Logger::LogException(exception);
    }
}

void PlayFabInventoryDatabaseBinding::SetField(Database& database, const StagingMap& sourceDictionary,
                                               const std::string& fieldName) {
    const auto mapping = mMappingFields.find(fieldName);
    // This is reached for inventory names too, for example when no default field is set but its
    // staging map exists.
    if (mapping == mMappingFields.end()) {
        Logger::LogWarning("Cannot apply data due to missing currency mapping field " + fieldName + ".");
        return;
    }
    const engine::FieldInfo& field = *mapping->second.MappingFieldInfo;
    const engine::TypeDescriptor& mapType = field.Type();
    void* map = field.Address(static_cast<engine::Reflected&>(database));
    // Emptying the map first is what removes entries whose item or currency has gone, since the
    // loop below only adds.
    mapType.Clear(map);
    // Copies: the staged entries stay the binding's, for the next decode.
    for (const auto& [key, entry] : sourceDictionary) {
        mapType.Element().Unbox(entry, mapType.MapFindOrAdd(map, key));
    }
}

void PlayFabInventoryDatabaseBinding::Clear() {
    // The worker reads the result, so it must have finished before the result is released. The
    // staged entries are kept.
    mDecodeTask.Wait();
    if (mReadDataRequest != nullptr) {
        mReadDataRequest->Result = nullptr;
    }
}

void PlayFabInventoryDatabaseBinding::OnWrite(Database&) {
    Logger::LogException(StorageError(
        "Inventory Bindings do not support write. Changes to Inventory should be executed through Cloud Script "
        "functions."));
    // The write is reported as failed at once, so that the caller is not left waiting for it.
    OnWriteComplete(false);
}

}  // namespace kiln
