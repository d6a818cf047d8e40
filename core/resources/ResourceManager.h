#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/app/ApplicationServices.h"
#include "core/log/Logger.h"
#include "engine/assets/AssetTypes.h"
#include "engine/assets/DataAsset.h"
#include "engine/containers/OrderedMap.h"
#include "engine/fields/FieldTable.h"
#include "engine/routines/Routine.h"
#include "engine/scene/Object.h"
#include "engine/util/TypeName.h"

namespace kiln {

// Engine assets that screens load at run time, kept in named collections: a
// screen starts a load through a resource interface, finds the asset later by
// a short path ("Icons/coin"), and unloads one asset or a whole collection.
//
// Paths: the collection is the directory part (before the last "/"), the
// key the file name without its extension. A path without a directory part
// names the default collection, for single loads and lookups alike;
// LoadAll's label path names the collection it fills, the whole label when
// it has no directory part.
//
// The application holds one for the whole run and initialises it at start.
// Main thread only.
class ResourceManager : public IResourceManager {
public:
    class ResourceInterface;
    class IResource;
    class ResourceCollection;

    std::string DefaultCollection = "Default";

    ResourceManager();
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;
    ~ResourceManager() override;

    // Points every interface, in list order, at this manager.
    void Initialize() override;

    // The first interface whose runtime type is exactly T; else the error
    // "Missing resource interface of type {0}" and null.
    template <typename T>
    T* GetInterface() const;

    // The stored asset of a path as a T; warnings when the collection or the
    // key is missing; null also when the asset is no T.
    template <typename T>
    T* GetResource(const std::string& path) const {
        return dynamic_cast<T*>(FindAsset(path, true));
    }
    // The same lookup without any log: true when the path names a stored
    // resource (`asset` then null when it is no T).
    template <typename T>
    bool TryGetResource(const std::string& path, T*& asset) const {
        const IResource* resource = FindResource(path, false);
        asset = resource != nullptr ? dynamic_cast<T*>(FindAsset(path, false)) : nullptr;
        return resource != nullptr;
    }

    // Releases one resource, and its collection when that is left empty.
    void Unload(const std::string& path);
    // Releases every resource of a collection and drops the collection.
    void UnloadAll(const std::string& collectionKey);
    // A null or empty key means the default collection.
    bool TryGetCollection(const std::string& key, ResourceCollection*& collection) const;
    // The collection LoadAll fills for a path, made empty when missing.
    ResourceCollection& GetOrCreateCollection(const std::string& path);
    // The collection a single resource of a path is stored in and looked up
    // from, made empty when missing.
    ResourceCollection& GetOrCreateResourceCollection(const std::string& path);

    // The key of a path's resource: its file name without the extension.
    static std::string ResourceKey(const std::string& path);

    // Set before Initialize (the editor's list).
    std::vector<std::shared_ptr<ResourceInterface>> _resourceInterfaces;

private:
    const IResource* FindResource(const std::string& path, bool log) const;
    engine::Object* FindAsset(const std::string& path, bool log) const;
    ResourceCollection& CollectionFor(const std::string& key);

    engine::OrderedMap<std::string, std::unique_ptr<ResourceCollection>> _resourceCollections;
};

// One loaded resource.
class ResourceManager::IResource {
public:
    virtual ~IResource() = default;
    virtual engine::Object* Asset() const = 0;
    virtual void Release() = 0;
};

// The resources of one collection by key; each key once.
class ResourceManager::ResourceCollection {
public:
    ResourceCollection() = default;
    ResourceCollection(const ResourceCollection&) = delete;
    ResourceCollection& operator=(const ResourceCollection&) = delete;

    bool IsEmpty() const { return _resources.empty(); }
    bool TryGet(const std::string& key, IResource*& resource) const;
    // The resource, or the warning "No resources exists for key " + key and null.
    IResource* Get(const std::string& key) const;
    // Stores the resource. When the key is taken: the warning "Duplicate key
    // exists for resource " + key, and the new resource is released, not
    // stored (so its handle is not lost); false then.
    bool Add(const std::string& key, std::unique_ptr<IResource> resource);
    // Releases and removes the resource, or warns "No resource exists for
    // key " + key.
    void Remove(const std::string& key);
    // Releases every resource in insertion order, then empties the collection.
    void Release();

private:
    engine::OrderedMap<std::string, std::unique_ptr<IResource>> _resources;
};

// Loads assets into the manager's collections. Its loads are routines that
// the caller runs on a scene object; they resume once per frame until done.
class ResourceManager::ResourceInterface : public engine::DataAsset {
    KILN_REFLECT(ResourceInterface)

public:
    // Set by Initialize.
    kiln::ResourceManager* ResourceManager = nullptr;

    using LoadCallback = std::function<void(const std::string& key, const std::string& path, engine::Object* asset)>;
    using LoadAllCallback = std::function<void(const engine::OrderedMap<std::string, engine::Object*>& assets)>;

    // onComplete gets the resource key, the path and the asset as T (null
    // when the load failed); it may be empty.
    template <typename T>
    engine::Routine Load(std::string path,
                         std::function<void(const std::string&, const std::string&, T*)> onComplete = nullptr) {
        LoadCallback untyped;
        if (onComplete) {
            untyped = [onComplete = std::move(onComplete)](const std::string& key, const std::string& loaded,
                                                          engine::Object* asset) {
                onComplete(key, loaded, dynamic_cast<T*>(asset));
            };
        }
        return Load(std::move(path), engine::AssetType::Of<T>(), std::move(untyped));
    }
    // onComplete gets the assets by resource key; it may be empty.
    template <typename T>
    engine::Routine LoadAll(std::string path,
                            std::function<void(const engine::OrderedMap<std::string, T*>&)> onComplete = nullptr) {
        LoadAllCallback untyped;
        if (onComplete) {
            untyped = [onComplete = std::move(onComplete)](const engine::OrderedMap<std::string, engine::Object*>& assets) {
                engine::OrderedMap<std::string, T*> typed;
                for (const auto& [key, asset] : assets) {
                    typed.insert_or_assign(key, dynamic_cast<T*>(asset));
                }
                onComplete(typed);
            };
        }
        return LoadAll(std::move(path), engine::AssetType::Of<T>(), std::move(untyped));
    }

    virtual engine::Routine Load(std::string path, engine::AssetType type, LoadCallback onComplete) = 0;
    virtual engine::Routine LoadAll(std::string path, engine::AssetType type, LoadAllCallback onComplete) = 0;

protected:
    ResourceCollection& GetOrCreateCollection(const std::string& path);
    ResourceCollection& GetOrCreateResourceCollection(const std::string& path);
};

template <typename T>
T* ResourceManager::GetInterface() const {
    for (const std::shared_ptr<ResourceInterface>& resourceInterface : _resourceInterfaces) {
        if (resourceInterface != nullptr && typeid(*resourceInterface) == typeid(T)) {
            return static_cast<T*>(resourceInterface.get());
        }
    }
    Logger::LogError("Missing resource interface of type {0}", {engine::QualifiedTypeName(typeid(T))});
    return nullptr;
}

}  // namespace kiln
