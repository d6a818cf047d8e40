/*
 * Drives one campaign lap from launch to finish through UIScreenManager, with title data, menu
 * state and player data built by hand in memory. The screen gets all of these through its
 * Services, and MakeMode supplies the race mode that runs once the screen is up. Each pass of the
 * frame helper steps the engine and then the manager, so the screen's state, the countdown and the
 * car advance together. The checks follow that order: focus and wiring first, then a pause
 * request, then the finish time and what the session has recorded.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/app/KilnApplication.h"
#include "data/MenuState.h"
#include "data/PlayerData.h"
#include "data/TitleData.h"
#include "engine/assets/DataAsset.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Input.h"
#include "engine/ui/Screen.h"
#include "race/cameras/CameraManager.h"
#include "race/modes/RaceModeScreen.h"
#include "race/ui/RaceHudTemplate.h"
#include "tests/race/RaceFixture.h"
#include "ui/screens/UIScreenManager.h"
#include "ui/transitions/SnapTransitionController.h"
#include "ui/views/UICanvasView.h"

namespace kiln {
namespace {

// The campaign screen as the screen manager runs it, over a HUD made from a
// view template, on the fixture's straight.
TEST(RaceModeScreen, TheScreenManagerRunsACampaignLapThroughTheScreensHooks) {
    engine::Input::Reset();
    engine::Screen::SetResolution(1280, 720);
    test::RaceFixture race;
    race.Load();
    auto* cameras = race.race->gameObject()->AddComponent<CameraManager>();
    race.race->CameraManager = cameras;
    race.binding.T = 0.0f;  // the HUD's buttons auto-accelerate

    // The templates sit under an inactive root, so neither the canvas nor the HUD takes part in
    // the scene itself. The manager and the screen work on copies.
    engine::GameObject* templates = engine::GameObject::Create("Templates");
    templates->SetActive(false);
    engine::GameObject* canvasObject = engine::GameObject::Create<engine::RectTransform>("Canvas");
    canvasObject->transform()->SetParent(templates->transform());
    auto* canvas = canvasObject->AddComponent<UICanvasView>();
    canvas->SetUniqueId("Canvas");
    RaceHud hud = CreateRaceHud(templates->transform());
    hud.View->SetUniqueId("CampaignRaceView");

    TitleData::Fields fields;
    TitleData::TrackData track;
    track.RegionId = "r";
    track.TierId = "t";
    track.QualifyingTime = 60000;
    track.MedalTimes = {59000, 58000, 57000};
    // The key must equal the track id given to StartRaceSession below. The ids also have to chain:
    // track "test" names tier "t", and both name region "r", each of which is entered under that
    // same key.
    fields.TrackData.insert_or_assign("test", track);
    TitleData::TierData tier;
    tier.RegionId = "r";
    fields.TierData.insert_or_assign("t", tier);
    fields.RegionData.insert_or_assign("r", TitleData::RegionData{});
    TitleData title;
    title.SetBoundFields(std::move(fields));
    title.OnRefreshed();
    MenuState menu;
    menu.StartRaceSession("test", RaceType::Campaign, -1);
    PlayerData player;
    PlayerDataTutorialSteps steps(player);
    NoRaceModeGhosts ghosts;

    RaceModeScreen screen;
    screen.SetName("CampaignRace");
    screen._viewObject = hud.View;
    screen._loadOption = UIViewCache::UIViewLoadOption::Global;
    screen.Services.Race = race.race;
    screen.Services.Menu = &menu;
    screen.Services.Title = &title;
    screen.Services.Player = &player;
    screen.Services.TutorialSteps = &steps;
    screen.Services.Ghosts = &ghosts;
    screen.Services.SignedInPlayer = {"p1", "Player"};
    screen.MakeMode = RaceModeScreen::Campaign();
    engine::detail::EnableDataAsset(screen);

    // The application is here for Initialize and for its PauseAutomatedSyncs flag, which has to be
    // on once the race screen has focus.
    engine::GameObject* applicationObject = engine::GameObject::Create("Application");
    applicationObject->SetActive(false);
    auto* application = applicationObject->AddComponent<KilnApplication>();
    engine::GameObject* viewRoot = engine::GameObject::Create<engine::RectTransform>("ViewRoot");
    SnapTransitionController snap;
    auto manager = std::make_unique<UIScreenManager>();
    manager->_canvasPrefab = canvas;
    manager->_defaultTransition = &snap;
    manager->_launchControllers.push_back(&screen);
    manager->Initialize(*application, viewRoot->transform(), std::nullopt);
    // The engine runs first in each frame, so the manager's update sees the state the frame has
    // just produced.
    auto frame = [&] {
        race.engine.RunFrame(1.0f / 30.0f, 1.0f / 30.0f, 0);
        manager->Update();
    };
    // At 1/30 s a frame, 300 frames give the screen 10 s to gain focus. The cap turns a stuck
    // transition into a failed assertion instead of an endless loop.
    for (int i = 0; i < 300 && screen.State() != ViewState::HasFocus; ++i) frame();
    ASSERT_EQ(screen.State(), ViewState::HasFocus);
    ASSERT_NE(screen.Mode(), nullptr);
    EXPECT_TRUE(application->PauseAutomatedSyncs);
    EXPECT_NE(screen.View(), hud.View);  // the screen's own copy of the template
    // The copy's buttons drive the car.
    EXPECT_TRUE(race.scheme->HasInputBinding(screen.View()->TouchButtonsInput.Get()));
    EXPECT_EQ(cameras->GetTarget(), race.car->transform());

    // The HUD's pause during the countdown asks for the pause screen once.
    screen.View()->OnPause.Invoke();
    EXPECT_TRUE(screen.Mode()->Pausing());

    // The cast is unchecked, so it holds only while Campaign() makes a mode derived from
    // TimeTrialRaceController. The cap of 3000 frames is 100 s of race time; a lap that never ends
    // then fails on FinishTime.
    auto* mode = static_cast<TimeTrialRaceController*>(screen.Mode());
    for (int i = 0; i < 3000 && !race.manager->IsGameOver(); ++i) frame();
    for (int i = 0; i < 5; ++i) frame();  // the results exit is not taken here (none is set)
    EXPECT_GT(race.race->LocalPlayer()->FinishTime, 0);
    EXPECT_EQ(mode->LastLap().FinishTime, race.race->LocalPlayer()->FinishTime);
    EXPECT_EQ(menu.ActiveRaceSession->LastFinishTime, -1);  // no ghost service: the lap is not saved
    EXPECT_EQ(menu.ActiveRaceSession->CompletedLaps, 0);
    EXPECT_EQ(menu.ActiveRaceSession->PreviousPersonalBest, -1);

    // The manager is shut down and freed while the view root, the application and the canvas
    // template it was given still exist. Destroying those objects first would leave it holding
    // dead pointers.
    manager->Shutdown();
    manager.reset();
    engine::Object::DestroyImmediate(viewRoot);
    engine::Object::DestroyImmediate(applicationObject);
    engine::Object::DestroyImmediate(templates);
    engine::Input::Reset();
}

}  // namespace
}  // namespace kiln
