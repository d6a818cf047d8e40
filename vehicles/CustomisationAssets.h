/*
 * Holds the data for a car's paints, patterns, decals and wheel colours, along with the calls that
 * put them on a material. The finish is kept apart from the colours: PaintAsset and
 * WheelPaintAsset refer to a PaintTypeAsset and reach it through its virtual ApplyToMaterial, so
 * several colours can share one finish. Patterns and decals stand alone and need no paint type.
 */
#pragma once

#include "engine/assets/DataAsset.h"
#include "engine/math/Color.h"
#include "engine/rendering/Material.h"
#include "engine/rendering/Texture2D.h"
#include "engine/scene/Object.h"

namespace kiln {

// The customisation item assets the vehicle loader loads by item id and
// copies into a car's own materials. Every field is authored data.

class PaintTypeAsset : public engine::DataAsset {
    KILN_REFLECT(PaintTypeAsset)

public:
    // Const because the asset may be shared; what changes is the material. A new finish derives
    // from this class, overrides this call and needs its own field table and registration.
    virtual void ApplyToMaterial(engine::Material& material) const = 0;

protected:
    // Protected, since the class serves just as a base for finishes.
    PaintTypeAsset() = default;
};

class MetallicPaintTypeAsset final : public PaintTypeAsset {
    KILN_REFLECT(MetallicPaintTypeAsset)

public:
    MetallicPaintTypeAsset() = default;

    // Decides both the clear coat float and the shader keyword; the other clear coat values are
    // written even when this is false.
    bool _clearCoatEnabled = false;
    float _clearCoatThickness = 0.0f;
    engine::Color _clearCoatSpecularColor = engine::Color::White();
    engine::Color _clearCoatSecondaryColor = engine::Color::White();
    float _metallic = 0.0f;
    float _smoothness = 0.5f;

    void ApplyToMaterial(engine::Material& material) const override;
};

class PaintAsset final : public engine::DataAsset {
    KILN_REFLECT(PaintAsset)

public:
    PaintAsset() = default;

    // May be unset, in which case applying the paint changes colours and no finish.
    engine::Ref<PaintTypeAsset> _paintType;
    engine::Color _primaryColor = engine::Color::White();
    engine::Color _secondaryColor = engine::Color::White();
    engine::Color _accentColor = engine::Color::White();

    const PaintTypeAsset* PaintType() const { return _paintType.Get(); }
    engine::Color PrimaryColor() const { return _primaryColor; }
    engine::Color SecondaryColor() const { return _secondaryColor; }
    engine::Color AccentColor() const { return _accentColor; }

    void ApplyToMaterial(engine::Material& material) const;
};

class PatternAsset final : public engine::DataAsset {
    KILN_REFLECT(PatternAsset)

public:
    // Shader property names. A material lacking one of them is left without that value.
    static constexpr const char* PatternMapPropertyName = "_BaseMap";
    static constexpr const char* TilingProperyName = "_BaseMap_ST";

    PatternAsset() = default;

    engine::Ref<engine::Texture2D> PatternTexture;
    // Repeats of the texture, the same along both axes.
    float Tiling = 1.0f;

    // Nothing without a material.
    void ApplyToMaterial(engine::Material* material) const;
};

class DecalAsset final : public engine::DataAsset {
    KILN_REFLECT(DecalAsset)

public:
    DecalAsset() = default;

    engine::Ref<engine::Texture2D> _texture;

    void ApplyToMaterial(engine::Material& material) const;
};

class WheelPaintAsset final : public engine::DataAsset {
    KILN_REFLECT(WheelPaintAsset)

public:
    WheelPaintAsset() = default;

    // The primary and accent parts each have their own finish and colour, and are applied by
    // separate calls, so they can go to two different materials.
    engine::Ref<PaintTypeAsset> _primaryPaintType;
    engine::Color _primaryColor = engine::Color::White();
    engine::Ref<PaintTypeAsset> _accentPaintType;
    engine::Color _accentColor = engine::Color::White();

    const PaintTypeAsset* PrimaryPaintType() const { return _primaryPaintType.Get(); }
    engine::Color PrimaryColor() const { return _primaryColor; }
    engine::Color AccentColor() const { return _accentColor; }

    void ApplyPrimaryToMaterial(engine::Material& material) const;
    void ApplyAccentToMateral(engine::Material& material) const;

private:
    // The shared path of both public calls; static, as it works from its arguments alone.
    static void ApplyToMaterial(engine::Material& material, const PaintTypeAsset* paintType, engine::Color color);
};

// Registers the item asset classes with the type registry (idempotent).
void RegisterCustomisationAssets();

}  // namespace kiln
