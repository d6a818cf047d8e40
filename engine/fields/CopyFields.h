#pragma once

#include "engine/fields/FieldTable.h"

namespace engine {

// Copies, in table order, every field `table` lists (inherited ones first,
// public or not) from `from` to `to`: values deeply, `Ref`s shared. Members
// the table does not list, the run-time state of a class, keep what `to`
// has. Both objects must be of the table's class (std::invalid_argument).
void CopyFields(const FieldTable& table, const Reflected& from, Reflected& to);

}  // namespace engine
