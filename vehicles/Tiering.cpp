/*
 * Keeps one shared table of culling groups, loaded on demand, and switches scene objects on or off
 * according to the layers a performance tier culls. Get blocks on the first load and then hands
 * out the cached pointer until Release. A failed load caches nothing, so the next call tries
 * again. TieringGroup does not consult the table: the tier alone decides.
 */
#include "vehicles/Tiering.h"

#include "core/log/Logger.h"
#include "engine/assets/AssetSystem.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"
#include "vehicles/PerformanceTier.h"

namespace kiln {

KILN_FIELD_TABLE(TieringDB::Grouping, engine::Reflected, KILN_FIELD(Name), KILN_FIELD(CullingMode),
                 KILN_FIELD(LOD1HeightPercentage), KILN_FIELD(CullHeightPercentage), KILN_FIELD(LOD1Distance),
                 KILN_FIELD(CullDistance), KILN_FIELD(Enabled))
KILN_FIELD_TABLE(TieringDB, engine::Reflected, KILN_FIELD(Groupings))

TieringDB* TieringDB::Instance = nullptr;
std::optional<engine::AssetHandle<TieringDB>> TieringDB::InstanceHandle;

TieringDB* TieringDB::Get() {
    if (Instance != nullptr) return Instance;
    if (!engine::AssetSystem::HasCurrent()) {
        Logger::LogError(std::string("No content to load ") + TemplateAddress + " from.");
        return nullptr;
    }
    engine::AssetHandle<TieringDB> handle = engine::AssetSystem::Current().LoadAssetAsync<TieringDB>(TemplateAddress);
    // Waits for the load to finish, so the first call can stall its caller.
    TieringDB* loaded = handle.WaitForCompletion();
    if (loaded == nullptr) {
        std::string reason = "not found";
        if (handle.OperationException()) {
            try {
                std::rethrow_exception(handle.OperationException());
            } catch (const std::exception& error) {
                reason = error.what();
            }
        }
        // The failed handle is given back here because it is not stored anywhere that Release
        // could reach.
        handle.Release();
        Logger::LogError(std::string("The tiering groups ") + TemplateAddress + " did not load: " + reason);
        return nullptr;
    }
    // Overrides whatever Enabled values the template holds.
    for (Grouping& grouping : loaded->Groupings) grouping.Enabled = true;
    // The handle is kept for as long as Instance points at the asset it loaded.
    InstanceHandle = std::move(handle);
    Instance = loaded;
    return Instance;
}

void TieringDB::Release() {
    // Pointers obtained from Get or GetGrouping must not be used after this.
    Instance = nullptr;
    if (InstanceHandle && InstanceHandle->IsValid()) InstanceHandle->Release();
    InstanceHandle.reset();
}

TieringDB::Grouping* TieringDB::GetGrouping(const std::string& name) {
    for (Grouping& grouping : Groupings) {
        if (grouping.Name == name) return &grouping;
    }
    return nullptr;
}

void TieringGroup::ApplyTiering(const PerformanceTier& tier) {
    // A negative layer becomes a huge index in this cast and so counts as not culled.
    const auto layer = static_cast<std::size_t>(gameObject()->layer());
    // A short table counts its missing layers as not culled.
    const bool culled = layer < tier.CulledLayers.size() && tier.CulledLayers[layer] != 0;
    SetEnabled(!culled);
}

void TieringGroup::SetEnabled(bool enabled) { gameObject()->SetActive(enabled); }

void RegisterTieringComponents() {
    if (!engine::ComponentRegistry::IsRegistered("TieringDB")) engine::ComponentRegistry::Register<TieringDB>("TieringDB");
    if (!engine::ComponentRegistry::IsRegistered("TieringGroup")) {
        engine::ComponentRegistry::Register<TieringGroup>("TieringGroup");
    }
}

}  // namespace kiln
