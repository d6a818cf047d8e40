#include "race/ui/RaceHudRegistration.h"

#include "engine/scene/ComponentRegistry.h"
#include "race/cameras/CarPreviewCameraController.h"
#include "race/cameras/SceneCameras.h"
#include "race/cameras/ThirdPersonCameraController.h"
#include "race/ui/ControlSchemeDesigner.h"
#include "race/ui/HudWidgets.h"
#include "race/ui/RaceDebug.h"
#include "race/ui/RacePause.h"
#include "race/ui/RaceView.h"
#include "race/ui/Subtitles.h"
#include "ui/views/GenericLocalisedTextView.h"
#include "ui/widgets/OptionsWidget.h"

namespace kiln {

namespace {

template <typename T>
void RegisterOnce(const char* typeName) {
    if (!engine::ComponentRegistry::IsRegistered(typeName)) engine::ComponentRegistry::Register<T>(typeName);
}

}  // namespace

void RegisterRaceHudComponents() {
    RegisterOnce<ThirdPersonCameraController>("ThirdPersonCameraController");
    RegisterOnce<CutsceneCameraController>("CutsceneCameraController");
    RegisterOnce<ReviewCamera>("ReviewCamera");
    RegisterOnce<OrbitAnimator>("OrbitAnimator");
    RegisterOnce<CameraAlign>("CameraAlign");
    RegisterOnce<CarPreviewCameraController>("CarPreviewCameraController");
    RegisterOnce<RaceView>("RaceView");
    RegisterOnce<RaceHUDElements>("RaceHUDElements");
    RegisterOnce<CheckpointWidget>("CheckpointWidget");
    RegisterOnce<OffTrackWidget>("OffTrackWidget");
    RegisterOnce<GoalOverlayWidget>("GoalOverlayWidget");
    RegisterOnce<PowerslideWidget>("PowerslideWidget");
    RegisterOnce<GenericLocalisedTextView>("GenericLocalisedTextView");
    RegisterOnce<SubtitlesView>("SubtitlesView");
    RegisterOnce<RacePauseView>("RacePauseView");
    RegisterOnce<ControlSchemeDesignerView>("ControlSchemeDesignerView");
    RegisterOnce<OptionsWidget>("OptionsWidget");
    RegisterOnce<DebugRaceOverlay>("DebugRaceOverlay");
    RegisterOnce<DebugiPhoneOverlay>("DebugiPhoneOverlay");
    RegisterOnce<DebugTrackRunner>("DebugTrackRunner");
    RegisterOnce<TouchInputComparisonTest>("TouchInputComparisonTest");
}

}  // namespace kiln
