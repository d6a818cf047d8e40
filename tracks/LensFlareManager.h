#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/assets/DataAsset.h"
#include "engine/fields/FieldTable.h"
#include "engine/fields/MathRecords.h"
#include "engine/math/Color.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/rendering/Camera.h"
#include "engine/rendering/Light.h"
#include "engine/rendering/Material.h"
#include "engine/rendering/MaterialPropertyBlock.h"
#include "engine/rendering/Mesh.h"
#include "engine/rendering/Texture2D.h"
#include "engine/scene/Component.h"
#include "physics/FixedSizeArray.h"
#include "physics/RaycastResult.h"

namespace kiln {

// The sprites of one flare.
class LensFlareAsset : public engine::DataAsset {
    KILN_REFLECT(LensFlareAsset)
public:
    enum class FlareTexModel { _2x2 = 0, _4x4 = 1, _Mega = 2, _1L4S = 3, _1L2M8S = 4 };

    struct SpriteData {
        bool useLightColor = false;
        bool useRotation = false;
        bool fadeWithDistance = false;
        std::int32_t index = 0;
        engine::Rect block;
        float scale = 1.0f;
        // 1 at the light, 0 at the screen centre, negative beyond it.
        float offset = 0.0f;
        engine::Color color = engine::Color::White();
    };

    engine::Ref<engine::Texture2D> flareSprite;
    bool fadeWithScale = false;
    bool fadeWithAlpha = false;
    std::vector<SpriteData> spriteBlocks;
    FlareTexModel flareTexModel = FlareTexModel::_2x2;
};

// Makes the light next to it cast a flare.
class LensFlareLightSource : public engine::Component, public engine::Reflected {
    KILN_REFLECT(LensFlareLightSource)
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<LensFlareLightSource>(*this); }

    // The authoring tool's reset: takes the light next to it.
    void Reset() { lightSource = GetComponent<engine::Light>(); }

    bool directionalLight = false;
    bool useLightIntensity = false;
    engine::Ref<LensFlareAsset> asset;
    engine::Ref<engine::Light> lightSource;
};

struct FlareState {
    engine::Vector3 sourceCoordinate;
    std::vector<engine::Vector3> flareWorldPosCenter;
    float fadeoutScale = 0.0f;
    std::int32_t fadeState = 1;  // 1 fading in, 2 fading out, 3 hidden
};

// Draws the registered lights' flares, late in every frame, as one mesh per
// light a unit in front of the main camera.
class LensFlareManager : public engine::Component, public engine::Reflected {
    KILN_REFLECT(LensFlareManager)
public:
    static constexpr int MaxVertexCount = 32;
    static constexpr int MaxIndexCount = 48;
    static constexpr int MaxMeshCount = 10;
    static constexpr int MaxSpriteBlocks = MaxVertexCount / 4;
    static constexpr float DISTANCE = 1.0f;

    using PerformRaycastCallback =
        std::function<bool(engine::Vector3 origin, engine::Vector3 direction, float distance, RaycastResult& result)>;

    LensFlareManager();
    LensFlareManager(const LensFlareManager& other);
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<LensFlareManager>(*this); }

    void Initialise(PerformRaycastCallback raycastCallback);
    // The eleventh light is refused with a warning (the buffers hold ten), and
    // sprite blocks past the eighth are not drawn (warned once per light).
    void AddLight(LensFlareLightSource& source);
    void RemoveAllLights();

    const std::vector<engine::Ref<LensFlareLightSource>>& Lights() const { return lightSource; }
    const std::vector<FlareState>& FlareDatas() const { return flareDatas; }
    const engine::Mesh* FlareMesh(int index) const;
    engine::Vector2 HalfScreen() const { return _halfScreen; }

    bool DebugMode = false;
    float fadeoutTime = 0.5f;
    // Drawn with it; its shader takes the sprite texture as "_BaseMap".
    engine::Material material{"LensFlare", "Skidvane/LensFlare"};

protected:
    void LateUpdate() override;

private:
    bool IsVisible(const LensFlareLightSource& source, const engine::Light& light, engine::Vector3 position,
                   const FlareState& state) const;
    void BuildAndDraw();

    std::vector<engine::Ref<LensFlareLightSource>> lightSource;
    std::vector<FlareState> flareDatas;
    engine::Camera* _camera = nullptr;
    engine::Vector2 _halfScreen;
    engine::MaterialPropertyBlock _propertyBlock;
    FixedSizeArray<std::shared_ptr<engine::Mesh>> _totalMesh{MaxMeshCount};
    FixedSizeArray<engine::Vector3> _totalVert{MaxVertexCount};
    FixedSizeArray<engine::Vector2> _totalUv{MaxVertexCount};
    FixedSizeArray<engine::Color> _totalColor{MaxVertexCount};
    FixedSizeArray<int> _totalTriangle{MaxIndexCount};
    PerformRaycastCallback _raycastCallback;
};

}  // namespace kiln
