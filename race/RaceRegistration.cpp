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

namespace {

template <typename T>
void RegisterOnce(const char* typeName) {
    if (!engine::ComponentRegistry::IsRegistered(typeName)) engine::ComponentRegistry::Register<T>(typeName);
}

}  // namespace

void RegisterRaceComponents() {
    RegisterOnce<RaceComponents>("RaceComponents");
    RegisterOnce<RaceManager>("RaceManager");
    RegisterOnce<GhostRecorder>("GhostRecorder");
    RegisterOnce<RacingLineMarker>("RacingLineMarker");
    RegisterOnce<LocalGhostVerificationRunner>("LocalGhostVerificationRunner");
    RegisterOnce<ServerGhostVerificationRunner>("ServerGhostVerificationRunner");
    RegisterOnce<TrackGhostVerificationRunner>("TrackGhostVerificationRunner");
    RegisterOnce<TrackServerGhostVerificationRunner>("TrackServerGhostVerificationRunner");
    RegisterOnce<CameraManager>("CameraManager");
    RegisterOnce<RaceBehaviour>("RaceBehaviour");
    RegisterOnce<HumanRaceBehaviour>("HumanRaceBehaviour");
    RegisterOnce<ControlScheme>("ControlScheme");
    RegisterOnce<TouchButtonsInputBinding>("TouchButtonsInputBinding");
    RegisterOnce<TouchButton>("TouchButton");
    RegisterRaceHudComponents();
    engine::TypeRegistry::Register<ControlSchemeCommonSettings>();
    engine::TypeRegistry::Register<RaceBehaviourSettings>();
}

}  // namespace kiln
