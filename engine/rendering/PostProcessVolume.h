#pragma once

#include <memory>
#include <string>

#include "engine/fields/FieldTable.h"
#include "engine/scene/Component.h"

namespace engine {

// A post-processing volume: global or local, with a blend weight 0..1 and a
// priority. The effects inside (its profile) are authored and only named.
class Volume : public Component, public Reflected {
    KILN_REFLECT(Volume)
public:
    std::unique_ptr<Component> Clone() const override { return std::make_unique<Volume>(*this); }

    bool isGlobal = true;
    float weight = 1.0f;
    float priority = 0.0f;
    std::string profile;
};

}  // namespace engine
