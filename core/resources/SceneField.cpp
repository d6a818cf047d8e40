/*
 * Lists the scene name as the type's one saved field.
 */
#include "core/resources/SceneField.h"

namespace kiln {

KILN_FIELD_TABLE(SceneField, engine::Reflected, KILN_SAVED_FIELD(_sceneName))

}  // namespace kiln
