#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/AssetCatalogue.h"
#include "engine/assets/AssetHandle.h"
#include "engine/assets/AssetTypes.h"
#include "engine/assets/SceneLoading.h"

namespace engine {

class Transform;

// Assets by address over a content folder (docs/architecture.md, "Assets";
// the file formats are in docs/content-formats.md). Loads are asynchronous:
// each gives a handle at once and completes on a later frame, in the
// main-thread dispatcher's pump (or at once through WaitForCompletion). A
// loaded asset stays in memory while any handle uses it; once none does,
// UnloadUnusedAssetsAsync frees it. Failures are logged through the
// exception handler and reported by the handle; nothing throws out of a
// load. Needs a running Engine; its construction makes it current, one at a
// time. Main thread only.
class AssetSystem {
public:
    // Throws ContentError when the catalogue of the folder is broken.
    explicit AssetSystem(std::filesystem::path contentRoot);
    // Destroys every asset still loaded; handles left over read invalid.
    ~AssetSystem();
    AssetSystem(const AssetSystem&) = delete;
    AssetSystem& operator=(const AssetSystem&) = delete;

    // std::logic_error when none exists.
    static AssetSystem& Current();
    static bool HasCurrent();

    const AssetCatalogue& Catalogue() const;

    // The asset at an address as a T (a template loaded as a component type
    // gives its root's component). Loads of one address and type share one
    // operation while it lives, each adding a use.
    template <typename T>
    AssetHandle<T> LoadAssetAsync(const std::string& key) {
        return AssetHandle<T>(LoadAssetAsync(key, AssetType::Of<T>()));
    }
    template <typename T>
    AssetHandle<T> LoadAssetAsync(const ResourceLocation& location) {
        return LoadAssetAsync<T>(location.PrimaryKey);
    }
    AssetHandle<> LoadAssetAsync(const std::string& key, const AssetType& type);

    // The locations of every asset whose address is `key` or that carries
    // it as a label, and that can be a `type` (empty when none).
    AssetHandle<std::vector<ResourceLocation>> LoadResourceLocationsAsync(const std::string& key,
                                                                          const AssetType& type);
    template <typename T>
    AssetHandle<std::vector<ResourceLocation>> LoadResourceLocationsAsync(const std::string& key) {
        return LoadResourceLocationsAsync(key, AssetType::Of<T>());
    }

    // A copy of the template at `key` under `parent` (null: the active
    // scene's root) with the template's local pose. Releasing the handle
    // destroys the copy (at the end of the frame) and releases the template.
    AssetHandle<GameObject> InstantiateAsync(const std::string& key, Transform* parent = nullptr);

    // The scene at `key`. With activateOnLoad false the handle completes
    // once the scene is read and SceneInstance::ActivateAsync makes it live;
    // otherwise it completes live. Releasing the handle of a scene that never
    // went live discards it; a live scene stays until it is unloaded.
    AssetHandle<SceneInstance> LoadSceneAsync(const std::string& key, LoadSceneMode mode = LoadSceneMode::Single,
                                              bool activateOnLoad = true, int priority = 100);
    // The scene whose name (file name without ".scene.json") is
    // `sceneName`; the engine's plain load, not counted by handles.
    std::shared_ptr<SceneLoadOperation> LoadSceneByNameAsync(const std::string& sceneName,
                                                             LoadSceneMode mode = LoadSceneMode::Single);

    // An operation that completes with map(dependency) as soon as
    // `dependency` completes (failing with it when it fails). It holds a use
    // of the dependency until it is torn down itself.
    template <typename TOut>
    AssetHandle<TOut> CreateChainOperation(const AssetHandle<>& dependency,
                                           std::function<TOut*(const AssetHandle<>&)> map) {
        return AssetHandle<TOut>(CreateChain(
            dependency, [map = std::move(map)](const AssetHandle<>& done) -> Object* {
                return dynamic_cast<Object*>(map(done));
            }));
    }

    // Frees, on a later frame, every asset no handle uses any more (and what
    // only they used), and the assets of scenes that have been unloaded.
    std::shared_ptr<IAsyncOperation> UnloadUnusedAssetsAsync();

    // Told of every failed operation; by default the failure goes to the
    // engine log as one exception line naming the operation.
    using ExceptionHandler = std::function<void(const AssetHandle<>& handle, std::exception_ptr exception)>;
    void SetExceptionHandler(ExceptionHandler handler);

    // Test controls. A delay of n frames completes the loads of that address
    // n frames later than usual; a fault makes them fail (see LoadFault).
    void SetLoadDelay(const std::string& address, int frames);
    void SetLoadFault(const std::string& address, LoadFault fault);
    // The uses of every live operation that loads this address (loads,
    // copies and scenes).
    int ReferenceCount(const std::string& address) const;
    // Whether the asset is in memory (loaded and not yet unloaded).
    bool IsLoaded(const std::string& address) const;
    // Live location lists.
    int LocationListCount() const;

private:
    AssetHandle<> CreateChain(const AssetHandle<>& dependency, std::function<Object*(const AssetHandle<>&)> map);

    std::shared_ptr<detail::AssetSystemState> mState;
};

}  // namespace engine
