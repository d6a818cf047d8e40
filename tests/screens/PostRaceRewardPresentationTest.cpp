/*
 * Checks what the player is shown for a reward and what is held in memory for it: an item's icon,
 * a currency thumbnail, localised texts and the consume animation of a reward widget. The fixture
 * writes a small content folder, lays an asset system and a resource manager over it, and links
 * the item splash to the splash queue. Tests launch a screen, advance frames until a state is
 * reached, and then compare the view with the resource manager and the asset reference counts.
 * Loads finish over frames, so results have to be waited for and cannot be read straight after a
 * launch.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/app/ApplicationServices.h"
#include "core/resources/AddressableAssetResourceInterface.h"
#include "core/resources/ResourceManager.h"
#include "data/LocalisationData.h"
#include "engine/assets/AssetSystem.h"
#include "engine/assets/DataAsset.h"
#include "engine/rendering/Texture2D.h"
#include "screens/postrace/PostRaceRoot.h"
#include "screens/postrace/RewardSplash.h"
#include "screens/postrace/RewardWidgets.h"
#include "ui/widgets/LocalisedText.h"
#include "tests/screens/PostRaceFixture.h"
#include "vehicles/VehicleCustomisationData.h"

namespace kiln::test {
namespace {

// The item's icon path and the address the resource manager loads it by.
constexpr const char* IconPath = "UI-Customisation_BodyPaint/paint_red_thumbnail";
constexpr const char* IconAddress = "paint_red_thumbnail";

// Application data that holds only the texts of the current language.
class TextsOnly final : public IDataManager {
public:
    LocalisationData texts;
    void Initialize() override {}
    void CreateInstances() override {}
    void DestroyInstances() override {}
    void Update(float) override {}
    engine::Reflected* FindInstance(const std::type_info& type) const override {
        // The lookup is const but hands out a mutable pointer, hence the cast. Asking for another
        // type gives null, so code under test sees an application that has texts and nothing else.
        return type == typeid(LocalisationData) ? const_cast<LocalisationData*>(&texts) : nullptr;
    }
    Serializable* GetSerializable(const std::string&) const override { return nullptr; }
    Database* GetDatabase(const std::string&) const override { return nullptr; }
};

// A content folder with one item icon, the resource manager over it and the
// splash queue with the customisation splash, for the paint item "paint_red".
class PostRaceRewardPresentationTest : public PostRaceTest {
protected:
    PostRaceRewardPresentationTest() {
        const std::filesystem::path content = folder.Path() / "content";
        std::filesystem::create_directories(content / "UI-Customisation_BodyPaint");
        const std::string file = std::string(IconPath) + ".png";
        std::filesystem::copy_file(std::filesystem::path(KILN_FIXTURES_DIR) / "assets" / "Icons" / "coin.png",
                                   content / file);
        // This image lies at the root of the content folder, while the cash panel test loads it
        // under a "UI-Rewards/" path. That works because the catalogue address is the last part of
        // the path, without the folder.
        std::filesystem::copy_file(std::filesystem::path(KILN_FIXTURES_DIR) / "assets" / "Icons" / "gem.png",
                                   content / "Thumbnail_StoreCurrencyEC_256.png");
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the asset system is created over the folder.
        std::ofstream(content / "catalogue.json")
            << R"({ "version": 1, "assets": { ")" << file << R"(": { "address": ")" << IconAddress << R"(" },)"
            << R"( "Thumbnail_StoreCurrencyEC_256.png": { "address": "Thumbnail_StoreCurrencyEC_256" } } })";
        assets = std::make_unique<engine::AssetSystem>(content);
        // The loader goes in before the manager is initialised. It is also kept as a member so
        // that a test can start a load on it directly.
        resources._resourceInterfaces.push_back(loader);
        resources.Initialize();

        VehicleCustomisationData::CustomisationItemData paint;
        paint.Category = VehicleCustomisationCategory::BodyPaint;
        engine::OrderedMap<std::string, VehicleCustomisationData::CustomisationItemData> items;
        // The id has to match the one the tests put in the queue. Together with the body paint
        // category it leads to the icon path "UI-Customisation_BodyPaint/paint_red_thumbnail".
        items.insert_or_assign("paint_red", paint);
        catalogue.SetSourceData({}, std::move(items));
        catalogue.RebuildForTests();

        Prepare(queue, "RewardSplash");
        Prepare(item, "ItemSplash");
        queue._visualCustomisationRewardSplashController = &item;
        item.Data.Customisation = &catalogue;
        item.Data.Title = &title;
        item.Data.Resources = &resources;
    }
    ~PostRaceRewardPresentationTest() override { ShutdownScreens(); }

    template <typename T>
    void Prepare(T& screen, const std::string& name) {
        screen.SetName(name);
        // The view type is read off the screen's own View() by stripping the pointer, so one
        // template gives each controller the view class it expects.
        screen._viewObject = MakeViewOf<std::remove_pointer_t<decltype(screen.View())>>(name);
        screen._loadOption = UIViewCache::UIViewLoadOption::Global;
        engine::detail::EnableDataAsset(screen);
    }
    bool Until(const std::function<bool()>& done, int limit = 60) {
        for (int i = 0; i < limit && !done(); ++i) Frame();
        return done();
    }
    std::string Logged() const {
        // Joins the captured log into one text, which is printed when the icon fails to arrive.
        std::string lines;
        for (const engine::LogLine& line : log.Lines()) lines += line.Message + "\n";
        return lines;
    }
    bool IconHeld() const { return resources.GetResource<engine::Texture2D>(IconPath) != nullptr; }

    // Held by pointer because the content folder must be filled in the constructor body before the
    // system can be created over it.
    std::unique_ptr<engine::AssetSystem> assets;
    std::shared_ptr<AddressableAssetResourceInterface> loader = std::make_shared<AddressableAssetResourceInterface>();
    ResourceManager resources;
    VehicleCustomisationData catalogue;
    RewardSplashController queue;
    VisualCustomisationRewardSplashController item;
};

TEST_F(PostRaceRewardPresentationTest, TheItemSplashShowsItsIconOnceLoadedAndReleasesItWhenItLeaves) {
    queue.VisualCustomisationItemIds = {"paint_red"};
    ScreensGuard guard{this};
    Launch(queue, nullptr);
    ASSERT_TRUE(Until([&] { return item.HasFocus(); }));
    // The image arrives after the splash came in.
    ASSERT_TRUE(Until([&] { return !item.LoadedAssetPath().empty(); })) << Logged();
    EXPECT_EQ(item.LoadedAssetPath(), IconPath);
    ASSERT_NE(item.View(), nullptr);
    EXPECT_NE(item.View()->Image, nullptr);
    EXPECT_TRUE(IconHeld());

    // The key dismisses the splash. Waiting for it to be orphaned matters, because the checks
    // below are about what is left after it has gone.
    engine::Input::PressKey(engine::KeyCode::Space);
    ASSERT_TRUE(Until([&] { return item.Orphaned(); }));
    EXPECT_FALSE(IconHeld());
    // Both sides are checked: the manager no longer finds the icon, and the asset system counts no
    // reference that would keep the image loaded.
    EXPECT_EQ(assets->ReferenceCount(IconAddress), 0);
    EXPECT_TRUE(item.LoadedAssetPath().empty());
    EXPECT_TRUE(item.ItemId.empty());
}

TEST_F(PostRaceRewardPresentationTest, AnIconThatArrivesAfterTheSplashLeftIsNotKept) {
    // Slows the load down so that the splash can gain focus and be dismissed while the image is
    // still on its way.
    assets->SetLoadDelay(IconAddress, 20);
    item.Data.RoutineHost = routineHost;  // the load outlives the splash's view
    queue.VisualCustomisationItemIds = {"paint_red"};
    ScreensGuard guard{this};
    Launch(queue, nullptr);
    ASSERT_TRUE(Until([&] { return item.HasFocus(); }));
    ASSERT_TRUE(item.LoadedAssetPath().empty());
    ASSERT_EQ(assets->ReferenceCount(IconAddress), 1);  // its load is under way
    engine::Input::PressKey(engine::KeyCode::Space);
    ASSERT_TRUE(Until([&] { return item.Orphaned(); }));
    Frames(30);  // the load completes now
    EXPECT_FALSE(IconHeld());
    EXPECT_EQ(assets->ReferenceCount(IconAddress), 0);
    EXPECT_TRUE(item.LoadedAssetPath().empty());
    // The view may already be gone by now. Either no view or a view without an image passes.
    EXPECT_EQ(item.View() != nullptr ? item.View()->Image : nullptr, nullptr);
}

TEST_F(PostRaceRewardPresentationTest, ScreenTextsComeFromTheApplicationsLanguageWithoutAFunctionOfTheirOwn) {
    ScreensGuard guard{this};
    Launch(queue, nullptr);
    auto texts = std::make_shared<TextsOnly>();
    texts->texts.AddLocalisationStrings({{"CONNECTION_ERROR", "No connection"}});
    // Passing no function makes the lookup fall back on these application texts, where the error
    // id resolves to "No connection".
    applicationObject->GetComponent<KilnApplication>()->_applicationData = texts;
    EXPECT_EQ(LocaliseFor(queue, nullptr, ClaimRewardsController::NetworkErrorStringId), "No connection");
    // A function of the screen's own comes first.
    EXPECT_EQ(LocaliseFor(queue, [](const std::string& id) { return "own " + id; }, "X"), "own X");
    // Takes the test's data out of the application again before the fixture is torn down.
    applicationObject->GetComponent<KilnApplication>()->_applicationData = nullptr;
}

TEST_F(PostRaceRewardPresentationTest, TheCashRewardPanelShowsTheCurrencyThumbnailTheAmountAndThePrize) {
    // The thumbnail is loaded up front and given five frames to arrive, because the panel looks it
    // up in the resource manager when it is shown.
    routineHost->StartRoutine(loader->Load<engine::Texture2D>("UI-Rewards/Thumbnail_StoreCurrencyEC_256"));
    Frames(5);
    CashRewardViewController panel;
    Prepare(panel, "CashReward");
    CashRewardView* view = panel._viewObject.Get() != nullptr ? dynamic_cast<CashRewardView*>(panel._viewObject.Get()) : nullptr;
    ASSERT_NE(view, nullptr);
    // Creates an object below the view, so that the widgets wired by hand belong to the same
    // hierarchy as the view that uses them.
    auto part = [&](const char* name) {
        auto* object = engine::GameObject::Create<engine::RectTransform>(name);
        object->transform()->SetParent(view->transform());
        return object;
    };
    view->_rewardThumbnail = part("Thumbnail")->AddComponent<engine::Image>();
    view->_rewardText = part("Reward")->AddComponent<LocalisedText>();
    view->_cashRewardText = part("Cash")->AddComponent<LocalisedText>();
    panel.Resources = &resources;
    // As the Pro Cup splash hands it over.
    dynamic_cast<ICurrencyRewardView&>(panel).SetCurrencyReward("EC", 40, 250);
    ScreensGuard guard{this};
    Launch(panel, nullptr);
    CashRewardView* shown = panel.View();
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(shown->_rewardThumbnail->sprite(), nullptr);
    EXPECT_EQ(shown->_rewardThumbnail->sprite()->name,
              resources.GetResource<engine::Texture2D>("UI-Rewards/Thumbnail_StoreCurrencyEC_256")->name());
    EXPECT_EQ(shown->_rewardText->StringId(), "CURRENCY_EC_X");
    EXPECT_EQ((*shown->_rewardText->Parameters())[0], 40.0f);
    EXPECT_EQ((*shown->_cashRewardText->Parameters())[0], 250.0f);
}

// A reward widget hears its player's "Event_Consumed" only while enabled.
TEST_F(PostRaceRewardPresentationTest, TheRewardWidgetConsumesOnItsPlayersEventWhileEnabled) {
    engine::GameObject* object = engine::GameObject::Create("Reward");
    // Stays inactive while the sequence and the segment player are put in place, so that the
    // components are enabled only when they are fully wired.
    object->SetActive(false);
    auto* player = object->AddComponent<PlayablesController>();
    auto sequence = std::make_shared<engine::SequenceAsset>();
    sequence->SetDuration(0.3);
    sequence->CreateMarkerTrack();
    sequence->markerTrack()->AddMarker<TimelineSegmentMarker>(0.0).Name = "State_Consume";
    // Lies inside the segment that starts at 0.0 and well before the end at 0.3, so playing
    // "State_Consume" passes it. The ten frames below are enough to reach it.
    sequence->markerTrack()->AddMarker<TimelineEventMarker>(0.05).Name = "Event_Consumed";
    player->_playables.push_back({"Main", engine::DirectorWrapMode::Hold, sequence});
    auto* widget = object->AddComponent<RewardWidget>();
    widget->_playablesController = SegmentPlayer{player, {}};
    object->SetActive(true);
    player->Load();

    int consumed = 0;
    widget->Consume([&] { ++consumed; });
    EXPECT_EQ(widget->_playablesController->Current, "State_Consume");
    Frames(10);
    EXPECT_EQ(consumed, 1);

    // While disabled the widget does not pass the event on, so the second callback never runs and
    // the count stays at 1.
    widget->SetEnabled(false);
    widget->Consume([&] { ++consumed; });
    Frames(10);
    EXPECT_EQ(consumed, 1);
    // The player and the widget are components of this object and go with it, so neither pointer
    // may be used afterwards.
    engine::Object::DestroyImmediate(object);
}

}  // namespace
}  // namespace kiln::test
