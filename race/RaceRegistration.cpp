/*
 * Fills the engine's component and type registries with what a race is built from, pairing each
 * component class with the string it is looked up by. It has to run before anything asks the
 * registries for these names.
 */
#include "race/RaceRegistration.h"

#include "engine/fields/TypeRegistry.h"
#include "engine/scene/ComponentRegistry.h"
#include "race/RaceBehaviour.h"
#include "race/RaceComponents.h"
#include "race/RaceManager.h"
#include "race/cameras/CameraManager.h"
#include "race/controls/ControlScheme.h"
#include "race/controls/TouchButtonsInputBinding.h"
#include "race/ghosts/GhostRecorder.h"
#include "race/ghosts/GhostVerificationRunner.h"
#include "race/ghosts/RacingLineMarker.h"
#include "race/ui/RaceHudRegistration.h"

namespace kiln {

void RegisterRaceComponents() {
    // The string is a separate literal, so renaming a class does not change the name that
    // templates refer to; changing the string does. The function may run more than once, so any
    // entry added here must tolerate being registered again.
    engine::ComponentRegistry::RegisterOnce<RaceComponents>("RaceComponents");
    engine::ComponentRegistry::RegisterOnce<RaceManager>("RaceManager");
    engine::ComponentRegistry::RegisterOnce<GhostRecorder>("GhostRecorder");
    engine::ComponentRegistry::RegisterOnce<RacingLineMarker>("RacingLineMarker");
    engine::ComponentRegistry::RegisterOnce<LocalGhostVerificationRunner>("LocalGhostVerificationRunner");
    engine::ComponentRegistry::RegisterOnce<ServerGhostVerificationRunner>("ServerGhostVerificationRunner");
    engine::ComponentRegistry::RegisterOnce<TrackGhostVerificationRunner>("TrackGhostVerificationRunner");
    engine::ComponentRegistry::RegisterOnce<TrackServerGhostVerificationRunner>("TrackServerGhostVerificationRunner");
    engine::ComponentRegistry::RegisterOnce<CameraManager>("CameraManager");
    engine::ComponentRegistry::RegisterOnce<RaceBehaviour>("RaceBehaviour");
    engine::ComponentRegistry::RegisterOnce<HumanRaceBehaviour>("HumanRaceBehaviour");
    engine::ComponentRegistry::RegisterOnce<ControlScheme>("ControlScheme");
    engine::ComponentRegistry::RegisterOnce<TouchButtonsInputBinding>("TouchButtonsInputBinding");
    engine::ComponentRegistry::RegisterOnce<TouchButton>("TouchButton");
    // The HUD keeps its own list, so a new HUD component belongs in that function.
    RegisterRaceHudComponents();
    // These two are settings data, not components, so they go to the type registry and are given
    // no name string.
    engine::TypeRegistry::Register<ControlSchemeCommonSettings>();
    engine::TypeRegistry::Register<RaceBehaviourSettings>();
}

}  // namespace kiln
