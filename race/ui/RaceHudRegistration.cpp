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

void RegisterRaceHudComponents() {
    engine::ComponentRegistry::RegisterOnce<ThirdPersonCameraController>("ThirdPersonCameraController");
    engine::ComponentRegistry::RegisterOnce<CutsceneCameraController>("CutsceneCameraController");
    engine::ComponentRegistry::RegisterOnce<ReviewCamera>("ReviewCamera");
    engine::ComponentRegistry::RegisterOnce<OrbitAnimator>("OrbitAnimator");
    engine::ComponentRegistry::RegisterOnce<CameraAlign>("CameraAlign");
    engine::ComponentRegistry::RegisterOnce<CarPreviewCameraController>("CarPreviewCameraController");
    engine::ComponentRegistry::RegisterOnce<RaceView>("RaceView");
    engine::ComponentRegistry::RegisterOnce<RaceHUDElements>("RaceHUDElements");
    engine::ComponentRegistry::RegisterOnce<CheckpointWidget>("CheckpointWidget");
    engine::ComponentRegistry::RegisterOnce<OffTrackWidget>("OffTrackWidget");
    engine::ComponentRegistry::RegisterOnce<GoalOverlayWidget>("GoalOverlayWidget");
    engine::ComponentRegistry::RegisterOnce<PowerslideWidget>("PowerslideWidget");
    engine::ComponentRegistry::RegisterOnce<GenericLocalisedTextView>("GenericLocalisedTextView");
    engine::ComponentRegistry::RegisterOnce<SubtitlesView>("SubtitlesView");
    engine::ComponentRegistry::RegisterOnce<RacePauseView>("RacePauseView");
    engine::ComponentRegistry::RegisterOnce<ControlSchemeDesignerView>("ControlSchemeDesignerView");
    engine::ComponentRegistry::RegisterOnce<OptionsWidget>("OptionsWidget");
    engine::ComponentRegistry::RegisterOnce<DebugRaceOverlay>("DebugRaceOverlay");
    engine::ComponentRegistry::RegisterOnce<DebugiPhoneOverlay>("DebugiPhoneOverlay");
    engine::ComponentRegistry::RegisterOnce<DebugTrackRunner>("DebugTrackRunner");
    engine::ComponentRegistry::RegisterOnce<TouchInputComparisonTest>("TouchInputComparisonTest");
}

}  // namespace kiln
