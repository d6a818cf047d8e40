/*
 * Copies each value through a std::any box that Get fills and Set unpacks.
 */
#include "engine/fields/CopyFields.h"

namespace engine {

void CopyFields(const FieldTable& table, const Reflected& from, Reflected& to) {
    for (const FieldInfo& field : table.Fields()) {
        field.Set(to, field.Get(from));
    }
}

}  // namespace engine
