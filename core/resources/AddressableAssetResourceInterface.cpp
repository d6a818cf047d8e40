/*
 * Loads assets through the engine's asset system in coroutines and stores the results in the
 * manager's collections. Both loads look in the collection first, so a key already stored starts
 * no new request; the rest are requested, awaited frame by frame and then added. The collection is
 * fetched again after a wait instead of being held by reference, since an unload can drop it
 * between frames. On success the handle passes to the stored resource, and on failure it is
 * released here.
 */
#include "core/resources/AddressableAssetResourceInterface.h"

#include <vector>

#include "engine/assets/AssetSystem.h"

namespace kiln {

KILN_FIELD_TABLE(AddressableAssetResourceInterface, ResourceManager::ResourceInterface)

namespace {

// Resumes once per frame while the load is valid and not done.
template <typename Handle>
engine::Routine WaitFor(Handle handle) {
    // Validity is tested first, so a handle that is or becomes invalid ends the wait instead of
    // being asked whether it is done.
    while (handle.IsValid() && !handle.IsDone()) {
        co_await engine::WaitForNextFrame{};
    }
}

}  // namespace

// The arguments are taken by value because the coroutine outlives the call. For "Icons/coin.png"
// the collection is "Icons", and "coin" is both the key and the address requested.
engine::Routine AddressableAssetResourceInterface::Load(std::string path, engine::AssetType type,
                                                        LoadCallback onComplete) {
    const std::string key = kiln::ResourceManager::ResourceKey(path);
    ResourceManager::IResource* stored = nullptr;
    if (GetOrCreateResourceCollection(path).TryGet(key, stored)) {
        Logger::LogWarning("Collection already contains key " + key + ".");
        if (onComplete) {
            onComplete(key, path, stored->Asset());
        }
        co_return;
    }

    engine::AssetHandle<> handle = engine::AssetSystem::Current().LoadAssetAsync(key, type);
    co_await WaitFor(handle);
    engine::Object* result = handle.IsValid() ? handle.Result() : nullptr;
    if (result != nullptr) {
        // Looked up again: the collection may have been dropped meanwhile.
        GetOrCreateResourceCollection(path).Add(key, std::make_unique<AddressableResource>(result, handle));
    } else if (handle.IsValid()) {
        // Valid but without a result means a failed load; no stored resource will own this handle,
        // so it is given back here.
        handle.Release();
    }
    if (onComplete) {
        onComplete(key, path, result);
    }
}

engine::Routine AddressableAssetResourceInterface::LoadAll(std::string path, engine::AssetType type,
                                                           LoadAllCallback onComplete) {
    // Made before the first wait, so the collection exists even when the label yields no assets.
    GetOrCreateCollection(path);
    engine::AssetHandle<std::vector<engine::ResourceLocation>> locationList =
        engine::AssetSystem::Current().LoadResourceLocationsAsync(path, type);
    co_await WaitFor(locationList);
    const std::vector<engine::ResourceLocation> locations = locationList.Result();

    engine::OrderedMap<std::string, engine::Object*> assets;
    // The missing assets are all requested before the first of them is awaited, so the loads
    // overlap and the later loop just collects them.
    std::vector<std::pair<std::string, engine::AssetHandle<>>> pending;
    pending.reserve(locations.size());
    for (const engine::ResourceLocation& location : locations) {
        ResourceManager::IResource* stored = nullptr;
        if (GetOrCreateCollection(path).TryGet(location.PrimaryKey, stored)) {
            Logger::LogWarning("Collection already contains key " + location.PrimaryKey + ".");
            assets.insert_or_assign(location.PrimaryKey, stored->Asset());
        } else {
            pending.emplace_back(location.PrimaryKey, engine::AssetSystem::Current().LoadAssetAsync(location.PrimaryKey, type));
        }
    }
    // Stored assets are already in the map, so loaded ones follow them: locations a, b, c with b
    // stored give the order b, a, c.
    for (auto& [key, handle] : pending) {
        co_await WaitFor(handle);
        engine::Object* result = handle.IsValid() ? handle.Result() : nullptr;
        if (result == nullptr) {
            if (handle.IsValid()) {
                handle.Release();
            }
            continue;
        }
        ResourceManager::ResourceCollection& collection = GetOrCreateCollection(path);
        collection.Add(key, std::make_unique<AddressableResource>(result, handle));
        // A key stored meanwhile by another load keeps that one.
        ResourceManager::IResource* kept = nullptr;
        // Add may have refused and released the new resource, so the map takes the asset that the
        // collection really holds.
        collection.TryGet(key, kept);
        assets.insert_or_assign(key, kept != nullptr ? kept->Asset() : result);
    }
    if (onComplete) {
        onComplete(assets);
    }
    if (locationList.IsValid()) {
        locationList.Release();
    }
}

AddressableAssetResourceInterface::AddressableResource::AddressableResource(engine::Object* asset,
                                                                            engine::AssetHandle<> handle)
    : mAsset(asset), mHandle(std::move(handle)) {}

AddressableAssetResourceInterface::AddressableResource::~AddressableResource() {
    if (mHandle.IsValid()) {
        mHandle.Release();
    }
}

void AddressableAssetResourceInterface::AddressableResource::Release() {
    mAsset = nullptr;
    if (mHandle.IsValid()) {
        mHandle.Release();
    }
    // With the handle cleared, a second Release or the destructor finds nothing valid and does not
    // return the same use twice.
    mHandle = engine::AssetHandle<>();
}

}  // namespace kiln
