#pragma once

#include "core/backend/BackgroundDecode.h"
#include "core/backend/PlayFabBindingFields.h"
#include "core/records/StorageLog.h"
#include "core/storage/Database.h"
#include "core/storage/DatabaseBinding.h"
#include "engine/containers/OrderedMap.h"
#include "engine/fields/FieldTable.h"

#include <any>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kiln {

// The base of the bindings that map keys holding JSON texts onto database
// fields: an editor-set list of mappings (key, field name), the fields found
// for them once, the decode of a reply into typed values on a worker thread
// and the application of those values to the database on the main thread.
//
// Derived classes give TryDeserialize: the decode bound to copies of what it
// reads (the reply, the mappings), so that the worker never touches the
// binding or the database. The decoded values are staged on the main thread
// when the decode has ended, then the fetch reports.
template <typename TConnection>
class PlayFabDatabaseBinding : public DatabaseBindingOf<TConnection> {
public:
    using DataKey = kiln::DataKey;

    const std::vector<DataKey>& DataMappings() const { return _dataMappings; }

    // The first field found for the mappings whose name is `name`, or null.
    const engine::FieldInfo* GetField(const std::string& name) const {
        for (const engine::FieldInfo* field : mFields) {
            if (field->Name() == name) {
                return field;
            }
        }
        return nullptr;
    }

protected:
    // Values decoded from a reply, by field name, in mapping order.
    using StagedValues = std::vector<std::pair<std::string, std::any>>;
    // A mapping as a decode sees it; Field is null when the database has no
    // field of that name.
    struct MappedField {
        std::string Key;
        std::string FieldName;
        const engine::FieldInfo* Field = nullptr;
    };
    // Runs on a worker: stages every mapping's value, in order. True on
    // success; a failure is logged and gives false (values staged before it
    // stay staged until Clear).
    using DeserializeTask = std::function<bool(StagedValues& staged)>;

    PlayFabDatabaseBinding() = default;

    // Once per binding object: Initialize, then the fields of the mappings.
    void OnPrepare(Database& database) override {
        Initialize();
        const engine::FieldTable& table = engine::FieldTable::Of(database);
        for (const DataKey& mapping : _dataMappings) {
            if (const engine::FieldInfo* field = PlayFabBindingFields::FindField(table, mapping.Field())) {
                mFields.push_back(field);
            } else {
                StorageLog::LogWarning("No field on database " + table.TypeName() + " matching name " +
                                       mapping.Field() + ".");
            }
        }
    }

    // Sets every staged value into its field, in the order of the fields.
    void Apply(Database& database) override {
        if (mRequestData.empty()) {
            StorageLog::LogWarning("Attempted to apply empty database binding.");
            return;
        }
        try {
            for (const engine::FieldInfo* field : mFields) {
                const auto staged = mRequestData.find(field->Name());
                if (staged != mRequestData.end()) {
                    field->Set(database, staged->second);
                }
            }
        } catch (const std::exception& exception) {
            StorageLog::LogException(exception);
        }
    }

    // Drops the staged values. A decode still running when the binding is
    // cleared (a reset) no longer counts: its values are dropped when it ends.
    void Clear() override {
        ++mDecodeGeneration;
        mRequestData.clear();
    }

    // Derived classes make their requests here; runs first in OnPrepare.
    virtual void Initialize() {}

    // Main thread, once the read has completed: the decode of its reply.
    virtual DeserializeTask TryDeserialize() = 0;

    // The mappings with the fields found for them, for a decode to take along.
    std::vector<MappedField> MappedFields() const {
        std::vector<MappedField> mapped;
        mapped.reserve(_dataMappings.size());
        for (const DataKey& mapping : _dataMappings) {
            mapped.push_back({mapping.Key(), mapping.Field(), GetField(mapping.Field())});
        }
        return mapped;
    }

    // Decodes one stored text (none when the reply lacks the key) into the
    // mapping's field type and stages it. Throws when the field is missing
    // or the text does not read as its type.
    static void Deserialize(const MappedField& mapping, const std::string* userData, StagedValues& staged) {
        if (mapping.Field == nullptr) {
            throw StorageError("No matching field " + mapping.FieldName);
        }
        staged.emplace_back(mapping.FieldName, PlayFabBindingFields::DecodeValue(mapping.Field->Type(), userData));
    }

    void SetRequestData(const std::string& key, std::any data) {
        const auto existing = mRequestData.find(key);
        if (existing == mRequestData.end()) {
            mRequestData.try_emplace(key, std::move(data));
            return;
        }
        StorageLog::LogWarning("Unapplied data for " + key + " already exists.");
        existing->second = std::move(data);
    }

    // The completion of the read request.
    void OnReadRequestCompleted(bool success) {
        if (success) {
            RunDeserializeTask();
        } else {
            this->OnFetchComplete(false);
        }
    }

    // TryDeserialize on a worker; its values are staged and the fetch
    // reports on the main thread.
    void RunDeserializeTask() {
        struct Outcome {
            bool Succeeded = false;
            StagedValues Values;
        };
        DeserializeTask task = TryDeserialize();
        const std::weak_ptr<bool> life = mLife;
        const std::uint64_t generation = mDecodeGeneration;
        RunDecodeTask<Outcome>(
            [task = std::move(task)] {
                Outcome outcome;
                outcome.Succeeded = task(outcome.Values);
                return outcome;
            },
            [this, life, generation](Outcome outcome) {
                if (life.expired() || generation != mDecodeGeneration) {
                    return;
                }
                for (auto& [field, value] : outcome.Values) {
                    SetRequestData(field, std::move(value));
                }
                this->OnFetchComplete(outcome.Succeeded);
            });
    }

    // Weakly held by the callbacks of the binding's requests, so that a
    // reply after the binding is gone reaches nothing.
    const std::shared_ptr<bool>& LifeToken() const { return mLife; }

    std::vector<DataKey> _dataMappings;
    std::vector<const engine::FieldInfo*> mFields;
    engine::OrderedMap<std::string, std::any> mRequestData;

private:
    std::uint64_t mDecodeGeneration = 0;
    std::shared_ptr<bool> mLife = std::make_shared<bool>(true);
};

}  // namespace kiln
