/*
 * Enters the types that a track scene can name into the engine's registries, so that they are
 * known before a scene is loaded. The rendering and physics groups are registered through their
 * own functions, then the rest one by one. Components go to ComponentRegistry under a name, while
 * data assets go to TypeRegistry by type alone.
 */
#include "tracks/TrackComponents.h"

#include "engine/rendering/RenderingComponents.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/splines/Spline.h"
#include "physics/PhysicsComponents.h"
#include "engine/fields/TypeRegistry.h"
#include "tracks/LensFlareManager.h"
#include "tracks/MeshUtils.h"
#include "tracks/TrackLighting.h"
#include "tracks/Track.h"
#include "ui/TimeText3D.h"

namespace kiln {

void RegisterTrackComponents() {
    engine::RegisterRenderingComponents();
    RegisterPhysicsComponents();
    // The name is passed apart from the type, so renaming a class does not change the string it is
    // registered under; a scene that uses the old name depends on that string staying put.
    engine::ComponentRegistry::RegisterOnce<engine::Spline>("Spline");
    engine::ComponentRegistry::RegisterOnce<TimeText3D>("TimeText3D");
    engine::ComponentRegistry::RegisterOnce<Track>("Track");
    engine::ComponentRegistry::RegisterOnce<ChargedGate>("ChargedGate");
    engine::ComponentRegistry::RegisterOnce<ChargedGateRef>("ChargedGateRef");
    engine::ComponentRegistry::RegisterOnce<Skydome>("Skydome");
    engine::ComponentRegistry::RegisterOnce<TimeScaleSetter>("TimeScaleSetter");
    engine::ComponentRegistry::RegisterOnce<TrackThumbnailCameraPositioner>("TrackThumbnailCameraPositioner");
    engine::ComponentRegistry::RegisterOnce<ReflectionProbeVisualizer>("ReflectionProbeVisualizer");
    engine::ComponentRegistry::RegisterOnce<SceneTiering>("SceneTiering");
    engine::ComponentRegistry::RegisterOnce<MeshCombiner>("MeshCombiner");
    // CustomForwardRendererData derives from DataAsset, not Component, so it has no place in
    // ComponentRegistry.
    engine::TypeRegistry::Register<CustomForwardRendererData>();
    engine::ComponentRegistry::RegisterOnce<TrackLighting>("TrackLighting");
    engine::ComponentRegistry::RegisterOnce<EnvironmentLightingSetup>("EnvironmentLightingSetup");
    engine::ComponentRegistry::RegisterOnce<ContactShadow>("ContactShadow");
    engine::ComponentRegistry::RegisterOnce<AmbientLightOverride>("AmbientLightOverride");
    engine::TypeRegistry::Register<TrackAmbientLightingSetup>();
    engine::ComponentRegistry::RegisterOnce<LensFlareManager>("LensFlareManager");
    engine::ComponentRegistry::RegisterOnce<LensFlareLightSource>("LensFlareLightSource");
    engine::TypeRegistry::Register<LensFlareAsset>();
}

}  // namespace kiln
