/*
 * Defines the field tables of the shared PlayFab records; only EntityKey lists any fields.
 */
#include "backend/client/PlayFabBaseModels.h"

namespace backend {

KILN_FIELD_TABLE(PlayFabRequestCommon, engine::Reflected)
KILN_FIELD_TABLE(PlayFabResultCommon, engine::Reflected)
KILN_FIELD_TABLE(EntityKey, engine::Reflected,
    KILN_FIELD(Id),
    KILN_FIELD(Type))

}  // namespace backend
