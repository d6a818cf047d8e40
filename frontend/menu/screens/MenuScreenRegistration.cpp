/*
 * Makes the race-selection views and widgets known to the engine in two parts. The field tables at
 * namespace level state, type by type, the base and the members exposed by name.
 * RegisterMenuScreenTypes then enters the types in the engine's ComponentRegistry under string
 * names, going through RegisterOnce, which asks the registry whether the name is already taken. No
 * state is kept here: the registry itself is the record of what has been done, so the order of the
 * calls does not matter.
 */
#include "frontend/menu/screens/MenuScreenRegistration.h"

#include "engine/scene/ComponentRegistry.h"
#include "frontend/menu/PlayerInfoBar.h"
#include "frontend/menu/screens/GameModeSelect.h"
#include "frontend/menu/screens/MenuScreenViews.h"
#include "frontend/menu/screens/PagedViews.h"
#include "frontend/menu/screens/PreviewRace.h"
#include "frontend/menu/screens/RegionSelect.h"
#include "frontend/menu/screens/TrackSelect.h"
#include "frontend/menu/screens/TrainingCenter.h"

namespace kiln {

// An entry gives the type, its base and the listed members. Views name UIAnimatedView as their
// base and plain widgets engine::Reflected. The entries use the member identifiers themselves, so
// a member renamed in its class must be renamed here as well.
KILN_FIELD_TABLE(GameModeSelectView, UIAnimatedView, KILN_FIELD(CarCustomisationButton), KILN_FIELD(StoreButton),
                 KILN_FIELD(_campaignButtonWidget), KILN_FIELD(_dailyRaceModeButtonWidget),
                 KILN_FIELD(_proCupButtonWidget))
KILN_FIELD_TABLE(ModeButtonWidget, engine::Reflected, KILN_FIELD(_button))
KILN_FIELD_TABLE(RegionRatingWidget, engine::Reflected, KILN_FIELD(_unlockAnimationDelay),
                 KILN_FIELD(_lockStatePlayablesController), KILN_FIELD(_buttons), KILN_FIELD(_tierRatingWidgets))
KILN_FIELD_TABLE(RegionSelectGridView, UIAnimatedView, KILN_FIELD(LeagueStandingsButton), KILN_FIELD(_skillRatingToggle),
                 KILN_FIELD(_regionWidgets))
KILN_FIELD_TABLE(TrackButton, engine::Reflected, KILN_FIELD(_unlockAnimationDelay), KILN_FIELD(_button),
                 KILN_FIELD(_lockStatePlayablesController), KILN_FIELD(_attentionPlayablesController),
                 KILN_FIELD(_skillRatingWidget))
KILN_FIELD_TABLE(TrackGridSelectView, UIAnimatedView, KILN_FIELD(_trackButtonStates), KILN_FIELD(_skillRatingToggle),
                 KILN_FIELD(_medalLockWidget))
KILN_FIELD_TABLE(TrackInfoView, UIAnimatedView, KILN_FIELD(SyncWidget), KILN_FIELD(_rewardStacker),
                 KILN_FIELD(_driverName))
KILN_FIELD_TABLE(PreviewRaceView, UIAnimatedView, KILN_FIELD(RaceButton))
KILN_FIELD_TABLE(TrainingCenterView, UIAnimatedView, KILN_FIELD(CloseButton), KILN_FIELD(_buttons))
KILN_FIELD_TABLE(PaginatedView, UIAnimatedView, KILN_FIELD(PaginationPlayablesController), KILN_FIELD(_continueButton),
                 KILN_FIELD(_pageButtons), KILN_FIELD(_pageIndicators), KILN_FIELD(_text))

namespace {

// The name alone decides: a second call with the same name does nothing, even for another T, so
// the first registration stays.
template <typename T>
void RegisterOnce(const char* typeName) {
    if (!engine::ComponentRegistry::IsRegistered(typeName)) engine::ComponentRegistry::Register<T>(typeName);
}

}  // namespace

void RegisterMenuScreenTypes() {
    // The string is not checked against the template argument, so the two must be changed
    // together.
    RegisterOnce<GameModeSelectView>("GameModeSelectView");
    RegisterOnce<ModeButtonWidget>("ModeButtonWidget");
    RegisterOnce<RegionRatingWidget>("RegionRatingWidget");
    RegisterOnce<RegionSelectGridView>("RegionSelectGridView");
    RegisterOnce<TrackButton>("TrackButton");
    RegisterOnce<TrackGridSelectView>("TrackGridSelectView");
    RegisterOnce<TrackInfoView>("TrackInfoView");
    RegisterOnce<PreviewRaceView>("PreviewRaceView");
    RegisterOnce<StaticCameraController>("StaticCameraController");
    RegisterOnce<TrainingCenterView>("TrainingCenterView");
    RegisterOnce<PaginatedView>("PaginatedView");
    RegisterOnce<PlayerInfoBarView>("PlayerInfoBarView");
}

}  // namespace kiln
