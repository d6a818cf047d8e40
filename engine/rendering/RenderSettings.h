#pragma once

#include "engine/rendering/Cubemap.h"
#include "engine/rendering/SphericalHarmonicsL2.h"
#include "engine/scene/Object.h"

namespace engine {

enum class DefaultReflectionMode : int { Skybox = 0, Custom = 1 };

// The scene-wide lighting settings: ambient probe and intensity, the
// reflection source and intensity. Process-wide like the engine's own; tests
// call Reset() first.
class RenderSettings {
public:
    static SphericalHarmonicsL2& ambientProbe();
    static void SetAmbientProbe(const SphericalHarmonicsL2& probe) { ambientProbe() = probe; }
    static float ambientIntensity();
    static void SetAmbientIntensity(float intensity);
    static DefaultReflectionMode defaultReflectionMode();
    static void SetDefaultReflectionMode(DefaultReflectionMode mode);
    static Cubemap* customReflection();
    static void SetCustomReflection(Cubemap* cubemap);
    static float reflectionIntensity();
    static void SetReflectionIntensity(float intensity);

    // A cleared probe, intensities 1, skybox reflection, no cubemap.
    static void Reset();
};

}  // namespace engine
