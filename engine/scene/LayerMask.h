#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace engine {

// The project's layer names (0..31) and masks made from them. Layers 0..5
// are the engine's own; the game's follow from 8 (see LayerMask.cpp).
class LayerMask {
public:
    // -1 for a name no layer has.
    static int NameToLayer(std::string_view name);
    // "" for an unnamed layer or one outside 0..31.
    static std::string LayerToName(int layer);
    // The bits of the named layers; unknown names add nothing.
    static int GetMask(std::initializer_list<std::string_view> names);
};

}  // namespace engine
