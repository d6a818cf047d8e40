#pragma once

#include <string>
#include <vector>

#include "engine/assets/DataAsset.h"
#include "engine/fields/FieldTable.h"
#include "engine/scene/Object.h"

namespace engine {

// A font asset. No glyphs are drawn here, so a font is the record of what it
// is: its family and the scripts it covers, loaded by address from a
// *.asset.json file of type "Font".
class Font final : public DataAsset {
    KILN_REFLECT(Font)

public:
    std::string _familyName;
    std::vector<std::string> _scripts;  // e.g. "Latin", "Cyrillic", "Han"
};

// The text system's fallback fonts: tried in order for characters a text's
// own font lacks. One list for the whole program, as the text system keeps
// it; the fonts stay owned by the asset system. Main thread only.
std::vector<Ref<Font>>& FallbackFontTable();

}  // namespace engine
