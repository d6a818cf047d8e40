/*
 * Tests the single-car preview and the review screen against real assets loaded from the content
 * directory. The fixture registers the component types, restarts the sound engine, waits for the
 * loader asset and creates a preview that has no loader yet, so the test decides when it gets one.
 * Requests to the preview need frames to take effect, which is why calls and checks are separated
 * by Frames. Sound and GUI state is static and shared between tests, so it is reset on the way in
 * or out.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/assets/AssetSystem.h"
#include "engine/audio/SoundEngine.h"
#include "engine/ui/ImmediateGui.h"
#include "engine/ui/Screen.h"
#include "tests/engine/SceneTestSupport.h"
#include "vehicles/Vehicle.h"
#include "race/RaceRegistration.h"
#include "vehicles/VehicleComponents.h"
#include "vehicles/VehicleLoader.h"
#include "vehicles/VehiclePreview.h"

namespace kiln {
namespace {

class VehiclePreviewTest : public engine::test::SceneTest {
protected:
    VehiclePreviewTest() {
        RegisterVehicleComponents();
        RegisterRaceComponents();
        engine::SoundEngine::Reset();
        engine::SoundEngine::Initialize();
        assets = std::make_unique<engine::AssetSystem>(KILN_CONTENT_DIR);
        loaderHandle = assets->LoadAssetAsync<VehicleLoader>("Data/VehicleLoader");
        loaderHandle.WaitForCompletion();
        preview = engine::GameObject::Create("Preview")->AddComponent<VehiclePreview>();
    }
    ~VehiclePreviewTest() override {
        engine::ImmediateGui::Reset();
        engine::SoundEngine::Reset();
    }

    // Everything but the body paint is fixed, so two setups made here differ in paint alone and
    // describe the same car.
    static ReadOnlyVehicleSetup Setup(const std::string& paint) {
        VehicleSetupData data;
        data.BodyPaint = paint;
        data.WheelRims = std::string("rims_sport");
        data.WheelPaint = std::string("wheelpaint_black");
        return ReadOnlyVehicleSetup("muscle_bruiser", "muscle", data);
    }
    void Frames(int count = 30) {
        for (int i = 0; i < count; ++i) Frame();
    }

    // Members are destroyed in reverse order, so the handle goes before the asset system it came
    // from. Keep this order.
    std::unique_ptr<engine::AssetSystem> assets;
    engine::AssetHandle<VehicleLoader> loaderHandle;
    VehiclePreview* preview = nullptr;
};

TEST_F(VehiclePreviewTest, ShowsOneCarReDressesItAndUnloadsIt) {
    // Without a loader, or before a car is shown, nothing happens.
    preview->LoadCar(Setup("paint_red"));
    preview->Loader = loaderHandle.Result();
    preview->Apply(Setup("paint_blue"));
    preview->UnloadCar();
    // Thirty frames give any request left over from the calls above time to finish, so a null
    // vehicle afterwards means that none was pending.
    Frames();
    EXPECT_EQ(preview->LoadedVehicle(), nullptr);

    preview->LoadCar(Setup("paint_red"));
    Frames();
    Vehicle* car = preview->LoadedVehicle();
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(static_cast<int>(car->Visuals()->DisplayMode()), static_cast<int>(VehicleLoader::VehicleTypes::Preview));
    preview->LoadCar(Setup("paint_white"));  // one car at a time
    Frames();
    // Comparing pointers shows that the first instance is still the loaded one; the paint is not
    // checked until Apply has run.
    EXPECT_EQ(preview->LoadedVehicle(), car);
    preview->Apply(Setup("paint_blue"));
    Frames();
    EXPECT_EQ(car->VehicleSetup()->GetCategoryItemId(VehicleCustomisationCategory::BodyPaint), "paint_blue");
    preview->UnloadCar();
    Frames(2);
    EXPECT_EQ(preview->LoadedVehicle(), nullptr);
    // The count is held by the loader, so zero shows that the instance was given back there and
    // not merely forgotten by the preview.
    EXPECT_EQ(loaderHandle.Result()->LiveInstanceCount(), 0);
}

TEST_F(VehiclePreviewTest, ReviewButtonsGoByNameAndTheFirstTemplateIsShownFirst) {
    std::vector<engine::AssetHandle<engine::GameObject>> templates;
    engine::GameObject* reviewObject = engine::GameObject::Create("Review");
    // The object stays inactive until its templates and spawn point are filled in, so activation
    // finds them ready.
    reviewObject->SetActive(false);
    auto* review = reviewObject->AddComponent<VehicleReview>();
    for (const char* id : {"rally_hornet", "muscle_bruiser", "reference_rally"}) {
        templates.push_back(assets->LoadAssetAsync<engine::GameObject>(id));
        review->VehicleTemplates.emplace_back(templates.back().WaitForCompletion());
    }
    review->SpawnPoint = engine::GameObject::Create("Spawn")->transform();
    reviewObject->SetActive(true);
    Frame();
    EXPECT_TRUE(engine::SoundEngine::IsBankLoaded("In_Game"));
    // The shown car follows the order of the template list, while the buttons below are sorted by
    // name, so the first button is not the car shown.
    EXPECT_EQ(review->ShownVehicleId(), "rally_hornet");
    ASSERT_NE(review->ShownVehicle(), nullptr);

    engine::Screen::SetResolution(1600, 1200);
    engine::ImmediateGui::Draw();
    const auto& buttons = engine::ImmediateGui::Elements();
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(buttons[0].text, "muscle_bruiser");
    EXPECT_EQ(buttons[1].text, "rally_hornet");
    EXPECT_FALSE(buttons[1].enabled);  // the car shown
    EXPECT_EQ(buttons[2].text, "reference_rally");
    EXPECT_EQ(buttons[0].scale, engine::Vector3(2.0f, 2.0f, 1.0f));

    // The Ref outlives the car it points to and can report its death. The press is handled inside
    // Draw, with no frame in between.
    const engine::Ref<engine::GameObject> before(review->ShownVehicle());
    engine::ImmediateGui::QueuePress("reference_rally");
    engine::ImmediateGui::Draw();
    EXPECT_EQ(review->ShownVehicleId(), "reference_rally");
    EXPECT_FALSE(before.IsAlive());

    EXPECT_EQ(engine::SoundEngine::BankReferenceCount("In_Game"), 1);
    // Destroying at once lets the bank count be checked without a frame, and takes the review away
    // before the templates it refers to are released.
    engine::Object::DestroyImmediate(reviewObject);
    EXPECT_EQ(engine::SoundEngine::BankReferenceCount("In_Game"), 0);
    engine::Screen::Reset();
    for (auto& handle : templates) handle.Release();
}

}  // namespace
}  // namespace kiln
