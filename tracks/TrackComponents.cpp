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

namespace {

template <typename T>
void RegisterOnce(const char* typeName) {
    if (!engine::ComponentRegistry::IsRegistered(typeName)) engine::ComponentRegistry::Register<T>(typeName);
}

}  // namespace

void RegisterTrackComponents() {
    engine::RegisterRenderingComponents();
    RegisterPhysicsComponents();
    RegisterOnce<engine::Spline>("Spline");
    RegisterOnce<TimeText3D>("TimeText3D");
    RegisterOnce<Track>("Track");
    RegisterOnce<ChargedGate>("ChargedGate");
    RegisterOnce<ChargedGateRef>("ChargedGateRef");
    RegisterOnce<Skydome>("Skydome");
    RegisterOnce<TimeScaleSetter>("TimeScaleSetter");
    RegisterOnce<TrackThumbnailCameraPositioner>("TrackThumbnailCameraPositioner");
    RegisterOnce<ReflectionProbeVisualizer>("ReflectionProbeVisualizer");
    RegisterOnce<SceneTiering>("SceneTiering");
    RegisterOnce<MeshCombiner>("MeshCombiner");
    engine::TypeRegistry::Register<CustomForwardRendererData>();
    RegisterOnce<TrackLighting>("TrackLighting");
    RegisterOnce<EnvironmentLightingSetup>("EnvironmentLightingSetup");
    RegisterOnce<ContactShadow>("ContactShadow");
    RegisterOnce<AmbientLightOverride>("AmbientLightOverride");
    engine::TypeRegistry::Register<TrackAmbientLightingSetup>();
    RegisterOnce<LensFlareManager>("LensFlareManager");
    RegisterOnce<LensFlareLightSource>("LensFlareLightSource");
    engine::TypeRegistry::Register<LensFlareAsset>();
}

}  // namespace kiln
