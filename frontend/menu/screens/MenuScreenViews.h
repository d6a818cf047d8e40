#pragma once

// The race-selection screens' views built in code, with named buttons that
// take clicks through the event system, for the headless game and tests.
// Each builder makes the view under `parent` (a template root, usually
// inactive) and gives the view the unique id `viewId`.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "frontend/menu/screens/GameModeSelect.h"
#include "frontend/menu/screens/PagedViews.h"
#include "frontend/menu/screens/PreviewRace.h"
#include "frontend/menu/screens/RegionSelect.h"
#include "frontend/menu/screens/TrackSelect.h"
#include "frontend/menu/screens/TrainingCenter.h"

namespace engine {
class Transform;
}  // namespace engine

namespace kiln {

// A mode button of the landing screen that shows nothing but its button;
// it stands where the league and daily-event widgets go until a view uses
// those.
class ModeButtonWidget : public engine::Component, public ILeagueModeButtonWidget, public IDailyRaceModeButtonWidget, public engine::Reflected {
    KILN_REFLECT(ModeButtonWidget)

public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<ModeButtonWidget>(*this); }

    engine::Ref<engine::Button> _button;

    void Setup(const std::array<std::int32_t, 3>& medalTally, std::int32_t maxMedals, std::int32_t challengeCount,
               std::int32_t challengeReward) override;
    void Setup(const DailyEventButtonSetup& setup) override;
    void SetupLocked(bool claimable) override;
    void SetActive(bool active) override;
    bool ActiveInHierarchy() const override;
    std::string ObjectName() const override;
    engine::Button* Button() const override { return _button.Get(); }

    bool Locked() const { return mLocked; }
    const DailyEventButtonSetup& Shown() const { return mShown; }

private:
    DailyEventButtonSetup mShown;
    bool mLocked = false;
};

// Buttons "CampaignButton", "DailyRaceButton", "ProCupButton", "GarageButton", "StoreButton".
GameModeSelectView* BuildGameModeSelectView(engine::Transform& parent, const std::string& viewId);
// Tier buttons "Region{r}Tier{t}" and "LeagueStandingsButton".
RegionSelectGridView* BuildRegionSelectGridView(engine::Transform& parent, const std::string& viewId,
                                                std::int32_t regionCards, std::int32_t tierCards);
// Track buttons "Track{i}".
TrackGridSelectView* BuildTrackGridSelectView(engine::Transform& parent, const std::string& viewId,
                                              std::int32_t trackButtons);
// "SyncWidget" (the ghost sync badge) and the legend's name.
TrackInfoView* BuildTrackInfoView(engine::Transform& parent, const std::string& viewId);
// "RaceButton".
PreviewRaceView* BuildPreviewRaceView(engine::Transform& parent, const std::string& viewId);
// "Video{i}" and "CloseButton".
TrainingCenterView* BuildTrainingCenterView(engine::Transform& parent, const std::string& viewId,
                                            std::int32_t videos);

}  // namespace kiln
