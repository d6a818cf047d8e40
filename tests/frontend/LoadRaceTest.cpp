// The menu's load-race screen in the screen framework (the canvas order while
// it comes in and goes out), and the load's first steps: the light scene it
// passes through, with the view cache following it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/app/KilnApplication.h"
#include "core/resources/AddressableAssetResourceInterface.h"
#include "core/resources/ResourceManager.h"
#include "data/Globals.h"
#include "data/TitleData.h"
#include "engine/rendering/Texture2D.h"
#include "race/RaceConfig.h"
#include "engine/assets/AssetReference.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Canvas.h"
#include "frontend/LoadRace.h"
#include "tests/frontend/DialogTestSupport.h"
#include "tests/support/AssetTestTypes.h"
#include "ui/dialogs/GenericDialogs.h"
#include "ui/views/UIAnimatedView.h"
#include "ui/views/UIViewCache.h"
#include "vehicles/VehicleComponents.h"

namespace kiln::test {
namespace {

class LoadRaceTest : public DialogTest {};

TEST_F(LoadRaceTest, TheCampaignLoadSitsBehindTheScreenItLeavesAndGoesOutInFront) {
    auto& load = Own<LoadCampaignRaceController>();
    Prepare(load, MakeView<UIAnimatedView>("LoadCampaignRaceView"));
    CloseOnBack(load);
    // The fixture's application does not run: the load's routines run on an object of their own.
    engine::GameObject* routines = engine::GameObject::Create<engine::RectTransform>("Routines");
    load.RoutineHost = routines->AddComponent<UIView>();
    Open(load);
    ASSERT_TRUE(load.HasFocus());
    engine::Canvas* canvas = load.View()->Canvas();
    ASSERT_NE(canvas, nullptr);
    EXPECT_TRUE(canvas->overrideSorting());
    EXPECT_EQ(canvas->sortingOrder(), -1);
    // Without a race to load, the steps before the loader run and end there.
    for (int frame = 0; frame < 120 && load.Sequence().LoadError().empty(); ++frame) Step();
    EXPECT_EQ(load.Sequence().LoadError(), "no race config");
    Back();
    EXPECT_TRUE(opener->HasFocus());
    EXPECT_EQ(canvas->sortingOrder(), 1);
    engine::Object::DestroyImmediate(routines);
}

// Coming in, the load takes the track's icon from the shipped content and lets
// the track screens' pictures go; going out, it gives the icon back.
TEST_F(LoadRaceTest, TheLoadHoldsTheTracksIconAndUnloadsTheTrackScreensPictures) {
    auto resources = std::make_shared<ResourceManager>();
    auto sprites = std::make_shared<AddressableAssetResourceInterface>();
    resources->_resourceInterfaces.push_back(sprites);
    resources->Initialize();
    application->_resourceManager = resources;
    engine::GameObject* routines = engine::GameObject::Create<engine::RectTransform>("Routines");
    UIView* routineHost = routines->AddComponent<UIView>();
    // What the menu's track screens hold when a race is chosen.
    routineHost->StartRoutine(sprites->LoadAll<engine::Texture2D>(std::string(Globals::UITrackMenuDataResourceKey), {}));
    for (int frame = 0; frame < 10; ++frame) Step();
    ResourceManager::ResourceCollection* pictures = nullptr;
    ASSERT_TRUE(resources->TryGetCollection(std::string(Globals::UITrackMenuDataResourceKey), pictures));
    ASSERT_FALSE(pictures->IsEmpty());

    TitleData title;
    TitleData::Fields fields;
    fields.RegionData.insert_or_assign("usa", TitleData::RegionData{});
    TitleData::TierData tier;
    tier.RegionId = "usa";
    fields.TierData.insert_or_assign("easy", tier);
    TitleData::TrackData track;
    track.RegionId = "usa";
    track.TierId = "easy";
    track.SceneName = "usa_easy_01";
    fields.TrackData.insert_or_assign("usa_easy_01", track);
    title.SetBoundFields(std::move(fields));
    title.OnRefreshed();
    auto config = std::make_shared<RaceConfig>();
    config->TrackId = "usa_easy_01";

    auto& load = Own<LoadCampaignRaceController>();
    Prepare(load, MakeView<UIAnimatedView>("LoadCampaignRaceView"));
    CloseOnBack(load);
    load.RoutineHost = routineHost;
    load.Title = &title;
    load.SetRaceConfig(config);
    Open(load);
    for (int frame = 0; frame < 10; ++frame) Step();
    EXPECT_EQ(load.TrackIconHandle().Status(), engine::AsyncOperationStatus::Succeeded);
    EXPECT_NE(dynamic_cast<engine::Texture2D*>(load.TrackIconHandle().Result()), nullptr);
    EXPECT_FALSE(resources->TryGetCollection(std::string(Globals::UITrackMenuDataResourceKey), pictures));
    Back();
    EXPECT_FALSE(load.TrackIconHandle().IsValid());
    application->_resourceManager.reset();
    engine::Object::DestroyImmediate(routines);
}

class RaceLoadSequenceTest : public AssetTest {
protected:
    RaceLoadSequenceTest() : AssetTest(std::filesystem::path(KILN_CONTENT_DIR)) {
        RegisterUIViewComponents();
        // The test's transition scene is the thumbnail scene, whose settings are a car component.
        RegisterVehicleComponents();
        // The application is only the registry here: it does not start.
        applicationObject = engine::GameObject::Create("Application");
        applicationObject->SetActive(false);
        engine::Object::DontDestroyOnLoad(applicationObject);
        application = applicationObject->AddComponent<KilnApplication>();
        keep = engine::GameObject::Create<engine::RectTransform>("Kept");
        engine::Object::DontDestroyOnLoad(keep);
        host = keep->AddComponent<UIView>();
        cache = keep->AddComponent<UIViewCache>();
    }
    ~RaceLoadSequenceTest() override {
        engine::Object::DestroyImmediate(keep);
        engine::Object::DestroyImmediate(applicationObject);
    }

    engine::GameObject* applicationObject = nullptr;
    engine::GameObject* keep = nullptr;
    KilnApplication* application = nullptr;
    UIView* host = nullptr;
    UIViewCache* cache = nullptr;
};

TEST_F(RaceLoadSequenceTest, ATransitionSceneReplacesTheMenusAndTheViewCacheFollowsIt) {
    cache->CurrentScene = "Menu";
    RaceLoadSequence sequence;
    RaceLoadSequence::Host settings;
    settings.Application = application;
    settings.RoutineHost = host;
    settings.ViewCache = cache;
    settings.TransitionScene = engine::AssetReference("Thumbnails/ThumbnailScene");
    sequence.Start(settings);
    for (int frame = 0; frame < 200 && sequence.LoadError().empty(); ++frame) Frame();
    EXPECT_EQ(sequence.LoadError(), "no race config") << ::testing::PrintToString(Reports());
    EXPECT_EQ(engine::SceneManager::GetActiveScene().name(), "ThumbnailScene");
    EXPECT_EQ(cache->CurrentScene, "ThumbnailScene");
}

}  // namespace
}  // namespace kiln::test
