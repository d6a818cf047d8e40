#pragma once

#include <memory>
#include <string>

#include "engine/fields/FieldTable.h"
#include "engine/scene/Component.h"

namespace engine {

// A video screen; playing is the component switch. The clip is only named.
class VideoPlayer : public Component, public Reflected {
    KILN_REFLECT(VideoPlayer)
public:
    std::unique_ptr<Component> Clone() const override { return std::make_unique<VideoPlayer>(*this); }

    std::string clip;
};

}  // namespace engine
