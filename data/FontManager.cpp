/*
 * Reacts to a language change by walking the font mappings twice. The first pass loads the new
 * language's fonts, puts them into the engine's shared fallback table and remembers them. The
 * second takes out and releases the loaded fonts of other languages, sparing the remembered ones.
 * With no mappings the table is left alone.
 */
#include "data/FontManager.h"

#include "engine/ui/Font.h"

#include <algorithm>

namespace kiln {

KILN_FIELD_TABLE(FontManager::FontLanguageMapping, engine::Reflected, KILN_FIELD(LangaugeCode),
                 KILN_FIELD(FontReference))
KILN_FIELD_TABLE(FontManager, engine::DataAsset, KILN_SAVED_FIELD(_fontLanguageMap))

namespace {

bool InFallbacks(const engine::Font* font) {
    const std::vector<engine::Ref<engine::Font>>& table = engine::FallbackFontTable();
    return std::any_of(table.begin(), table.end(), [font](const auto& entry) { return entry.Get() == font; });
}

}  // namespace

void FontManager::OnLanguageChanged(LocalisationData& localisationData) {
    if (_fontLanguageMap.empty()) {
        return;
    }
    const std::string language = localisationData.Language();
    std::vector<const engine::Font*> chosen;
    for (FontLanguageMapping& mapping : _fontLanguageMap) {
        if (mapping.LangaugeCode != language) {
            continue;
        }
        if (!mapping.FontReference.IsValid()) {
            mapping.FontReference.LoadAssetAsync<engine::Font>().WaitForCompletion();
        }
        auto* font = dynamic_cast<engine::Font*>(mapping.FontReference.Asset());
        if (font == nullptr) {
            // Failed (and reported): let a later language change try again.
            mapping.FontReference.ReleaseAsset();
            continue;
        }
        chosen.push_back(font);
        // A font already in the table keeps its place, so repeated notifications add no
        // duplicates. Each new one goes to the front: of A and B mapped in that order, B ends up
        // first.
        if (!InFallbacks(font)) {
            std::vector<engine::Ref<engine::Font>>& table = engine::FallbackFontTable();
            table.insert(table.begin(), engine::Ref<engine::Font>(font));
        }
    }
    for (FontLanguageMapping& mapping : _fontLanguageMap) {
        if (mapping.LangaugeCode == language || !mapping.FontReference.IsValid()) {
            continue;
        }
        const auto* font = dynamic_cast<const engine::Font*>(mapping.FontReference.Asset());
        // A font mapped for both the old and the new language must stay, or this pass would remove
        // what the first one provided.
        if (std::find(chosen.begin(), chosen.end(), font) != chosen.end()) {
            continue;
        }
        std::erase_if(engine::FallbackFontTable(), [font](const auto& entry) { return entry.Get() == font; });
        mapping.FontReference.ReleaseAsset();
    }
}

}  // namespace kiln
