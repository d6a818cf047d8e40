// The garage and store views as authored under content/UI: each template
// makes its view with every part it names in place.

#include <gtest/gtest.h>

#include "engine/assets/AssetSystem.h"
#include "screens/garage/CarCustomisationModify.h"
#include "screens/garage/CarCustomisationScreens.h"
#include "screens/garage/GarageRegistration.h"
#include "screens/garage/PurchaseItemConfirmDialog.h"
#include "screens/store/StoreScreen.h"
#include "tests/support/AssetTestTypes.h"
#include "ui/sequences/PlayablesController.h"
#include "ui/views/UIView.h"
#include "ui/widgets/WidgetTypes.h"

namespace kiln::test {
namespace {

// Fixture for views built from the real content folder rather than from objects made by hand. A
// test passes an address to Instantiate and gets the view component back, then looks at the
// members that the template was to fill in.
class GarageViewsContentTest : public AssetTest {
protected:
    // Registration happens in the constructor, before a test body runs, so the component types are
    // known by the time a template is instantiated.
    GarageViewsContentTest() : AssetTest(KILN_CONTENT_DIR) {
        RegisterUIViewComponents();
        RegisterPlayablesComponents();
        RegisterWidgetTypes();
        RegisterGarageTypes();
    }

    // Blocks until the instantiation is complete and only then reads its result. No object is a
    // recorded failure that names the address, but it doesn't end the test. The caller has to
    // assert on the pointer, which is also null when the object exists without a TView component.
    template <typename TView>
    TView* Instantiate(const std::string& address) {
        engine::AssetHandle<engine::GameObject> handle = assetSystem->InstantiateAsync(address);
        handle.WaitForCompletion();
        engine::GameObject* object = handle.Result();
        EXPECT_NE(object, nullptr) << address;
        return object != nullptr ? object->GetComponent<TView>() : nullptr;
    }
};

TEST_F(GarageViewsContentTest, EveryGarageAndStoreViewComesWithItsParts) {
    auto* region = Instantiate<CarCustomisationRegionSelectView>("UI/Garage/CarCustomisationRegionSelectView");
    ASSERT_NE(region, nullptr);
    // The parts are joined in one condition, so a failure tells that some part of this view is
    // missing, not which one.
    EXPECT_TRUE(region->MetroButton && region->AlpineButton && region->CanyonButton && region->_canyonVehicleImage &&
                region->_alpineEquippedVehicleLabel);

    auto* cars = Instantiate<CarCustomisationCarSelectView>("UI/Garage/CarCustomisationCarSelectView");
    ASSERT_NE(cars, nullptr);
    EXPECT_TRUE(cars->CustomiseButton && cars->PurchaseButton && cars->EquipButton && cars->ScrollRect &&
                cars->_primaryPrice && cars->_secondaryPrice && cars->_lockStatePlayablesController);
    // Has to be an ASSERT, since the next line reaches through the cell template.
    ASSERT_TRUE(cars->ScrollRect->_cellTemplate);
    EXPECT_NE(cars->ScrollRect->_cellTemplate->GetComponent<CarCustomisationItemWidget>(), nullptr);

    auto* dialog = Instantiate<PurchaseItemDialogView>("UI/Garage/PurchaseItemDialogView");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->ConfirmButton && dialog->CancelButton && dialog->CostText);

    auto* modify = Instantiate<CarCustomisationModifyView>("UI/Garage/CarCustomisationModifyView");
    ASSERT_NE(modify, nullptr);
    EXPECT_EQ(modify->Buttons().size(), 3u);
    EXPECT_EQ(modify->_canvasGroup.size(), 3u);
    // Tabs count from zero, so this picks the second of the three and its button must turn
    // "Active".
    modify->SetTabSelected(1);
    EXPECT_EQ(dynamic_cast<PlayablesButton*>(modify->Buttons()[1].Get())->ActiveState(), "Active");

    // One view type serves the three tabs, and only the address differs: "Body" gives
    // UI/Garage/CarCustomisationBodyView.
    for (const char* tab : {"Body", "Wheels", "Decals"}) {
        auto* view = Instantiate<CarCustomisationTabView>(std::string("UI/Garage/CarCustomisation") + tab + "View");
        ASSERT_NE(view, nullptr) << tab;
        EXPECT_TRUE(view->FirstButton && view->SecondButton && view->_firstNewGroup && view->_secondSelectionController);
    }

    auto* store = Instantiate<StoreView>("UI/Store/StoreView");
    ASSERT_NE(store, nullptr);
    // Stops the test on any other count, so the loop below asks for slots 0 to 3 only when the
    // view says it has four.
    ASSERT_EQ(store->VisualCustomisationItemSlots(), 4);
    for (int i = 0; i < 4; ++i) {
        VisualCustomisationStoreItemWidget* slot = store->Slot(i);
        ASSERT_NE(slot, nullptr);
        EXPECT_TRUE(slot->Button() && slot->_timerText && slot->_exclusivityGroup && slot->_imageLoadingWidget);
    }
    // Checked last so that it covers everything instantiated above. A single report fails the
    // test, and the comparison prints its text.
    EXPECT_EQ(Reports(), std::vector<std::string>{});
}

}  // namespace
}  // namespace kiln::test
