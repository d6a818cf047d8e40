#pragma once

#include "data/LocalisationData.h"
#include "engine/assets/AssetReference.h"
#include "engine/assets/DataAsset.h"
#include "engine/fields/FieldTable.h"

#include <string>
#include <vector>

namespace kiln {

// Keeps the text system's fallback fonts in step with the language, so that
// scripts the main font lacks can be drawn: the current language's fonts go
// to the front of the list, the fonts of other languages are taken out and
// released. Editor data; subscribed to the localisation data at start-up.
class FontManager : public engine::DataAsset, public ILocalisationSubscriber {
    KILN_REFLECT(FontManager)

public:
    struct FontLanguageMapping : engine::Reflected {
        KILN_REFLECT(FontLanguageMapping)
        std::string LangaugeCode;  // a culture code
        engine::AssetReference FontReference;  // an engine::Font
    };

    std::vector<FontLanguageMapping> _fontLanguageMap;

    // Loads (and waits for) the fonts of the new language. A font that does
    // not load is left out; the asset system reports why.
    void OnLanguageChanged(LocalisationData& localisationData) override;
    void OnUnitSystemChanged(LocalisationData&) override {}
};

}  // namespace kiln
