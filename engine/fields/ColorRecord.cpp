/*
 * Builds Color's table on first use, with no value check.
 */
#include "engine/fields/ColorRecord.h"

namespace engine {

KILN_VALUE_FIELD_TABLE(Color, nullptr, KILN_FIELD(r), KILN_FIELD(g), KILN_FIELD(b), KILN_FIELD(a))

}  // namespace engine
