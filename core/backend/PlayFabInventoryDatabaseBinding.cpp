#include "core/backend/PlayFabInventoryDatabaseBinding.h"

#include "core/backend/BackgroundDecode.h"
#include "core/records/StorageLog.h"
#include "core/storage/Database.h"
#include "engine/util/TypeName.h"

#include <stdexcept>
#include <unordered_set>

namespace kiln {

KILN_FIELD_TABLE(PlayFabInventoryDatabaseBinding, DatabaseBinding,
    KILN_SAVED_FIELD(_currencyField),
    KILN_SAVED_FIELD(_currencyOverrideMappings),
    KILN_SAVED_FIELD(_ignoreUnhandledTypes),
    KILN_SAVED_FIELD(_defaultInventoryField),
    KILN_SAVED_FIELD(_inventoryClassFieldMappings),
    KILN_SAVED_FIELD(_inventoryOverrideMappings))

struct PlayFabInventoryDatabaseBinding::DecodeContext {
    std::string CurrencyField;
    std::vector<DataKey> CurrencyOverrideMappings;
    bool IgnoreUnhandledTypes = false;
    std::string DefaultInventoryField;
    std::vector<DataKey> InventoryClassFieldMappings;
    std::vector<DataKey> InventoryOverrideMappings;
    bool ExpectsInventory = false;

    engine::OrderedMap<std::string, MappingData> MappingFields;
    std::vector<const engine::FieldInfo*> ItemInstanceFields;
    std::vector<const engine::FieldInfo*> VirtualCurrencyRechargeFields;

    // The first class mapping for the item class, or null.
    const DataKey* FindFieldClassMapping(const std::string& itemClass) const {
        for (const DataKey& mapping : InventoryClassFieldMappings) {
            if (mapping.Field() == itemClass) {
                return &mapping;
            }
        }
        return nullptr;
    }
    // The entry field that receives the item record's field of this name.
    const std::string& FindInventoryOverride(const std::string& name) const {
        return Override(InventoryOverrideMappings, name);
    }
    const std::string& FindCurrencyOverrideMapping(const std::string& name) const {
        return Override(CurrencyOverrideMappings, name);
    }
    static const engine::FieldInfo* FindDestinationField(const MappingData& mapping, const std::string& name) {
        for (const engine::FieldInfo* field : mapping.DestinationFieldInfo) {
            if (field->Name() == name) {
                return field;
            }
        }
        return nullptr;
    }

private:
    static const std::string& Override(const std::vector<DataKey>& overrides, const std::string& name) {
        for (const DataKey& mapping : overrides) {
            if (mapping.Key() == name) {
                return mapping.Field();
            }
        }
        return name;
    }
};

namespace {

using StagingMap = engine::OrderedMap<std::string, std::any>;

std::vector<const engine::FieldInfo*> PublicFields(const engine::FieldTable& table) {
    std::vector<const engine::FieldInfo*> fields;
    for (const engine::FieldInfo& field : table.Fields()) {
        if (field.IsPublic()) {
            fields.push_back(&field);
        }
    }
    return fields;
}

// The entry under the key, made (a default entry) when there is none.
void* FindOrAddEntry(StagingMap& staging, const std::string& key, const engine::TypeDescriptor& entryType) {
    auto [entry, added] = staging.try_emplace(key);
    if (added) {
        entry->second = entryType.MakeDefault();
    }
    return entryType.BoxedAddress(entry->second);
}

// Sets an entry field from a boxed value; std::invalid_argument when the
// types differ.
void SetEntryField(const engine::FieldInfo& destination, void* entry, const std::any& value) {
    destination.Type().Unbox(value, destination.Address(entry));
}

void RemoveKeys(StagingMap& staging, const std::vector<std::string>& keys) {
    for (const std::string& key : keys) {
        staging.erase(key);
    }
}

}  // namespace

PlayFabInventoryDatabaseBinding::PlayFabInventoryDatabaseBinding(
    std::shared_ptr<PlayFabDataDatabaseConnection> connection) {
    _connection = std::move(connection);
}

void PlayFabInventoryDatabaseBinding::Initialize() {
    mReadDataRequest = std::make_shared<PlayFabDataDatabaseConnection::InventoryRequest>();
    mReadDataRequest->Data = std::make_shared<backend::GetUserInventoryRequest>();
    const std::weak_ptr<bool> life = mLife;
    mReadDataRequest->OnComplete = [this, life](bool success) {
        if (!life.expired()) {
            OnDataReadRequestCompleted(success);
        }
    };
}

std::optional<PlayFabInventoryDatabaseBinding::MappingData> PlayFabInventoryDatabaseBinding::MapField(
    const engine::FieldTable& databaseTable, const std::string& fieldName) {
    if (fieldName.empty()) {
        return std::nullopt;
    }
    const engine::FieldInfo* field = PlayFabBindingFields::FindField(databaseTable, fieldName);
    if (field == nullptr) {
        StorageLog::LogError("No matching field on database " + databaseTable.TypeName() + " matching " + fieldName +
                             ".");
        return std::nullopt;
    }
    const engine::TypeDescriptor& type = field->Type();
    if (type.Kind() != engine::TypeKind::Map || type.Element().Kind() != engine::TypeKind::Record ||
        !type.Element().Record().CanCreate()) {
        StorageLog::LogError("MappingField '" + fieldName + "' does not map to required Dictionary<string,T> field.");
        return std::nullopt;
    }
    MappingData mapping;
    mapping.MappingFieldInfo = field;
    mapping.DestinationFieldType = &type.Element();
    mapping.DestinationFieldInfo = PublicFields(type.Element().Record());
    return mapping;
}

void PlayFabInventoryDatabaseBinding::OnPrepare(Database& database) {
    Initialize();
    const engine::FieldTable& table = engine::FieldTable::Of(database);
    auto context = std::make_shared<DecodeContext>();
    context->CurrencyField = _currencyField;
    context->CurrencyOverrideMappings = _currencyOverrideMappings;
    context->IgnoreUnhandledTypes = _ignoreUnhandledTypes;
    context->DefaultInventoryField = _defaultInventoryField;
    context->InventoryClassFieldMappings = _inventoryClassFieldMappings;
    context->InventoryOverrideMappings = _inventoryOverrideMappings;
    context->ExpectsInventory = ExpectsInventory();

    const auto addMapping = [&](const std::string& fieldName) {
        std::optional<MappingData> mapping = MapField(table, fieldName);
        if (!mapping.has_value()) {
            return false;
        }
        if (!context->MappingFields.try_emplace(fieldName, *mapping).second) {
            throw std::invalid_argument("PlayFabInventoryDatabaseBinding " + Name() + " maps the field " + fieldName +
                                        " twice");
        }
        return true;
    };
    if (ExpectsInventory()) {
        std::vector<std::string> names{_defaultInventoryField};
        for (const DataKey& mapping : _inventoryClassFieldMappings) {
            names.push_back(mapping.Key());
        }
        for (const std::string& name : names) {
            addMapping(name);
            mMappedInventoryObjects.try_emplace(name);
        }
        context->ItemInstanceFields = PublicFields(backend::ItemInstance::StaticFieldTable());
    }
    if (!_currencyField.empty()) {
        if (!addMapping(_currencyField)) {
            StorageLog::LogError("CurrencyField '" + _currencyField + "' does not map to a valid database field.");
        }
        context->VirtualCurrencyRechargeFields = PublicFields(backend::VirtualCurrencyRechargeTime::StaticFieldTable());
    }
    mContext = std::move(context);
}

void PlayFabInventoryDatabaseBinding::OnFetch() {
    try {
        if (Connection() == nullptr) {
            throw std::logic_error("PlayFabInventoryDatabaseBinding " + Name() + " has no connection");
        }
        Connection()->QueueReadRequest(mReadDataRequest);
    } catch (const std::exception& exception) {
        StorageLog::LogException(exception);
        OnFetchComplete(false);
    }
}

void PlayFabInventoryDatabaseBinding::OnDataReadRequestCompleted(bool success) {
    if (success) {
        RunDeserializeTask();
    } else {
        OnFetchComplete(false);
    }
}

void PlayFabInventoryDatabaseBinding::RunDeserializeTask() {
    // The staging maps go to the decode and come back with it; the names
    // stay, so a decode that is dropped leaves empty maps behind.
    Staging staging;
    for (auto& [name, map] : mMappedInventoryObjects) {
        staging.Inventory.emplace_back(name, std::move(map));
        map.clear();
    }
    staging.Currency = std::move(mCurrencyObjects);
    mCurrencyObjects.clear();

    const std::weak_ptr<bool> life = mLife;
    const std::uint64_t generation = mDecodeGeneration;
    RunDecodeTask<Decoded>(
        [context = mContext, result = mReadDataRequest->Result, staging = std::move(staging)]() mutable {
            Decoded decoded;
            decoded.Succeeded = TryDeserialize(*context, result.get(), staging);
            decoded.Maps = std::move(staging);
            return decoded;
        },
        [this, life, generation](Decoded decoded) {
            if (life.expired() || generation != mDecodeGeneration) {
                return;
            }
            // A decode that failed half-way still brings its maps back, to
            // be completed by the next one; none of it reaches the database
            // unless the whole refresh succeeds.
            for (auto& [name, map] : decoded.Maps.Inventory) {
                mMappedInventoryObjects[name] = std::move(map);
            }
            mCurrencyObjects = std::move(decoded.Maps.Currency);
            OnFetchComplete(decoded.Succeeded);
        });
}

bool PlayFabInventoryDatabaseBinding::TryDeserialize(const DecodeContext& context,
                                                     const backend::PlayFabResultCommon* result, Staging& staging) {
    try {
        if (const auto* combined = dynamic_cast<const backend::GetPlayerCombinedInfoResult*>(result)) {
            const auto& payload = combined->InfoResultPayload;
            if (context.ExpectsInventory && payload.has_value() && payload->UserInventory.has_value()) {
                DeserializeInventory(context, *payload->UserInventory, staging);
            }
            if (!context.CurrencyField.empty() && payload.has_value() && payload->UserVirtualCurrency.has_value()) {
                DeserializeVirtualCurrencies(context, *payload->UserVirtualCurrency,
                                             payload->UserVirtualCurrencyRechargeTimes.has_value()
                                                 ? &*payload->UserVirtualCurrencyRechargeTimes
                                                 : nullptr,
                                             staging);
            }
        } else if (const auto* single = dynamic_cast<const backend::GetUserInventoryResult*>(result)) {
            if (context.ExpectsInventory) {
                DeserializeInventory(context, single->Inventory, staging);
            }
            if (!context.CurrencyField.empty()) {
                DeserializeVirtualCurrencies(context, single->VirtualCurrency, &single->VirtualCurrencyRechargeTimes,
                                             staging);
            }
        } else {
            throw StorageError("Unsupported data type " +
                               (result != nullptr ? engine::TypeNameOf(*result) : std::string("null")) + ".");
        }
        return true;
    } catch (const std::exception& exception) {
        StorageLog::LogException(exception);
        return false;
    }
}

void PlayFabInventoryDatabaseBinding::DeserializeInventory(const DecodeContext& context,
                                                           const std::vector<backend::ItemInstance>& inventory,
                                                           Staging& staging) {
    for (const backend::ItemInstance& item : inventory) {
        if (context.IgnoreUnhandledTypes && item.ItemClass.empty()) {
            continue;
        }
        const DataKey* classMapping = context.FindFieldClassMapping(item.ItemClass);
        if (classMapping == nullptr && context.IgnoreUnhandledTypes) {
            continue;
        }
        const std::string& key = classMapping != nullptr ? classMapping->Key() : context.DefaultInventoryField;
        StagingMap* map = nullptr;
        for (auto& [name, candidate] : staging.Inventory) {
            if (name == key) {
                map = &candidate;
                break;
            }
        }
        const auto mapping = context.MappingFields.find(key);
        if (map == nullptr || mapping == context.MappingFields.end()) {
            StorageLog::LogError("No precached inventory information for key " + key);
            continue;
        }
        const MappingData& data = mapping->second;
        void* entry = FindOrAddEntry(*map, item.ItemInstanceId, *data.DestinationFieldType);

        // The item record, field by field (renamed by the overrides); a type
        // that differs from the entry's field fails the decode.
        for (const engine::FieldInfo* source : context.ItemInstanceFields) {
            const engine::FieldInfo* destination =
                DecodeContext::FindDestinationField(data, context.FindInventoryOverride(source->Name()));
            if (destination != nullptr) {
                SetEntryField(*destination, entry, source->Get(item));
            }
        }
        // Then the custom data, which may replace a copied value; a value
        // that does not read is logged and its field left as it was.
        if (item.CustomData.has_value()) {
            for (const auto& [name, text] : *item.CustomData) {
                const engine::FieldInfo* destination = DecodeContext::FindDestinationField(data, name);
                if (destination == nullptr) {
                    StorageLog::LogError("No matching field " + name);
                    continue;
                }
                try {
                    SetEntryField(*destination, entry, PlayFabBindingFields::DecodeValue(destination->Type(), &text));
                } catch (const std::exception& exception) {
                    StorageLog::LogException(exception);
                }
            }
        }
    }

    // Entries whose item is gone, from every mapped map.
    std::unordered_set<std::string> present;
    for (const backend::ItemInstance& item : inventory) {
        present.insert(item.ItemInstanceId);
    }
    std::vector<std::string> removeIds;
    for (auto& [name, map] : staging.Inventory) {
        for (const auto& [id, entry] : map) {
            if (present.count(id) == 0) {
                removeIds.push_back(id);
            }
        }
        RemoveKeys(map, removeIds);
    }
}

void PlayFabInventoryDatabaseBinding::DeserializeVirtualCurrencies(
    const DecodeContext& context, const backend::StringMap<std::int32_t>& currencyBalances,
    const backend::StringMap<backend::VirtualCurrencyRechargeTime>* currencyRechargeTimes, Staging& staging) {
    const auto mapping = context.MappingFields.find(context.CurrencyField);
    if (mapping == context.MappingFields.end()) {
        throw std::invalid_argument("CurrencyField '" + context.CurrencyField +
                                    "' does not map to a valid database field.");
    }
    const MappingData& data = mapping->second;
    const std::string idField = context.FindCurrencyOverrideMapping(IdFieldName);
    const std::string balanceField = context.FindCurrencyOverrideMapping(BalanceFieldName);
    for (const auto& [code, balance] : currencyBalances) {
        void* entry = FindOrAddEntry(staging.Currency, code, *data.DestinationFieldType);
        if (const engine::FieldInfo* destination = DecodeContext::FindDestinationField(data, idField)) {
            SetEntryField(*destination, entry, std::any(code));
        }
        if (const engine::FieldInfo* destination = DecodeContext::FindDestinationField(data, balanceField)) {
            SetEntryField(*destination, entry, std::any(balance));
        }
        if (currencyRechargeTimes == nullptr) {
            continue;
        }
        const auto recharge = currencyRechargeTimes->find(code);
        if (recharge == currencyRechargeTimes->end()) {
            continue;
        }
        for (const engine::FieldInfo* source : context.VirtualCurrencyRechargeFields) {
            const engine::FieldInfo* destination =
                DecodeContext::FindDestinationField(data, context.FindCurrencyOverrideMapping(source->Name()));
            if (destination != nullptr) {
                SetEntryField(*destination, entry, source->Get(recharge->second));
            }
        }
    }
    std::vector<std::string> removeIds;
    for (const auto& [code, entry] : staging.Currency) {
        if (!currencyBalances.contains(code)) {
            removeIds.push_back(code);
        }
    }
    RemoveKeys(staging.Currency, removeIds);
}

void PlayFabInventoryDatabaseBinding::Apply(Database& database) {
    try {
        if (ExpectsInventory()) {
            for (const auto& [name, map] : mMappedInventoryObjects) {
                SetField(database, map, name);
            }
        }
        if (!_currencyField.empty()) {
            SetField(database, mCurrencyObjects, _currencyField);
        }
    } catch (const std::exception& exception) {
        StorageLog::LogException(exception);
    }
}

void PlayFabInventoryDatabaseBinding::SetField(Database& database, const StagingMap& sourceDictionary,
                                               const std::string& fieldName) {
    const auto mapping = mContext->MappingFields.find(fieldName);
    if (mapping == mContext->MappingFields.end()) {
        StorageLog::LogWarning("Cannot apply data due to missing currency mapping field " + fieldName + ".");
        return;
    }
    const engine::FieldInfo& field = *mapping->second.MappingFieldInfo;
    const engine::TypeDescriptor& mapType = field.Type();
    void* map = field.Address(static_cast<engine::Reflected&>(database));
    mapType.Clear(map);
    // Copies: the staged entries stay the binding's, for the next decode.
    for (const auto& [key, entry] : sourceDictionary) {
        mapType.Element().Unbox(entry, mapType.MapFindOrAdd(map, key));
    }
}

void PlayFabInventoryDatabaseBinding::Clear() {
    ++mDecodeGeneration;
    if (mReadDataRequest != nullptr) {
        mReadDataRequest->Result = nullptr;
    }
}

void PlayFabInventoryDatabaseBinding::OnWrite(Database&) {
    StorageLog::LogException(StorageError(
        "Inventory Bindings do not support write. Changes to Inventory should be executed through Cloud Script "
        "functions."));
    OnWriteComplete(false);
}

}  // namespace kiln
