/*
 * Writes authored paint, pattern, decal and wheel settings into a material that the caller passes
 * in, and lists the fields of each class for its field table. A paint or wheel colour first hands
 * the material to its paint type, if one is set, which writes the finish; the colours follow. The
 * assets are only read while being applied, so one asset can serve many materials.
 */
#include "vehicles/CustomisationAssets.h"

#include "engine/fields/FieldTable.h"
#include "engine/fields/MathRecords.h"
#include "engine/fields/TypeRegistry.h"

namespace kiln {

// Each entry gives the class, its base and its own fields, which is why MetallicPaintTypeAsset
// names PaintTypeAsset and not DataAsset.
KILN_FIELD_TABLE(PaintTypeAsset, engine::DataAsset)
KILN_FIELD_TABLE(MetallicPaintTypeAsset, PaintTypeAsset, KILN_FIELD(_clearCoatEnabled), KILN_FIELD(_clearCoatThickness),
                 KILN_FIELD(_clearCoatSpecularColor), KILN_FIELD(_clearCoatSecondaryColor), KILN_FIELD(_metallic),
                 KILN_FIELD(_smoothness))
KILN_FIELD_TABLE(PaintAsset, engine::DataAsset, KILN_FIELD(_paintType), KILN_FIELD(_primaryColor),
                 KILN_FIELD(_secondaryColor), KILN_FIELD(_accentColor))
KILN_FIELD_TABLE(PatternAsset, engine::DataAsset, KILN_FIELD(PatternTexture), KILN_FIELD(Tiling))
KILN_FIELD_TABLE(DecalAsset, engine::DataAsset, KILN_FIELD(_texture))
KILN_FIELD_TABLE(WheelPaintAsset, engine::DataAsset, KILN_FIELD(_primaryPaintType), KILN_FIELD(_primaryColor),
                 KILN_FIELD(_accentPaintType), KILN_FIELD(_accentColor))

void MetallicPaintTypeAsset::ApplyToMaterial(engine::Material& material) const {
    material.SetFloat("_ClearCoatEnabled", _clearCoatEnabled ? 1.0f : 0.0f);
    material.SetFloat("_ClearCoatThickness", _clearCoatThickness);
    material.SetColor("_ClearCoatSpecularColor", _clearCoatSpecularColor);
    material.SetColor("_ClearCoatSecondaryColor", _clearCoatSecondaryColor);
    material.SetFloat("_LightingMode", 0.0f);
    material.SetFloat("_Metallic", _metallic);
    material.SetFloat("_NoMapSmoothnessSource", 0.0f);
    material.SetFloat("_Smoothness", _smoothness);
    material.SetFloat("_OcclusionMode", 1.0f);
    material.SetFloat("_OcclusionVertexScale", 1.0f);
    // Both branches are needed: a material that wore a clear coat before would otherwise keep the
    // keyword.
    if (_clearCoatEnabled) {
        material.EnableKeyword("_CLEAR_COAT");
    } else {
        material.DisableKeyword("_CLEAR_COAT");
    }
    // Turned off whatever the asset's values are, so that none of these lingers from the
    // material's earlier state.
    material.DisableKeyword("_SPECULAR_SETUP");
    material.DisableKeyword("_METALLICSPECGLOSSMAP");
    material.DisableKeyword("_SMOOTHNESS_TEXTURE_ALBEDO_CHANNEL_A");
}

void PaintAsset::ApplyToMaterial(engine::Material& material) const {
    // Without a paint type the finish stays as the material had it and just the three colours
    // change.
    if (const PaintTypeAsset* paintType = _paintType.Get()) paintType->ApplyToMaterial(material);
    material.SetColor("_BaseColor", _primaryColor);
    material.SetColor("_SecondaryColor", _secondaryColor);
    material.SetColor("_AccentColor", _accentColor);
}

void PatternAsset::ApplyToMaterial(engine::Material* material) const {
    if (material == nullptr) return;
    // Each property is tested on its own, so a material with one of the two still gets that one.
    if (material->HasProperty(PatternMapPropertyName)) material->SetTexture(PatternMapPropertyName, PatternTexture.Get());
    if (material->HasProperty(TilingProperyName)) {
        // One factor serves both axes and the offset is zero: a Tiling of 3 gives (3, 3, 0, 0).
        material->SetVector(TilingProperyName, engine::Vector4(Tiling, Tiling, 0.0f, 0.0f));
    }
}

void DecalAsset::ApplyToMaterial(engine::Material& material) const { material.SetMainTexture(_texture.Get()); }

void WheelPaintAsset::ApplyToMaterial(engine::Material& material, const PaintTypeAsset* paintType,
                                      engine::Color color) {
    // A missing type leaves the finish alone, but the colour is still written.
    if (paintType != nullptr) paintType->ApplyToMaterial(material);
    material.SetColor(color);
}

void WheelPaintAsset::ApplyPrimaryToMaterial(engine::Material& material) const {
    ApplyToMaterial(material, _primaryPaintType.Get(), _primaryColor);
}

void WheelPaintAsset::ApplyAccentToMateral(engine::Material& material) const {
    ApplyToMaterial(material, _accentPaintType.Get(), _accentColor);
}

// PaintTypeAsset has no line here: it is abstract, so no object of it can be made.
void RegisterCustomisationAssets() {
    engine::TypeRegistry::Register<MetallicPaintTypeAsset>();
    engine::TypeRegistry::Register<PaintAsset>();
    engine::TypeRegistry::Register<PatternAsset>();
    engine::TypeRegistry::Register<DecalAsset>();
    engine::TypeRegistry::Register<WheelPaintAsset>();
}

}  // namespace kiln
