#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/assets/AssetHandle.h"
#include "engine/fields/EnumInfo.h"
#include "engine/fields/FieldTable.h"
#include "engine/scene/Component.h"

namespace kiln {

struct PerformanceTier;

// The culling groups of scene objects, per named grouping, shared through
// one template loaded on first use.
class TieringDB : public engine::Component, public engine::Reflected {
    KILN_REFLECT(TieringDB)

public:
    static constexpr const char* TemplateAddress = "Skidvane.TieringDB";

    struct Grouping : engine::Reflected {
        KILN_REFLECT(Grouping)

    public:
        enum class CullingModes { LevelOfDetail = 0, Distance = 1 };

        std::string Name;
        // LevelOfDetail leaves culling to the engine's level-of-detail groups.
        CullingModes CullingMode = CullingModes::LevelOfDetail;
        float LOD1HeightPercentage = 0.0f;
        float CullHeightPercentage = 0.0f;
        float LOD1Distance = 0.0f;
        float CullDistance = 0.0f;
        bool Enabled = true;
    };

    std::vector<Grouping> Groupings;

    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<TieringDB>(*this); }

    // The shared instance; loaded from the template on the first call, with
    // every grouping enabled. Null (logged) when the template does not load.
    static TieringDB* Get();
    // Drops the shared instance, so that the next Get loads it again.
    static void Release();
    // The first grouping of that name, or null.
    Grouping* GetGrouping(const std::string& name);

private:
    static TieringDB* Instance;
    static std::optional<engine::AssetHandle<TieringDB>> InstanceHandle;
};

KILN_ENUM(TieringDB::Grouping::CullingModes, LevelOfDetail, Distance)

// A scene object of a culling group: switched off on tiers that cull its layer.
class TieringGroup : public engine::Component {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<TieringGroup>(*this); }

    void ApplyTiering(const PerformanceTier& tier);
    void SetEnabled(bool enabled);
};

// The culling-group component types, for templates and scenes.
void RegisterTieringComponents();

}  // namespace kiln
