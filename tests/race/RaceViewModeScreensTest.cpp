/*
 * Runs a campaign lap with the race controller called directly, without a screen manager. The
 * controller reaches the HUD through RaceViewModeScreens, which drives the view and passes
 * requests to leave the race on to the exit callbacks. OnBeforeTransitionIn has to come before
 * OnTransitionInComplete: the first does the wiring, and the countdown plays after the second.
 * From then on the test steps the race and the controller in turn until the results are requested.
 */
#include <gtest/gtest.h>

#include <string>

#include "data/MenuState.h"
#include "data/TitleData.h"
#include "engine/ui/Input.h"
#include "engine/ui/Screen.h"
#include "race/cameras/CameraManager.h"
#include "race/modes/RaceModeControllers.h"
#include "race/modes/RaceViewModeScreens.h"
#include "race/ui/RaceHudTemplate.h"
#include "tests/race/RaceFixture.h"

namespace kiln {
namespace {

// Gives the name of the segment that is playing, or an empty string if there is no controller or
// nothing is active. The empty string is static because the function returns a reference, which
// must stay valid after the call.
const std::string& Playing(const engine::Ref<PlayablesController>& controller) {
    static const std::string none;
    const TimelineSegment* segment = controller ? controller->ActiveSegment() : nullptr;
    return segment != nullptr ? segment->Name : none;
}

// A campaign lap shown on the race HUD: the screen wires the HUD's buttons
// into the car, points the cameras at it and drives the view's states.
TEST(RaceViewModeScreens, TheCampaignScreenDrivesTheHudAndItsButtonsDriveTheCar) {
    engine::Input::Reset();
    engine::Screen::SetResolution(1280, 720);
    test::RaceFixture race;
    race.Load();
    auto* cameras = race.race->gameObject()->AddComponent<CameraManager>();
    race.race->CameraManager = cameras;
    RaceHud hud = CreateRaceHud();

    TitleData::Fields fields;
    TitleData::TrackData track;
    track.RegionId = "r";
    track.TierId = "t";
    track.QualifyingTime = 60000;
    track.MedalTimes = {59000, 58000, 57000};
    fields.TrackData.insert_or_assign("test", track);
    TitleData::TierData tier;
    tier.RegionId = "r";
    fields.TierData.insert_or_assign("t", tier);
    fields.RegionData.insert_or_assign("r", TitleData::RegionData{});
    TitleData title;
    title.SetBoundFields(std::move(fields));
    title.OnRefreshed();

    int results = 0, pauses = 0;
    RaceViewModeScreens::Exits exits;
    // The exits only count here, so the test can tell that the results were asked for once and the
    // pause screen never.
    exits.OpenPause = [&] { ++pauses; };
    exits.OpenRaceResults = [&] { ++results; };
    RaceViewModeScreens screens(*hud.View, exits);
    MenuState menu;
    menu.StartRaceSession("test", RaceType::Campaign, -1);
    NoRaceModeGhosts ghosts;
    RaceModeServices services;
    services.Race = race.race;
    services.Menu = &menu;
    services.Title = &title;
    services.Ghosts = &ghosts;
    services.Screens = &screens;
    services.SignedInPlayer = {"p1", "Player"};
    services.TouchButtons = hud.Buttons;
    CampaignRaceController controller(services);
    race.binding.T = 0.0f;  // the HUD's auto-accelerate drives

    controller.OnBeforeTransitionIn();
    EXPECT_TRUE(race.scheme->HasInputBinding(hud.Buttons));
    EXPECT_EQ(cameras->GetTarget(), race.car->transform());
    EXPECT_EQ(hud.View->RaceManager.Get(), race.manager);
    controller.OnTransitionInComplete();
    race.Frame(1.0f / 30.0f);
    EXPECT_EQ(Playing(hud.Root->GetComponent<PlayablesController>()), "Countdown");

    screens.SetRestartAttention(true);
    EXPECT_EQ(Playing(hud.Buttons->_restartButton->_playablesController), "State_Attention");
    screens.SetRestartAttention(false);
    EXPECT_NE(Playing(hud.Buttons->_restartButton->_playablesController), "State_Attention");

    // The controller has no screen to update it, so it is updated by hand after each race frame.
    // The loop stops at the first request for results; 3000 frames, or 100 s, is the limit for a
    // lap that does not finish.
    for (int i = 0; i < 3000 && results == 0; ++i) {
        race.Frame(1.0f / 30.0f);
        controller.OnUpdate(1.0f / 30.0f);
    }
    EXPECT_EQ(results, 1);
    EXPECT_GT(race.race->LocalPlayer()->FinishTime, 0);
    EXPECT_EQ(pauses, 0);
    engine::Input::Reset();
}

}  // namespace
}  // namespace kiln
