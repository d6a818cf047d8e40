/*
 * Makes the race cameras, HUD widgets and race views known to the engine by name, and lists the
 * fields that files may set on the HUD's parts. The two halves do separate jobs: a field table
 * opens a type's members to a file, while a registration ties a name to the C++ type behind it.
 * Code that builds the HUD itself, as CreateRaceHud does, sets the same members directly. To let
 * files hold a new component, register it here, and give it a table if a file must set its fields.
 */
#include "race/ui/RaceHudRegistration.h"

#include "engine/fields/FieldTable.h"
#include "engine/scene/ComponentRegistry.h"
#include "race/cameras/CarPreviewCameraController.h"
#include "race/cameras/SceneCameras.h"
#include "race/cameras/ThirdPersonCameraController.h"
#include "race/ui/ControlSchemeDesigner.h"
#include "race/ui/GhostStatusWidget.h"
#include "race/ui/HudWidgets.h"
#include "race/ui/PlayerMarker.h"
#include "race/ui/RaceDebug.h"
#include "race/ui/RaceOverviewView.h"
#include "race/ui/RacePause.h"
#include "race/ui/RaceView.h"
#include "race/ui/Subtitles.h"
#include "ui/views/GenericLocalisedTextView.h"
#include "ui/widgets/OptionsWidget.h"

namespace kiln {

// The editor fields the race HUD's view files may set.
KILN_FIELD_TABLE(TouchButton, engine::Reflected, KILN_FIELD(_playablesController), KILN_FIELD(_buttonImage),
                 KILN_FIELD(_touchArea), KILN_FIELD(_imageContainer), KILN_FIELD(_repositionBounds),
                 KILN_FIELD(_idleOpacity), KILN_FIELD(_pressedOpacity), KILN_FIELD(_opacityVelocity),
                 KILN_FIELD(_moveToTouchPosition))
KILN_FIELD_TABLE(TouchButtonsInputBinding, engine::Reflected, KILN_FIELD(_autoAccelerate), KILN_FIELD(_restartButton),
                 KILN_FIELD(_brakeButtonContainer), KILN_FIELD(_brakeButton), KILN_FIELD(_acceleratorButtonContainer),
                 KILN_FIELD(_acceleratorButton), KILN_FIELD(_steerLeftButtonContainer), KILN_FIELD(_steerLeftButton),
                 KILN_FIELD(_steerRightButtonContainer), KILN_FIELD(_steerRightButton))
KILN_FIELD_TABLE(CheckpointWidget, engine::Reflected, KILN_FIELD(_playablesController), KILN_FIELD(_checkpointsText),
                 KILN_FIELD(_checkpointPipPlayablesControllers))
KILN_FIELD_TABLE(OffTrackWidget, engine::Reflected, KILN_FIELD(_displayGraceTime), KILN_FIELD(_playablesController),
                 KILN_FIELD(_timeRemainingText))
KILN_FIELD_TABLE(RaceHUDElements, engine::Reflected, KILN_FIELD(PauseButton), KILN_FIELD(SpeedText),
                 KILN_FIELD(TargetPanel), KILN_FIELD(GhostMarker), KILN_FIELD(GhostStatusWidget),
                 KILN_FIELD(OffTrackWidget), KILN_FIELD(CheckpointWidget), KILN_FIELD(MedalTargetTime),
                 KILN_FIELD(CurrentTime), KILN_FIELD(TargetWidget), KILN_FIELD(FPSIndicator), KILN_FIELD(RestartIcon),
                 KILN_FIELD(FinishIcon))
KILN_FIELD_TABLE(RaceView, UIAnimatedView, KILN_FIELD(TouchButtonsInput), KILN_FIELD(_hudElements))
KILN_FIELD_TABLE(GhostStatusWidget, engine::Reflected, KILN_FIELD(_name), KILN_FIELD(_playablesController))
KILN_FIELD_TABLE(FPSIndicator, engine::Reflected, KILN_FIELD(_fpsWarn), KILN_FIELD(_fpsError))
KILN_FIELD_TABLE(FPSTrackerIndicator, FPSIndicator, KILN_FIELD(_fpsTrackDurationSeconds), KILN_FIELD(_maximumDeltaTime))
// The marker's two parts are bound in code; the file names the canvas it is placed on.
KILN_FIELD_TABLE(PlayerMarker, engine::Reflected, KILN_FIELD(_canvasTransform), KILN_FIELD(_offsetX))

void RegisterRaceHudComponents() {
    // The string is the name that scene and view files write, the template argument the type they
    // get. A class can be renamed without touching those files as long as its string stays; a
    // changed string cuts off the files that use the old one.
    engine::ComponentRegistry::RegisterOnce<ThirdPersonCameraController>("ThirdPersonCameraController");
    engine::ComponentRegistry::RegisterOnce<CutsceneCameraController>("CutsceneCameraController");
    engine::ComponentRegistry::RegisterOnce<ReviewCamera>("ReviewCamera");
    engine::ComponentRegistry::RegisterOnce<OrbitAnimator>("OrbitAnimator");
    engine::ComponentRegistry::RegisterOnce<CameraAlign>("CameraAlign");
    engine::ComponentRegistry::RegisterOnce<CarPreviewCameraController>("CarPreviewCameraController");
    // The table of RaceView holds links to a TouchButtonsInputBinding and a RaceHUDElements, and
    // the latter links on to the widgets. A file that describes the whole HUD therefore needs
    // those types registered too, not just the view.
    engine::ComponentRegistry::RegisterOnce<RaceView>("RaceView");
    engine::ComponentRegistry::RegisterOnce<RaceHUDElements>("RaceHUDElements");
    engine::ComponentRegistry::RegisterOnce<CheckpointWidget>("CheckpointWidget");
    engine::ComponentRegistry::RegisterOnce<OffTrackWidget>("OffTrackWidget");
    engine::ComponentRegistry::RegisterOnce<GoalOverlayWidget>("GoalOverlayWidget");
    engine::ComponentRegistry::RegisterOnce<PowerslideWidget>("PowerslideWidget");
    engine::ComponentRegistry::RegisterOnce<GenericLocalisedTextView>("GenericLocalisedTextView");
    engine::ComponentRegistry::RegisterOnce<SubtitlesView>("SubtitlesView");
    engine::ComponentRegistry::RegisterOnce<RacePauseView>("RacePauseView");
    // The field table for this one stands beside the class code in RaceOverviewView.cpp; this line
    // adds just the name.
    engine::ComponentRegistry::RegisterOnce<RaceOverviewView>("RaceOverviewView");
    engine::ComponentRegistry::RegisterOnce<TouchButton>("TouchButton");
    engine::ComponentRegistry::RegisterOnce<TouchButtonsInputBinding>("TouchButtonsInputBinding");
    engine::ComponentRegistry::RegisterOnce<GhostStatusWidget>("GhostStatusWidget");
    // FPSIndicator has a field table but no name here, so a file asks for the tracker. The
    // tracker's table gives FPSIndicator as its base, which brings in _fpsWarn and _fpsError
    // beside its own two fields.
    engine::ComponentRegistry::RegisterOnce<FPSTrackerIndicator>("FPSTrackerIndicator");
    engine::ComponentRegistry::RegisterOnce<PlayerMarker>("PlayerMarker");
    // These two are engine types registered without their namespace: a file says Button, not
    // engine::Button.
    engine::ComponentRegistry::RegisterOnce<engine::Button>("Button");
    engine::ComponentRegistry::RegisterOnce<engine::Image>("Image");
    engine::ComponentRegistry::RegisterOnce<ControlSchemeDesignerView>("ControlSchemeDesignerView");
    engine::ComponentRegistry::RegisterOnce<OptionsWidget>("OptionsWidget");
    // No build switch surrounds the debug components, so files that hold them can name them
    // wherever this function has run.
    engine::ComponentRegistry::RegisterOnce<DebugRaceOverlay>("DebugRaceOverlay");
    engine::ComponentRegistry::RegisterOnce<DebugiPhoneOverlay>("DebugiPhoneOverlay");
    engine::ComponentRegistry::RegisterOnce<DebugTrackRunner>("DebugTrackRunner");
    engine::ComponentRegistry::RegisterOnce<TouchInputComparisonTest>("TouchInputComparisonTest");
}

}  // namespace kiln
