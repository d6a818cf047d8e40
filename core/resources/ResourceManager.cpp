/*
 * Splits a path into a collection name and a key, and uses the pair to store, find and release
 * loaded assets. Lookups and unloads go through TryGetCollection, which creates nothing, while
 * loads go through the GetOrCreate calls, which add a missing collection. The manager owns the
 * collections and they own their resources, so a pointer from Get or TryGet is good just until
 * that resource is removed or its collection released. Initialize has to run before an interface
 * loads, because it sets the pointer through which interfaces reach the collections.
 */
#include "core/resources/ResourceManager.h"

#include "engine/storage/Path.h"

namespace kiln {

KILN_FIELD_TABLE(ResourceManager::ResourceInterface, engine::DataAsset)

ResourceManager::ResourceManager() = default;

ResourceManager::~ResourceManager() = default;

void ResourceManager::Initialize() {
    // An interface added to the list later has no manager, and its GetOrCreate calls throw until
    // Initialize runs again.
    for (const std::shared_ptr<ResourceInterface>& resourceInterface : _resourceInterfaces) {
        if (resourceInterface != nullptr) {
            resourceInterface->ResourceManager = this;
        }
    }
}

std::string ResourceManager::ResourceKey(const std::string& path) {
    std::string name = engine::Path::FileName(path);
    // Just the last extension is cut: "Icons/coin.v2.png" gives "coin.v2". Files in one directory
    // that differ only in extension therefore share a key.
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos) {
        name.resize(dot);
    }
    return name;
}

bool ResourceManager::TryGetCollection(const std::string& key, ResourceCollection*& collection) const {
    // An empty key is what DirectoryName gives for a path without a directory, so "coin" is looked
    // up in the default collection. The out pointer is written on a miss too, as null.
    auto found = _resourceCollections.find(key.empty() ? DefaultCollection : key);
    collection = found != _resourceCollections.end() ? found->second.get() : nullptr;
    return collection != nullptr;
}

ResourceManager::ResourceCollection& ResourceManager::CollectionFor(const std::string& key) {
    // The index operator inserts a null entry for an unknown key, so null here means a new
    // collection. The returned reference is to the heap object and outlasts changes to the map,
    // until that collection is erased.
    std::unique_ptr<ResourceCollection>& collection = _resourceCollections[key];
    if (collection == nullptr) {
        collection = std::make_unique<ResourceCollection>();
    }
    return *collection;
}

ResourceManager::ResourceCollection& ResourceManager::GetOrCreateCollection(const std::string& path) {
    if (path.empty()) {
        return CollectionFor(DefaultCollection);
    }
    const std::string directory = engine::Path::DirectoryName(path);
    // A label without a directory names its own collection: "Menu" fills "Menu", and an asset
    // stored there under "coin" is found as "Menu/coin". The single-resource rule below would send
    // "Menu" to the default collection instead.
    return CollectionFor(directory.empty() ? path : directory);
}

ResourceManager::ResourceCollection& ResourceManager::GetOrCreateResourceCollection(const std::string& path) {
    // The lookup side's rule, so that what Load stores GetResource and Unload
    // find under the same path.
    const std::string directory = engine::Path::DirectoryName(path);
    return CollectionFor(directory.empty() ? DefaultCollection : directory);
}

const ResourceManager::IResource* ResourceManager::FindResource(const std::string& path, bool log) const {
    ResourceCollection* collection = nullptr;
    if (!TryGetCollection(engine::Path::DirectoryName(path), collection)) {
        if (log) {
            Logger::LogWarning("No resources loaded at path " + path);
        }
        return nullptr;
    }
    const std::string key = ResourceKey(path);
    // Get warns about a missing key and TryGet is silent; a failed lookup with logging on gives
    // one warning, for the collection or for the key.
    if (log) {
        return collection->Get(key);
    }
    IResource* resource = nullptr;
    collection->TryGet(key, resource);
    return resource;
}

engine::Object* ResourceManager::FindAsset(const std::string& path, bool log) const {
    const IResource* resource = FindResource(path, log);
    return resource != nullptr ? resource->Asset() : nullptr;
}

void ResourceManager::Unload(const std::string& path) {
    const std::string collectionKey = engine::Path::DirectoryName(path);
    ResourceCollection* collection = nullptr;
    if (!TryGetCollection(collectionKey, collection)) {
        Logger::LogWarning("No resource loaded at path " + path);
        return;
    }
    collection->Remove(ResourceKey(path));
    // Reached even when the key was missing, so a collection left empty by a failed load is
    // dropped here as well.
    if (collection->IsEmpty()) {
        collection->Release();
        // The same fallback as in TryGetCollection, so that the entry erased is the one that was
        // found.
        _resourceCollections.erase(collectionKey.empty() ? DefaultCollection : collectionKey);
    }
}

void ResourceManager::UnloadAll(const std::string& collectionKey) {
    ResourceCollection* collection = nullptr;
    if (!TryGetCollection(collectionKey, collection)) {
        Logger::LogWarning("No resources loaded for key " + collectionKey);
        return;
    }
    // Released explicitly before the erase, since IResource does not oblige its implementations to
    // release in their destructors.
    collection->Release();
    _resourceCollections.erase(collectionKey.empty() ? DefaultCollection : collectionKey);
}

// Collections.

bool ResourceManager::ResourceCollection::TryGet(const std::string& key, IResource*& resource) const {
    auto found = _resources.find(key);
    // An entry holding a null resource counts as missing here, although Add still treats its key
    // as taken.
    resource = found != _resources.end() ? found->second.get() : nullptr;
    return resource != nullptr;
}

ResourceManager::IResource* ResourceManager::ResourceCollection::Get(const std::string& key) const {
    IResource* resource = nullptr;
    if (!TryGet(key, resource)) {
        Logger::LogWarning("No resources exists for key " + key);
    }
    return resource;
}

bool ResourceManager::ResourceCollection::Add(const std::string& key, std::unique_ptr<IResource> resource) {
    if (_resources.contains(key)) {
        Logger::LogWarning("Duplicate key exists for resource " + key);
        if (resource != nullptr) {
            resource->Release();
        }
        return false;
    }
    _resources.try_emplace(key, std::move(resource));
    return true;
}

void ResourceManager::ResourceCollection::Remove(const std::string& key) {
    auto found = _resources.find(key);
    if (found == _resources.end()) {
        Logger::LogWarning("No resource exists for key " + key);
        return;
    }
    if (found->second != nullptr) {
        found->second->Release();
    }
    _resources.erase(key);
}

void ResourceManager::ResourceCollection::Release() {
    for (auto& [key, resource] : _resources) {
        if (resource != nullptr) {
            resource->Release();
        }
    }
    // The collection stays usable after this, and a second Release finds nothing to do.
    _resources.clear();
}

// Interfaces.

ResourceManager::ResourceCollection& ResourceManager::ResourceInterface::GetOrCreateCollection(const std::string& path) {
    // Stops a load that starts before Initialize with a clear message, where the call below would
    // go through a null pointer.
    if (ResourceManager == nullptr) {
        throw std::logic_error("resource interface '" + name() + "' has no manager: call ResourceManager::Initialize");
    }
    return ResourceManager->GetOrCreateCollection(path);
}

ResourceManager::ResourceCollection& ResourceManager::ResourceInterface::GetOrCreateResourceCollection(
    const std::string& path) {
    if (ResourceManager == nullptr) {
        throw std::logic_error("resource interface '" + name() + "' has no manager: call ResourceManager::Initialize");
    }
    return ResourceManager->GetOrCreateResourceCollection(path);
}

}  // namespace kiln
