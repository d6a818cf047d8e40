#include "engine/fields/FieldTable.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

// The vectors' field tables live with the field code, so the math builds on
// its own.
namespace engine {

KILN_VALUE_FIELD_TABLE(Vector2, nullptr, KILN_FIELD(x), KILN_FIELD(y))
KILN_VALUE_FIELD_TABLE(Vector3, nullptr, KILN_FIELD(x), KILN_FIELD(y), KILN_FIELD(z))

}  // namespace engine
