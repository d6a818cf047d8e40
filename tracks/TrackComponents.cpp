#include "tracks/TrackComponents.h"

#include "engine/rendering/RenderingComponents.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/splines/Spline.h"
#include "physics/PhysicsComponents.h"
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
}

}  // namespace kiln
