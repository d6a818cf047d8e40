/*
 * Runs the menu root with its info bar on a screen manager, using stub screens as destinations,
 * and checks which screen ends up where. The fixture wires the controllers to shared player, menu
 * and title data; a test arranges that data, calls Start, then posts events from the top content
 * screen or presses bar buttons and reads the content stack as a comma-separated list. State that
 * steers the launch has to be set before Start, because the root acts on it while starting. Other
 * tests call the decision functions, the info bar's value computation and the menu scene component
 * directly, without starting the manager.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/app/KilnApplication.h"
#include "data/Globals.h"
#include "data/MenuState.h"
#include "data/PlayerData.h"
#include "data/TitleData.h"
#include "engine/assets/DataAsset.h"
#include "engine/rendering/Camera.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Screen.h"
#include "frontend/LoadRace.h"
#include "frontend/menu/MenuComponents.h"
#include "frontend/menu/MenuRootController.h"
#include "frontend/menu/PlayerInfoBar.h"
#include "tests/support/AssetTestTypes.h"
#include "ui/controllers/TabViewController.h"
#include "ui/screens/UIScreenManager.h"
#include "ui/transitions/SnapTransitionController.h"
#include "ui/views/UICanvasView.h"
#include "ui/views/UITabView.h"
#include "vehicles/VehicleSetup.h"

namespace kiln::test {
namespace {

// A content screen that records the events that reach it from below.
class StubScreen : public UIViewControllerOf<UIView> {
public:
    explicit StubScreen(const std::string& screenName) {
        // The name is what Content() lists, and the fixture builds the view's name from it, so
        // each stub needs its own.
        SetName(screenName);
        SetBackHandler(BackHandlerType::Transition);
    }
};

class StubLoadScreen : public StubScreen, public ILoadRaceScreen {
public:
    using StubScreen::StubScreen;
    // Keeps the pointer it was handed, so a test can compare it with the one it sent. It stays
    // null on a load screen that was not chosen.
    void SetRaceConfig(std::shared_ptr<kiln::RaceConfig> raceConfig) override { received = std::move(raceConfig); }
    std::shared_ptr<kiln::RaceConfig> received;
};

// A real tab controller with nothing but a name added, so that the initial tab index set by the
// root can be read back.
class StubOptions : public TabViewController {
public:
    StubOptions() { SetName("Options"); }
};

using Tutorials = PlayerData::Tutorials;

// A menu root over a screen manager: the info bar, the landing screen and
// the screens the root routes to, each with its own code-made view.
class MenuRootTest : public AssetTest {
protected:
    MenuRootTest() {
        // A fixed resolution keeps layout independent of the machine; the viewport test compares
        // against this screen width.
        engine::Screen::SetResolution(1280, 720);
        // The views are built under an inactive parent, so they stay inactive in the hierarchy
        // while they serve as templates.
        templates = engine::GameObject::Create("Templates");
        templates->SetActive(false);
        canvas = MakeView<UICanvasView>("Canvas");
        canvas->SetUniqueId("Canvas");

        infoBar.SetName("InfoBar");
        auto* barView = MakeView<PlayerInfoBarView>("InfoBarView");
        barView->BackButton = MakeButton(barView, "Back");
        barView->StoreButton = MakeButton(barView, "Store");
        barView->ChallengesButton = MakeButton(barView, "Challenges");
        barView->HomeButton = MakeButton(barView, "Home");
        Place(infoBar, barView);
        // The bar and the root point at the same player, menu and title objects, so a change made
        // by a test is seen by both without being passed on.
        infoBar.Player = &player;
        infoBar.Menu = &menu;
        infoBar.Title = &title;

        for (StubScreen* screen : {&landing, &region, &track, &preview, &dailyPreview, &daily, &store, &challenges,
                                   &garage, &profile, &training, &claim, &resolveGhosts, &leaderboard, &quit,
                                   &logOut, &tab0, &tab1, &tab2, &tab3}) {
            Place(*screen, MakeView<UIView>(screen->name() + "View"));
        }
        Place(loadCampaign, MakeView<UIView>("LoadCampaignView"));
        Place(loadDaily, MakeView<UIView>("LoadDailyView"));
        Place(options, MakeView<UITabView>("OptionsView"));
        // The order matters: the tests check tab indices, where 0 is tab0 and 3, the last, is
        // tab3.
        options._tabControllers = {&tab0, &tab1, &tab2, &tab3};
        Place(root, MakeView<UIView>("MenuRootView"));

        root._infoBarController = &infoBar;
        root._optionsController = &options;
        root._storeController = &store;
        root._challengesController = &challenges;
        root._customisationEntryController = &garage;
        root._playerProfileController = &profile;
        root._trainingCenterController = &training;
        root._initialMenuController = &landing;
        root._campaignPreviewRaceController = &preview;
        root._dailyRacePreviewRaceController = &dailyPreview;
        root._dailyRaceController = &daily;
        root._regionSelectController = &region;
        root._trackSelectController = &track;
        root._quitTransition = UITransitionProperties::PushRoot(nullptr, &quit, {}, nullptr);
        root._leaderboardTransition = UITransitionProperties::PushRoot(nullptr, &leaderboard, {}, nullptr);
        // This transition carries the name "ClaimRewards", while the other ones set here leave
        // that argument empty.
        root._claimRewardsTransition = UITransitionProperties::PushRoot(nullptr, &claim, "ClaimRewards", nullptr);
        root._resolveGhostsTransition = UITransitionProperties::PushRoot(nullptr, &resolveGhosts, {}, nullptr);
        root._logOutTransition = UITransitionProperties::PushRoot(nullptr, &logOut, {}, nullptr);
        root._loadCampaignRaceTransition = UITransitionProperties::PushRoot(nullptr, &loadCampaign, {}, nullptr);
        root._loadDailyRaceTransition = UITransitionProperties::PushRoot(nullptr, &loadDaily, {}, nullptr);
        // The services hold plain pointers to fixture members. A test that points Player at a
        // local object must put it back before that object goes out of scope.
        root.Services.Player = &player;
        root.Services.Menu = &menu;
        root.Services.Title = &title;
        root.Services.TitleId = "kiln";
        root.Services.PlayerId = "p1";
        // Stands in for the disk: a file exists exactly when its path is listed in localFiles,
        // which starts empty, so by default no ghost is on the device.
        root.Services.LocalFileExists = [this](const std::string& path) {
            return std::find(localFiles.begin(), localFiles.end(), path) != localFiles.end();
        };
        root.Services.SaveMenuState = [this] { ++saves; };

        // A small but consistent set: both tracks name a tier and a region that exist below, so a
        // track id alone is enough to find the rest of a selection.
        TitleData::Fields fields;
        TitleData::TrackData trackData;
        trackData.RegionId = "usa";
        trackData.TierId = "usa_easy";
        trackData.RaceType = RaceType::Campaign;
        fields.TrackData.insert_or_assign("usa_easy_01", trackData);
        fields.TrackData.insert_or_assign("usa_easy_02", trackData);
        TitleData::TierData tier;
        tier.RegionId = "usa";
        fields.TierData.insert_or_assign("usa_easy", tier);
        fields.RegionData.insert_or_assign("usa", TitleData::RegionData{});
        title.SetBoundFields(std::move(fields));
        title.OnRefreshed();

        applicationObject = engine::GameObject::Create("Application");
        // Deactivated before the component is added, so the application does not start and serves
        // just as the registry that the manager and the root use.
        applicationObject->SetActive(false);
        application = applicationObject->AddComponent<KilnApplication>();
        viewRoot = engine::GameObject::Create<engine::RectTransform>("ViewRoot");
        manager._canvasPrefab = canvas;
        manager._defaultTransition = &snap;
    }

    ~MenuRootTest() override {
        // The manager shuts down first, while the views, the application object and the templates
        // it works with still exist. The controllers are members and outlive this whole body.
        manager.Shutdown();
        engine::Object::DestroyImmediate(viewRoot);
        engine::Object::DestroyImmediate(applicationObject);
        engine::Object::DestroyImmediate(templates);
    }

    template <typename TView>
    TView* MakeView(const std::string& viewName) {
        engine::GameObject* object = engine::GameObject::Create<engine::RectTransform>(viewName);
        object->transform()->SetParent(templates->transform());
        auto* view = object->AddComponent<TView>();
        // The object name doubles as the unique id, so view names must differ within a test.
        view->SetUniqueId(viewName);
        return view;
    }
    static PlayablesButton* MakeButton(UIView* view, const std::string& buttonName) {
        engine::GameObject* object = engine::GameObject::Create<engine::RectTransform>(buttonName);
        object->transform()->SetParent(view->transform());
        auto* button = object->AddComponent<PlayablesButton>();
        // Gives the button the two states that the info bar switches between, "Open" and "Locked";
        // the tests read them back through ActiveState().
        for (const char* state : {"Open", "Locked"}) {
            button->_buttonStates.push_back({state, "Idle", "Pressed", "Disabled", "Selected", "Highlighted"});
        }
        return button;
    }
    template <typename TController, typename TView>
    static void Place(TController& controller, TView* view) {
        // The view and load option are set before the controller is enabled, so enabling finds it
        // fully configured.
        controller._viewObject = view;
        controller._loadOption = UIViewCache::UIViewLoadOption::Global;
        engine::detail::EnableDataAsset(controller);
    }

    void Complete(std::initializer_list<Tutorials> steps) {
        for (Tutorials step : steps) player.CompleteTutorial(step);
    }
    // Adds a resolved campaign track result.
    PlayerData::TrackResult& AddResult(const std::string& trackId, GhostStatus status, std::int32_t time = 60000) {
        auto result = std::make_unique<PlayerData::TrackResult>();
        PlayerData::TrackResultData record;
        record.Time = time;
        result->SetData(trackId, time, record);
        // Resolves the result with zeros, which agrees with a player at level 0. A result added
        // with status Cloud therefore needs no further resolution, and a test creates a mismatch
        // by changing one thing afterwards.
        result->ResolveData(-1, 0, 0, "usa_easy", 0, RaceType::Campaign, trackId, 1);
        result->SetStatus(status);
        // Taken before the pointer is moved into the map. The result itself does not move, so the
        // reference holds until the entry is replaced by another result for the same track or the
        // map is cleared.
        PlayerData::TrackResult& kept = *result;
        player.MutableTrackResults().insert_or_assign(trackId, std::move(result));
        return kept;
    }

    // Launches the root as the sole launch controller and lets it settle. Tutorial steps, race
    // session, track results and local files that should affect the launch must be in place by
    // now.
    void Start() {
        manager._launchControllers = {&root};
        manager.Initialize(*application, viewRoot->transform(), std::nullopt);
        RunUntilIdle();
    }
    // Steps engine and manager together at 30 frames a second until no transition is pending or
    // active. One further frame is run before idle is believed, because a screen that has just
    // arrived may ask for another transition. After 300 passes it returns without reporting
    // anything, and the caller's expectations have to show the failure.
    void RunUntilIdle() {
        for (int i = 0; i < 300; ++i) {
            engine.RunFrame(1.0f / 30.0f, 1.0f / 30.0f, 0);
            manager.Update();
            if (manager.PendingTransitionCount() == 0 && manager.ActiveTransitionCount() == 0) {
                engine.RunFrame(1.0f / 30.0f, 1.0f / 30.0f, 0);
                manager.Update();
                if (manager.PendingTransitionCount() == 0 && manager.ActiveTransitionCount() == 0) return;
            }
        }
    }
    // The content stack, bottom first.
    std::string Content() const {
        std::vector<std::string> names;
        if (const std::optional<ReadOnlyStackHandle> stack = root.ContentStack()) {
            // The stack is walked from the top, so each name goes in at the front: Store then
            // Landing comes out as "Landing,Store". Without a content stack the text is empty.
            for (UIViewController* controller : *stack) names.insert(names.begin(), controller->name());
        }
        std::string text;
        for (const std::string& name : names) text += (text.empty() ? "" : ",") + name;
        return text;
    }
    // Posts an event the way a content screen does.
    void PostFromTop(const UIEvent& event) {
        // Posting from the top screen sends the event along the same path as a real one. It needs
        // a content stack, so Start must have run.
        root.ContentStack()->Peek()->PostEvent(event);
        RunUntilIdle();
    }
    void PressBar(const std::string& buttonName) {
        // Invokes the click event directly instead of simulating a pointer, on the buttons of the
        // view now in use. A name that matches no button presses nothing.
        for (PlayablesButton* button : infoBar.View()->gameObject()->GetComponentsInChildren<PlayablesButton>()) {
            if (button->gameObject()->name() == buttonName) button->onClick.Invoke();
        }
        RunUntilIdle();
    }
    PlayerInfoBarEvent BarEvent(PlayerInfoBarEvent::Event id) const {
        PlayerInfoBarEvent e;
        e.EventId = id;
        return e;
    }

    engine::GameObject* templates = nullptr;
    UICanvasView* canvas = nullptr;
    PlayerData player;
    MenuState menu;
    TitleData title;
    // Paths that count as existing on this device.
    std::vector<std::string> localFiles;
    int saves = 0;

    PlayerInfoBarController infoBar;
    StubScreen landing{"Landing"}, region{"Region"}, track{"Track"}, preview{"Preview"}, dailyPreview{"DailyPreview"},
        daily{"Daily"}, store{"Store"}, challenges{"Challenges"}, garage{"Garage"}, profile{"Profile"},
        training{"Training"}, claim{"Claim"}, resolveGhosts{"ResolveGhosts"}, leaderboard{"Leaderboard"},
        quit{"Quit"}, logOut{"LogOut"}, tab0{"Tab0"}, tab1{"Tab1"}, tab2{"Tab2"}, tab3{"Tab3"};
    StubLoadScreen loadCampaign{"LoadCampaign"}, loadDaily{"LoadDaily"};
    StubOptions options;
    MenuRootController root;

    SnapTransitionController snap;
    UIScreenManager manager;
    engine::GameObject* applicationObject = nullptr;
    KilnApplication* application = nullptr;
    engine::GameObject* viewRoot = nullptr;
};

// Resolution is due when stored and derived values disagree or a ghost was removed, but a ghost
// that is missing, local only or on another device vetoes it. The vetoed cases also contain a
// reason to resolve, so false there cannot come from plain agreement.
TEST_F(MenuRootTest, TrackResolutionWaitsForMissingGhostsAndFollowsUnresolvedOrMismatchedData) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"resolved and matching", [this] { AddResult("a", GhostStatus::Cloud); }, false},
        {"level above the rewarded level", [this] { player.SetLevel(2); }, true},
        {"XP of a track differs", [this] {
             PlayerData::TrackResult& r = AddResult("a", GhostStatus::None);
             // Resolves the same result again with 500 where AddResult passed 0. The level is
             // still 0 and no ghost is involved, so this difference alone must trigger the
             // resolution.
             r.ResolveData(-1, 500, 0, "usa_easy", 0, RaceType::Campaign, "a", 1);
         }, true},
        {"removed ghost", [this] { AddResult("a", GhostStatus::Removed); }, true},
        {"missing ghost vetoes a removed one", [this] {
             AddResult("a", GhostStatus::Removed);
             AddResult("b", GhostStatus::Missing);
         }, false},
        {"local-only ghost vetoes a level mismatch", [this] {
             player.SetLevel(3);
             AddResult("a", GhostStatus::Local);
         }, false},
        {"ghost on another device vetoes too", [this] {
             player.SetLevel(3);
             AddResult("a", GhostStatus::OtherDevice);
         }, false},
    };
    for (const Case& c : cases) {
        // Results and level are reset before each case, since all of them share the fixture's
        // player.
        player.MutableTrackResults().clear();
        player.SetLevel(0);
        c.arrange();
        EXPECT_EQ(MenuRootController::ShouldResolveTrackData(player), c.expected) << c.name;
    }
}

TEST_F(MenuRootTest, FirstContentScreenFollowsTheSelectionAndTheTutorial) {
    struct Case {
        const char* name;
        std::vector<Tutorials> steps;
        MenuState::MenuSelectionState selection;
        const char* expected;
    };
    auto selection = [](RaceType type, std::string regionId, std::string tierId, std::string trackId, bool preview,
                        bool pendingUnlock) {
        MenuState::MenuSelectionState s;
        s.SelectedRaceType = type;
        s.SelectedRegion = std::move(regionId);
        s.SelectedTier = std::move(tierId);
        s.SelectedTrack = std::move(trackId);
        s.PreviewRace = preview;
        s.PendingTierUnlock = pendingUnlock;
        return s;
    };
    // Both steps are needed to count as past the first run. With DriverName alone the player is in
    // the first-run stretch, where the stored selection is dropped; with neither step the
    // selection is still followed, as the "before the driver name" case shows.
    const std::vector<Tutorials> done = {Tutorials::DriverName, Tutorials::Challenges_Widget};
    // A pending unlock outranks a chosen track. After that the deepest selected level decides: a
    // campaign track leads to Preview, a tier without a track to Track, and nothing to Region.
    // Daily has two outcomes, and without the preview flag the landing screen is chosen whatever
    // is selected.
    const std::vector<Case> cases = {
        {"nothing selected", done, {}, "Landing"},
        {"pending tier unlock", done, selection(RaceType::Campaign, "usa", "usa_easy", "t", true, true), "Region"},
        {"campaign track", done, selection(RaceType::Campaign, "usa", "usa_easy", "t", true, false), "Preview"},
        {"campaign tier", done, selection(RaceType::Campaign, "usa", "usa_easy", "", true, false), "Track"},
        {"campaign nothing", done, selection(RaceType::Campaign, "", "", "", true, false), "Region"},
        {"daily landing", done, selection(RaceType::Daily, "", "", "", true, false), "Daily"},
        {"daily track", done, selection(RaceType::Daily, "", "", "d", true, false), "DailyPreview"},
        {"tutorial race type", done, selection(RaceType::Tutorial, "", "", "t", true, false), "Landing"},
        {"no preview flag", done, selection(RaceType::Campaign, "usa", "usa_easy", "t", false, false), "Landing"},
        {"before the driver name", {}, selection(RaceType::Campaign, "usa", "usa_easy", "t", true, false),
         "Preview"},
        {"first run, league introduced", {Tutorials::DriverName, Tutorials::League_Introduction},
         selection(RaceType::Daily, "", "", "d", true, false), "Track"},
        {"first run", {Tutorials::DriverName}, selection(RaceType::Campaign, "usa", "", "t", true, false),
         "Landing"},
    };
    for (const Case& c : cases) {
        // Completed steps would add up on a shared player, so every case gets a new one. The
        // root's pointer is set again at the start of each round, before it is used.
        PlayerData fresh;
        root.Services.Player = &fresh;
        for (Tutorials step : c.steps) fresh.CompleteTutorial(step);
        menu.SelectionState = c.selection;
        UIViewController* chosen = root.ChooseInitialContentScreen();
        ASSERT_NE(chosen, nullptr) << c.name;
        EXPECT_EQ(chosen->name(), c.expected) << c.name;
        // The unlock is consumed by the choice; otherwise the next visit to the menu would be sent
        // to Region again.
        EXPECT_FALSE(menu.SelectionState.PendingTierUnlock) << c.name;
    }
    // The first-run stretch resets the selection, then picks the first tier.
    EXPECT_EQ(menu.SelectionState.SelectedRegion, "");
    PlayerData firstRun;
    root.Services.Player = &firstRun;
    firstRun.CompleteTutorial(Tutorials::DriverName);
    firstRun.CompleteTutorial(Tutorials::League_Introduction);
    // A leftover track shows that the stretch clears it, while region and tier come from the title
    // data: "usa" and "usa_easy".
    menu.SelectionState.SelectedTrack = "t";
    root.ChooseInitialContentScreen();
    EXPECT_EQ(menu.SelectionState.SelectedRegion, "usa");
    EXPECT_EQ(menu.SelectionState.SelectedTier, "usa_easy");
    EXPECT_EQ(menu.SelectionState.SelectedTrack, "");
    // firstRun ends with this test, so the root must stop pointing at it before teardown.
    root.Services.Player = &player;
}

TEST_F(MenuRootTest, InfoBarButtonsOpenToggleAndReplaceScreensOnTheContentStack) {
    // Puts the player past the first run, so the launch follows the empty selection to the landing
    // screen.
    Complete({Tutorials::DriverName, Tutorials::Challenges_Widget});
    Start();
    ASSERT_EQ(Content(), "Landing");
    ASSERT_TRUE(infoBar.HasFocus());

    // One screen: the store is pushed; its own button closes it again.
    PressBar("Store");
    EXPECT_EQ(Content(), "Landing,Store");
    PressBar("Store");
    EXPECT_EQ(Content(), "Landing");

    // With two screens, another pushed screen replaces the top one.
    PressBar("Store");
    // Training arrives while Store is on top, so it takes Store's place and the stack stays two
    // deep instead of growing to three.
    PostFromTop(BarEvent(PlayerInfoBarEvent::Event::TrainingCenter));
    EXPECT_EQ(Content(), "Landing,Training");

    // Challenges stay shut until they are unlocked.
    PressBar("Challenges");
    EXPECT_EQ(Content(), "Landing,Training");
    // The bar must notice the unlock at the next press, without a refresh in between.
    player.CompleteTutorial(Tutorials::Challenges_Unlocked);
    PressBar("Challenges");
    EXPECT_EQ(Content(), "Landing,Challenges");

    // Back pops; Home snaps back to the landing screen.
    PressBar("Back");
    EXPECT_EQ(Content(), "Landing");
    // A ticket event leaves the content stack as it is.
    PostFromTop(BarEvent(PlayerInfoBarEvent::Event::Tickets));
    EXPECT_EQ(Content(), "Landing");
    // Unlike the bar's screens, Region replaces Landing instead of being pushed over it, so Home
    // later has to bring Landing back.
    LandingScreenEvent campaign;
    campaign.EventId = LandingScreenEvent::Event::Campaign;
    PostFromTop(campaign);
    EXPECT_EQ(Content(), "Region");
    // Gives Home a selection to clear; without it the last check would hold trivially.
    menu.SelectionState.SelectedTrack = "usa_easy_01";
    PressBar("Home");
    EXPECT_EQ(Content(), "Landing");
    EXPECT_EQ(menu.SelectionState.SelectedTrack, "");
}

TEST_F(MenuRootTest, OptionsWithoutATabOpenTheLastTabOnlyWhileAGhostIsMissing) {
    Start();
    PlayerInfoBarEvent optionsEvent = BarEvent(PlayerInfoBarEvent::Event::Options);
    PostFromTop(optionsEvent);
    EXPECT_EQ(options.InitialTabIndex, 0);
    EXPECT_EQ(Content(), "Landing,Options");
    // Closes the options, so that the next event opens them again and sets a new initial tab.
    PressBar("Back");

    AddResult("usa_easy_01", GhostStatus::Missing);
    PostFromTop(optionsEvent);
    // 3 is the last index of the four tabs.
    EXPECT_EQ(options.InitialTabIndex, 3);
    PressBar("Back");

    // The missing ghost is still there, so index 1 shows that a tab named by the event wins over
    // the fallback.
    optionsEvent.SelectedOptionsTab = PlayerInfoBarEvent::OptionsTab::Social;
    PostFromTop(optionsEvent);
    EXPECT_EQ(options.InitialTabIndex, 1);
}

TEST_F(MenuRootTest, SnapToLeavesTheTopAlonePopsToADeeperScreenAndReplacesWithANewOne) {
    Start();
    root.SnapTo(&landing, nullptr, false);  // already on top
    RunUntilIdle();
    EXPECT_EQ(Content(), "Landing");
    PressBar("Store");
    root.SnapTo(&landing, nullptr, false);
    RunUntilIdle();
    EXPECT_EQ(Content(), "Landing");
    PressBar("Store");
    root.SnapTo(&garage, nullptr, false);
    RunUntilIdle();
    // A snap to a screen not on the stack replaces the whole stack.
    EXPECT_EQ(Content(), "Garage");
}

TEST_F(MenuRootTest, HotLinksSelectTheTrackAndForceARefreshOnlyForAnotherTrack) {
    Start();
    // The link carries just a track id. Region, tier and race type have to be looked up in the
    // title data, which is what the checks below confirm.
    ChallengeHotLinkEvent link(ChallengeHotLinkEvent::EventId::RacePreview, "usa_easy_01");
    PostFromTop(link);
    EXPECT_EQ(Content(), "Preview");
    EXPECT_EQ(menu.SelectionState.SelectedTrack, "usa_easy_01");
    EXPECT_EQ(menu.SelectionState.SelectedRegion, "usa");
    EXPECT_EQ(menu.SelectionState.SelectedTier, "usa_easy");
    EXPECT_EQ(menu.SelectionState.SelectedRaceType, RaceType::Campaign);

    // The same track under another screen: no refresh is forced, the top is popped.
    PressBar("Store");
    ASSERT_EQ(Content(), "Preview,Store");
    PostFromTop(link);
    EXPECT_EQ(Content(), "Preview");

    // Unknown tracks and a daily link without a running event are ignored.
    PostFromTop(ChallengeHotLinkEvent(ChallengeHotLinkEvent::EventId::RacePreview, "nowhere"));
    PostFromTop(ChallengeHotLinkEvent(ChallengeHotLinkEvent::EventId::DailyRace, {}));
    EXPECT_EQ(Content(), "Preview");
    EXPECT_EQ(menu.SelectionState.SelectedTrack, "usa_easy_01");

    // This link needs no track and replaces the stack with the region screen.
    PostFromTop(ChallengeHotLinkEvent(ChallengeHotLinkEvent::EventId::RegionSelect, {}));
    EXPECT_EQ(Content(), "Region");
}

TEST_F(MenuRootTest, LoadRaceHandsTheConfigToTheMatchingLoadScreenAndUnregistersTheScene) {
    engine::GameObject* scene = engine::GameObject::Create("MenuScene");
    auto* components = scene->AddComponent<MenuComponents>();
    // Registered before the launch under the key the root uses, so the last check can tell that
    // loading a race removed it.
    application->AddObject(std::string(MenuRootController::MenuComponentsKey), components);
    Start();
    auto config = std::make_shared<RaceConfig>();
    config->TrackId = "usa_easy_01";
    LoadRaceEvent load;
    // The title data lists this track as a campaign one. The event id picks the load screen, not
    // the type of the track.
    load.EventId = LoadRaceEvent::Event::DailyRace;
    load.RaceConfig = config;
    PostFromTop(load);
    // Compares pointers: the load screen must receive this very config, not a copy with equal
    // contents.
    EXPECT_EQ(loadDaily.received, config);
    EXPECT_EQ(loadCampaign.received, nullptr);
    EXPECT_TRUE(loadDaily.HasFocus());
    EXPECT_EQ(application->GetObject(std::string(MenuRootController::MenuComponentsKey)), nullptr);
    engine::Object::DestroyImmediate(scene);
}

TEST_F(MenuRootTest, APersonalBestWithItsGhostOnTheDeviceGoesToTheClaimScreen) {
    menu.StartRaceSession("usa_easy_01", RaceType::Campaign, -1);
    menu.ActiveRaceSession->LastFinishTime = 55000;
    menu.ActiveRaceSession->WasPBRun = true;
    // The path is built from the same title id, player id, track and finish time as the session
    // and services above. If one of them differed, the file would count as absent and the session
    // would be reset instead.
    localFiles.push_back(GhostFileService::ConstructLocalGhostPath("kiln", "p1", "usa_easy_01", "p1", 55000));
    // Set by hand so that the launch has a pause to lift.
    application->PauseAutomatedSyncs = true;
    Start();
    EXPECT_TRUE(claim.HasFocus());
    EXPECT_FALSE(application->PauseAutomatedSyncs);
    EXPECT_EQ(menu.ActiveRaceSession->TrackId, "usa_easy_01");  // kept until the claim screen returns
}

TEST_F(MenuRootTest, APersonalBestWithoutItsGhostResetsTheSessionAndAMissingGhostLeadsToItsScreen) {
    menu.StartRaceSession("usa_easy_01", RaceType::Campaign, -1);
    menu.ActiveRaceSession->LastFinishTime = 55000;
    menu.ActiveRaceSession->WasPBRun = true;
    AddResult("usa_easy_01", GhostStatus::Missing);
    // Level 4 without matching points would call for a resolution on its own. The missing ghost
    // vetoes it, so the root shows the ghost screen and is not resolving at the end.
    player.SetLevel(4);  // a mismatch, held back by the missing ghost
    Start();
    EXPECT_FALSE(claim.HasFocus());
    EXPECT_TRUE(resolveGhosts.HasFocus());
    EXPECT_EQ(menu.ActiveRaceSession->TrackId, "");
    // -1 marks a session without a finish time.
    EXPECT_EQ(menu.ActiveRaceSession->LastFinishTime, -1);
    EXPECT_FALSE(root.ResolvingTrackResults());
}

TEST_F(MenuRootTest, InfoBarStateEventsSetTheButtonsAndTheTagsWaitForTheNextRefresh) {
    Start();
    PlayerInfoBarView* view = infoBar.View();
    ASSERT_NE(view, nullptr);
    PlayerInfoBarStateEvent state;
    // The fields of this event are optional: a set value opens or locks the button, an unset one
    // leaves it as it was.
    state.BackButton = false;
    state.ChallengesButton = true;
    PostFromTop(state);
    EXPECT_EQ(view->BackButton->ActiveState(), "Locked");
    EXPECT_FALSE(view->BackButton->interactable());
    EXPECT_EQ(view->ChallengesButton->ActiveState(), "Open");

    // Sets the store notification alone, so Back has to stay locked from the event before.
    PlayerInfoBarStateEvent storeOnly;
    storeOnly.StoreNotification = true;
    PostFromTop(storeOnly);
    EXPECT_EQ(view->BackButton->ActiveState(), "Locked");
    EXPECT_TRUE(view->mShowStoreNotification);
    state.BackButton = true;
    // Back is opened again while Challenges is now unset and has to keep the "Open" state from the
    // first event.
    state.ChallengesButton.reset();
    PostFromTop(state);
    EXPECT_TRUE(view->BackButton->interactable());
    EXPECT_EQ(view->ChallengesButton->ActiveState(), "Open");
}

TEST_F(MenuRootTest, InfoBarHoldsBackUnseenPoints) {
    TitleData::Fields fields;
    TitleData::TitleParameters parameters;
    parameters.XPPerLevel = 100;
    fields.Parameters = parameters;
    title.SetBoundFields(std::move(fields));
    title.OnRefreshed();
    PlayerData::Fields playerFields;
    playerFields.Statistics.insert_or_assign("XP", 250);
    player.SetBoundFields(std::move(playerFields));
    player.OnRefreshed();
    // The points are read back rather than assumed, and the expected levels go through
    // LevelForPoints, so the test does not repeat the level formula.
    const std::int32_t points = player.Points();
    player.SetLevel(title.LevelForPoints(points));
    // Rewards from 0 to 100 are still unseen, so the bar must show the level for 100 points fewer
    // than the player has. Clearing them brings the real level back.
    menu.UnseenRewards.InitialXP = 0;
    menu.UnseenRewards.NewXP = 100;
    const PlayerInfoBarValues held = infoBar.ComputeValues(player);
    EXPECT_EQ(held.Level, title.LevelForPoints(points - 100));
    menu.UnseenRewards.Clear();
    const PlayerInfoBarValues shown = infoBar.ComputeValues(player);
    EXPECT_EQ(shown.Level, player.Level());
    EXPECT_GE(shown.LevelProgress, 0.0f);
    EXPECT_LE(shown.LevelProgress, 1.0f);
}

TEST_F(MenuRootTest, TheRatingGhostIsTheLowestEligibleOneAboveThePlayer) {
    struct Ghost {
        const char* id;
        std::int32_t rating;
        bool verified;
        bool ratingGhost;
    };
    std::vector<std::unique_ptr<TitleData::GhostMetadata>> ghosts;
    // The stored rating is a distance below the legend rating, so a smaller number is better.
    // Three ghosts are ruled out: c is unverified, p1 belongs to the player and e is not a rating
    // ghost. That leaves legend at 0 and b at 5.
    for (const Ghost& g : {Ghost{"legend", 0, true, true}, Ghost{"b", 5, true, true}, Ghost{"c", 9, false, true},
                           Ghost{"p1", 10, true, true}, Ghost{"e", 12, true, false}}) {
        TitleData::GhostData record;
        record.Id = g.id;
        record.Rating = g.rating;
        record.VerifiedGhost = g.verified;
        ghosts.push_back(std::make_unique<TitleData::GhostMetadata>());
        ghosts.back()->SetData(record, "usa_easy_01", g.ratingGhost);
    }
    auto idOf = [](const TitleData::GhostMetadata* ghost) { return ghost != nullptr ? ghost->Id() : std::string("none"); };
    const auto none = [](std::int32_t) { return false; };
    // No result on the track: every rating is above -1, so the last eligible one.
    EXPECT_EQ(idOf(ChooseRatingGhost(ghosts, -1, "p1", none)), "b");
    const std::int32_t bHash = ghosts[1]->HashKey();
    // Marking b's hash through the callback takes it out of the choice, and the next better
    // eligible ghost is picked.
    EXPECT_EQ(idOf(ChooseRatingGhost(ghosts, -1, "p1", [bHash](std::int32_t hash) { return hash == bHash; })),
              "legend");
    // Rated like b: only a better ghost counts.
    EXPECT_EQ(idOf(ChooseRatingGhost(ghosts, Globals::TrackLegendSkillRating - 5, "p1", none)), "legend");
    // At the legend rating itself nothing is strictly above the player, so the result is null.
    EXPECT_EQ(idOf(ChooseRatingGhost(ghosts, Globals::TrackLegendSkillRating, "p1", none)), "none");
}

TEST_F(MenuRootTest, MenuSceneFollowsTheTierKeepsItsFirstViewportAndLogsFailedCarOperations) {
    engine::GameObject* scene = engine::GameObject::Create("MenuScene");
    auto* components = scene->AddComponent<MenuComponents>();
    engine::GameObject* floor = engine::GameObject::Create("Floor");
    auto* renderer = floor->AddComponent<engine::Image>();
    engine::GameObject* cameraObject = engine::GameObject::Create("PreviewCamera");
    auto* camera = cameraObject->AddComponent<engine::Camera>();
    auto* preview = cameraObject->AddComponent<CarPreviewCameraController>();
    preview->_camera = camera;
    components->_carPreviewCameraController = preview;

    // Without a floor or renderer the tier changes nothing.
    components->ApplyPerformanceSettings(false);
    components->_reflectionFloor = floor;
    components->_reflectionRenderer = renderer;
    components->ApplyPerformanceSettings(false);
    EXPECT_FALSE(floor->activeSelf());
    EXPECT_FALSE(renderer->enabled());
    components->ApplyPerformanceSettings(true);
    EXPECT_TRUE(floor->activeSelf());
    EXPECT_TRUE(renderer->enabled());

    auto area = [&](float bottom, float height) {
        engine::GameObject* object = engine::GameObject::Create<engine::RectTransform>("Area");
        auto* rect = static_cast<engine::RectTransform*>(object->transform());
        // Anchors and pivot at the bottom left make the anchored position the lower left corner
        // and the size delta the full size, so the pixel values can be read straight from the
        // arguments.
        rect->SetAnchorMin({0.0f, 0.0f});
        rect->SetAnchorMax({0.0f, 0.0f});
        rect->SetPivot({0.0f, 0.0f});
        rect->SetSizeDelta({100.0f, height});
        rect->SetAnchoredPosition({50.0f, bottom});
        return rect;
    };
    components->SetCameraViewport(*area(200.0f, 300.0f));
    // A second, different area must be ignored; if it were taken, y would be 10 and the height 20.
    components->SetCameraViewport(*area(10.0f, 20.0f));
    const engine::Rect viewport = camera->pixelRect();
    // The area starts at x 50 and is 100 wide, but just its vertical extent is used: the viewport
    // keeps y 200 and height 300 and spans the full screen width.
    EXPECT_EQ(viewport.x, 0.0f);
    EXPECT_EQ(viewport.y, 200.0f);
    EXPECT_EQ(viewport.width, static_cast<float>(engine::Screen::width()));
    EXPECT_EQ(viewport.height, 300.0f);

    const VehicleSetupData noItems;
    auto setup = std::make_shared<ReadOnlyVehicleSetup>(std::string("car_a"), std::string("class_a"), noItems);
    // No vehicle has been loaded, so applying a setup fails with a logged error that names the car
    // id.
    components->ApplyVehicleSetup(setup);
    EXPECT_TRUE(capture.Contains(engine::LogType::Error, "Failed applying vehicle setup id car_a."));
    components->LoadVehicle(setup);  // no loader handed in
    EXPECT_TRUE(capture.Contains(engine::LogType::Error, "Failed loading vehicle with id car_a."));
    // A failed load must not leave the component in its loading state or with a vehicle set.
    EXPECT_FALSE(components->IsLoadingVehicle());
    EXPECT_EQ(components->Vehicle(), nullptr);
    engine::Object::DestroyImmediate(scene);
    engine::Object::DestroyImmediate(floor);
    engine::Object::DestroyImmediate(cameraObject);
}

}  // namespace
}  // namespace kiln::test
