// The garage's customisation screen over the local service: the item lists
// per category, preview and restore, new flags, equip and purchase, and the
// thumbnail collections.

#include <gtest/gtest.h>

#include "core/resources/ResourceManager.h"
#include "engine/assets/AssetSystem.h"
#include "engine/rendering/MeshRenderer.h"
#include "race/RaceRegistration.h"
#include "vehicles/CustomisationAssets.h"
#include "vehicles/Vehicle.h"
#include "vehicles/VehicleComponents.h"
#include "vehicles/VehicleLoader.h"
#include "engine/routines/Routine.h"
#include "screens/garage/CarCustomisationModify.h"
#include "screens/garage/VisualCustomisationHelpers.h"
#include "tests/screens/GarageTestSupport.h"

namespace kiln::test {
namespace {

using Category = VehicleCustomisationCategory;
using Result = DialogResult;

// Loads nothing: notes what was asked and finishes when the test says so.
class HeldResourceInterface final : public ResourceManager::ResourceInterface {
public:
    // Finishes at once without calling the callback, so a single-asset load asked of this
    // interface delivers nothing.
    engine::Routine Load(std::string, engine::AssetType, LoadCallback) override { co_return; }
    // A ticket is the request's place in the list, counted from 1, and a load ends once Released
    // has reached it. With two requests and Released at 1, the first wait is over (1 >= 1) and the
    // second goes on (1 >= 2 is false). The path is taken by value because the coroutine outlives
    // the call that started it. The callback is not called, so a finished load hands over no
    // assets.
    engine::Routine LoadAll(std::string path, engine::AssetType, LoadAllCallback) override {
        Requested.push_back(path);
        const std::size_t ticket = Requested.size();
        co_await engine::WaitUntil([this, ticket] { return Released >= ticket; });
    }
    std::vector<std::string> Requested;
    std::size_t Released = 0;
};

// Drives the screen controller directly: a test enters, picks categories and items through the
// helpers below, then reads the outcome from the view, the menu scene, the player's saved looks or
// the service.
class CarCustomisationModifyTest : public GarageTest {
protected:
    CarCustomisationModifyTest() {
        Loader = std::make_shared<HeldResourceInterface>();
        Resources._resourceInterfaces.push_back(Loader);
        Resources.Initialize();
        Services.Resources = &Resources;
        Services.AssetLoader = Loader.get();
        Screen.Services = &Services;
        Screen._purchaseItemConfirmDialogTransition.ToController = &PurchaseDialog;
        // The transition type has a ToController of its own that hides the one in its base
        // UITransitionProperties. Both are set, since code that reads the transition through the
        // base type would otherwise find the base field still unset.
        Screen._purchaseItemConfirmDialogTransition.UITransitionProperties::ToController = &PurchaseDialog;
        Screen._insufficientFundsDialogTransition.ToController = &FundsDialog;
        Screen._confirmEquipDialogTransition.ToController = &EquipDialog;
        Screen._connectivityErrorOverlayController = &Overlay;
        View = &MakeView<CarCustomisationModifyView>("ModifyView");
        engine::GameObject& root = *View->gameObject();
        View->EquipButton = MakeStateButton(root, "Equip", {"Default", "Locked"});
        View->PurchaseButton = MakeStateButton(root, "Purchase", {"Default"});
        View->_exclusiveLabel = MakeText(root, "Exclusive");
        for (int i = 0; i < 3; ++i) View->_canvasGroup.push_back(MakeGroup(root, "Attention" + std::to_string(i)));
        // The class and car the screen opens on. SavedIn reads the saved setup of this same car,
        // so the two ids have to be changed together.
        Menu.CarCustomisationState = {"muscle", "reference_muscle"};
    }

    // Calls the handler itself, so a category can be picked without a tab controller posting the
    // event.
    void Pick(Category category) {
        CarCustomisationItemCategoryEvent categoryEvent;
        categoryEvent.Category = category;
        Screen.OnCustomisationCategoryChanged(categoryEvent);
    }
    // Enters as the body tab does: the screen, then the tab's first category.
    void EnterOnBodyTab() {
        Enter(Screen, *View);
        Pick(Category::BodyPattern);
    }
    // Looks the item up by id so that tests do not depend on the order of the list. An id that the
    // current category does not list selects nothing, and the test goes on with the earlier
    // selection.
    void Select(const std::string& itemId) {
        const auto& items = Screen.CustomisationItems();
        for (int i = 0; i < static_cast<int>(items.size()); ++i) {
            if (items[static_cast<std::size_t>(i)]->Id == itemId) Screen.OnItemSelected(i);
        }
    }
    std::vector<std::string> ListedIds() const {
        std::vector<std::string> ids;
        for (const auto* item : Screen.CustomisationItems()) ids.push_back(item->Id);
        return ids;
    }
    // Reads the last setup applied to the menu's car, so it tells what the car wears now and not
    // what was once tried on. It is null while no setup has been applied.
    NullableText PreviewedIn(Category category) const {
        return MenuScene.Applied.empty() ? NullableText() : MenuScene.Applied.back().GetCategoryItemId(category);
    }
    // Null when the player has no saved setup for the car, even though the screen may show a
    // default item as equipped. That makes it the check for whether something was really saved:
    // after a preview of pattern_checker the screen goes back to pattern_stripes, yet this stays
    // null.
    NullableText SavedIn(Category category) const {
        VehicleSetupData saved;
        if (!Player->TryGetPlayerSetupDataForVehicle("reference_muscle", saved)) return std::nullopt;
        return saved.Field(category);
    }

    ResourceManager Resources;
    std::shared_ptr<HeldResourceInterface> Loader;
    CarCustomisationModifyController Screen;
    CarCustomisationModifyView* View = nullptr;
};

TEST_F(CarCustomisationModifyTest, TheBodyTabBuildsPaintThenPatternAndLoadsThePatternThumbnails) {
    Enter(Screen, *View);
    EXPECT_EQ(Screen.SelectedItemCategory(), Category::BodyPaint);
    EXPECT_EQ(Screen.EquippedItemId(), "paint_red");
    EXPECT_EQ(ListedIds().size(), 8u);
    Pick(Category::BodyPattern);
    // The flames pattern is this car's own, so it is listed here.
    EXPECT_EQ(ListedIds(), (std::vector<std::string>{"pattern_plain", "pattern_stripes", "pattern_checker",
                                                     "pattern_flames_unique"}));
    EXPECT_EQ(Screen.EquippedItemId(), "pattern_stripes");
    EXPECT_EQ(Screen.SelectedItemId(), "pattern_stripes");
    // The paints were listed first, but by the time the loader is asked the patterns are on show,
    // so the list of requests holds the pattern collection alone.
    Frames(1);
    EXPECT_EQ(Loader->Requested, (std::vector<std::string>{"UI-Customisation_BodyPattern"}));

    // The category already shown: the event changes nothing.
    Select("pattern_checker");
    // The selection was moved off the equipped pattern beforehand, because a rebuilt list would
    // select pattern_stripes again and so give itself away in the check below.
    Pick(Category::BodyPattern);
    EXPECT_EQ(Screen.SelectedItemId(), "pattern_checker");
}

TEST_F(CarCustomisationModifyTest, TheEnteringTabPostsItsFirstCategoryAndTheWheelsTabStartsFromWheelPaint) {
    CarCustomisationBodyController body;
    CarCustomisationWheelsController wheels;
    Screen._tabControllers = {&body, &wheels};
    Enter(Screen, *View);
    // The screen built the paints first; the body tab's event then switched to its patterns.
    EXPECT_EQ(Screen.SelectedItemCategory(), Category::BodyPattern);
    EXPECT_EQ(Screen.EquippedItemId(), "pattern_stripes");
    // Goes through the tab controller rather than Pick, which shows that its event reaches the
    // screen while the screen is entered.
    body.OnSelectCategoryPaint();
    EXPECT_EQ(Screen.SelectedItemCategory(), Category::BodyPaint);
    Leave(Screen);

    // Counts into _tabControllers, where the body tab is 0 and the wheels tab is 1.
    Screen.InitialTabIndex = 1;
    Screen.ClearInstance();
    Enter(Screen, *View);
    EXPECT_EQ(Screen.CurrentTabIndex(), 1);
    // The wheels tab posts the rims as its first category, which replaces the paints that the
    // screen lists on entry.
    EXPECT_EQ(Screen.SelectedItemCategory(), Category::WheelRims);
}

TEST_F(CarCustomisationModifyTest, ACollectionThatArrivesAfterTheCategoryChangedIsUnloaded) {
    EnterOnBodyTab();
    Frames(1);
    Pick(Category::BodyPaint);  // while the patterns still load
    // Ends the pattern load, which holds ticket 1, while the paint load with ticket 2 goes on
    // waiting. The patterns belong to a category no longer on show, so their arrival must not be
    // recorded as the screen's loaded collection.
    Loader->Released = 1;
    Frames(3);
    EXPECT_EQ(Loader->Requested, (std::vector<std::string>{"UI-Customisation_BodyPattern", "UI-Customisation_BodyPaint"}));
    EXPECT_EQ(Screen.LoadedAssetCollection(), "");
    Loader->Released = 2;
    Frames(2);
    EXPECT_EQ(Screen.LoadedAssetCollection(), "UI-Customisation_BodyPaint");
    Leave(Screen);
    EXPECT_EQ(Screen.LoadedAssetCollection(), "");
}

// A preview changes the car in the menu scene and nothing else. It is undone by applying a setup
// with the equipped item again, which both a change of category and leaving the screen must do, or
// the car would go on wearing an item the player never equipped.
TEST_F(CarCustomisationModifyTest, APreviewedItemIsPutBackWhenTheCategoryChangesOrTheScreenIsLeft) {
    Enter(Screen, *View);
    Select("paint_blue");
    EXPECT_EQ(PreviewedIn(Category::BodyPaint), "paint_blue");
    Pick(Category::BodyPattern);
    EXPECT_EQ(PreviewedIn(Category::BodyPaint), "paint_red");
    Select("pattern_checker");
    EXPECT_EQ(PreviewedIn(Category::BodyPattern), "pattern_checker");
    Leave(Screen);
    EXPECT_EQ(PreviewedIn(Category::BodyPattern), "pattern_stripes");
    EXPECT_FALSE(MenuScene.CameraEnabled);
    EXPECT_FALSE(SavedIn(Category::BodyPattern).has_value());  // nothing was equipped
}

TEST_F(CarCustomisationModifyTest, APreviewAskedForWhileTheCarLoadsWaitsForIt) {
    Enter(Screen, *View);
    MenuScene.Loading = true;
    Select("paint_white");
    EXPECT_TRUE(MenuScene.Applied.empty());
    // An Update during the load must neither apply the preview nor forget it. The request is kept,
    // and the first Update after the load has ended applies it.
    Screen.Update();
    EXPECT_TRUE(MenuScene.Applied.empty());
    MenuScene.Loading = false;
    Screen.Update();
    EXPECT_EQ(PreviewedIn(Category::BodyPaint), "paint_white");
}

TEST_F(CarCustomisationModifyTest, ANewItemIsSeenWhenSelectedAndTheMenuStateIsSavedOnLeaving) {
    // Both flags are set before entry, so the attention marks are already right when the screen
    // opens. Group 0 answers to the new body paint and group 2 to the new decal, while group 1
    // stays dark because nothing of its kind is new.
    Menu.SetVisualCustomisationItemUnseen("paint_blue", "muscle", "reference_muscle", Category::BodyPaint);
    Menu.SetVisualCustomisationItemUnseen("decal_sponsor", "muscle", "reference_muscle", Category::DecalPattern);
    Enter(Screen, *View);
    const auto alphas = [&] {
        return std::vector<float>{View->_canvasGroup[0]->alpha, View->_canvasGroup[1]->alpha, View->_canvasGroup[2]->alpha};
    };
    EXPECT_EQ(alphas(), (std::vector<float>{1.0f, 0.0f, 1.0f}));
    // Taken after entry, so that a save made while entering is not counted. Selecting the item
    // clears its flag in memory, and the one write follows when the screen is left.
    const int saves = MenuSaves->Saves;
    Select("paint_blue");
    EXPECT_FALSE(Menu.IsVisualCustomisationItemNew("paint_blue"));
    EXPECT_EQ(alphas(), (std::vector<float>{0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(MenuSaves->Saves, saves);
    Leave(Screen);
    EXPECT_EQ(MenuSaves->Saves, saves + 1);
}

TEST_F(CarCustomisationModifyTest, AnExclusiveItemShowsItsCarAndAGlobalOneDoesNot) {
    EnterOnBodyTab();
    Select("pattern_flames_unique");
    EXPECT_EQ(View->ExclusiveState(), "State_Exclusive");
    EXPECT_EQ(View->_exclusiveLabel->LocalisedString(), "Only for the Reference Muscle");
    // Exclusive and lock are separate states: this pattern belongs to the car and still has to be
    // bought.
    EXPECT_EQ(View->LockState(), "State_Purchasable");
    Select("pattern_plain");
    EXPECT_EQ(View->ExclusiveState(), "State_Global");
    EXPECT_EQ(View->LockState(), "State_Idle");
}

TEST_F(CarCustomisationModifyTest, AnEquippedPaintIsSavedAndCarriedByTheCarOfTheNextRace) {
    Player->EquipVehicle("muscle", "reference_muscle");  // as the car select did on the way here
    Enter(Screen, *View);
    Select("paint_blue");
    Screen.OnEquipCustomisationItem();
    EXPECT_EQ(Screen.EquippedItemId(), "paint_blue");
    EXPECT_EQ(SavedIn(Category::BodyPaint), "paint_blue");
    // The selected item is now the equipped one, so there is nothing left to equip.
    EXPECT_EQ(View->EquipButton->ActiveState(), "Locked");
    Leave(Screen);

    // The race's car for the region is the saved look.
    auto raceCar = VisualCustomisationHelpers::VehicleSetupForRegion(*Title->FindRegion("usa"), *Player, Catalogue);
    ASSERT_NE(raceCar, nullptr);
    EXPECT_EQ(raceCar->VehicleId(), "reference_muscle");
    EXPECT_EQ(raceCar->GetCategoryItemId(Category::BodyPaint), "paint_blue");
    // The car the loader makes for the race wears it.
    RegisterVehicleComponents();
    RegisterRaceComponents();
    engine::AssetSystem assets(KILN_CONTENT_DIR);
    auto loaderHandle = assets.LoadAssetAsync<VehicleLoader>("Data/VehicleLoader");
    VehicleLoader* loader = loaderHandle.WaitForCompletion();
    ASSERT_NE(loader, nullptr);
    auto load = loader->Load(*raceCar, VehicleLoader::VehicleTypes::Player);
    ASSERT_NE(load, nullptr);
    ASSERT_TRUE(Until([&] { return load->Task().IsCompleted(); }));
    ASSERT_NE(load->Result(), nullptr);
    // The expected colour is read from the paint asset itself, so the check holds when the asset's
    // colour is changed.
    auto paint = assets.LoadAssetAsync<PaintAsset>("paint_blue");
    const engine::Material* body = nullptr;
    for (engine::MeshRenderer* renderer : load->Result()->gameObject()->GetComponentsInChildren<engine::MeshRenderer>(true)) {
        for (const engine::Material& material : renderer->materials()) {
            // rfind with position 0 tests for a prefix: a name may go on after mat_paint_primary
            // but must start with it. When several materials match, the last one found is
            // compared.
            if (material.name().rfind("mat_paint_primary", 0) == 0) body = &material;
        }
    }
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->GetColor("_BaseColor"), paint.WaitForCompletion()->PrimaryColor());
    paint.Release();

    // And the service holds it: a fresh read of the player's looks brings it back.
    ASSERT_TRUE(Until([&] { return !Resolver->PendingVisualCustomisationSync(); }));
    ASSERT_TRUE(Refresh(*Player));
    EXPECT_EQ(SavedIn(Category::BodyPaint), "paint_blue");
}

TEST_F(CarCustomisationModifyTest, APreviewedItemNeverReachesTheSavedSetupThroughAnotherCategory) {
    // A saved pattern the catalogue no longer lists: nothing of the category counts as equipped.
    EditableVehicleSetup saved;
    // Starts from the car's default setup, so the retired pattern is the one thing that differs.
    saved.ApplySetup(Catalogue.FindVehicle("reference_muscle")->DefaultVehicleSetup());
    saved.EquipItem(std::string("pattern_retired"), Category::BodyPattern);
    Player->SyncVehicleSetupData(saved);
    EnterOnBodyTab();
    EXPECT_EQ(Screen.EquippedItemId(), "");
    Select("pattern_flames_unique");  // not owned: a preview only
    Pick(Category::BodyPaint);
    // The restore has to come from the saved setup here, as no listed pattern counts as equipped.
    // Otherwise the flames preview would stay on the car.
    EXPECT_EQ(PreviewedIn(Category::BodyPattern), "pattern_retired");
    Select("paint_white");
    // A saved setup covers the whole car, so equipping a paint also writes a pattern. That must be
    // the saved pattern_retired and not the flames that were tried on before.
    Screen.OnEquipCustomisationItem();
    EXPECT_EQ(SavedIn(Category::BodyPaint), "paint_white");
    EXPECT_EQ(SavedIn(Category::BodyPattern), "pattern_retired");
}

TEST_F(CarCustomisationModifyTest, AnItemIsBoughtAtItsPriceAndEquippedWhenThePlayerAgrees) {
    Pick(Category::WheelPaint);  // not in the hierarchy yet: ignored
    Enter(Screen, *View);
    Pick(Category::WheelPaint);
    Select("wheelpaint_gold");
    Screen.OnEquipCustomisationItem();  // not owned
    EXPECT_FALSE(SavedIn(Category::WheelPaint).has_value());
    // One below the price of 150, so the purchase is turned away. At exactly 150 it goes through
    // and leaves 0.
    SetBalance(149);
    Screen.OnPurchaseCustomisationItem();
    ASSERT_TRUE(Screen.PendingTransition().has_value());
    EXPECT_EQ(Screen.PendingTransition()->FocusTag, "InsufficientFundsDialog");
    // Drops the funds dialog's transition, so that the next one found pending comes from the
    // second attempt.
    Screen.ClearTransitions();
    SetBalance(150);
    Screen.OnPurchaseCustomisationItem();
    EXPECT_EQ(PurchaseDialog.BodyText, "Buy Gold wheels (Wheel paint)?");
    EXPECT_EQ(PurchaseDialog.StoreId, "");
    ReturnFromDialog(Screen, Screen._purchaseItemConfirmDialogTransition, Result::Confirm);
    ASSERT_TRUE(Until([&] { return Screen.PendingTransition().has_value(); }));
    EXPECT_EQ(ServiceBalance(), 0);
    // Equipping is a question of its own that follows the purchase, and the saved look is read
    // after the player has agreed to it.
    ReturnFromDialog(Screen, Screen._confirmEquipDialogTransition, Result::Confirm);
    EXPECT_EQ(SavedIn(Category::WheelPaint), "wheelpaint_gold");
}

}  // namespace
}  // namespace kiln::test
