/*
 * Registers Font's saved fields and holds the one fallback list callers share.
 */
#include "engine/ui/Font.h"

namespace engine {

KILN_FIELD_TABLE(Font, DataAsset, KILN_SAVED_FIELD(_familyName), KILN_SAVED_FIELD(_scripts))

std::vector<Ref<Font>>& FallbackFontTable() {
    static std::vector<Ref<Font>> table;
    return table;
}

}  // namespace engine
