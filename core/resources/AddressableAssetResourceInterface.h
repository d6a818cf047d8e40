#pragma once

#include <string>

#include "core/resources/ResourceManager.h"
#include "engine/assets/AssetHandle.h"

namespace kiln {

// The resource interface over the engine's asset system: a single load asks
// for the address equal to the path's bare file name, a group load for every
// asset that the label path names. Each stored resource holds one handle of
// the asset system, released when the resource is.
class AddressableAssetResourceInterface : public ResourceManager::ResourceInterface {
    KILN_REFLECT(AddressableAssetResourceInterface)

public:
    class AddressableResource;

    using ResourceManager::ResourceInterface::Load;
    using ResourceManager::ResourceInterface::LoadAll;

    // A key already stored: the warning "Collection already contains key " +
    // key + "." and the stored asset, with no second load. A failed load
    // stores nothing, gives its handle back and reports a null asset.
    engine::Routine Load(std::string path, engine::AssetType type, LoadCallback onComplete) override;
    // Keys already stored come from the collection (with that warning); the
    // others are loaded and stored under their locations' primary keys. A
    // failed load stores nothing and is left out of the result map. The
    // location list is released at the end.
    engine::Routine LoadAll(std::string path, engine::AssetType type, LoadAllCallback onComplete) override;
};

// One asset and the handle that keeps it loaded.
class AddressableAssetResourceInterface::AddressableResource : public ResourceManager::IResource {
public:
    AddressableResource(engine::Object* asset, engine::AssetHandle<> handle);
    // A handle still held is released.
    ~AddressableResource() override;
    AddressableResource(const AddressableResource&) = delete;
    AddressableResource& operator=(const AddressableResource&) = delete;

    engine::Object* Asset() const override { return mAsset.Get(); }
    // Clears the asset, releases the handle through the asset system and
    // clears it.
    void Release() override;
    virtual void SetAsset(engine::Object* asset) { mAsset = asset; }

    const engine::AssetHandle<>& Handle() const { return mHandle; }

private:
    engine::Ref<engine::Object> mAsset;
    engine::AssetHandle<> mHandle;
};

}  // namespace kiln
