/*
 * Builds three value-record tables, each on the first call of its function, none with a value
 * check.
 */
#include "engine/fields/MathRecords.h"

namespace engine {

KILN_VALUE_FIELD_TABLE(Vector4, nullptr, KILN_FIELD(x), KILN_FIELD(y), KILN_FIELD(z), KILN_FIELD(w))
KILN_VALUE_FIELD_TABLE(Bounds, nullptr, KILN_FIELD(center), KILN_FIELD(extents))
KILN_VALUE_FIELD_TABLE(Rect, nullptr, KILN_FIELD(x), KILN_FIELD(y), KILN_FIELD(width), KILN_FIELD(height))

}  // namespace engine
