#include "frontend/menu/screens/MenuScreenRegistration.h"

#include "engine/scene/ComponentRegistry.h"
#include "frontend/menu/screens/GameModeSelect.h"
#include "frontend/menu/screens/MenuScreenViews.h"
#include "frontend/menu/screens/PagedViews.h"
#include "frontend/menu/screens/PreviewRace.h"
#include "frontend/menu/screens/RegionSelect.h"
#include "frontend/menu/screens/TrackSelect.h"
#include "frontend/menu/screens/TrainingCenter.h"

namespace kiln {

namespace {

template <typename T>
void RegisterOnce(const char* typeName) {
    if (!engine::ComponentRegistry::IsRegistered(typeName)) engine::ComponentRegistry::Register<T>(typeName);
}

}  // namespace

void RegisterMenuScreenTypes() {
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
}

}  // namespace kiln
