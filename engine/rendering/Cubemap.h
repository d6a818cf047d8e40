#pragma once

#include "engine/assets/DataAsset.h"

namespace engine {

// A reflection cubemap, known by name only: nothing here samples it. Content
// declares one as a data asset ({"type": "Cubemap"}).
class Cubemap final : public DataAsset {
    KILN_REFLECT(Cubemap)
public:
    Cubemap() = default;
    explicit Cubemap(std::string name) { SetName(std::move(name)); }
};

}  // namespace engine
