#pragma once

#include "engine/fields/FieldTable.h"
#include "engine/math/Color.h"

namespace engine {

// Colour fields r, g, b, a, so that asset files can set colours
// (engine/fields/ColorRecord.cpp). Include it where a class has a Color field.
const FieldTable& KilnValueFieldTable(Color*);

}  // namespace engine
