/*
 * Translates layer names to numbers and back by position in a fixed table, and builds bit masks
 * from names.
 */
#include "engine/scene/LayerMask.h"

#include <array>

namespace engine {

namespace {

// Fixed like a project's settings: changing a number changes saved scenes.
constexpr std::array<std::string_view, 32> kLayerNames = {
    "Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI", "", "",
    "PlayerVehicle", "GhostVehicle", "Track", "Obstacles", "DriveableObstacles", "Vehicles", "Thumbnail", "",
    "", "", "", "", "", "", "", "",
    "", "", "", "", "", "", "", "",
};

}  // namespace

int LayerMask::NameToLayer(std::string_view name) {
    // An empty name is turned away before the search, so it never selects a layer.
    if (name.empty()) return -1;
    for (int i = 0; i < 32; ++i) {
        if (kLayerNames[static_cast<std::size_t>(i)] == name) return i;
    }
    return -1;
}

std::string LayerMask::LayerToName(int layer) {
    if (layer < 0 || layer >= 32) return {};
    return std::string(kLayerNames[static_cast<std::size_t>(layer)]);
}

int LayerMask::GetMask(std::initializer_list<std::string_view> names) {
    unsigned mask = 0;
    for (std::string_view name : names) {
        const int layer = NameToLayer(name);
        // An unknown name gives -1 and is skipped, since shifting by it would be undefined. Water
        // (4) and UI (5) give 16 | 32 = 48.
        if (layer >= 0) mask |= 1u << static_cast<unsigned>(layer);
    }
    return static_cast<int>(mask);
}

}  // namespace engine
