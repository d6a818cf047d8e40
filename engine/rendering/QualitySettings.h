#pragma once

#include <string>
#include <vector>

namespace engine {

// The device quality levels and the settings the game reads from the current
// one. Process-wide; tests call Reset() first.
class QualitySettings {
public:
    static const std::vector<std::string>& names();
    static void SetNames(std::vector<std::string> names);
    // An index outside the names is refused with std::out_of_range.
    static int GetQualityLevel();
    static void SetQualityLevel(int level);

    // Distances are divided by it when levels of detail are chosen.
    static float lodBias();
    static void SetLodBias(float bias);
    // Levels of detail above it are never shown.
    static int maximumLODLevel();
    static void SetMaximumLODLevel(int level);
    static float shadowDistance();
    static void SetShadowDistance(float distance);

    // Levels "Low", "Medium", "High" at "High"; bias 1, maximum level 0,
    // shadow distance 150.
    static void Reset();
};

}  // namespace engine
