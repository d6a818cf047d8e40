#pragma once

#include "core/log/Logger.h"
#include "core/records/StorageError.h"
#include "core/storage/BindingDecodeTask.h"
#include "core/storage/Database.h"
#include "core/storage/DatabaseBinding.h"
#include "engine/containers/OrderedMap.h"
#include "engine/fields/FieldTable.h"
#include "engine/tasks/MainThreadDispatcher.h"
#include "engine/tasks/WorkerPool.h"

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kiln {

// One mapping of a binding: the key in the store and the name of the
// database field that holds its value. Editor data.
class DataKey : public engine::Reflected {
    KILN_REFLECT(DataKey)

public:
    DataKey() = default;
    DataKey(std::string key, std::string field) : _key(std::move(key)), _field(std::move(field)) {}

    const std::string& Key() const { return _key; }
    const std::string& Field() const { return _field; }

private:
    std::string _key;
    std::string _field;
};

namespace detail {

// The value of a field of `field`'s type decoded from a stored text: the
// type's default for no text or an empty one; a primitive by the invariant
// text conversion; text from a JSON string literal, or else with its
// surrounding double quotes removed; any other type with the client JSON
// plug-in. Throws for text that does not convert. Any thread.
std::any DecodeStoredText(const engine::FieldInfo& field, const std::optional<std::string>& text);

}  // namespace detail

// The base of the bindings that map store keys holding JSON texts onto
// database fields (_dataMappings, in order). Fetched texts are decoded on a
// worker of `pool` into staged values, and the fetch completes on the main
// thread in the next pump of `dispatcher` (BindingDecodeTask); Apply sets the
// staged values into the database. The worker touches only the binding's read
// result and staged values: a Clear (or Reset, or the binding's end) while a
// decode runs waits for it and discards its outcome. Pool and dispatcher must
// outlive the binding. Concrete bindings call WaitForDecode() in their destructor (the
// decode runs their TryDeserialize) and list _dataMappings in their table:
//   KILN_FIELD_TABLE(MyBinding, DatabaseBinding, KILN_SAVED_FIELD(_dataMappings))
template <typename TConnection>
class PlayFabDatabaseBinding : public DatabaseBindingOf<TConnection> {
public:
    using DataKey = kiln::DataKey;

    ~PlayFabDatabaseBinding() override { WaitForDecode(); }

    const std::vector<DataKey>& DataMappings() const { return _dataMappings; }

protected:
    PlayFabDatabaseBinding(std::shared_ptr<TConnection> connection, std::vector<DataKey> dataMappings,
                           engine::WorkerPool& pool, engine::MainThreadDispatcher& dispatcher)
        : _dataMappings(std::move(dataMappings)), mDecodeTask(pool, dispatcher) {
        this->_connection = std::move(connection);
    }

    // The one-time set-up of the derived class (its requests); it calls the
    // base's first.
    virtual void Initialize() {}
    // Runs on the worker: stage a value for every mapping with Deserialize.
    // False (after logging) when one does not decode.
    virtual bool TryDeserialize() = 0;

    void OnPrepare(Database& database) override {
        Initialize();
        const engine::FieldTable& table = database.GetFieldTable();
        for (const DataKey& mapping : _dataMappings) {
            if (const engine::FieldInfo* field = table.Find(mapping.Field())) {
                mFields.push_back(field);
            } else {
                Logger::LogWarning("No field on database " + table.TypeName() + " matching name " +
                                   mapping.Field() + ".");
            }
        }
    }

    // The first found field of that name, or null.
    const engine::FieldInfo* GetField(const std::string& name) const {
        for (const engine::FieldInfo* field : mFields) {
            if (field->Name() == name) {
                return field;
            }
        }
        return nullptr;
    }

    // Decodes one stored text (none when the store has no such key) for the
    // field `mapping` and stages it.
    void Deserialize(const std::string& mapping, const std::optional<std::string>& userData) {
        const engine::FieldInfo* field = GetField(mapping);
        if (field == nullptr) {
            throw StorageError("No matching field " + mapping);
        }
        SetRequestData(mapping, detail::DecodeStoredText(*field, userData));
    }

    void SetRequestData(const std::string& key, std::any data) {
        if (mRequestData.contains(key)) {
            Logger::LogWarning("Unapplied data for " + key + " already exists.");
        }
        mRequestData.insert_or_assign(key, std::move(data));
    }

    // The completion of the derived class's read request.
    void OnReadRequestCompleted(bool success) {
        if (success) {
            RunDeserializeTask();
        } else {
            this->OnFetchComplete(false);
        }
    }

    void RunDeserializeTask() {
        // The binding is alive while the job runs: its end waits for it.
        mDecodeTask.Run([this] { return TryDeserialize(); }, [this](bool result) { this->OnFetchComplete(result); });
    }

    void Apply(Database& database) override {
        if (mRequestData.empty()) {
            Logger::LogWarning("Attempted to apply empty database binding.");
            return;
        }
        try {
            for (const engine::FieldInfo* field : mFields) {
                const auto staged = mRequestData.find(field->Name());
                if (staged != mRequestData.end()) {
                    field->Set(database, staged->second);
                }
            }
        } catch (const std::exception& e) {
            Logger::LogException(e);
        }
    }

    void Clear() override {
        WaitForDecode();
        mRequestData.clear();
    }

    // Waits for a decode in flight and discards its outcome.
    void WaitForDecode() { mDecodeTask.Wait(); }

    std::vector<DataKey> _dataMappings;

private:
    std::vector<const engine::FieldInfo*> mFields;
    engine::OrderedMap<std::string, std::any> mRequestData;
    BindingDecodeTask mDecodeTask;
};

}  // namespace kiln
