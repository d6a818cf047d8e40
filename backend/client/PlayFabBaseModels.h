#pragma once

#include "engine/fields/FieldTable.h"

#include <any>
#include <string>

namespace backend {

// The base of every request record. Requests are written to the wire by the
// client JSON style through their field tables (public fields only).
struct PlayFabRequestCommon : engine::Reflected {
    KILN_REFLECT(PlayFabRequestCommon)
};

// The base of every result record. CustomData is the object the caller handed
// to the call; it never travels, so it is not in the field table.
struct PlayFabResultCommon : engine::Reflected {
    KILN_REFLECT(PlayFabResultCommon)
    std::any CustomData;
};

// An entity of the service; the signed-in player's comes with the log-in
// result and is what cloud functions run as.
struct EntityKey : engine::Reflected {
    KILN_REFLECT(EntityKey)
    std::string Id;
    std::string Type;
};

}  // namespace backend
