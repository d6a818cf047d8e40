#pragma once

// The inside of the asset system, shared by its operations. Not for game code.

#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/assets/AssetCatalogue.h"
#include "engine/assets/AssetHandle.h"
#include "engine/assets/AssetSystem.h"
#include "engine/assets/SceneLoading.h"
#include "engine/scene/Scene.h"

namespace engine::detail {

// One asset of the catalogue while it is in memory. Uses are taken by the
// operations that hand it out and by the assets that refer to it.
struct AssetEntry {
    const ResourceLocation* Location = nullptr;
    int Uses = 0;
    bool Loaded = false;
    Ref<Object> Asset;              // what loads hand out
    std::unique_ptr<Object> Owned;  // data assets, textures, texts; templates belong to the world
    std::vector<AssetEntry*> Dependencies;
};

// A scene read from its file, its objects waiting in the template store
// until it is activated.
struct PreparedScene {
    std::weak_ptr<AssetSystemState> System;
    std::string Name;
    LoadSceneMode Mode = LoadSceneMode::Single;
    std::vector<Ref<GameObject>> Roots;
    std::vector<AssetEntry*> Dependencies;
    bool Activated = false;
    bool Discarded = false;
    Scene Live;
    std::weak_ptr<SceneLoadOperation> Activation;

    ~PreparedScene();
};

class AssetSystemState : public std::enable_shared_from_this<AssetSystemState> {
public:
    explicit AssetSystemState(std::filesystem::path root);
    ~AssetSystemState();
    AssetSystemState(const AssetSystemState&) = delete;
    AssetSystemState& operator=(const AssetSystemState&) = delete;

    const AssetCatalogue& Catalogue() const { return mCatalogue; }
    // The frame count of the running engine (0 without one).
    static int Frame();

    // Assets. Acquire loads on first use and throws when that fails.
    AssetEntry& Acquire(const std::string& address);
    void ReleaseUse(AssetEntry& entry);
    bool IsLoaded(const std::string& address) const;
    void UnloadUnused();

    // Scenes.
    std::shared_ptr<PreparedScene> PrepareScene(const ResourceLocation& location, LoadSceneMode mode);
    void ActivateScene(PreparedScene& scene);
    void DiscardScene(PreparedScene& scene);

    // Operations.
    template <typename TOperation>
    std::shared_ptr<TOperation> Start(std::shared_ptr<TOperation> operation, const std::string& address) {
        operation->mSystem = this;
        operation->mAddress = address;
        operation->mStartFrame = Frame();
        operation->mReadyFrame = operation->mStartFrame + DelayOf(address);
        mLive.push_back(operation);
        Schedule(operation);
        return operation;
    }
    template <typename T>
    static AssetHandle<T> HandleOf(std::shared_ptr<AssetOperation> operation) {
        return AssetHandle<T>(std::move(operation));
    }
    const std::vector<std::shared_ptr<AssetOperation>>& Live() const { return mLive; }
    void TearDown(AssetOperation& operation);
    void ReportFailure(AssetOperation& operation);
    // Ticked from the next pump on, once per frame, until it reports done.
    void Schedule(std::shared_ptr<FrameWork> work);
    void RememberScene(const std::shared_ptr<PreparedScene>& scene) { mPreparedScenes.push_back(scene); }

    static std::shared_ptr<SceneLoadOperation> MakeSceneOperation(std::weak_ptr<AssetSystemState> system,
                                                                  std::string sceneName,
                                                                  std::shared_ptr<PreparedScene> prepared,
                                                                  bool allowActivation);
    static SceneInstance MakeInstance(std::shared_ptr<PreparedScene> prepared);
    std::shared_ptr<SceneLoadOperation> LoadSceneByName(const std::string& sceneName, LoadSceneMode mode);
    AssetHandle<> StartChain(const AssetHandle<>& dependency, std::function<Object*(const AssetHandle<>&)> map);
    static void FailSceneOperation(SceneLoadOperation& operation, const std::string& context,
                                   std::exception_ptr failure);

    // Test controls.
    LoadFault FaultOf(const std::string& address) const;
    int DelayOf(const std::string& address) const;
    std::unordered_map<std::string, LoadFault> Faults;
    std::unordered_map<std::string, int> Delays;
    AssetSystem::ExceptionHandler OnException;

private:
    void Load(AssetEntry& entry);
    void Unload(AssetEntry& entry, bool releaseDependencies);
    // Resolves {"asset": address} of a file being read: a use for `taken`.
    Object* LookUp(const std::string& address, std::vector<AssetEntry*>& taken, std::string& error);
    void Tick();

    AssetCatalogue mCatalogue;
    std::map<std::string, std::unique_ptr<AssetEntry>> mEntries;  // by address, so unloads go in one order
    std::vector<std::string> mLoading;                             // addresses being read, for cycles
    std::vector<std::shared_ptr<AssetOperation>> mLive;
    std::vector<std::shared_ptr<FrameWork>> mPending;
    std::vector<std::pair<Scene, std::vector<AssetEntry*>>> mSceneDependencies;
    std::vector<std::weak_ptr<PreparedScene>> mPreparedScenes;
    bool mTickPosted = false;
};

}  // namespace engine::detail
