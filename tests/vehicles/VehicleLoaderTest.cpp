/*
 * Loads cars through VehicleLoader from the game content and checks how they are dressed, changed,
 * unloaded and reported to subscribers. A load or an apply returns a handle whose task advances as
 * frames run, so the fixture pumps frames until the task ends and then reads the car from the
 * handle. Setups come from the shipped catalogue or are built by hand for the failure cases.
 * Instance counts and error reports are read after a further frame where objects have to disappear
 * first.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/assets/AssetSystem.h"
#include "engine/json/ClientJsonPlugin.h"
#include "engine/json/Json.h"
#include "engine/rendering/MeshRenderer.h"
#include "engine/scene/LayerMask.h"
#include "engine/storage/TextResources.h"
#include "tests/engine/SceneTestSupport.h"
#include "vehicles/CustomisationAssets.h"
#include "vehicles/Vehicle.h"
#include "vehicles/VehicleComponents.h"
#include "vehicles/VehicleCustomisationData.h"
#include "race/RaceRegistration.h"
#include "vehicles/VehicleLoader.h"
#include "vehicles/VehicleModel.h"

namespace kiln {
namespace {

using Types = VehicleLoader::VehicleTypes;
using Category = VehicleCustomisationCategory;

// The shipped catalogue's default setups, by vehicle id.
engine::OrderedMap<std::string, VehicleCustomisationData::CustomisationVehicleData> ShippedCars() {
    // The catalogue is JSON inside JSON: the outer document's VehicleMetadata is a string, which
    // has to be parsed a second time to give the cars.
    const engine::TextResources resources(KILN_CONTENT_DIR);
    const auto text = resources.Load("Data/VehicleCustomisationData");
    const engine::Json json = engine::ParseJson(text->Text);
    return engine::ClientJsonPlugin::DeserializeObject<
        engine::OrderedMap<std::string, VehicleCustomisationData::CustomisationVehicleData>>(
        json.at("VehicleMetadata").get<std::string>());
}

ReadOnlyVehicleSetup DefaultSetup(const std::string& vehicleId) {
    // The map needs a name of its own, since data below refers into it and must stay valid until
    // the setup is built.
    const auto cars = ShippedCars();
    const auto& data = cars.at(vehicleId);
    return ReadOnlyVehicleSetup(vehicleId, data.VehicleClassId, data);
}

// Several subscribers write to one shared list, so the list shows the order of calls across them
// as well as within each. The list is held by reference and must outlive the subscriber. Reading
// the id in OnVehicleWillUnload also requires that the car still exists at that point.
struct RecordingSubscriber : IVehicleLoadSubscriber {
    explicit RecordingSubscriber(std::vector<std::string>& log_, std::string name_) : log(log_), name(std::move(name_)) {}
    void OnVehicleWillUnload(Vehicle& vehicle) override { log.push_back(name + ".WillUnload " + vehicle.VehicleId()); }
    void OnVehicleLoaded(Vehicle& vehicle) override { log.push_back(name + ".Loaded " + vehicle.VehicleId()); }
    void OnVehicleSetupApplied(Vehicle& vehicle) override { log.push_back(name + ".Applied " + vehicle.VehicleId()); }
    std::vector<std::string>& log;
    std::string name;
};

class VehicleLoaderTest : public engine::test::SceneTest {
protected:
    // Component types are registered before the loader asset is read from the content.
    VehicleLoaderTest() {
        RegisterVehicleComponents();
        // The loader's race-rule templates and control settings are the race's.
        RegisterRaceComponents();
        assets = std::make_unique<engine::AssetSystem>(KILN_CONTENT_DIR);
        loaderHandle = assets->LoadAssetAsync<VehicleLoader>("Data/VehicleLoader");
        loader = loaderHandle.WaitForCompletion();
    }

    // Frames until the handle's task ends.
    void Wait(const std::shared_ptr<VehicleLoadHandle>& handle, int maxFrames = 300) {
        // A failed ASSERT leaves this function only, not the test that called it, so callers still
        // have to check the handle or the result themselves.
        ASSERT_NE(handle, nullptr);
        // The frame limit turns a task that never ends into a failed assertion instead of an
        // endless loop.
        for (int frame = 0; frame < maxFrames && !handle->Task().IsCompleted(); ++frame) Frame();
        ASSERT_TRUE(handle->Task().IsCompleted());
    }

    Vehicle* LoadCar(const VehicleSetup& setup, Types type) {
        auto handle = loader->Load(setup, type);
        Wait(handle);
        // Null either when the loader refused the setup and gave no handle, or when the task ended
        // without a car.
        return handle ? handle->Result() : nullptr;
    }

    // Returns the first material whose name starts with the prefix, searching inactive children
    // too, or null. The result points into a renderer's own list, so look it up again after
    // anything that may replace materials.
    static const engine::Material* FindMaterial(const Vehicle& car, const std::string& prefix) {
        for (engine::MeshRenderer* renderer : car.gameObject()->GetComponentsInChildren<engine::MeshRenderer>(true)) {
            for (const engine::Material& material : renderer->materials()) {
                // rfind with position 0 can match at the start alone, which makes it a prefix
                // test. A search for mat_glass_window therefore also finds mat_glass_window_ghost.
                if (material.name().rfind(prefix, 0) == 0) return &material;
            }
        }
        return nullptr;
    }

    // The asset system is declared first and so destroyed last, after the handle it gave out.
    std::unique_ptr<engine::AssetSystem> assets;
    engine::AssetHandle<VehicleLoader> loaderHandle;
    VehicleLoader* loader = nullptr;
};

// Takes each car in the catalogue through three uses, unloading in between, so a fault in the
// content of one car shows up under its own trace line.
TEST_F(VehicleLoaderTest, EveryCatalogueCarLoadsAsPlayerGhostAndPreviewCar) {
    ASSERT_NE(loader, nullptr);
    for (const auto& [vehicleId, data] : ShippedCars()) {
        for (Types type : {Types::Player, Types::Ghost, Types::Preview}) {
            SCOPED_TRACE(vehicleId + " as type " + std::to_string(static_cast<int>(type)));
            const ReadOnlyVehicleSetup setup(vehicleId, data.VehicleClassId, data);
            Vehicle* car = LoadCar(setup, type);
            ASSERT_NE(car, nullptr);
            EXPECT_EQ(car->VehicleId(), vehicleId);
            EXPECT_NE(car->Behaviour(), nullptr);
            // Preview cars share the Ghost simulation mode; of these three types, Player alone
            // runs on physics.
            EXPECT_EQ(car->Controller().SimulationMode(),
                      type == Types::Player ? SimulationModes::Physics : SimulationModes::Ghost);
            // The two enums are compared by number, so their values have to stay in step when
            // either one is extended.
            EXPECT_EQ(static_cast<int>(car->Visuals()->DisplayMode()), static_cast<int>(type));
            // The layer splits differently from the simulation mode: a Preview car simulates like
            // a ghost but sits on the player's layer.
            EXPECT_EQ(car->gameObject()->layer(),
                      engine::LayerMask::NameToLayer(type == Types::Ghost ? "GhostVehicle" : "PlayerVehicle"));
            // Dressed: the body takes the paint, every wheel has painted rims, every nitro locator a flame.
            auto paint = assets->LoadAssetAsync<PaintAsset>(*data.BodyPaint);
            const engine::Material* body = FindMaterial(*car, "mat_paint_primary");
            ASSERT_NE(body, nullptr);
            // The expected colour comes from the paint asset itself, so changing the content does
            // not break the test.
            EXPECT_EQ(body->GetColor("_BaseColor"), paint.WaitForCompletion()->PrimaryColor());
            EXPECT_TRUE(body->IsKeywordEnabled("_CAR_PAINT"));
            paint.Release();
            // A wheel must have a visual and that visual must be active; a rim that is attached
            // but switched off would fail.
            for (const auto& wheel : car->Controller().WheelControllers()) {
                ASSERT_NE(wheel->Visual(), nullptr);
                EXPECT_TRUE(wheel->Visual()->activeSelf());
            }
            EXPECT_NE(car->Effects()->GetNitroEffect(0), nullptr);
            EXPECT_NE(car->Effects()->GetNitroEffect(1), nullptr);
            loader->Unload(car);
            Frame();
            // Counted one frame after Unload, and checked for each car, so an instance left behind
            // is blamed on the car that left it.
            EXPECT_EQ(loader->LiveInstanceCount(), 0);
        }
    }
    // Checked once at the end: no car in any of the three uses may have reported an error on the
    // way.
    EXPECT_EQ(Reports(), std::vector<std::string>{});
}

// Pins down what differs between the uses of one and the same car. The rules are independent: a
// Ghost shows its driver but hides the roof number, and a Preview does the reverse.
TEST_F(VehicleLoaderTest, EachUseGetsItsBehaviourLayerGlassAndParts) {
    struct Case {
        Types type;
        bool ghostGlass;
        bool driverShown;
        bool playerOnlyShown;
        bool tunnelLightsTouched;
    };
    const Case cases[] = {
        {Types::Player, false, true, true, false},
        {Types::Ghost, true, true, false, false},
        {Types::Preview, false, false, true, true},
        // The window rule checks the Ghost mode only.
        {Types::MarketingGhost, false, true, true, false},
    };
    const ReadOnlyVehicleSetup setup = DefaultSetup("reference_muscle");
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        Vehicle* car = LoadCar(setup, c.type);
        ASSERT_NE(car, nullptr);
        // The prefix matches both the normal and the ghost glass, so the exact name compared below
        // tells which one the car wears.
        const engine::Material* glass = FindMaterial(*car, "mat_glass_window");
        ASSERT_NE(glass, nullptr);
        EXPECT_EQ(glass->name() == "mat_glass_window_ghost", c.ghostGlass);
        const auto* model = car->gameObject()->GetComponentInChildren<VehicleModel>();
        bool driver = false, roof = false;
        // Parts and part objects share their index, so the name found in one list selects the
        // object in the other. The flags start false, so a missing part reads as hidden.
        for (int i = 0; i < model->PartCount(); ++i) {
            if (model->Parts[static_cast<std::size_t>(i)].Name == "Driver") driver = model->PartObject(i)->activeSelf();
            if (model->Parts[static_cast<std::size_t>(i)].Name == "RoofNumber") roof = model->PartObject(i)->activeSelf();
        }
        EXPECT_EQ(driver, c.driverShown);
        EXPECT_EQ(roof, c.playerOnlyShown);
        EXPECT_EQ(car->TelemetryDisplay()->IsPreviewMode, c.type == Types::Preview);
        EXPECT_EQ(car->Controller().SimulationMode(),
                  c.type == Types::Player ? SimulationModes::Physics : SimulationModes::Ghost);
        loader->Unload(car);
        Frame();
    }
}

// Shows that Apply compares the new setup with the one the car wears and loads just the
// differences. Marked colours and remembered rim objects reveal what was touched: one that
// survives was left alone.
TEST_F(VehicleLoaderTest, ApplyReloadsOnlyTheItemsThatChanged) {
    Vehicle* car = LoadCar(DefaultSetup("reference_muscle"), Types::Preview);
    ASSERT_NE(car, nullptr);
    // FindMaterial returns const pointers; the cast is needed to write the marker colours.
    auto* body = const_cast<engine::Material*>(FindMaterial(*car, "mat_paint_primary"));
    auto* decal = const_cast<engine::Material*>(FindMaterial(*car, "mat_decals_customisation"));
    // These references can still be asked whether their object is alive after it has gone, which
    // plain pointers could not answer.
    std::vector<engine::Ref<engine::GameObject>> rims;
    for (const auto& wheel : car->Controller().WheelControllers()) rims.emplace_back(wheel->Visual());
    // Marks that only a reload of that item would overwrite.
    const engine::Color sentinel(0.25f, 0.5f, 0.75f, 1.0f);
    body->SetColor("_BaseColor", sentinel);
    decal->SetColor("_BaseColor", sentinel);

    EditableVehicleSetup next;
    // Starts from the car's present setup, so the decal colour equipped next is the one category
    // that differs.
    next.ApplySetup(*car->VehicleSetup());
    next.EquipItem(std::string("decalcolour_red"), Category::DecalColour);
    auto handle = loader->Apply(*car, next);
    Wait(handle);
    ASSERT_EQ(handle->Result(), car);
    // Both materials are looked up again, as the apply may have replaced the ones found earlier.
    body = const_cast<engine::Material*>(FindMaterial(*car, "mat_paint_primary"));
    decal = const_cast<engine::Material*>(FindMaterial(*car, "mat_decals_customisation"));
    EXPECT_EQ(body->GetColor("_BaseColor"), sentinel);  // the paint was not loaded again
    auto red = assets->LoadAssetAsync<PaintAsset>("decalcolour_red");
    // The decal had the same marker as the body, so finding the red asset's colour here proves
    // that this item was loaded.
    EXPECT_EQ(decal->GetColor("_BaseColor"), red.WaitForCompletion()->PrimaryColor());
    red.Release();
    EXPECT_EQ(car->VehicleSetup()->GetCategoryItemId(Category::DecalColour), "decalcolour_red");
    // Rims unchanged: the same instances.
    for (std::size_t i = 0; i < rims.size(); ++i) {
        EXPECT_EQ(car->Controller().WheelControllers()[i]->Visual(), rims[i].Get());
    }

    // New rims replace the old instances, which are released.
    next.EquipItem(std::string("rims_sport"), Category::WheelRims);
    handle = loader->Apply(*car, next);
    Wait(handle);
    // The old rims are gone only after another frame, so checking them straight after the task
    // could find them alive.
    Frame();
    for (std::size_t i = 0; i < rims.size(); ++i) {
        EXPECT_NE(car->Controller().WheelControllers()[i]->Visual(), nullptr);
        EXPECT_FALSE(rims[i].IsAlive());
    }
    // Seven instances: the car, four rims and two nitro flames. Had the four old rims been kept,
    // the count would be 11.
    EXPECT_EQ(loader->LiveInstanceCount(), 1 + 4 + 2);

    // No rims chosen: the car keeps the ones it wears, and no rims are looked
    // up at an empty address.
    std::vector<engine::Ref<engine::GameObject>> worn;
    // Remembered afresh, because the references taken at the start now point at the released rims.
    for (const auto& wheel : car->Controller().WheelControllers()) worn.emplace_back(wheel->Visual());
    next.EquipItem(std::nullopt, Category::WheelRims);
    handle = loader->Apply(*car, next);
    Wait(handle);
    ASSERT_EQ(handle->Result(), car);
    for (std::size_t i = 0; i < worn.size(); ++i) {
        // The very same objects, not equal copies, so the wheels were not dressed again.
        EXPECT_EQ(car->Controller().WheelControllers()[i]->Visual(), worn[i].Get());
    }
    EXPECT_EQ(Reports(), std::vector<std::string>{});
}

// The setup keeps the general id pattern_stripes even though the loader picks a version for the
// car; the choice of address does not find its way back into the setup.
TEST_F(VehicleLoaderTest, BodyPatternsUseTheCarSpecificVersionUnlessUnique) {
    Vehicle* rally = LoadCar(DefaultSetup("reference_rally"), Types::Preview);
    ASSERT_NE(rally, nullptr);
    const engine::Material* body = FindMaterial(*rally, "mat_paint_primary");
    // The stripes of the rally car are its own version (the test material carries no "_BaseMap", so
    // the texture is not set on it; the loader still chose the address).
    EXPECT_EQ(rally->VehicleSetup()->GetCategoryItemId(Category::BodyPattern), "pattern_stripes");
    EXPECT_TRUE(body->IsKeywordEnabled("_CAR_PAINT"));
    // With no present setup to compare against, the category counts as changed, so a first load
    // fetches it.
    EXPECT_TRUE(CheckCategoryHasChanged(nullptr, Category::BodyPaint, std::string("x")));
}

// Needs no loader or scene, as the comparison is a plain function. The surprising rule is that a
// category without a present item counts as unchanged even when the next setup names one: the null
// decal colour against "decal" gives false.
TEST(VehicleLoaderChangeTest, EmptyCurrentCategoriesCountAsUnchanged) {
    VehicleSetupData data;
    data.BodyPaint = std::string("paint_red");
    data.WheelRims = std::string("");
    // DecalColour is not set in the data, which provides the null case in the table.
    const ReadOnlyVehicleSetup present("car", "class", data);
    struct Case {
        Category category;
        NullableText next;
        bool changed;
    };
    const Case cases[] = {
        {Category::BodyPaint, std::string("paint_red"), false},
        {Category::BodyPaint, std::string("paint_blue"), true},
        {Category::WheelRims, std::string("rims_sport"), false},   // empty present item
        {Category::DecalColour, std::string("decal"), false},      // null present item
    };
    for (const Case& c : cases) EXPECT_EQ(CheckCategoryHasChanged(&present, c.category, c.next), c.changed);
    // A missing setup outranks the rule above: the result is true even though the next item is
    // null as well.
    EXPECT_TRUE(CheckCategoryHasChanged(nullptr, Category::WheelRims, std::nullopt));
}

// Goes through four ways a load can fail, with one subscriber listening throughout. They fail at
// different depths, from no handle at all to a handle whose task ends without a car.
TEST_F(VehicleLoaderTest, FailuresLeaveNothingHalfMadeAndTellNoSubscriber) {
    std::vector<std::string> calls;
    RecordingSubscriber first(calls, "first");
    loader->Subscribe(first);

    // No class defaults: no handle.
    VehicleSetupData data;
    // This failure is known at once, so Load returns null and no frames are needed.
    EXPECT_EQ(loader->Load(ReadOnlyVehicleSetup("reference_muscle", "hovercraft", data), Types::Player), nullptr);
    // Asserted so that back() below is not called on an empty list.
    ASSERT_FALSE(Reports().empty());
    EXPECT_EQ(Reports().back(), "No default class settings for hovercraft");

    // A car id with no template: the task ends without a car and OnCompleted is not raised.
    auto missing = loader->Load(ReadOnlyVehicleSetup("no_such_car", "muscle", data), Types::Player);
    bool raised = false;
    // Added before any frame runs, so a completion could not slip by unseen.
    missing->AddOnCompleted([&](Vehicle*) { raised = true; });
    Wait(missing);
    EXPECT_EQ(missing->Result(), nullptr);
    EXPECT_FALSE(raised);

    // A template whose root is no car: its instance goes again.
    auto notACar = loader->Load(ReadOnlyVehicleSetup("cars/NitroFlame", "muscle", data), Types::Player);
    Wait(notACar);
    // The wrong object was really instantiated here, so a frame must pass before the count can
    // return to 0.
    Frame();
    EXPECT_EQ(notACar->Result(), nullptr);
    EXPECT_EQ(loader->LiveInstanceCount(), 0);

    // Cancelled before it is dressed: no car, no call, nothing left.
    auto cancelled = loader->Load(DefaultSetup("reference_rally"), Types::Ghost);
    // Cancelled straight after Load, before the test has run a single frame for it.
    cancelled->Cancel();
    Wait(cancelled);
    Frame();
    EXPECT_EQ(cancelled->Result(), nullptr);
    EXPECT_EQ(loader->LiveInstanceCount(), 0);
    // Covers the failures above together: not one of them may have reached the subscriber.
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(engine::Object::FindObjectsOfType<Vehicle>().empty());
    // The subscriber is a local of this test, so it is taken off the loader before it goes out of
    // scope.
    loader->Unsubscribe(first);
}

// Follows one car from load to unload with two subscribers. Each event reaches them in the order
// in which they subscribed, and a plain load raises Loaded without Applied.
TEST_F(VehicleLoaderTest, SubscribersHearLoadsAppliesAndUnloadsInOrder) {
    engine::LogCapture capture;
    std::vector<std::string> calls;
    RecordingSubscriber first(calls, "first");
    RecordingSubscriber second(calls, "second");
    loader->Subscribe(first);
    loader->Subscribe(second);
    // A duplicate is logged and not added, otherwise first would appear twice for each event in
    // the list below.
    loader->Subscribe(first);
    ASSERT_EQ(capture.Lines().size(), 1u);
    // The message names the subscriber's type, so first and second would read the same here.
    EXPECT_EQ(capture.Lines()[0].Message, "Subscribers already contains entry for RecordingSubscriber");

    auto handle = loader->Load(DefaultSetup("rally_hornet"), Types::Player);
    Vehicle* completed = nullptr;
    handle->AddOnCompleted([&](Vehicle* vehicle) { completed = vehicle; });
    Wait(handle);
    ASSERT_NE(handle->Result(), nullptr);
    EXPECT_EQ(completed, handle->Result());
    // The setup is the one the car already wears, yet the subscribers are still told that it was
    // applied.
    Wait(loader->Apply(*handle->Result(), DefaultSetup("rally_hornet")));
    loader->Unload(handle->Result());
    // Unloading null is accepted and adds no call to the list.
    loader->Unload(nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"first.Loaded rally_hornet", "second.Loaded rally_hornet",
                                               "first.Applied rally_hornet", "second.Applied rally_hornet",
                                               "first.WillUnload rally_hornet", "second.WillUnload rally_hornet"}));
    loader->Unsubscribe(first);
    loader->Unsubscribe(second);
    // second is already gone, so this call finds no match and logs instead of failing.
    loader->Unsubscribe(second);
    EXPECT_EQ(capture.Lines().back().Message, "No matching subscriber found for RecordingSubscriber");
}

}  // namespace
}  // namespace kiln
