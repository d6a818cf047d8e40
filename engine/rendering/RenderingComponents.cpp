/*
 * Ties the rendering components to the engine's reflection and registries. The tables give member
 * names for reading and writing settings by name, while RegisterRenderingComponents makes the
 * component classes known under the names that scene and template files use. It has to run before
 * such a file is loaded.
 */
#include "engine/rendering/RenderingComponents.h"

#include "engine/fields/TypeRegistry.h"
#include "engine/rendering/Camera.h"
#include "engine/rendering/VirtualCamera.h"
#include "engine/fields/MathRecords.h"
#include "engine/rendering/Cubemap.h"
#include "engine/rendering/LODGroup.h"
#include "engine/rendering/Light.h"
#include "engine/rendering/MeshFilter.h"
#include "engine/rendering/MeshRenderer.h"
#include "engine/rendering/PostProcessVolume.h"
#include "engine/rendering/ReflectionProbe.h"
#include "engine/rendering/VideoPlayer.h"
#include "engine/scene/ComponentRegistry.h"

namespace engine {

// An enum table lists the enumerators by name, and a field table names the type, its reflected
// base and its exposed members. A setting added to one of these classes needs an entry here too,
// or code that goes through the table will not see it.
KILN_ENUM(Light::LightType, Spot, Directional, Point, Area)
KILN_FIELD_TABLE(Light, Reflected, KILN_FIELD(type), KILN_FIELD(color), KILN_FIELD(intensity), KILN_FIELD(range))

KILN_ENUM(ReflectionProbe::ReflectionProbeMode, Baked, Realtime, Custom)
KILN_ENUM(ReflectionProbe::RefreshMode, OnAwake, EveryFrame, ViaScripting)
KILN_ENUM(ReflectionProbe::TimeSlicingMode, AllFacesAtOnce, IndividualFaces, NoTimeSlicing)
KILN_FIELD_TABLE(ReflectionProbe, Reflected, KILN_FIELD(mode), KILN_FIELD(refreshMode), KILN_FIELD(timeSlicingMode),
                 KILN_FIELD(cullingMask), KILN_FIELD(nearClipPlane), KILN_FIELD(farClipPlane),
                 KILN_FIELD(shadowDistance), KILN_FIELD(intensity))

KILN_FIELD_TABLE(Volume, Reflected, KILN_FIELD(isGlobal), KILN_FIELD(weight), KILN_FIELD(priority),
                 KILN_FIELD(profile))

KILN_FIELD_TABLE(VideoPlayer, Reflected, KILN_FIELD(clip), KILN_FIELD(_clipLength), KILN_FIELD(_preparationFrames))

void RegisterRenderingComponents() {
    // The strings are what files refer to, so they must stay the same even if a C++ class is
    // renamed.
    ComponentRegistry::RegisterOnce<Camera>("Camera");
    ComponentRegistry::RegisterOnce<Light>("Light");
    ComponentRegistry::RegisterOnce<ReflectionProbe>("ReflectionProbe");
    ComponentRegistry::RegisterOnce<Volume>("Volume");
    ComponentRegistry::RegisterOnce<VideoPlayer>("VideoPlayer");
    ComponentRegistry::RegisterOnce<Renderer>("Renderer");
    ComponentRegistry::RegisterOnce<MeshRenderer>("MeshRenderer");
    ComponentRegistry::RegisterOnce<MeshFilter>("MeshFilter");
    ComponentRegistry::RegisterOnce<LODGroup>("LODGroup");
    ComponentRegistry::RegisterOnce<VirtualCamera>("VirtualCamera");
    ComponentRegistry::RegisterOnce<OrbitalFollow>("OrbitalFollow");
    ComponentRegistry::RegisterOnce<CameraBlender>("CameraBlender");
    // Cubemap is a data asset, not a component, hence the other registry; its field table is in
    // RenderingState.cpp.
    TypeRegistry::Register<Cubemap>();
}

}  // namespace engine
