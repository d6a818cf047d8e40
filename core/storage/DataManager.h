#pragma once

#include "core/app/ApplicationServices.h"
#include "core/records/Serializable.h"
#include "core/records/Serializer.h"
#include "core/storage/Database.h"
#include "engine/containers/OrderedMap.h"
#include "engine/fields/Reflected.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kiln {

// Holds one set of saved records and databases, each given as a template
// asset: makes working clones of them, hands them out by name or by exact
// class, keeps interval bindings fresh and destroys the clones again. The
// application owns one for its own data (clones live for the run) and one
// for the signed-in player (clones live for one login). Main thread only.
class DataManager final : public IDataManager {
public:
    class IDataStore {
    public:
        virtual ~IDataStore() = default;
        // The working instance, or null.
        virtual engine::Reflected* Instance() const = 0;
        virtual void CreateInstance() = 0;
        virtual void DestroyInstance() = 0;
        virtual void Update() = 0;
    };

    class SerializableDataStore : public IDataStore {
    public:
        std::shared_ptr<Serializer> _serializer;
        std::shared_ptr<Serializable> _serializable;

        Serializable* Instance() const override { return mInstance.get(); }
        // A clone saved through _serializer; an Automatic record is loaded at once.
        void CreateInstance() override;
        // Nothing is saved: records are saved only when their owners say so.
        void DestroyInstance() override { mInstance.reset(); }
        void Update() override {}

    private:
        std::unique_ptr<Serializable> mInstance;
    };

    class DatabaseDataStore : public IDataStore {
    public:
        std::shared_ptr<Database> _database;

        Database* Instance() const override { return mInstance.get(); }
        Database* DatabaseInstance() const { return mInstance.get(); }
        // A clone, initialised; nothing is fetched here.
        void CreateInstance() override;
        // Resets the clone (its queued callbacks dropped, its bindings reset), then destroys it.
        void DestroyInstance() override;
        // Refreshes the interval bindings that have run out and are not refreshing.
        void Update() override;

    private:
        std::unique_ptr<Database> mInstance;
        // Always holds a list; reused by every check.
        std::optional<std::vector<std::string>> mRefreshBindings = std::vector<std::string>();
    };

    // The two lists, set before Initialize and not changed afterwards.
    std::vector<std::unique_ptr<SerializableDataStore>> _serializables;
    std::vector<std::unique_ptr<DatabaseDataStore>> _databases;

    DataManager() = default;
    ~DataManager() override = default;
    DataManager(const DataManager&) = delete;
    DataManager& operator=(const DataManager&) = delete;

    // Files the stores under their templates' names: records first, then
    // databases, in list order; one key space for both kinds. Invalid and
    // duplicate stores are logged and skipped.
    void Initialize() override;
    void AddSerializable(SerializableDataStore& dataStore);
    void AddDatabase(DatabaseDataStore& dataStore);

    void CreateInstances() override;
    void DestroyInstances() override;
    // The per-frame tick with the frame's unscaled time step; works at most
    // once a second, dropping the time over the second.
    void Update(float unscaledDeltaTime) override;
    engine::Reflected* FindInstance(const std::type_info& type) const override;

    // The working instance under `key`, or null when the key is absent or
    // the store has no instance; std::invalid_argument when the key belongs
    // to the other kind.
    Serializable* GetSerializable(const std::string& key) const override;
    Database* GetDatabase(const std::string& key) const override;

    // The first working instance, in store order, whose class is exactly T
    // (a class derived from T does not match); null when there is none.
    template <typename T>
    T* GetSerializable() const {
        return FindExactly<T>();
    }
    template <typename T>
    T* GetDatabase() const {
        return FindExactly<T>();
    }

private:
    template <typename T>
    T* FindExactly() const {
        for (const auto& [key, store] : mDataStores) {
            if (T* instance = engine::ExactCast<T>(store->Instance())) {
                return instance;
            }
        }
        return nullptr;
    }
    IDataStore* Find(const std::string& key) const;

    engine::OrderedMap<std::string, IDataStore*> mDataStores;
    float mUpdateDelta = 0.0f;
};

}  // namespace kiln
