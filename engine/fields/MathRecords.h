#pragma once

#include "engine/fields/ColorRecord.h"
#include "engine/fields/FieldTable.h"
#include "engine/math/Bounds.h"
#include "engine/math/Color.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector4.h"

namespace engine {

// Field tables of math records the vectors' own headers do not declare, so
// that component and asset files can set them: Color {"r", "g", "b", "a"}
// (from ColorRecord.h), Vector4 {"x", "y", "z", "w"}, Bounds {"center",
// "extents"}, Rect {"x", "y", "width", "height"}. Include this header wherever
// a field table lists one of them.
const FieldTable& KilnValueFieldTable(Vector4*);
const FieldTable& KilnValueFieldTable(Bounds*);
const FieldTable& KilnValueFieldTable(Rect*);

}  // namespace engine
