/*
 * Files template stores under their names and takes working clones of them through one life cycle.
 * Initialize builds the key map from the two lists, CreateInstances makes a clone in each filed
 * store, Update looks for bindings that have run out, and DestroyInstances ends the clones. The
 * map holds plain pointers into the lists, so the stores must live as long as it is used. Lookups
 * find no instance until CreateInstances has run.
 */
#include "core/storage/DataManager.h"

#include "core/log/Logger.h"

#include <stdexcept>

namespace kiln {

void DataManager::SerializableDataStore::CreateInstance() {
    std::unique_ptr<Serializable> instance = Serializable::Instantiate(_serializer, *_serializable);
    if (instance->LoadPolicy() == Serializable::SerializableLoadPolicy::Automatic) {
        instance->Deserialize();
    }
    // Stored only after the load, so a Deserialize that throws leaves the member as it was.
    mInstance = std::move(instance);
}

void DataManager::DatabaseDataStore::CreateInstance() {
    mInstance = Database::Instantiate(*_database);
    mInstance->Initialize();
}

void DataManager::DatabaseDataStore::DestroyInstance() {
    if (mInstance) {
        // The bindings are shared with the template and outlive the clone, so they are reset
        // through it while it still exists.
        mInstance->Reset();
        mInstance.reset();
    }
}

void DataManager::DatabaseDataStore::Update() {
    if (!mInstance) {
        return;
    }
    std::vector<std::string>& names = *mRefreshBindings;
    for (const auto& [name, binding] : mInstance->Bindings()) {
        if (binding->RefreshPolicy() == DatabaseBinding::DatabaseBindingRefreshPolicy::Interval &&
            !binding->Refreshing() && !binding->IsValid()) {
            names.push_back(name);
        }
    }
    // An empty list would match no binding and make Refresh log an error, so a check that finds
    // nothing due ends here. The list is emptied but stays present, because an absent one would
    // refresh every binding.
    if (!names.empty()) {
        mInstance->Refresh(mRefreshBindings);
        names.clear();
    }
}

void DataManager::Initialize() {
    mDataStores.clear();
    for (const std::unique_ptr<SerializableDataStore>& store : _serializables) {
        if (!store || !store->_serializer || !store->_serializable) {
            Logger::LogError("Invalid Serializable DataStore");
            continue;
        }
        AddSerializable(*store);
    }
    for (const std::unique_ptr<DatabaseDataStore>& store : _databases) {
        if (!store || !store->_database) {
            Logger::LogError("Invalid Database DataStore");
            continue;
        }
        AddDatabase(*store);
    }
}

void DataManager::AddSerializable(SerializableDataStore& dataStore) {
    const std::string& name = dataStore._serializable->Name();
    // The first store filed under a name keeps it. A later one stays out of the map, so
    // CreateInstances and Update pass it by.
    if (!mDataStores.try_emplace(name, &dataStore).second) {
        Logger::LogError("Duplicate serializable exists for key " + name + ".");
    }
}

void DataManager::AddDatabase(DatabaseDataStore& dataStore) {
    const std::string& name = dataStore._database->Name();
    if (!mDataStores.try_emplace(name, &dataStore).second) {
        Logger::LogError("Duplicate database exists for key " + name + ".");
    }
}

void DataManager::CreateInstances() {
    for (const auto& [key, store] : mDataStores) {
        store->CreateInstance();
    }
}

void DataManager::DestroyInstances() {
    for (const auto& [key, store] : mDataStores) {
        store->DestroyInstance();
    }
}

void DataManager::Update(float unscaledDeltaTime) {
    mUpdateDelta += unscaledDeltaTime;
    if (mUpdateDelta < 1.0f) {
        return;
    }
    // Steps of 0.4 add up to 0.4, 0.8 and 1.2: the third call does the check and counts on from 0,
    // not 0.2. A single step of 5 also gives one check.
    mUpdateDelta = 0.0f;
    for (const auto& [key, store] : mDataStores) {
        store->Update();
    }
}

DataManager::IDataStore* DataManager::Find(const std::string& key) const {
    const auto found = mDataStores.find(key);
    return found == mDataStores.end() ? nullptr : found->second;
}

Serializable* DataManager::GetSerializable(const std::string& key) const {
    IDataStore* store = Find(key);
    if (store == nullptr) {
        return nullptr;
    }
    auto* records = dynamic_cast<SerializableDataStore*>(store);
    if (records == nullptr) {
        throw std::invalid_argument("DataManager: " + key + " is a database, not a serializable");
    }
    return records->Instance();
}

Database* DataManager::GetDatabase(const std::string& key) const {
    IDataStore* store = Find(key);
    if (store == nullptr) {
        return nullptr;
    }
    auto* databases = dynamic_cast<DatabaseDataStore*>(store);
    if (databases == nullptr) {
        throw std::invalid_argument("DataManager: " + key + " is a serializable, not a database");
    }
    return databases->DatabaseInstance();
}

}  // namespace kiln

namespace kiln {

engine::Reflected* DataManager::FindInstance(const std::type_info& type) const {
    for (const auto& [key, store] : mDataStores) {
        engine::Reflected* instance = store->Instance();
        // The null test has to come first, since typeid on a null pointer to a polymorphic class
        // throws std::bad_typeid.
        if (instance != nullptr && typeid(*instance) == type) {
            return instance;
        }
    }
    return nullptr;
}

}  // namespace kiln
