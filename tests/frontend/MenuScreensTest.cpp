// The race-selection screens of the menu, placed under a host screen that
// records the events they post, over a small campaign: region "usa" with
// tiers "easy" (five tracks) and "medium" (one), a daily region, and a
// region whose class has no cars.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/app/KilnApplication.h"
#include "core/records/Serializer.h"
#include "data/Challenge.h"
#include "data/MenuState.h"
#include "data/PlayerData.h"
#include "data/TitleData.h"
#include "engine/animation/Sequence.h"
#include "engine/assets/AssetSystem.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Input.h"
#include "frontend/RaceEvents.h"
#include "frontend/menu/MenuEvents.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Screen.h"
#include "frontend/menu/screens/GameModeSelect.h"
#include "frontend/options/CalloutOverlay.h"
#include "frontend/menu/screens/MenuScreenRegistration.h"
#include "frontend/menu/screens/MenuScreenViews.h"
#include "frontend/menu/screens/PagedViews.h"
#include "frontend/menu/screens/PreviewRace.h"
#include "frontend/menu/screens/RegionSelect.h"
#include "frontend/menu/screens/TrackSelect.h"
#include "frontend/menu/screens/TrainingCenter.h"
#include "race/modes/RaceModeServices.h"
#include "tests/support/AssetTestTypes.h"
#include "ui/dialogs/GenericDialogs.h"
#include "ui/screens/ScreenDriver.h"
#include "ui/screens/UIScreenManager.h"
#include "ui/sequences/PlayablesMarkers.h"
#include "ui/transitions/SnapTransitionController.h"
#include "ui/views/UICanvasView.h"
#include "ui/widgets/WidgetTypes.h"
#include "vehicles/VehicleCustomisationData.h"
#include "vehicles/VehicleSetup.h"

namespace kiln {
namespace {

using test::AssetTest;

// Counts the saves the screens ask for and reports each as a success, since the count is above
// zero after the increment. Loading succeeds too but changes nothing, so data the tests set up in
// memory stays as they left it.
struct CountingSerializer : Serializer {
    int saves = 0;
    bool Serialize(Serializable&) override { return ++saves > 0; }
    bool Deserialize(Serializable&) override { return true; }
};

// Tutorial progress kept in a plain list. Tests assign the list directly to choose which
// introductions are already over, and read it back to see what a screen completed. Complete
// ignores its second argument and does not look for duplicates, so completing a step twice would
// show up as two entries.
struct FakeTutorials : ITutorialSteps {
    std::vector<PlayerData::Tutorials> completed;
    bool IsComplete(PlayerData::Tutorials step) const override {
        return std::find(completed.begin(), completed.end(), step) != completed.end();
    }
    void Complete(PlayerData::Tutorials step, const std::vector<PlayerData::Tutorials>&) override {
        completed.push_back(step);
    }
};

// The root the screens post to: it records every menu event.
class HostScreen : public UIViewControllerOf<UIView> {
public:
    // Each handler turns its event into a short text such as "landing 2", so a test can compare
    // kinds, ids and order in one vector. The numbers are the enum values, so reordering an event
    // enum changes the expected texts throughout the tests below.
    HostScreen() {
        SetName("Host");
        _loadOption = UIViewCache::UIViewLoadOption::Global;
        AddEventHandler<LandingScreenEvent>([this](const LandingScreenEvent& e) {
            events.push_back("landing " + std::to_string(static_cast<int>(e.EventId)));
        });
        AddEventHandler<PlayerInfoBarEvent>([this](const PlayerInfoBarEvent& e) {
            events.push_back("infobar " + std::to_string(static_cast<int>(e.EventId)) + "/" +
                             std::to_string(static_cast<int>(e.SelectedOptionsTab)));
        });
        // The config is kept next to the text, as the shared pointer itself, so that a test can
        // tell two separately built configs from one that was posted twice. Other events add no
        // entry to configs, so its indices match the "load" entries and not the whole events list.
        AddEventHandler<LoadRaceEvent>([this](const LoadRaceEvent& e) {
            events.push_back("load " + std::to_string(static_cast<int>(e.EventId)));
            configs.push_back(e.RaceConfig);
        });
        AddEventHandler<StartRaceEvent>([this](const StartRaceEvent& e) {
            events.push_back("start " + std::to_string(static_cast<int>(e.RaceType)));
        });
    }
    using UIViewController::Transition;
    std::vector<std::string> events;
    std::vector<std::shared_ptr<RaceConfig>> configs;
};

// A tier card that records what it is told.
class RecordingTierCard : public engine::Component, public ITierRatingCard {
public:
    // The copy takes the counters with it, so a card cloned from a template starts with the
    // template's counts. Tests therefore read the counters from the card in the shown view and
    // leave the template's at zero.
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<RecordingTierCard>(*this); }
    void Setup(const TierCardSetup&) override { ++setups; }
    void PlayUnlock(PlayablesController*) override { ++unlocks; }
    void ToggleSkillRating(bool) override {}
    bool IsAnimating() const override { return false; }
    int setups = 0;
    int unlocks = 0;
};

// A daily-event button that records its state.
class RecordingDailyButton : public engine::Component, public IDailyRaceModeButtonWidget {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<RecordingDailyButton>(*this); }
    // A normal setup clears the lock and SetupLocked sets it, so the flag tells which of the two
    // calls came last. The setup data of an earlier call stays in shown when the button is locked
    // afterwards.
    void Setup(const DailyEventButtonSetup& setup) override {
        shown = setup;
        locked = false;
    }
    void SetupLocked(bool) override { locked = true; }
    void SetActive(bool value) override { active = value; }
    bool ActiveInHierarchy() const override { return active; }
    // The widget answers with its game object's name. That is the text the callout tests expect to
    // be passed on as the control id, "DailyButton" for the daily widget.
    std::string ObjectName() const override { return gameObject()->name(); }
    engine::Button* Button() const override { return button.Get(); }
    engine::Ref<engine::Button> button;
    DailyEventButtonSetup shown;
    bool locked = false;
    bool active = false;
};

// A callout that records the control it points at.
class RecordingCallout : public PersistentOverlayBaseController<UIView>, public ICalloutTarget {
public:
    // Stores the id and looks nothing up, so the landing screen's choice of control can be checked
    // apart from the search for it, which the test with the shipped overlay covers.
    void SetControlId(const std::string& controlId) override { pointsAt = controlId; }
    std::string pointsAt;
};

// Segments of 0.1 s each, held at their end.
std::shared_ptr<engine::SequenceAsset> Segments(std::vector<std::string> names,
                                                const std::string& updateMarkerIn = std::string()) {
    // Lays the segments end to end, each closed by a stop marker. Three names give a duration of
    // 0.3 with segments at 0, 0.1 and 0.2 and stops at 0.1, 0.2 and 0.3, so a stop shares its time
    // with the start of the next segment.
    auto asset = std::make_shared<engine::SequenceAsset>();
    asset->SetDuration(0.1 * static_cast<double>(names.size()));
    asset->CreateMarkerTrack();
    double time = 0.0;
    for (const std::string& name : names) {
        auto& segment = asset->markerTrack()->AddMarker<TimelineSegmentMarker>(time);
        segment.Name = name;
        segment.WrapMode = engine::DirectorWrapMode::Hold;
        // The event marker sits in the middle of its segment. For {"State_Idle",
        // "Transition_Next"} with the marker in the second, it lies at 0.15, after the transition
        // has begun and before its stop at 0.2, which lets a test see the state on both sides of
        // it.
        if (name == updateMarkerIn) asset->markerTrack()->AddMarker<TimelineEventMarker>(time + 0.05).Name = "Update";
        time += 0.1;
        asset->markerTrack()->AddMarker<StopCommandMarker>(time);
    }
    return asset;
}

// Shared fixture: one running screen manager with HostScreen as its root, plus the title, player,
// menu and catalogue data the screens read through services. Tests adjust the data, open one
// screen under the host and then check its view, its pending transition or the events the host
// recorded.
class MenuScreensTest : public AssetTest {
protected:
    // The order matters. The canvas, the default transitions and the host must be in place before
    // the manager is initialised, since that is when it takes the launch controllers, and the host
    // must have settled before a test can add a child to it. The menu data comes last because the
    // host does not read it.
    explicit MenuScreensTest(std::filesystem::path assetRoot = test::AssetFixtures()) : AssetTest(std::move(assetRoot)) {
        engine::Input::Reset();
        templates = engine::GameObject::Create("Templates");
        // Every authored view is parented under this inactive object, so the templates are not
        // active in the hierarchy themselves. What a test inspects is the view the screen returns
        // from View(), not the template it was given.
        templates->SetActive(false);
        engine::GameObject* canvasObject = Child(templates, "Canvas");
        canvas = canvasObject->AddComponent<UICanvasView>();
        canvas->SetUniqueId("Canvas");
        applicationObject = engine::GameObject::Create("Application");
        applicationObject->SetActive(false);
        application = applicationObject->AddComponent<KilnApplication>();
        viewRoot = engine::GameObject::Create<engine::RectTransform>("ViewRoot");
        manager = std::make_unique<UIScreenManager>();
        manager->_canvasPrefab = canvas;
        manager->_defaultTransition = &snap;
        manager->_defaultOverlayTransition = &snapOverlay;
        host._viewObject = Child(templates, "HostView")->AddComponent<UIView>();
        host._viewObject->SetUniqueId("HostView");
        // The data-asset set-up is done by hand here because the controller is a plain member and
        // was not loaded as an asset. The same call appears wherever a test wires up a controller,
        // before that controller is first used in a transition.
        engine::detail::EnableDataAsset(host);
        manager->_launchControllers.push_back(&host);
        manager->Initialize(*application, viewRoot->transform(), std::nullopt);
        // Runs the launch transition to its end, so that tests start with the host in place and no
        // transition outstanding.
        RunUntilIdle();

        MakeData();
        saves = std::make_shared<CountingSerializer>();
        // The menu shares ownership of the counter with the fixture, so the tests can go on
        // reading the number of saves through their own pointer.
        menu.SetSerializer(saves);
        services.Title = &title;
        services.Player = &player;
        services.Menu = &menu;
        services.Catalogue = &catalogue;
        services.Tutorials = &tutorials;
        services.PlayerId = "me";
        services.DisplayName = "Me";
    }
    // The manager goes first, while the host, the screens and the overlays it refers to still
    // exist; those are members and are destroyed after this body. The object trees follow once no
    // manager is left to use them. Input is global state, so it is reset for the next test as well
    // as at the start of this one.
    ~MenuScreensTest() override {
        manager->Shutdown();
        manager.reset();
        engine::Object::DestroyImmediate(viewRoot);
        engine::Object::DestroyImmediate(applicationObject);
        engine::Object::DestroyImmediate(templates);
        engine::Input::Reset();
    }

    // Creates the object with a RectTransform rather than a plain transform. Code further down
    // relies on this when it casts the result's transform to RectTransform with a static_cast.
    static engine::GameObject* Child(engine::GameObject* parent, const std::string& name) {
        engine::GameObject* object = engine::GameObject::Create<engine::RectTransform>(name);
        object->transform()->SetParent(parent->transform());
        return object;
    }

    // Fills title, player and catalogue data that must agree with each other: the tier ids, the
    // region id and the number of lock states in the player's results match the tiers and tracks
    // in the title data.
    void MakeData() {
        TitleData::Fields fields;
        TitleData::RegionData usa;
        usa.NameStringId = "REGION_USA";
        usa.VehicleClassId = "classA";
        usa.DefaultVehicleId = "carA";
        fields.RegionData.insert_or_assign("usa", usa);
        TitleData::RegionData daily;
        daily.RaceType = RaceType::Daily;
        daily.VehicleClassId = "empty";
        fields.RegionData.insert_or_assign("daily", daily);
        for (const char* tierId : {"easy", "medium"}) {
            TitleData::TierData tier;
            tier.RegionId = "usa";
            tier.NameStringId = std::string("TIER_") + tierId;
            // Gives medium a medal threshold of 10 while easy needs none. The player's own tier
            // result below repeats the 10, and with no medals won the medium tier stays locked.
            tier.MedalLockCount = std::string(tierId) == "medium" ? 10 : 0;
            fields.TierData.insert_or_assign(tierId, tier);
        }
        TitleData::RegionData empty;
        // No car in the catalogue has this class. The region exists so that a race can be built
        // where the search for a ghost car finds nothing.
        empty.VehicleClassId = "no cars";
        fields.RegionData.insert_or_assign("empty", empty);
        TitleData::TierData emptyTier;
        emptyTier.RegionId = "empty";
        fields.TierData.insert_or_assign("empty_tier", emptyTier);
        for (int index = 1; index <= 5; ++index) {
            TitleData::TrackData track;
            track.RegionId = "usa";
            track.TierId = "easy";
            track.SceneName = "scene_" + std::to_string(index);
            track.MedalTimes = {60000, 50000, 40000};
            fields.TrackData.insert_or_assign("usa_easy_0" + std::to_string(index), track);
        }
        TitleData::TrackData medium;
        medium.RegionId = "usa";
        medium.TierId = "medium";
        fields.TrackData.insert_or_assign("usa_medium_01", medium);
        TitleData::TrackData emptyTrack;
        emptyTrack.RegionId = "empty";
        emptyTrack.TierId = "empty_tier";
        fields.TrackData.insert_or_assign("empty_01", emptyTrack);
        // The fields are moved in, so nothing may be read from the local copy afterwards. The
        // refresh call follows the binding, and the tests look up tiers and tracks by id only
        // after both.
        title.SetBoundFields(std::move(fields));
        title.OnRefreshed();

        // Easy: open, tracks 1 and 2 unlocked; medium: still locked.
        auto easy = std::make_unique<PlayerData::TierResult>("usa", 5);
        easy->LockStates = {false, false, true, true, true};
        // Keeps a raw pointer before the map takes ownership, so that tests can change the tier
        // later. It is valid for as long as the entry stays in the map; a test that erases "easy"
        // must not use it again.
        easyResult = easy.get();
        player.MutableTierResults().insert_or_assign("easy", std::move(easy));
        auto mediumResult = std::make_unique<PlayerData::TierResult>("usa", 1);
        mediumResult->LockStates = {true};
        mediumResult->MedalLockCount = 10;
        player.MutableTierResults().insert_or_assign("medium", std::move(mediumResult));

        VehicleCustomisationData::CustomisationVehicleData car;
        car.VehicleClassId = "classA";
        engine::OrderedMap<std::string, VehicleCustomisationData::CustomisationVehicleData> vehicles;
        // Three cars share one description and so one class, which leaves more than one candidate
        // when a ghost car of the region's class is wanted. The region's default car is one of
        // them.
        for (const char* id : {"carA", "carB", "carC"}) vehicles.insert_or_assign(id, car);
        catalogue.SetSourceData(std::move(vehicles), {});
        catalogue.RebuildForTests();
    }

    // One frame of a thirtieth of a second: first the engine, then the manager. Frame counts in
    // the tests are times at this rate, so 30 steps are one second and 15 are half a second.
    void Step() {
        engine.RunFrame(1.0f / 30.0f, 1.0 / 30.0, 1);
        manager->Update();
    }
    // Takes at least one step even when nothing is pending yet, so a request raised by input just
    // before the call gets a frame to turn into a transition. It stops without complaint after
    // limit steps, so callers check the resulting state themselves. It waits for transitions and
    // their events, not for view animations, which tests step through separately.
    void RunUntilIdle(int limit = 200) {
        int steps = 0;
        do {
            Step();
        } while ((manager->PendingTransitionCount() > 0 || manager->ActiveTransitionCount() > 0 ||
                  manager->PendingTransitionEventCount() > 0) &&
                 ++steps < limit);
    }

    // Screens live until the manager has shut down.
    template <typename TScreen>
    TScreen& Make() {
        // Each screen is allocated on its own, so the returned reference stays valid when the
        // vector grows. The cast back is sound because the element was created as TScreen one line
        // earlier.
        screens.push_back(std::make_unique<TScreen>());
        return static_cast<TScreen&>(*screens.back());
    }

    // Places the screen under the host with a view made from `view`.
    template <typename TScreen, typename TView>
    void Open(TScreen& screen, TView* view) {
        // The view's id comes from its object name, so two different views open in one test need
        // different names. Calling this again with the screen's own view object repeats the set-up
        // and gives the next visit. The assertion at the end leaves this helper only; the calling
        // test goes on after recording the failure.
        view->SetUniqueId(view->gameObject()->name());
        screen._viewObject = view;
        screen._loadOption = UIViewCache::UIViewLoadOption::Global;
        screen.SetName(view->gameObject()->name() + "Screen");
        engine::detail::EnableDataAsset(screen);
        host.Transition(UITransitionProperties::AddChild(nullptr, &screen, nullptr));
        RunUntilIdle();
        ASSERT_EQ(screen.State(), ViewState::HasFocus);
    }
    // Removes the screen from the host and waits for it to go. The controller stays alive in
    // screens, which lets a test open the same one again and compare the second visit with the
    // first.
    void Close(UIViewController& screen) {
        host.Transition(UITransitionProperties::RemoveChild(nullptr, &screen));
        RunUntilIdle();
    }
    // Reads the transition a screen has requested but not yet handed over. The word "none" stands
    // for no request at all, so it must not be used as a tag; a request without a tag gives a
    // different text.
    static std::string PendingTag(const UIViewController& screen) {
        return screen.PendingTransition() ? screen.PendingTransition()->FocusTag : std::string("none");
    }
    // Builds a transition that leads to no screen but can be recognised by its tag. Tests hand
    // several of these to a controller and tell from the tag which one it chose, without building
    // the destination screens.
    static UITransitionProperties Tagged(const std::string& tag) {
        UITransitionProperties properties;
        properties.TransitionType = UITransitionType::Push;
        properties.FocusTag = tag;
        return properties;
    }

    // A region grid view with one card of `tiers` tier cards per region index.
    RegionSelectGridView* RegionGridView(int regions, int tiers, bool lockStates = false) {
        // The variant with lock states has its own object name and therefore its own view id, so
        // the two kinds of card are not mistaken for one another.
        engine::GameObject* root = Child(templates, lockStates ? "RegionGridLocks" : "RegionGrid");
        auto* view = root->AddComponent<RegionSelectGridView>();
        for (int region = 0; region < regions; ++region) {
            engine::GameObject* card = Child(root, "Region" + std::to_string(region));
            auto* widget = card->AddComponent<RegionRatingWidget>();
            // With this controller the card has a region unlock of its own to play, and the tier
            // unlocks wait behind it. Without it the tier unlock is started as soon as the grid is
            // filled. Both paths are tested below.
            if (lockStates) {
                auto* lock = card->AddComponent<PlayablesController>();
                lock->_playables.push_back({"Lock", engine::DirectorWrapMode::None,
                                            Segments({"State_Locked", "State_Idle", "Transition_LockedToIdle"})});
                widget->_lockStatePlayablesController = lock;
            }
            for (int tier = 0; tier < tiers; ++tier) {
                widget->_tierRatingWidgets.emplace_back(Child(card, "Tier" + std::to_string(tier))->AddComponent<RecordingTierCard>());
            }
            view->_regionWidgets.emplace_back(widget);
        }
        return view;
    }
    // The buttons are only added as children and never handed to the view, so finding them is left
    // to the view itself. The two state names go by the tier's position: tracks of the first tier
    // are expected to show "Easy".
    TrackGridSelectView* TrackGridView(int buttons) {
        engine::GameObject* root = Child(templates, "TrackGrid");
        auto* view = root->AddComponent<TrackGridSelectView>();
        for (int index = 0; index < buttons; ++index) Child(root, "Track" + std::to_string(index))->AddComponent<TrackButton>();
        view->_trackButtonStates = {"Easy", "Medium"};
        return view;
    }
    // Casting to a reference throws if the widget is of another type, so a wrongly built view
    // fails at once instead of giving a null pointer. The indices must lie within the numbers
    // given to RegionGridView.
    static RecordingTierCard& Card(RegionSelectGridView& view, int region, int tier) {
        return dynamic_cast<RecordingTierCard&>(*view._regionWidgets[region]->_tierRatingWidgets[tier]);
    }
    // A first-run overlay with a plain view of its own.
    UIOverlayController& Overlay(const std::string& name) {
        // Overlays are owned by the fixture for the same reason as screens: the manager may still
        // refer to one when the test body has ended.
        auto overlay = std::make_unique<PersistentOverlayBaseController<UIView>>();
        overlay->SetName(name);
        overlay->_viewObject = Child(templates, name)->AddComponent<UIView>();
        overlay->_viewObject->SetUniqueId(name);
        overlay->_loadOption = UIViewCache::UIViewLoadOption::Global;
        engine::detail::EnableDataAsset(*overlay);
        overlays.push_back(std::move(overlay));
        return *overlays.back();
    }
    // Fills in just the id and the track, which is what decides where the challenge is counted.
    // Using an id again replaces the earlier challenge.
    void AddChallenge(const std::string& id, const std::string& trackId) {
        Challenge::ChallengeState state;
        state.Id = id;
        state.TrackId = trackId;
        menu.Challenges.insert_or_assign(id, std::make_unique<Challenge>(state));
    }

    engine::GameObject* templates = nullptr;
    UICanvasView* canvas = nullptr;
    engine::GameObject* applicationObject = nullptr;
    KilnApplication* application = nullptr;
    engine::GameObject* viewRoot = nullptr;
    SnapTransitionController snap;
    SnapOverlayTransitionController snapOverlay;
    // Held by pointer so that it can be created after the canvas and application objects, and
    // destroyed by the destructor before the other members go.
    std::unique_ptr<UIScreenManager> manager;
    HostScreen host;
    std::vector<std::unique_ptr<UIViewController>> screens;
    std::vector<std::unique_ptr<UIOverlayController>> overlays;

    TitleData title;
    PlayerData player;
    MenuState menu;
    VehicleCustomisationData catalogue;
    FakeTutorials tutorials;
    std::shared_ptr<CountingSerializer> saves;
    MenuScreenServices services;
    PlayerData::TierResult* easyResult = nullptr;
};

// ---- Region grid ----

TEST_F(MenuScreensTest, TheRegionGridShowsCampaignTiersWithLocksAndPlaysAFirstUnlockOnce) {
    // With the league introduction done, no first-run overlay comes up over the grid. The
    // first-run path has its own test.
    tutorials.completed = {PlayerData::Tutorials::League_Introduction};
    menu.SelectionState.SelectedRegion = "usa";
    // One challenge for an open tier and one for a locked tier. The first must be counted on the
    // easy card even while that card still displays its lock; the second must not be counted at
    // all.
    AddChallenge("c1", "usa_easy_01");
    AddChallenge("c2", "usa_medium_01");
    auto& grid = Make<RegionSelectGridController>();
    grid.Services = &services;
    Open(grid, RegionGridView(2, 2));
    RegionSelectGridView& view = *grid.View();
    RegionRatingWidget& usa = *view._regionWidgets[0];

    // Only the campaign region is filled; the easy tier was unlocked since the
    // last visit, so it shows locked and plays its unlock; medium is locked.
    EXPECT_EQ(usa.RegionId(), "usa");
    // The view has two cards but the data holds one campaign region with player results, so the
    // second card keeps an empty id.
    EXPECT_EQ(view._regionWidgets[1]->RegionId(), "");
    EXPECT_EQ(view.FocusRegion(), "usa");
    // Both setups are optional values, so the test stops here if either is empty rather than
    // reading through it below.
    ASSERT_TRUE(usa.TierSetups()[0] && usa.TierSetups()[1]);
    EXPECT_TRUE(usa.TierSetups()[0]->Locked);
    EXPECT_EQ(usa.TierSetups()[0]->CompleteableChallenges, 1);  // a locked tier counts none
    EXPECT_TRUE(usa.TierSetups()[1]->Locked);
    EXPECT_EQ(usa.TierSetups()[1]->CompleteableChallenges, 0);
    EXPECT_EQ(usa.TierSetups()[1]->MedalLockCount, 10);
    EXPECT_EQ(Card(view, 0, 0).unlocks, 1);
    EXPECT_EQ(Card(view, 0, 1).unlocks, 0);
    // The new key is written to SeenEvents and saved during the first visit. That saved key is
    // what stops the animation from playing again on the next one.
    EXPECT_EQ(saves->saves, 1);
    ASSERT_TRUE(menu.SeenEvents);
    EXPECT_TRUE(menu.SeenEvents->find(title.FindTier("easy")->UnlockEventKey()) != menu.SeenEvents->end());

    // The next visit shows it unlocked, with no animation and no save.
    Close(grid);
    Open(grid, grid._viewObject.Get());
    RegionRatingWidget& again = *grid.View()->_regionWidgets[0];
    EXPECT_FALSE(again.TierSetups()[0]->Locked);
    EXPECT_EQ(Card(*grid.View(), 0, 0).unlocks, 1);  // the cached view's count from the first visit
    EXPECT_EQ(saves->saves, 1);
}

TEST_F(MenuScreensTest, TheRegionUnlockRunsBeforeTheHeldBackTierUnlockAndARefreshStopsIt) {
    tutorials.completed = {PlayerData::Tutorials::League_Introduction};
    auto& grid = Make<RegionSelectGridController>();
    grid.Services = &services;
    Open(grid, RegionGridView(1, 2, true));
    RegionRatingWidget& usa = *grid.View()->_regionWidgets[0];
    EXPECT_TRUE(usa.IsAnimating());
    EXPECT_EQ(usa.PendingUnlocks(), (std::vector<std::int32_t>{0}));
    EXPECT_EQ(Card(*grid.View(), 0, 0).unlocks, 0);
    int frames = 0;
    // The limit of 120 frames, four seconds, keeps a card that never finishes from hanging the
    // test. Coming out below the limit then proves that the animation ended by itself.
    while (usa.IsAnimating() && frames < 120) {
        Step();
        ++frames;
    }
    EXPECT_GE(frames, 30);  // the 1 s real-time delay comes first
    EXPECT_LT(frames, 120);
    EXPECT_EQ(Card(*grid.View(), 0, 0).unlocks, 1);
    EXPECT_EQ(usa._lockStatePlayablesController->ActiveClipName(), "Transition_LockedToIdle");

    // Another fill (a refresh) while an unlock runs restarts the card from
    // its lock state; the key is seen, so nothing plays again.
    menu.SeenEvents->insert_or_assign(title.FindTier("easy")->UnlockEventKey(), false);
    // With the key set back to unseen, filling the grid starts the region unlock once more. This
    // puts an unlock in progress for the refresh to interrupt.
    grid.Setup();
    ASSERT_TRUE(usa.IsAnimating());
    menu.SeenEvents->insert_or_assign(title.FindTier("easy")->UnlockEventKey(), true);
    // A data refresh fills the grid again. The key is marked as seen by now, so the card is
    // expected to drop the running unlock and its held-back tiers and settle in the idle state.
    grid.OnDatabaseRefresh(std::vector<std::string>{"UserReadOnlyData-Tracks"});
    EXPECT_FALSE(usa.IsAnimating());
    EXPECT_TRUE(usa.PendingUnlocks().empty());
    EXPECT_EQ(usa._lockStatePlayablesController->ActiveClipName(), "State_Idle");
    // Sixty frames are two seconds, longer than the one-second delay. A tier unlock left over from
    // the interrupted run would have fired by then and raised the count to 2.
    for (int frame = 0; frame < 60; ++frame) Step();
    EXPECT_EQ(Card(*grid.View(), 0, 0).unlocks, 1);
}

TEST_F(MenuScreensTest, TheRegionGridsFirstRunOverlayWaitsForTheUnlockAndHoldsBack) {
    // No tutorial step is completed here, which makes the league overlay due. The grid uses the
    // cards with lock states so that there is an unlock for the overlay to wait for.
    auto& grid = Make<RegionSelectGridController>();
    grid.Services = &services;
    UIOverlayController& league = Overlay("League");
    grid._ftueOverlayController = &league;
    Open(grid, RegionGridView(1, 2, true));
    // Twenty frames are about 0.67 seconds, still inside the one-second delay of the unlock. The
    // sixty that follow bring the total to about 2.7 seconds, enough for the delay and the short
    // segments.
    for (int frame = 0; frame < 20; ++frame) Step();
    EXPECT_TRUE(league.Hidden());  // the region unlock still plays
    for (int frame = 0; frame < 60; ++frame) Step();
    EXPECT_TRUE(league.HasFocus());
    // Back is pressed while the overlay is up. The grid must neither close nor lose its state,
    // which shows that the overlay holds the press back.
    engine::Input::PressBackButton();
    RunUntilIdle();
    EXPECT_EQ(grid.State(), ViewState::HasFocus);
}

TEST_F(MenuScreensTest, ARegionBeyondTheViewsCardsIsLoggedNotACrash) {
    tutorials.completed = {PlayerData::Tutorials::League_Introduction};
    auto& grid = Make<RegionSelectGridController>();
    grid.Services = &services;
    // The view has no cards at all while the data has a campaign region, so the very first index
    // is out of range. The grid must report it and still open, which Open checks.
    Open(grid, RegionGridView(0, 2));
    EXPECT_TRUE(capture.Contains(engine::LogType::Error, "No region card for region index 0."));
}

TEST_F(MenuScreensTest, ChoosingATierRespectsItsLock) {
    tutorials.completed = {PlayerData::Tutorials::League_Introduction};
    auto& grid = Make<RegionSelectGridController>();
    grid.Services = &services;
    grid._trackSelectTransition = Tagged("tracks");
    Open(grid, RegionGridView(2, 2));

    struct Case {
        std::string region;
        int tier;
        std::string selectedTier;
        std::string transition;
    };
    // The accepted choice stands last because the pending transition is not cleared between cases.
    // Placed earlier, its "tracks" tag would still be pending when a refused case expects "none".
    for (const Case& c : std::vector<Case>{{"usa", 1, "", "none"},        // locked: only the region
                                           {"usa", 5, "", "none"},        // no such tier
                                           {"nowhere", 0, "", "none"},    // no such region
                                           {"usa", 0, "easy", "tracks"}}) {
        // Both selections are emptied first, so a value found afterwards was written by this
        // click. The region is stored even when it is unknown or the tier is refused; the tier is
        // stored only when it can be entered.
        menu.SelectionState.SelectedRegion.clear();
        menu.SelectionState.SelectedTier.clear();
        // Pressed through the card, as the player would.
        grid.View()->_regionWidgets[0]->OnClick(c.region, c.tier);
        EXPECT_EQ(menu.SelectionState.SelectedRegion, c.region);
        EXPECT_EQ(menu.SelectionState.SelectedTier, c.selectedTier) << c.region << c.tier;
        EXPECT_EQ(PendingTag(grid), c.transition) << c.region << c.tier;
    }
}

TEST_F(MenuScreensTest, TheLeagueRatingComesFromThePlayersOwnRankAnswer) {
    tutorials.completed = {PlayerData::Tutorials::League_Introduction};
    auto& grid = Make<RegionSelectGridController>();
    grid.Services = &services;
    std::function<void(const std::vector<RankEntry>&)> answer;
    // Keeps the reply function instead of answering, so the test can check the view before any
    // answer arrives and then answer several times with different lists.
    grid.FetchPlayerRank = [&answer](std::function<void(const std::vector<RankEntry>&)> reply) { answer = reply; };
    Open(grid, RegionGridView(1, 2));
    ASSERT_TRUE(answer);
    EXPECT_EQ(grid.View()->RankedAboveTextId(), "NOT_AVAILABLE_SHORT");
    // An empty list and a list without the player's own id both leave the placeholder text. The
    // rating must not be taken from someone else's entry.
    answer({});
    answer({{"someone else", 3}});
    EXPECT_EQ(grid.View()->RankedAboveTextId(), "NOT_AVAILABLE_SHORT");
    // Position 0 is expected to give the rating for rank 1, so the position in the answer counts
    // from zero and the rating function counts from one.
    answer({{"me", 0}});
    EXPECT_EQ(grid.View()->RankedAboveTextId(), "LABEL_RANKED_ABOVE_PERCENT");
    EXPECT_FLOAT_EQ(grid.View()->RankedAboveValue(), title.CalculateLeagueRating(1));
    // An answer after the screen has gone reaches nothing.
    Close(grid);
    // There is nothing left to compare here. The call itself is the check: the reply must cope
    // with a screen that has already been left.
    answer({{"me", 5}});
}

TEST_F(MenuScreensTest, TheRegionGridsSkillToggleSavesOnlyAChange) {
    tutorials.completed = {PlayerData::Tutorials::League_Introduction};
    // Without this an unlock would be noted and saved on opening, and the save counts below would
    // start at 1. The entry owns what easyResult points to, so that pointer must not be used in
    // this test.
    player.MutableTierResults().erase("easy");  // nothing newly unlocked to save
    auto& grid = Make<RegionSelectGridController>();
    grid.Services = &services;
    Open(grid, RegionGridView(1, 2));
    // The setting starts out as false, so this toggle changes nothing and must not save. The next
    // one does change it and is saved at once, while the track grid waits until the screen is
    // left.
    grid.OnSkillRatingToggled(false);
    EXPECT_EQ(saves->saves, 0);
    grid.OnSkillRatingToggled(true);
    EXPECT_TRUE(menu.ShowTrackSkillRating);
    EXPECT_TRUE(grid.View()->SkillRatingShown());
    EXPECT_EQ(saves->saves, 1);
}

// ---- Track grid ----

TEST_F(MenuScreensTest, TracksOpenOneAfterAnotherWithinAnUnlockedTier) {
    // All four steps are marked done so that no first-run overlay is due. Any of them could
    // otherwise cover the grid and take the focus that Open expects.
    tutorials.completed = {PlayerData::Tutorials::League_Introduction, PlayerData::Tutorials::Challenges_Unlocked,
                           PlayerData::Tutorials::Challenges_Widget, PlayerData::Tutorials::Daily_Introduction};
    // SeenEvents is optional and starts empty, so it has to be given a value before keys can be
    // inserted. With every track's key marked, the buttons show their final state at once and
    // nothing is saved.
    menu.SeenEvents.emplace();
    for (int index = 1; index <= 5; ++index) {
        menu.SeenEvents->insert_or_assign(title.FindTrack("usa_easy_0" + std::to_string(index))->UnlockEventKey(), true);
    }
    AddChallenge("c1", "usa_easy_02");
    AddChallenge("c3", "usa_easy_03");  // on a locked track: not shown
    menu.SelectionState.SelectedTier = "easy";
    auto& grid = Make<TrackGridSelectController>();
    grid.Services = &services;
    grid._previewRaceTransition = Tagged("preview");
    grid._trackUnavailableTransition = Tagged("notice");
    Open(grid, TrackGridView(5));
    const std::vector<TrackButton*>& buttons = grid.View()->TrackButtons();
    ASSERT_EQ(buttons.size(), 5u);
    // Follows from the lock states {false, false, true, true, true}. Tracks 1 and 2 are open, the
    // second showing its challenge. Track 3 is the first locked one and thus next in line, so it
    // shows as locked; tracks 4 and 5 lie behind it and show as unavailable.
    const std::vector<std::string> states{"State_Idle", "State_Challenge", "State_Locked", "State_Unavailable",
                                          "State_Unavailable"};
    for (int index = 0; index < 5; ++index) {
        EXPECT_EQ(buttons[index]->LockState(), states[index]) << index;
        EXPECT_EQ(buttons[index]->Shown().ButtonState, "Easy");
    }
    EXPECT_EQ(buttons[2]->Shown().CompleteableChallenges, 0);
    EXPECT_TRUE(grid.View()->ShownNextTierLock().Shown);  // no bronze anywhere yet
    EXPECT_EQ(saves->saves, 0);

    // A locked or unavailable track opens the notice; an open one its preview.
    for (int index : {2, 3, 4}) {
        buttons[index]->Press();
        EXPECT_EQ(PendingTag(grid), "notice") << index;
        // Drops the request before the next press. Otherwise the "notice" left by the first button
        // would satisfy the check for the other two even if their presses did nothing.
        grid.ClearTransitions();
    }
    buttons[1]->Press();
    EXPECT_EQ(PendingTag(grid), "preview");
    EXPECT_EQ(menu.SelectionState.SelectedTrack, "usa_easy_02");
    EXPECT_EQ(menu.SelectionState.SelectedRaceType, RaceType::Campaign);
}

TEST_F(MenuScreensTest, ALockedTierShowsEveryTrackUnavailableAndFullBronzeHidesTheNextTierLock) {
    tutorials.completed = {PlayerData::Tutorials::League_Introduction, PlayerData::Tutorials::Challenges_Unlocked,
                           PlayerData::Tutorials::Challenges_Widget, PlayerData::Tutorials::Daily_Introduction};
    menu.SelectionState.SelectedTier = "easy";
    // Tracks 1 and 2 are the ones with open lock states, so theirs are the keys that could count
    // as new and start an unlock animation.
    menu.SeenEvents.emplace();
    for (const char* track : {"usa_easy_01", "usa_easy_02"}) {
        menu.SeenEvents->insert_or_assign(title.FindTrack(track)->UnlockEventKey(), true);
    }
    // Easy now needs three medals and the player has none. The tier's lock must outweigh the open
    // lock states of its first two tracks, so they too are expected to be unavailable.
    easyResult->MedalLockCount = 3;  // not reached: the tier is locked
    auto& grid = Make<TrackGridSelectController>();
    grid.Services = &services;
    Open(grid, TrackGridView(5));
    for (TrackButton* button : grid.View()->TrackButtons()) EXPECT_EQ(button->LockState(), "State_Unavailable");
    Close(grid);

    easyResult->MedalLockCount = 0;
    // Five bronze medals for the tier's five tracks. With the threshold back at zero, the same
    // screen is opened again and the notice about the next tier must be gone.
    easyResult->CombinedMedals = {5, 0, 0};
    Open(grid, grid._viewObject.Get());
    EXPECT_FALSE(grid.View()->ShownNextTierLock().Shown);
}

TEST_F(MenuScreensTest, ATrackUnlockedSinceTheLastVisitPlaysItsUnlockOnce) {
    tutorials.completed = {PlayerData::Tutorials::League_Introduction, PlayerData::Tutorials::Challenges_Unlocked,
                           PlayerData::Tutorials::Challenges_Widget, PlayerData::Tutorials::Daily_Introduction};
    menu.SelectionState.SelectedTier = "easy";
    auto& grid = Make<TrackGridSelectController>();
    grid.Services = &services;
    // No key has been marked as seen, so tracks 1 and 2 both count as newly unlocked. Their
    // buttons start from the locked look although the data already says they are open.
    Open(grid, TrackGridView(5));
    TrackButton& first = *grid.View()->TrackButtons()[0];
    EXPECT_TRUE(first.IsAnimating());
    EXPECT_EQ(first.LockState(), "State_Locked");
    EXPECT_EQ(saves->saves, 1);  // both new keys, saved once
    // The loop allows one second, twice the delay, and stops early once the button is done. The
    // two checks after it tell a finished animation from one that merely ran out of frames.
    for (int frame = 0; frame < 30 && first.IsAnimating(); ++frame) Step();  // the 0.5 s delay
    EXPECT_FALSE(first.IsAnimating());
    EXPECT_EQ(first.LockState(), "State_Idle");
    Close(grid);
    Open(grid, grid._viewObject.Get());
    EXPECT_FALSE(grid.View()->TrackButtons()[0]->IsAnimating());
    EXPECT_EQ(grid.View()->TrackButtons()[0]->LockState(), "State_Idle");
    EXPECT_EQ(saves->saves, 1);
}

TEST_F(MenuScreensTest, TogglingTheTrackGridsSkillRatingSavesOnceWhenTheScreenIsLeft) {
    tutorials.completed = {PlayerData::Tutorials::League_Introduction, PlayerData::Tutorials::Challenges_Unlocked,
                           PlayerData::Tutorials::Challenges_Widget, PlayerData::Tutorials::Daily_Introduction};
    menu.SelectionState.SelectedTier = "medium";  // nothing newly unlocked there
    auto& grid = Make<TrackGridSelectController>();
    grid.Services = &services;
    Open(grid, TrackGridView(1));
    // Three toggles leave the setting changed from false to true. None of them may write by
    // itself; the one write comes when the screen closes.
    grid.OnSkillRatingToggled(true);
    grid.OnSkillRatingToggled(false);
    grid.OnSkillRatingToggled(true);
    EXPECT_EQ(saves->saves, 0);
    Close(grid);
    EXPECT_EQ(saves->saves, 1);
    EXPECT_TRUE(menu.ShowTrackSkillRating);
}

// Asks the controller directly which overlay is due, without opening the screen, so no view is
// needed. Within this body Step and Overlay name the two enums and hide the fixture's helpers of
// the same names.
TEST_F(MenuScreensTest, TheTrackGridPicksItsFirstRunOverlayByTheTutorialSteps) {
    using Step = PlayerData::Tutorials;
    using Overlay = TrackGridSelectController::FirstRunOverlay;
    PlayerData::TrackResultData bronze;
    bronze.Time = 59000;
    bronze.Medal = Medal::Bronze;
    // Gives the player a bronze result on a track. The map replaces an existing entry, and the
    // later erase by track id takes it away again for cases that need none.
    auto resultOn = [&](const std::string& trackId) {
        auto result = std::make_unique<PlayerData::TrackResult>();
        result->SetData(trackId, 59000, bronze);
        player.MutableTrackResults().insert_or_assign(trackId, std::move(result));
    };
    auto& grid = Make<TrackGridSelectController>();
    grid.Services = &services;
    struct Case {
        std::vector<Step> done;
        bool resultsAndChallenge;
        Overlay expected;
    };
    // The steps are worked through in order: league first, then challenges, then the challenge
    // widget, then the daily race. The league and the widget overlays need just the tutorial
    // steps, whereas the challenge and daily overlays are also expected to wait for results and a
    // challenge; without those the answer is None.
    const std::vector<Case> cases{
        {{}, true, Overlay::League},
        {{Step::League_Introduction}, false, Overlay::None},
        {{Step::League_Introduction}, true, Overlay::Challenges},
        {{Step::League_Introduction, Step::Challenges_Unlocked}, false, Overlay::ChallengeWidget},
        {{Step::League_Introduction, Step::Challenges_Unlocked, Step::Challenges_Widget}, false, Overlay::None},
        {{Step::League_Introduction, Step::Challenges_Unlocked, Step::Challenges_Widget}, true,
         Overlay::DailyRaceIntroduction},
    };
    for (const Case& c : cases) {
        tutorials.completed = c.done;
        // Results and challenges are removed at the start of each round, so a case without them is
        // not answered by what the case before it left behind.
        player.MutableTrackResults().erase("usa_easy_01");
        player.MutableTrackResults().erase("usa_easy_04");
        menu.Challenges.clear();
        if (c.resultsAndChallenge) {
            resultOn("usa_easy_01");
            resultOn("usa_easy_04");
            AddChallenge("c", "usa_easy_02");
        }
        EXPECT_EQ(grid.DueFirstRunOverlay(), c.expected) << c.done.size() << c.resultsAndChallenge;
    }
}

TEST_F(MenuScreensTest, TheTrackInfoShowsTheLegendTimeUnlessThePlayerBeatIt) {
    auto& info = Make<CampaignTrackInfoController>();
    info.Services = &services;
    info.SetTrackId("usa_easy_01");
    menu.SelectionState.SelectedTrack = "usa_easy_01";
    Open(info, Child(templates, "TrackInfo")->AddComponent<TrackInfoView>());
    const std::int32_t legend = title.FindTrack("usa_easy_01")->LegendTime();
    // The three values cover no result, a slower time and a faster one. With no result or with
    // legend + 1000 the legend's own time is shown; with legend - 1 the player's time takes its
    // place. The player's time itself is passed on unchanged, -1 included.
    for (std::int32_t time : {-1, legend + 1000, legend - 1}) {
        player.MutableTrackResults().erase("usa_easy_01");
        if (time != -1) {
            PlayerData::TrackResultData record;
            record.Time = time;
            auto result = std::make_unique<PlayerData::TrackResult>();
            result->SetData("usa_easy_01", time, record);
            player.MutableTrackResults().insert_or_assign("usa_easy_01", std::move(result));
        }
        info.Setup();
        const std::int32_t shown = info.View()->ShownMedals().LegendTime;
        EXPECT_EQ(shown, time > 0 && time < legend ? time : legend) << time;
        EXPECT_EQ(info.View()->ShownMedals().PlayerTime, time);
    }
}

TEST_F(MenuScreensTest, TheTrackInfoNamesTheLegendAndItsSyncBadgeOpensTheSyncTabOnlyForAGhostItHas) {
    // Replaces the player's result on the track with one that has the given ghost status. It
    // changes the data alone; a screen already open is closed and opened again to pick it up.
    const auto setGhost = [this](GhostStatus status) {
        PlayerData::TrackResultData record;
        record.Time = 55000;
        auto result = std::make_unique<PlayerData::TrackResult>();
        result->SetData("usa_easy_02", 55000, record);
        result->SetStatus(status);
        player.MutableTrackResults().insert_or_assign("usa_easy_02", std::move(result));
    };
    menu.SelectionState.SelectedTrack = "usa_easy_02";
    auto& info = Make<CampaignTrackInfoController>();
    info.Services = &services;
    // Uses the built view rather than a bare TrackInfoView, because the driver name and the sync
    // badge exist only when the view is assembled with its child widgets.
    TrackInfoView* authored = BuildTrackInfoView(*templates->transform(), "TrackInfo");
    Open(info, authored);
    TrackInfoView* view = info.View();
    ASSERT_TRUE(view->SyncWidget && view->_driverName);
    const std::string& legend = title.FindTrack("usa_easy_02")->LegendName();
    EXPECT_FALSE(legend.empty());
    EXPECT_EQ(view->_driverName->LocalisedString(), legend);

    // No ghost on the track: the badge is disabled and a press does nothing.
    EXPECT_EQ(view->SyncWidget->State(), view->SyncWidget->DisabledStateAnimationName);
    view->SyncWidget->_button->onClick.Invoke();
    EXPECT_TRUE(host.events.empty());

    const std::string syncTab = "infobar " + std::to_string(static_cast<int>(PlayerInfoBarEvent::Event::Options)) + "/" +
                                std::to_string(static_cast<int>(PlayerInfoBarEvent::OptionsTab::Sync));
    struct Case {
        GhostStatus status;
        std::string state;
    };
    // Both kinds of ghost let the press through to the sync tab and differ in the look alone: a
    // local ghost leaves the badge idle, a missing one makes it ask for attention.
    for (const Case& c : {Case{GhostStatus::Local, view->SyncWidget->IdleStateAnimationName},
                          Case{GhostStatus::Missing, view->SyncWidget->AttentionStateAnimationName}}) {
        host.events.clear();
        setGhost(c.status);
        Close(info);
        Open(info, authored);
        // The view is fetched again after reopening, so the checks do not depend on the pointer
        // from the previous visit still being the shown view.
        view = info.View();
        EXPECT_EQ(view->SyncWidget->State(), c.state) << c.state;
        view->SyncWidget->_button->onClick.Invoke();
        EXPECT_EQ(host.events, std::vector<std::string>{syncTab}) << c.state;
    }

    // Once left, a press reaches no screen.
    host.events.clear();
    // A Ref is kept in place of a raw pointer because leaving the screen may destroy the view. If
    // the button is gone there is nothing to press; if it was kept, the press must not reach the
    // host.
    const engine::Ref<engine::Button> button = view->SyncWidget->_button;
    Close(info);
    if (engine::Button* left = button.Get()) left->onClick.Invoke();
    EXPECT_TRUE(host.events.empty());
}

// ---- Preview and pre-race ----

TEST_F(MenuScreensTest, EachStartPostsAFreshRaceWithOneGhostCarOfTheRegionsClass) {
    menu.SelectionState.SelectedTrack = "usa_easy_03";
    menu.SelectionState.SelectedRaceType = RaceType::Campaign;
    auto& preview = Make<PreviewRaceController>();
    preview.Services = &services;
    // A value set on purpose so that the posted event can be seen to carry the configured type:
    // the host records it as "load 1" although the selected race type is campaign.
    preview._loadRaceEventType = LoadRaceEvent::Event::DailyRace;
    engine::GameObject* viewObject = Child(templates, "Preview");
    auto* view = viewObject->AddComponent<PreviewRaceView>();
    view->RaceButton = Child(viewObject, "Race")->AddComponent<engine::Button>();
    // The track info is prepared but not opened by the test. The preview is given a pointer to it
    // and must bring it up as its own child, which is why its state is checked after the preview
    // opens.
    auto& info = Make<CampaignTrackInfoController>();
    info.Services = &services;
    info._viewObject = BuildTrackInfoView(*templates->transform(), "PreviewInfo");
    info._loadOption = UIViewCache::UIViewLoadOption::Global;
    engine::detail::EnableDataAsset(info);
    preview._trackInfoController = &info;
    Open(preview, view);
    // The track-info child shows the selected track.
    EXPECT_EQ(info.State(), ViewState::HasFocus);
    EXPECT_EQ(info.TrackId(), "usa_easy_03");
    EXPECT_TRUE(preview.View()->Overview().Found);

    // Pressed twice in the same visit. The configs must be different objects, so that changes made
    // to one race's config cannot leak into the next.
    preview.View()->RaceButton->onClick.Invoke();
    preview.View()->RaceButton->onClick.Invoke();
    ASSERT_EQ(host.events, (std::vector<std::string>{"load 1", "load 1"}));
    ASSERT_EQ(host.configs.size(), 2u);
    EXPECT_NE(host.configs[0], host.configs[1]);
    const RaceConfig& config = *host.configs[0];
    EXPECT_EQ(config.TrackId, "usa_easy_03");
    EXPECT_EQ(config.SceneName, "scene_3");
    // Size is asserted before the first element is read, here and for the ghosts. The player list
    // holds the local player alone, and the ghost car is listed apart from it.
    ASSERT_EQ(config.Players.size(), 1u);
    EXPECT_EQ(config.Players[0].Id, "me");
    ASSERT_TRUE(config.Players[0].VehicleSetup);
    ASSERT_TRUE(config.Ghosts);
    ASSERT_EQ(config.Ghosts->size(), 1u);
    const RaceConfig::GhostConfig& ghost = config.Ghosts->front();
    ASSERT_TRUE(ghost.VehicleSetup);
    EXPECT_FALSE(ghost.VehicleType);
    EXPECT_FALSE(ghost.EnableAudio);

    // An unknown track does nothing.
    menu.SelectionState.SelectedTrack = "nowhere";
    preview.OnStartRace();
    EXPECT_EQ(host.events.size(), 2u);
}

// The menu's preview pictures the track; the pre-race screen stands over the
// race scene itself and leaves the picture out.
TEST_F(MenuScreensTest, OnlyThePreviewShowsTheTrackImage) {
    menu.SelectionState.SelectedTrack = "usa_easy_03";
    menu.SelectionState.SelectedRaceType = RaceType::Campaign;
    // One generic helper runs the same steps for both controllers. It checks that the overview was
    // found, so an empty path for the pre-race screen means the picture was left out and not that
    // the track was unknown.
    const auto imageOf = [this](auto& screen, const char* name) {
        screen.Services = &services;
        auto* view = Child(templates, name)->AddComponent<PreviewRaceView>();
        Open(screen, view);
        EXPECT_TRUE(screen.View()->Overview().Found) << name;
        return screen.View()->Overview().TrackImagePath;
    };
    EXPECT_FALSE(imageOf(Make<PreviewRaceController>(), "Preview").empty());
    EXPECT_TRUE(imageOf(Make<PreRaceController>(), "PreRace").empty());
}

TEST_F(MenuScreensTest, ThePreviewRacesTheEquippedCarInTheLookThePlayerGaveIt) {
    // Builds a new config on each call, so it reflects what the player data holds at that moment.
    // The text "no car" takes the place of a paint when the config or the setup is missing, which
    // makes such a failure easy to recognise.
    const auto paintOf = [this] {
        std::shared_ptr<RaceConfig> config = BuildPreviewRaceConfig(services, "usa_easy_01");
        if (!config || config->Players.empty() || !config->Players[0].VehicleSetup) return NullableText("no car");
        return config->Players[0].VehicleSetup->GetCategoryItemId(VehicleCustomisationCategory::BodyPaint);
    };
    // Never dressed: the car's own default look.
    EXPECT_NE(paintOf(), NullableText("paint_blue"));

    // The garage's equip: the car, then the paint put on it.
    player.EquipVehicle("classA", "carA");
    EditableVehicleSetup edit;
    edit.ApplySetup(std::string("carA"), std::string("classA"), VehicleSetupData{});
    edit.EquipItem(std::string("paint_blue"), VehicleCustomisationCategory::BodyPaint);
    player.SyncVehicleSetupData(edit);
    EXPECT_EQ(paintOf(), NullableText("paint_blue"));
}

TEST_F(MenuScreensTest, AClassWithoutCarsStillRacesWithAGhostEntryWithoutASetup) {
    // The track's region asks for a class that no car has. The race is still built and keeps its
    // single ghost entry, but without a setup, so code that reads the ghosts has to check for one.
    std::shared_ptr<RaceConfig> config = BuildPreviewRaceConfig(services, "empty_01");
    ASSERT_TRUE(config);
    ASSERT_TRUE(config->Ghosts && config->Ghosts->size() == 1u);
    EXPECT_FALSE(config->Ghosts->front().VehicleSetup);
}

// ---- Training centre ----

TEST_F(MenuScreensTest, AVideoButtonWithoutADialogLogsAndStays) {
    auto& centre = Make<TrainingCenterController>();
    // Three transitions for the four buttons made below, so the last button has none. Index 3 is
    // just past the end of the list and must be logged, not read.
    centre._dialogTransitions = {Tagged("v0"), Tagged("v1"), Tagged("v2")};
    engine::GameObject* viewObject = Child(templates, "Training");
    auto* view = viewObject->AddComponent<TrainingCenterView>();
    for (int index = 0; index < 4; ++index) {
        view->_buttons.emplace_back(Child(viewObject, "Video" + std::to_string(index))->AddComponent<engine::Button>());
    }
    Open(centre, view);
    centre.View()->_buttons[3]->onClick.Invoke();
    EXPECT_TRUE(capture.Contains(engine::LogType::Error, "No video transition for index 3."));
    // Checked before the working button is pressed, since that press leaves a request pending.
    EXPECT_EQ(PendingTag(centre), "none");
    centre.View()->_buttons[1]->onClick.Invoke();
    EXPECT_EQ(PendingTag(centre), "v1");
}

// ---- Paged views ----

class PagedViewsTest : public MenuScreensTest {
protected:
    // Builds a paged view whose change animation lasts 0.2 seconds, with the update marker halfway
    // through the second segment. More indicators than pages can be asked for, and zero page
    // buttons leaves the continue button as the single way forward.
    PaginatedView* PagedView(int pageButtons, int indicators) {
        engine::GameObject* root = Child(templates, "Paged");
        auto* pagination = root->AddComponent<PlayablesController>();
        pagination->_playables.push_back({"Pages", engine::DirectorWrapMode::None,
                                          Segments({"State_Idle", "Transition_Next"}, "Transition_Next")});
        auto* view = root->AddComponent<PaginatedView>();
        view->PaginationPlayablesController = pagination;
        view->_continueButton = Child(root, "Continue")->AddComponent<engine::Button>();
        for (int index = 0; index < pageButtons; ++index) {
            view->_pageButtons.emplace_back(Child(root, "Page" + std::to_string(index))->AddComponent<engine::Button>());
        }
        for (int index = 0; index < indicators; ++index) {
            view->_pageIndicators.emplace_back(Child(root, "Dot" + std::to_string(index))->AddComponent<PlayablesController>());
        }
        return view;
    }
    // Appends numbered pages, "PAGE_0" onwards. The list is filled before the screen opens, as the
    // number of pages decides the first state of the indicators.
    void Pages(PagedViewController& screen, int count) {
        for (int index = 0; index < count; ++index) {
            PagedViewController::Page page;
            page.StringId = "PAGE_" + std::to_string(index);
            screen._pages.push_back(page);
        }
    }
    // Fifteen frames are half a second, longer than the 0.2-second change animation and the
    // 0.1-second intro used below, so either has ended when this returns.
    void Finish() {
        for (int frame = 0; frame < 15; ++frame) Step();
    }
};

TEST_F(PagedViewsTest, IndicatorsFollowThePageAndOnePressChangesOnePage) {
    auto& paged = Make<PagedViewController>();
    Pages(paged, 3);
    // Going past the last page uses the same exit as the back button, so the back transition has
    // to be set for the screen to be able to close.
    paged.SetBackHandler(BackHandlerType::Transition);
    paged.BackTransition().TransitionType = UITransitionType::RemoveSelf;
    Open(paged, PagedView(3, 5));
    PaginatedView& view = *paged.View();
    // Three pages and five dots: the first is active, the next two stand for pages not yet
    // visited, and the last two have no page and are disabled.
    EXPECT_EQ(view.IndicatorStates(), (std::vector<std::string>{"State_Active", "State_Default", "State_Default",
                                                                 "State_Disabled", "State_Disabled"}));
    EXPECT_EQ(view.TextId(), "PAGE_0");
    Finish();

    // The second press falls inside the change segment and is ignored.
    view._continueButton->onClick.Invoke();
    view._continueButton->onClick.Invoke();
    // The controller's index moves as soon as the press is accepted, while the text waits for the
    // marker. Had the second press counted as well, the index would already be 2.
    EXPECT_EQ(paged.SequenceIndex(), 1);
    EXPECT_EQ(view.TextId(), "PAGE_0");  // swapped at the segment's marker
    Finish();
    EXPECT_EQ(view.TextId(), "PAGE_1");
    EXPECT_EQ(view.PageIndex(), 1);
    // A page that has been left shows "State_Inactive" and does not go back to the "State_Default"
    // it had before it was visited.
    EXPECT_EQ(view.IndicatorStates()[0], "State_Inactive");
    EXPECT_EQ(view.IndicatorStates()[1], "State_Active");

    // A page button jumps; past the last page the screen closes.
    view._pageButtons[2]->onClick.Invoke();
    Finish();
    EXPECT_EQ(view.TextId(), "PAGE_2");
    view._continueButton->onClick.Invoke();
    RunUntilIdle();
    EXPECT_EQ(paged.State(), ViewState::Orphaned);
}

TEST_F(PagedViewsTest, LeavingAPagedTutorialByBackCompletesItsStep) {
    auto& tutorial = Make<PagedTutorialController>();
    Pages(tutorial, 2);
    tutorial._tutorialId = PlayerData::Tutorials::Challenges_Widget;
    tutorial._firstTimeIntroductionTransition = Tagged("intro");
    tutorial.Tutorials = &tutorials;
    // The step is marked done only while the screen opens, so that the introduction is not
    // requested. It is cleared again before Back is pressed, so an entry found afterwards can only
    // come from leaving the tutorial.
    tutorials.completed = {PlayerData::Tutorials::Challenges_Widget};  // seen: no introduction
    Open(tutorial, PagedView(0, 2));
    EXPECT_EQ(PendingTag(tutorial), "none");
    tutorials.completed.clear();
    engine::Input::PressBackButton();
    RunUntilIdle();
    EXPECT_EQ(tutorials.completed, (std::vector<PlayerData::Tutorials>{PlayerData::Tutorials::Challenges_Widget}));
    EXPECT_EQ(tutorial.State(), ViewState::Orphaned);
}

TEST_F(PagedViewsTest, ClickToContinueWaitsForItsAnimationAndAnInteractableView) {
    auto& click = Make<ClickToContinueController>();
    click._transition.TransitionType = UITransitionType::RemoveSelf;
    engine::GameObject* root = Child(templates, "Click");
    auto* animation = root->AddComponent<PlayablesController>();
    animation->_playables.push_back({"Intro", engine::DirectorWrapMode::Hold, Segments({"Intro"})});
    // The intro starts by itself when the view comes up. The animation is therefore one of two
    // conditions that can block a key, the other being whether the view is interactable.
    animation->_playOnAwake = "Intro";
    root->AddComponent<UIAnimatedView>();
    Open(click, root->GetComponent<UIAnimatedView>());
    UIAnimatedView& view = *click.View();

    // The animation is given time to finish first, which leaves the missing interactivity as the
    // one reason for the key to be ignored.
    view.SetInteractable(false);
    Finish();
    engine::Input::PressKey(engine::KeyCode::Space);
    Step();
    EXPECT_EQ(PendingTag(click), "none");  // not interactable

    view.SetInteractable(true);
    Step();
    EXPECT_EQ(PendingTag(click), "none");  // no key this frame
    // Playing the intro again while the view is interactable tests the other condition. The key is
    // pressed in the same frame, before the 0.1-second clip can end, and must be ignored and not
    // stored for later.
    view.PlayablesController()->Play("Intro");
    engine::Input::PressKey(engine::KeyCode::Space);
    Step();
    EXPECT_EQ(PendingTag(click), "none");  // the animation still plays
    Finish();
    // Both conditions hold at last, and the key is pressed anew because the earlier one was used
    // up. The screen then removes itself.
    engine::Input::PressKey(engine::KeyCode::Space);
    RunUntilIdle();
    EXPECT_EQ(click.State(), ViewState::Orphaned);
}

// ---- Landing screen ----

class LandingTest : public MenuScreensTest {
protected:
    // The two widgets are told apart by their object names. The clickable button is a child called
    // "Button", so the name a callout receives belongs to the widget and not to the control inside
    // it.
    GameModeSelectView* LandingView() {
        engine::GameObject* root = Child(templates, "Landing");
        auto* view = root->AddComponent<GameModeSelectView>();
        for (const char* name : {"DailyButton", "ProCupButton"}) {
            engine::GameObject* object = Child(root, name);
            auto* widget = object->AddComponent<RecordingDailyButton>();
            widget->button = Child(object, "Button")->AddComponent<engine::Button>();
            (std::string(name) == "DailyButton" ? view->_dailyRaceModeButtonWidget : view->_proCupButtonWidget) = widget;
        }
        return view;
    }
    // Reads the widget from the screen's shown view, so it may be called only once the screen has
    // been opened. ProCup works the same way for the other widget.
    RecordingDailyButton& Daily(GameModeSelectController& screen) {
        return dynamic_cast<RecordingDailyButton&>(*screen.View()->DailyRaceWidget());
    }
    RecordingDailyButton& ProCup(GameModeSelectController& screen) {
        return dynamic_cast<RecordingDailyButton&>(*screen.View()->ProCupWidget());
    }
    // Replaces the whole title data with one region, tier and track and a single event, so nothing
    // from MakeData is left in it. The track id is not checked against the data: an id without a
    // track is how the locked case is produced. Player results are stored apart and are kept.
    void Schedule(const std::string& trackId, LimitedSeriesType category) {
        TitleData::Fields fields;
        TitleData::TrackData track;
        track.RegionId = "usa";
        track.TierId = "easy";
        fields.TrackData.insert_or_assign("usa_easy_01", track);
        TitleData::TierData tier;
        tier.RegionId = "usa";
        fields.TierData.insert_or_assign("easy", tier);
        fields.RegionData.insert_or_assign("usa", TitleData::RegionData{});
        TitleData::DailyRaceScheduleData entry;
        entry.TrackId = trackId;
        entry.Category = category;
        // The event's period is wide enough to contain the present whenever the test is run, and
        // the reward period starts when the event ends. The event is therefore running and has
        // nothing to claim yet.
        entry.StartDateUTC = "2000-01-01T00:00:00Z";
        entry.EndDateUTC = "2100-01-01T00:00:00Z";
        entry.RewardClaimStartDateUTC = "2100-01-01T00:00:00Z";
        entry.RewardExpireDateUTC = "2100-01-02T00:00:00Z";
        fields.DailyRaceSchedule.emplace();
        fields.DailyRaceSchedule->insert_or_assign("event", entry);
        title.SetBoundFields(std::move(fields));
        title.OnRefreshed();
    }
};

TEST_F(LandingTest, TheDailyButtonShowsTheRunningEventOrIsLocked) {
    tutorials.completed = {PlayerData::Tutorials::League_Introduction, PlayerData::Tutorials::Daily_Introduction};
    struct Case {
        std::string track;
        LimitedSeriesType category;
        bool dailyActive;
        bool locked;
    };
    // The category decides which of the two buttons is active. An event whose track is missing
    // still activates the daily button but locks it, so being active and being locked have to be
    // checked separately.
    for (const Case& c : std::vector<Case>{{"usa_easy_01", LimitedSeriesType::Daily, true, false},
                                           {"usa_easy_01", LimitedSeriesType::ProCup, false, false},
                                           {"missing_track", LimitedSeriesType::Daily, true, true}}) {
        Schedule(c.track, c.category);
        // Each case gets a new controller after the schedule has changed, so no state from the
        // previous case can carry over.
        auto& landing = Make<GameModeSelectController>();
        landing.Services = &services;
        Open(landing, LandingView());
        EXPECT_EQ(Daily(landing).active, c.dailyActive) << c.track;
        EXPECT_EQ(ProCup(landing).active, !c.dailyActive) << c.track;
        EXPECT_EQ(Daily(landing).locked, c.locked) << c.track;
        if (!c.locked) {
            const RecordingDailyButton& shown = c.dailyActive ? Daily(landing) : ProCup(landing);
            EXPECT_EQ(shown.shown.SkillRating, -1);  // no result on the event track
            EXPECT_EQ(shown.shown.Rank, -1);
            // Both widgets call the same daily handler.
            shown.button->onClick.Invoke();
            EXPECT_EQ(host.events.back(), "landing 2");
        }
        Close(landing);
        host.events.clear();
    }
}

TEST_F(LandingTest, TheDailyCalloutPointsAtTheActiveDailyButtonOnceTheFourthTrackIsDriven) {
    tutorials.completed = {PlayerData::Tutorials::League_Introduction};
    Schedule("usa_easy_01", LimitedSeriesType::Daily);
    PlayerData::TrackResultData record;
    record.Time = 45000;
    auto result = std::make_unique<PlayerData::TrackResult>();
    result->SetData("usa_easy_04", 45000, record);
    // The result on the fourth track makes the daily introduction due while its tutorial step is
    // still open. It counts even though Schedule has left that track out of the title data.
    player.MutableTrackResults().insert_or_assign("usa_easy_04", std::move(result));
    auto owned = std::make_unique<RecordingCallout>();
    // Taken before ownership moves into overlays, whose elements have the base type; the test
    // still needs the members of the recording type.
    RecordingCallout* callout = owned.get();
    overlays.push_back(std::move(owned));
    callout->SetName("DailyCallout");
    callout->_viewObject = Child(templates, "DailyCallout")->AddComponent<UIView>();
    callout->_viewObject->SetUniqueId("DailyCallout");
    callout->_loadOption = UIViewCache::UIViewLoadOption::Global;
    engine::detail::EnableDataAsset(*callout);
    auto& landing = Make<GameModeSelectController>();
    landing.Services = &services;
    // Makes Back go through the screen's own code. Without a callout this posts "landing 4" to the
    // host, as the test for no running event shows, so an empty event list means the press was
    // held back.
    landing.SetBackHandler(BackHandlerType::Code);
    landing._ftueDailyRaceIntroductionOverlayController = callout;
    Open(landing, LandingView());
    RunUntilIdle();
    Step();
    EXPECT_TRUE(callout->HasFocus());
    EXPECT_EQ(callout->pointsAt, "DailyButton");
    // Back is refused while the callout shows.
    engine::Input::PressBackButton();
    Step();
    EXPECT_TRUE(host.events.empty());
}

// The shipped callout overlay, told the control's name, lays its mask over the daily button.
TEST_F(LandingTest, TheCalloutOverlayFindsTheDailyButtonByName) {
    tutorials.completed = {PlayerData::Tutorials::League_Introduction};
    Schedule("usa_easy_01", LimitedSeriesType::Daily);
    PlayerData::TrackResultData record;
    record.Time = 45000;
    auto result = std::make_unique<PlayerData::TrackResult>();
    result->SetData("usa_easy_04", 45000, record);
    player.MutableTrackResults().insert_or_assign("usa_easy_04", std::move(result));
    auto owned = std::make_unique<CalloutOverlayController>();
    CalloutOverlayController* callout = owned.get();
    overlays.push_back(std::move(owned));
    callout->SetName("DailyCallout");
    auto* overlay = Child(templates, "DailyCallout")->AddComponent<CalloutOverlay>();
    // The mask is the part that is laid over the control. The cast relies on Child giving each
    // object a RectTransform.
    overlay->_mask = static_cast<engine::RectTransform*>(Child(overlay->gameObject(), "Mask")->transform());
    overlay->SetUniqueId("DailyCallout");
    callout->_viewObject = overlay;
    callout->_loadOption = UIViewCache::UIViewLoadOption::Global;
    engine::detail::EnableDataAsset(*callout);
    auto& landing = Make<GameModeSelectController>();
    landing.Services = &services;
    landing._ftueDailyRaceIntroductionOverlayController = callout;
    Open(landing, LandingView());
    RunUntilIdle();
    Step();
    ASSERT_TRUE(callout->HasFocus());
    // The overlay received a name and had to find the object in the running hierarchy. A null
    // target would mean that the search failed, so it is ruled out before the name is read.
    ASSERT_NE(callout->View()->Target(), nullptr);
    EXPECT_EQ(callout->View()->Target()->name(), "DailyButton");
}

TEST_F(LandingTest, WithNoEventRunningTheDailyPressDoesNothingAndBackAsksToQuit) {
    tutorials.completed = {PlayerData::Tutorials::League_Introduction, PlayerData::Tutorials::Daily_Introduction};
    auto& landing = Make<GameModeSelectController>();
    landing.Services = &services;
    landing.SetBackHandler(BackHandlerType::Code);
    Open(landing, LandingView());
    // Schedule is not called here, so the title data has no event at all. The button is shown as
    // locked and its press must post nothing.
    EXPECT_TRUE(Daily(landing).locked);
    Daily(landing).button->onClick.Invoke();
    EXPECT_TRUE(host.events.empty());
    EXPECT_EQ(landing.View()->GarageState(), "Default");
    engine::Input::PressBackButton();
    Step();
    EXPECT_EQ(host.events, (std::vector<std::string>{"landing 4"}));
}

// ---- Built views, pressed through the event system ----

class BuiltViewsTest : public MenuScreensTest {
protected:
    // Presses here go through the event system and so depend on where a button lies on the screen.
    // The resolution is fixed before any view is built, and the driver is created last because it
    // needs both the manager and the input module.
    explicit BuiltViewsTest(std::filesystem::path assetRoot = test::AssetFixtures()) : MenuScreensTest(std::move(assetRoot)) {
        engine::Screen::Reset();
        engine::Screen::SetResolution(1000, 2000);
        input = engine::GameObject::Create("EventSystem")->AddComponent<engine::InputModule>();
        driver = std::make_unique<ScreenDriver>(*manager, *input);
    }
    // The screen size is global, so it is put back for the tests that follow.
    ~BuiltViewsTest() override { engine::Screen::Reset(); }
    // Presses the named button and then runs a frame for the effects. The result tells whether the
    // press landed, which is separate from whether the screen acted on it: a locked tier still
    // returns true.
    bool Press(const std::string& button) {
        const bool pressed = driver->Press(button);
        Step();
        return pressed;
    }

    engine::InputModule* input = nullptr;
    // Holds references to the manager and the input module. As a member of the derived class it is
    // destroyed before the base destructor shuts the manager down.
    std::unique_ptr<ScreenDriver> driver;
};

TEST_F(BuiltViewsTest, TheLeagueHintShowsOnTheFirstRunTakesNoTouchAndHoldsBackOnlyUntilItGoes) {
    // Overlays live until the manager has shut down.
    overlays.push_back(std::make_unique<FirstRunHintOverlayController>());
    auto& hint = static_cast<FirstRunHintOverlayController&>(*overlays.back());
    hint.SetName("LeagueHint");
    engine::GameObject* hintRoot = Child(templates, "LeagueHint");
    // A text over the whole screen: were it to take touches, no button could be pressed.
    auto* hintRect = static_cast<engine::RectTransform*>(hintRoot->transform());
    // The anchors stretch the text from corner to corner, so it covers the button that is pressed
    // below.
    hintRect->SetAnchorMin({0.0f, 0.0f});
    hintRect->SetAnchorMax({1.0f, 1.0f});
    hintRoot->AddComponent<LocalisedText>()->_stringId = "LEAGUE_HINT";
    hint._viewObject = hintRoot->AddComponent<UIView>();
    hint._viewObject->SetUniqueId("LeagueHint");
    engine::detail::EnableDataAsset(hint);

    struct Case {
        std::vector<PlayerData::Tutorials> done;
        bool shown;
    };
    // The same hint object serves both rounds, so the second also shows that a hint that has run
    // once does not come back when its step is done.
    for (const Case& c : {Case{{}, true}, Case{{PlayerData::Tutorials::League_Introduction}, false}}) {
        tutorials.completed = c.done;
        host.events.clear();
        auto& landing = Make<GameModeSelectController>();
        landing.Services = &services;
        landing.SetBackHandler(BackHandlerType::Code);
        landing._ftueOverlayController = &hint;
        // The flag becomes part of the name, giving "Landing1" and then "Landing0", so each round
        // gets a view with its own id.
        Open(landing, BuildGameModeSelectView(*templates->transform(), "Landing" + std::to_string(c.shown)));
        for (int frame = 0; frame < 3; ++frame) Step();
        ASSERT_EQ(hint.HasFocus(), c.shown) << c.shown;
        if (c.shown) {
            engine::Input::PressBackButton();
            Step();
            EXPECT_TRUE(host.events.empty());  // refused while the hint shows
            // The press must reach the button underneath although the hint has the focus. The hint
            // blocks Back and nothing else.
            EXPECT_TRUE(Press("StoreButton"));
            EXPECT_EQ(host.events, std::vector<std::string>{"infobar 3/-1"});
            host.events.clear();
            // It goes by itself after its time.
            for (float shown = 0.0f; shown < hint._showDuration + 0.5f; shown += 1.0f / 30.0f) Step();
            RunUntilIdle();
            EXPECT_TRUE(hint.Hidden());
        }
        engine::Input::PressBackButton();
        Step();
        // Both rounds end alike: with the hint gone or never shown, Back asks the host again. The
        // events were cleared after the store press, so this is the single entry.
        EXPECT_EQ(host.events, std::vector<std::string>{"landing 4"}) << c.shown;
        Close(landing);
    }
}

TEST_F(BuiltViewsTest, TheLandingAndGridButtonsTakeClicks) {
    tutorials.completed = {PlayerData::Tutorials::League_Introduction, PlayerData::Tutorials::Daily_Introduction,
                           PlayerData::Tutorials::Challenges_Unlocked, PlayerData::Tutorials::Challenges_Widget};
    auto& landing = Make<GameModeSelectController>();
    landing.Services = &services;
    Open(landing, BuildGameModeSelectView(*templates->transform(), "Landing"));
    EXPECT_TRUE(Press("CampaignButton"));
    EXPECT_TRUE(Press("StoreButton"));
    EXPECT_EQ(host.events, (std::vector<std::string>{"landing 1", "infobar 3/-1"}));
    Close(landing);

    auto& grid = Make<RegionSelectGridController>();
    grid.Services = &services;
    grid._trackSelectTransition = Tagged("tracks");
    Open(grid, BuildRegionSelectGridView(*templates->transform(), "Regions", 1, 2));
    EXPECT_TRUE(Press("Region0Tier1"));  // locked
    EXPECT_EQ(PendingTag(grid), "none");
    // Uses the driver directly and not Press, because Press would run a frame in which the manager
    // could take up the request before its tag is read. The locked tier above can afford the extra
    // frame, as no request is expected there.
    EXPECT_TRUE(driver->Press("Region0Tier0"));
    EXPECT_EQ(PendingTag(grid), "tracks");
    Close(grid);

    // SeenEvents already has a value at this point, since the visit to the region grid recorded
    // the easy tier's unlock. Without that visit it would have to be given one first.
    menu.SeenEvents->insert_or_assign(title.FindTrack("usa_easy_01")->UnlockEventKey(), true);
    menu.SeenEvents->insert_or_assign(title.FindTrack("usa_easy_02")->UnlockEventKey(), true);
    auto& tracks = Make<TrackGridSelectController>();
    tracks.Services = &services;
    tracks._previewRaceTransition = Tagged("preview");
    tracks._trackUnavailableTransition = Tagged("notice");
    Open(tracks, BuildTrackGridSelectView(*templates->transform(), "Tracks", 5));
    // Button names count from zero: "Track3" is the fourth track, which lies behind a locked one,
    // and "Track1" is usa_easy_02, which is open.
    EXPECT_TRUE(driver->Press("Track3"));
    EXPECT_EQ(PendingTag(tracks), "notice");
    tracks.ClearTransitions();
    EXPECT_TRUE(driver->Press("Track1"));
    EXPECT_EQ(PendingTag(tracks), "preview");
    EXPECT_EQ(menu.SelectionState.SelectedTrack, "usa_easy_02");
}

// ---- The authored paged view and click-to-continue view ----

class AuthoredViewsTest : public BuiltViewsTest {
protected:
    // Runs on the real content folder instead of the test fixtures. The component types have to be
    // registered before an authored view is loaded, so that its data can be turned into
    // components.
    AuthoredViewsTest() : BuiltViewsTest(KILN_CONTENT_DIR) {
        RegisterUIViewComponents();
        RegisterPlayablesComponents();
        RegisterWidgetTypes();
        RegisterMenuScreenTypes();
        RegisterDialogTypes();
    }
    template <typename TView>
    TView* Authored(const std::string& address) {
        // Loads asynchronously but waits for the result, so the caller gets a finished view
        // parented under the inactive templates. Null comes back both when loading fails and when
        // the object lacks the wanted component, so callers assert before using it.
        engine::AssetHandle<engine::GameObject> handle = assetSystem->InstantiateAsync(address, templates->transform());
        handle.WaitForCompletion();
        engine::GameObject* object = handle.Result();
        return object != nullptr ? object->GetComponent<TView>() : nullptr;
    }
};

TEST_F(AuthoredViewsTest, TheAuthoredPagedViewPagesByItsButtonsAndClosesPastTheLastPage) {
    auto& paged = Make<PagedViewController>();
    for (const char* id : {"PAGE_A", "PAGE_B"}) {
        PagedViewController::Page page;
        page.StringId = id;
        paged._pages.push_back(page);
    }
    paged.SetBackHandler(BackHandlerType::Transition);
    paged.BackTransition().TransitionType = UITransitionType::RemoveSelf;
    auto* authored = Authored<PaginatedView>("UI/Menu/PaginatedView");
    ASSERT_NE(authored, nullptr) << ::testing::PrintToString(Reports());
    Open(paged, authored);
    PaginatedView& view = *paged.View();
    ASSERT_TRUE(view._text);
    EXPECT_EQ(view._text->StringId(), "PAGE_A");

    // No change animation is authored: each press shows its page at once.
    struct Case {
        const char* button;
        const char* shown;
    };
    // The order forms a walk: forward to the second page, back to the first by its button, then to
    // the second again. It ends on the last page, which is where the final press on the continue
    // button must close the screen.
    for (const Case& c : {Case{"ContinueButton", "PAGE_B"}, Case{"Page0", "PAGE_A"}, Case{"Page1", "PAGE_B"}}) {
        EXPECT_TRUE(Press(c.button)) << c.button;
        EXPECT_EQ(view._text->StringId(), c.shown) << c.button;
    }
    EXPECT_EQ(view.PageIndex(), 1);
    EXPECT_TRUE(Press("ContinueButton"));
    RunUntilIdle();
    EXPECT_EQ(paged.State(), ViewState::Orphaned);
}

TEST_F(AuthoredViewsTest, TheAuthoredClickToContinueViewTakesItsExitAtTheFirstKey) {
    auto& click = Make<ClickToContinueController>();
    click._transition.TransitionType = UITransitionType::RemoveSelf;
    auto* authored = Authored<UIAnimatedView>("UI/Menu/ClickToContinueView");
    ASSERT_NE(authored, nullptr);
    Open(click, authored);
    // Three frames without a key show that the screen does not leave by itself. The key after them
    // is then what triggers the exit.
    for (int frame = 0; frame < 3; ++frame) Step();
    EXPECT_EQ(click.State(), ViewState::HasFocus);
    engine::Input::PressKey(engine::KeyCode::Space);
    RunUntilIdle();
    EXPECT_EQ(click.State(), ViewState::Orphaned);
}

}  // namespace
}  // namespace kiln
