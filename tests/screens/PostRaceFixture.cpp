/*
 * Builds the world the post-race tests share: a title with one campaign track, an empty player, a
 * menu state and the objects that screens and routines need. A test puts a run or a challenge into
 * the menu state, then either hands Services() to the code it checks or calls Launch to bring up a
 * screen manager. Time passes only through Frame, which runs the engine and then the manager.
 * Shutdown goes the other way round: the manager first, then the scene objects it was given.
 */
#include "tests/screens/PostRaceFixture.h"

#include "engine/assets/DataAsset.h"
#include "engine/loop/Time.h"

namespace kiln::test {

namespace {
// Has no behaviour of its own; it gives tests a live component to start routines on.
class FixtureRoutineHost : public engine::Component {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<FixtureRoutineHost>(*this); }
};
}  // namespace

PostRaceTest::PostRaceTest() {
    engine::Input::Reset();
    engine::Screen::SetResolution(1280, 720);
    TitleData::Fields fields;
    TitleData::TitleParameters parameters;
    parameters.XPPerLevel = 100;
    parameters.XPPerMillisecond = 0.01f;
    parameters.ECPerLevel = 25;
    fields.Parameters = parameters;
    TitleData::TrackData track;
    track.RegionId = "usa";
    track.TierId = "usa_easy";
    track.QualifyingTime = Qualifying;
    // Bronze, silver, gold, matched by index with the rewards on the next line.
    track.MedalTimes = {59000, 58000, 57000};
    track.XPReward = {10, 20, 30};
    fields.TrackData.insert_or_assign(Track, track);
    TitleData::TierData tier;
    tier.RegionId = "usa";
    fields.TierData.insert_or_assign("usa_easy", tier);
    fields.RegionData.insert_or_assign("usa", TitleData::RegionData{});
    title.SetBoundFields(std::move(fields));
    title.OnRefreshed();
    host = engine::GameObject::Create("Host");
    routineHost = host->AddComponent<FixtureRoutineHost>();
    // Views made by MakeViewOf hang below this inactive object, so they act as templates until
    // something clones them.
    templates = engine::GameObject::Create("Templates");
    templates->SetActive(false);
}

// Can run more than once: a ScreensGuard may call it before the destructor does, and the second
// call finds no manager.
void PostRaceTest::ShutdownScreens() {
    if (manager) {
        manager->Shutdown();
        manager.reset();
    }
}

PostRaceTest::~PostRaceTest() {
    ShutdownScreens();
    // Both stay null in a test that never calls Launch. The engine is a member, so it still exists
    // while these objects are destroyed.
    if (viewRoot != nullptr) engine::Object::DestroyImmediate(viewRoot);
    if (applicationObject != nullptr) engine::Object::DestroyImmediate(applicationObject);
    engine::Object::DestroyImmediate(templates);
    engine::Object::DestroyImmediate(host);
    engine::Input::Reset();
}

void PostRaceTest::FinishRun(std::int32_t finishTime, RaceType raceType, std::int32_t personalBest) {
    menu.StartRaceSession(Track, raceType, personalBest);
    // Zero or less stands for a run that was not finished and is stored as an incomplete lap.
    if (finishTime > 0) {
        menu.ActiveRaceSession->SetNewLapTime(finishTime);
    } else {
        menu.ActiveRaceSession->SetIncompleteLap();
    }
}

void PostRaceTest::AddCompletedChallenge(const std::string& key, const std::string& trackId) {
    Challenge::ChallengeState state;
    state.Id = key;
    state.UniqueId = key;
    state.TrackId = trackId;
    state.CurrentValue = 1;  // the target of a challenge without title data is 0
    menu.Challenges.insert_or_assign(key, std::make_unique<Challenge>(state));
}

// Hands out pointers to the fixture's own members, so the result must not outlive the test. Calls
// to the back end wait there until the test answers them.
ClaimServices PostRaceTest::Services() {
    ClaimServices services;
    services.Player = &player;
    services.Title = &title;
    services.Menu = &menu;
    services.BackEnd = &backEnd;
    services.Heartbeat = &heartbeat;
    services.TutorialSteps = &steps;
    services.DeviceId = "device-1";
    return services;
}

void PostRaceTest::Frame() {
    // One step of a thirtieth of a second; the manager updates after the engine, so it sees what
    // the routines did in this frame.
    engine.RunFrame(1.0f / 30.0f, 1.0f / 30.0f, 0);
    if (manager) manager->Update();
}

void PostRaceTest::Frames(int count) {
    for (int i = 0; i < count; ++i) Frame();
}

UIView* PostRaceTest::MakeView(const std::string& uniqueId) { return MakeViewOf<UIView>(uniqueId); }

void PostRaceTest::Launch(UIViewController& screen, UIView* view) {
    auto* canvasObject = engine::GameObject::Create<engine::RectTransform>("Canvas");
    canvasObject->transform()->SetParent(templates->transform());
    auto* canvas = canvasObject->AddComponent<UICanvasView>();
    canvas->SetUniqueId("Canvas");
    applicationObject = engine::GameObject::Create("Application");
    // Made inactive before KilnApplication is added, so the application component is never on an
    // active object here.
    applicationObject->SetActive(false);
    auto* application = applicationObject->AddComponent<KilnApplication>();
    viewRoot = engine::GameObject::Create<engine::RectTransform>("ViewRoot");
    manager = std::make_unique<UIScreenManager>();
    manager->_canvasPrefab = canvas;
    manager->_defaultTransition = &snap;
    manager->_launchControllers.push_back(&screen);
    (void)view;
    engine::detail::EnableDataAsset(screen);
    manager->Initialize(*application, viewRoot->transform(), std::nullopt);
    // Stops after 300 frames, ten seconds of game time, so a screen that never gets focus fails
    // the check below and does not hang the run. A failed ASSERT leaves Launch only; the calling
    // test carries on.
    for (int i = 0; i < 300 && screen.State() != ViewState::HasFocus; ++i) Frame();
    ASSERT_EQ(screen.State(), ViewState::HasFocus);
}

}  // namespace kiln::test
