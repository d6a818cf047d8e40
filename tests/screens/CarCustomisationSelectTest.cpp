// The garage's region select and car select over the local service: the
// list from the catalogue, the selected-car panel, equip, and the purchase
// flow with its dialogs and errors.

#include <gtest/gtest.h>

#include "data/Globals.h"
#include "screens/garage/CarCustomisationScreens.h"
#include "tests/screens/GarageTestSupport.h"

namespace kiln::test {
namespace {

using Result = DialogResult;

// Tests the choice of a region, which sets the vehicle class that the car select then lists. The
// buttons and labels are made by hand, and the states named for each button are the ones the tests
// expect the screen to switch between.
class RegionSelectTest : public GarageTest {
protected:
    RegionSelectTest() {
        Screen.Services = &Services;
        View = &MakeView<CarCustomisationRegionSelectView>("RegionSelectView");
        engine::GameObject& root = *View->gameObject();
        View->MetroButton = MakeStateButton(root, "Metro", {"Default", "Locked", "New"});
        View->AlpineButton = MakeStateButton(root, "Alpine", {"Default", "Locked", "New"});
        View->CanyonButton = MakeStateButton(root, "Canyon", {"Default", "Locked", "New"});
        View->_metroEquippedVehicleLabel = MakeText(root, "MetroLabel");
        View->_alpineEquippedVehicleLabel = MakeText(root, "AlpineLabel");
        View->_canyonEquippedVehicleLabel = MakeText(root, "CanyonLabel");
    }
    CarCustomisationRegionSelectController Screen;
    CarCustomisationRegionSelectView* View = nullptr;
};

TEST_F(RegionSelectTest, MetroAndAlpinePickTheirClassesAndCanyonStaysLocked) {
    // Left over from an earlier visit on purpose, so that the reset on entry has something to
    // clear.
    Menu.CarCustomisationState = {"rally", "rally_fjord"};
    // Without a category the flag stands for the car itself and not for an item on it. The car is
    // of the rally class, which is why the Alpine button turns New while Metro keeps its default
    // state.
    Menu.SetVisualCustomisationItemUnseen("rally_hornet", "rally", "rally_hornet", std::nullopt);
    Enter(Screen, *View);
    EXPECT_EQ(Menu.CarCustomisationState.SelectedVehicleClassId, "");  // reset on entry
    EXPECT_EQ(View->MetroButton->ActiveState(), "Default");
    EXPECT_EQ(View->AlpineButton->ActiveState(), "New");
    EXPECT_EQ(View->CanyonButton->ActiveState(), "Locked");
    // Nothing equipped yet: the regions' default cars.
    EXPECT_EQ(View->_metroEquippedVehicleLabel->LocalisedString(), "Reference Muscle");
    EXPECT_EQ(View->_alpineEquippedVehicleLabel->LocalisedString(), "Reference Rally");
    EXPECT_EQ(View->_canyonEquippedVehicleLabel->LocalisedString(), "");

    // A locked region can still be pressed. The press must open nothing.
    View->CanyonButton->onClick.Invoke();
    EXPECT_FALSE(Screen.PendingTransition().has_value());
    View->AlpineButton->onClick.Invoke();
    EXPECT_EQ(Menu.CarCustomisationState.SelectedVehicleClassId, "rally");
    EXPECT_TRUE(Screen.PendingTransition().has_value());
    // Clears the Alpine press, so the Metro press starts with nothing pending.
    Screen.ClearTransitions();
    View->MetroButton->onClick.Invoke();
    EXPECT_EQ(Menu.CarCustomisationState.SelectedVehicleClassId, "muscle");

    Leave(Screen);
    // Exactly one reset of the camera pivot is counted over the whole visit, from entry to
    // leaving.
    EXPECT_EQ(MenuScene.DefaultPivots, 1);
}

// Tests the list of cars of one class, the panel for the selected car, and the way from the
// purchase button through the dialogs to the service and back. Dialogs are not run: a test checks
// which transition is pending, then hands the screen a result with ReturnFromDialog.
class CarSelectTest : public GarageTest {
protected:
    CarSelectTest() {
        Screen.Services = &Services;
        Screen._purchaseItemConfirmDialogTransition.ToController = &PurchaseDialog;
        // Sets the base type's field of the same name as well, since the transition's own
        // ToController hides it and the two are separate.
        Screen._purchaseItemConfirmDialogTransition.UITransitionProperties::ToController = &PurchaseDialog;
        Screen._insufficientFundsDialogTransition.ToController = &FundsDialog;
        Screen._confirmEquipDialogTransition.ToController = &EquipDialog;
        Screen._connectivityErrorOverlayController = &Overlay;
        View = &MakeView<CarCustomisationCarSelectView>("CarSelectView");
        engine::GameObject& root = *View->gameObject();
        View->CustomiseButton = MakeStateButton(root, "Customise", {"Default"});
        View->PurchaseButton = MakeStateButton(root, "Purchase", {"Default"});
        View->EquipButton = MakeStateButton(root, "Equip", {"Default", "Locked"});
        View->_carClassLabel = MakeText(root, "Class");
        View->_selectedItemLabel = MakeText(root, "Selected");
        View->_primaryPrice = MakeText(root, "Primary");
        View->_secondaryPrice = MakeText(root, "Secondary");
        // With the bare placeholder as its format, a label shows the figure and nothing else, so
        // the tests can compare the text directly, as in "1 200".
        View->_primaryPrice->SetLocalisedText("{0}");
        View->_secondaryPrice->SetLocalisedText("{0}");
        engine::GameObject* cell = engine::GameObject::Create<engine::RectTransform>("Cell");
        // The cell is kept inactive while its fields are filled, so that the widget has its button
        // and tag groups in place by the time it is activated.
        cell->SetActive(false);
        Cell = cell->AddComponent<CarCustomisationItemWidget>();
        Cell->_button = MakeStateButton(*cell, "Button", {"Default", "Equipped", "Locked", "Purchasable"});
        Cell->_saleTagGroup = MakeGroup(*cell, "Sale");
        Cell->_newTagGroup = MakeGroup(*cell, "New");
        cell->SetActive(true);
    }

    // The class has to be set before entry, because the list of cars is built from it then.
    void Open(const std::string& classId) {
        Menu.CarCustomisationState.SelectedVehicleClassId = classId;
        Enter(Screen, *View);
    }
    // Fills the test's cell with cell i and gives its button state.
    std::string CellState(int index) {
        // The cast holds because the cell was created with a RectTransform. One cell serves every
        // index, so its tag groups describe the index filled last: call this first, then read the
        // tags.
        Screen.CellChanged(*static_cast<engine::RectTransform*>(Cell->gameObject()->transform()), index);
        return Cell->_button->ActiveState();
    }
    std::vector<std::string> ListedIds() const {
        std::vector<std::string> ids;
        for (const auto* vehicle : Screen.Vehicles()) ids.push_back(vehicle->Id);
        return ids;
    }
    // Finds the car by id, so a change in the list's order does not break the tests. An id that is
    // not listed leaves the selection as it was.
    void Select(const std::string& vehicleId) {
        for (int i = 0; i < static_cast<int>(Screen.Vehicles().size()); ++i) {
            if (Screen.Vehicles()[static_cast<std::size_t>(i)]->Id == vehicleId) Screen.OnCarSelected(i);
        }
    }
    // Names the dialog that is about to open by its focus tag, or gives "none" when no transition
    // is pending.
    std::string Pending() const {
        return Screen.PendingTransition() ? Screen.PendingTransition()->FocusTag : std::string("none");
    }

    CarCustomisationCarSelectController Screen;
    CarCustomisationCarSelectView* View = nullptr;
    CarCustomisationItemWidget* Cell = nullptr;
};

TEST_F(CarSelectTest, TheFirstOwnedCarIsSelectedEquippedAndPreviewedWhenNoneIs) {
    Open("muscle");
    EXPECT_EQ(ListedIds(), (std::vector<std::string>{"reference_muscle", "muscle_bruiser", "muscle_stallion"}));
    EXPECT_EQ(Screen.SelectedVehicleId(), "reference_muscle");
    EXPECT_EQ(Player->GetEquippedVehicleForClassId("muscle"), "reference_muscle");
    // Equipping a car on entry is a real change to the player's looks, so it is also queued for
    // the service.
    EXPECT_TRUE(Resolver->PendingVisualCustomisationSync());
    EXPECT_EQ(Menu.CarCustomisationState.SelectedVehicleId, "reference_muscle");
    // Entry loads the preview car once, though it both selects and equips it.
    ASSERT_EQ(MenuScene.Loaded.size(), 1u);
    EXPECT_EQ(MenuScene.Loaded[0].VehicleId(), "reference_muscle");
    EXPECT_TRUE(MenuScene.CameraEnabled);
    EXPECT_EQ(View->_carClassLabel->StringId(), "VEHICLE_MUSCLE");
    EXPECT_EQ(CellState(0), "Equipped");
    EXPECT_EQ(CellState(1), "Purchasable");
    EXPECT_EQ(Cell->_saleTagGroup->alpha, 1.0f);  // the Bruiser's discount runs
    EXPECT_EQ(CellState(2), "Purchasable");
    EXPECT_EQ(Cell->_saleTagGroup->alpha, 0.0f);
    EXPECT_EQ(View->EquipButton->ActiveState(), "Locked");
    EXPECT_EQ(View->LockState(), "State_Idle");
}

TEST_F(CarSelectTest, WithoutAClassTheListIsEmptyAndThePanelShowsNoPrice) {
    Open("");
    EXPECT_TRUE(Screen.Vehicles().empty());
    EXPECT_EQ(Screen.SelectedVehicleId(), "");
    // The secondary label carries the price in force. The primary one appears beside it for a
    // discounted car, so it is hidden here.
    EXPECT_EQ(View->_secondaryPrice->text(), "0");
    EXPECT_FALSE(View->_primaryPrice->gameObject()->activeSelf());
    // With no car selected, each of the three buttons must do nothing.
    Screen.OnPurchaseButtonPressed();
    Screen.OnEquipButtonPressed();
    Screen.OnCustomiseButtonPressed();
    EXPECT_EQ(Pending(), "none");
}

TEST_F(CarSelectTest, ADiscountedCarShowsBothPricesAndIsBoughtAtTheStorePriceShown) {
    SetBalance(1000);
    Open("muscle");
    Select("muscle_bruiser");
    // For a discounted car the primary label holds the catalogue price of 1200 and the secondary
    // one the 1000 to be paid.
    EXPECT_EQ(View->_primaryPrice->text(), "1 200");
    EXPECT_EQ(View->_secondaryPrice->text(), "1 000");
    EXPECT_EQ(View->LockState(), "State_Purchasable");
    // A car has to be owned before it can be customised, so the button is hidden altogether.
    EXPECT_FALSE(View->CustomiseButton->gameObject()->activeSelf());
    ASSERT_EQ(MenuScene.Loaded.size(), 2u);  // the preview follows the selection

    Screen.OnPurchaseButtonPressed();
    EXPECT_EQ(Pending(), "PurchaseItemConfirmDialog");
    EXPECT_EQ(PurchaseDialog.StoreId, "VisualCustomisationItemStore");
    EXPECT_EQ(PurchaseDialog.BodyText, "Buy Bruiser (Car)?");
    // The window closes while the dialog is open: the price confirmed is still the one charged.
    SetServerTime(ServerNow() + engine::TimeSpan::FromSeconds(20 * 86400.0));
    ReturnFromDialog(Screen, Screen._purchaseItemConfirmDialogTransition, Result::Confirm);
    EXPECT_EQ(PurchaseDialog.ShownPrice(), 1000);
    // Read straight after the confirmation, while the purchase is still waiting for its reply.
    EXPECT_TRUE(Overlay.Shown());
    ASSERT_TRUE(Until([&] { return Screen.PendingTransition().has_value(); }));
    EXPECT_EQ(Pending(), "ConfirmEquipDialog");
    // The balance of 1000 covers exactly the price shown. Had the catalogue's 1200 been charged
    // once the window closed, the balance would not have been enough.
    EXPECT_EQ(ServiceBalance(), 0);
    EXPECT_EQ(ServiceInventoryCount("muscle_bruiser"), 1);
    EXPECT_TRUE(View->Interactable());

    ReturnFromDialog(Screen, Screen._confirmEquipDialogTransition, Result::Confirm);
    EXPECT_EQ(Screen.EquippedVehicleId(), "muscle_bruiser");
    EXPECT_EQ(Player->GetEquippedVehicleForClassId("muscle"), "muscle_bruiser");
}

TEST_F(CarSelectTest, AfterItsWindowTheSameCarCostsTheCatalogueEverywhere) {
    // The clock moves before the screen opens, so the discount is already over when the prices are
    // first worked out: label, sale tag and dialog must then agree on 1200.
    SetServerTime(ServerNow() + engine::TimeSpan::FromSeconds(20 * 86400.0));
    SetBalance(1200);
    Open("muscle");
    Select("muscle_bruiser");
    EXPECT_FALSE(View->_primaryPrice->gameObject()->activeSelf());
    EXPECT_EQ(View->_secondaryPrice->text(), "1 200");
    EXPECT_EQ(CellState(1), "Purchasable");
    EXPECT_EQ(Cell->_saleTagGroup->alpha, 0.0f);
    Screen.OnPurchaseButtonPressed();
    EXPECT_EQ(PurchaseDialog.StoreId, "");
    ReturnFromDialog(Screen, Screen._purchaseItemConfirmDialogTransition, Result::Confirm);
    EXPECT_EQ(PurchaseDialog.ShownPrice(), 1200);
    ASSERT_TRUE(Until([&] { return Screen.PendingTransition().has_value(); }));
    EXPECT_EQ(ServiceBalance(), 0);
}

TEST_F(CarSelectTest, TheBalanceMustReachTheCurrentPrice) {
    struct Case {
        int balance;
        const char* opens;
    };
    Open("muscle");
    Select("muscle_bruiser");
    // Checks both sides of the limit for a price of 1000: 999 opens the way to the store and 1000
    // the purchase. The balance is enough when it equals the price.
    for (const Case& c : {Case{999, "InsufficientFundsDialog"}, Case{1000, "PurchaseItemConfirmDialog"}}) {
        SetBalance(c.balance);
        Screen.OnPurchaseButtonPressed();
        EXPECT_EQ(Pending(), c.opens) << c.balance;
        // Clears the dialog just checked, so that the next press is judged by its own transition.
        Screen.ClearTransitions();
    }
    // Declining the way to the store, and cancelling the purchase, change nothing.
    ReturnFromDialog(Screen, Screen._purchaseItemConfirmDialogTransition, Result::Cancel);
    ReturnFromDialog(Screen, Screen._insufficientFundsDialogTransition, Result::Cancel);
    // Gives a purchase started by mistake a few frames to show itself before the balance is
    // checked.
    Frames(3);
    EXPECT_EQ(Pending(), "none");
    EXPECT_EQ(ServiceBalance(), 1000);
    EXPECT_FALSE(Overlay.Shown());
}

TEST_F(CarSelectTest, ARefusedPurchaseShowsTheGenericErrorAndARepliedLateOneIsDropped) {
    SetBalance(1000);
    Open("muscle");
    Select("muscle_bruiser");
    Screen.OnPurchaseButtonPressed();
    backend::InjectedFault fault;
    fault.HttpStatus = 400;
    // The fault is used up by one PurchaseItem call, so the second purchase in this test reaches
    // the service. It must be in place before the dialog is confirmed, as that is what sends the
    // call.
    fault.Times = 1;
    Service->InjectFault("PurchaseItem", fault);
    ReturnFromDialog(Screen, Screen._purchaseItemConfirmDialogTransition, Result::Confirm);
    ASSERT_TRUE(Until([&] { return View->Interactable() && !Overlay.Shown(); }));
    EXPECT_EQ(Overlay.View.ErrorText(), "The purchase did not go through. You have not been charged.");
    EXPECT_EQ(ServiceBalance(), 1000);
    EXPECT_EQ(Pending(), "none");

    // The screen loses focus before the answer: the answer is not acted on.
    Screen.OnPurchaseButtonPressed();
    ReturnFromDialog(Screen, Screen._purchaseItemConfirmDialogTransition, Result::Confirm);
    Screen.BeforeFocusLost();
    Screen.FocusLost(false, "Elsewhere");
    // Waits on the service's inventory, because the screen itself has nothing to show for this
    // purchase. The car is bought all the same.
    ASSERT_TRUE(Until([&] { return ServiceInventoryCount("muscle_bruiser") == 1; }));
    // Allows the reply time to arrive, so the check shows that it is ignored and not merely late:
    // no question about equipping opens.
    Frames(5);
    EXPECT_EQ(Pending(), "none");
}

TEST_F(CarSelectTest, APurchaseWhoseReplyIsLostIsSettledByTheRefreshThatFollows) {
    SetBalance(1000);
    Open("muscle");
    Select("muscle_bruiser");
    Screen.OnPurchaseButtonPressed();
    backend::InjectedFault lost;
    // The service carries out the purchase and the answer is lost on the way back. The screen
    // therefore cannot tell from the call itself whether the player was charged.
    lost.DropReply = true;
    lost.Times = 1;
    Service->InjectFault("PurchaseItem", lost);
    ReturnFromDialog(Screen, Screen._purchaseItemConfirmDialogTransition, Result::Confirm);
    // With the reply gone, the catalogue learns of the ownership from the refresh, so this is the
    // sign that the refresh has been taken in.
    ASSERT_TRUE(Until([&] { return Catalogue.FindVehicle("muscle_bruiser")->IsOwned; }));
    EXPECT_EQ(ServiceInventoryCount("muscle_bruiser"), 1);
    EXPECT_EQ(ServiceBalance(), 0);
    // The player's local balance must agree with the service's, or the panel would offer money
    // that has been spent.
    EXPECT_EQ(Player->GetCurrencyBalance("EC"), 0);
    // Owned now: there is nothing left to buy, so no second charge can follow.
    Screen.OnPurchaseButtonPressed();
    EXPECT_EQ(Pending(), "none");
}

TEST_F(CarSelectTest, EquipAndCustomiseNeedAnOwnedCar) {
    // Granted before the screen opens, so the car is already owned when the list is built.
    Grant("muscle_bruiser");
    Open("muscle");
    Select("muscle_stallion");
    Screen.OnEquipButtonPressed();
    Screen.OnCustomiseButtonPressed();
    // Still the car that was equipped on entry. The unowned Stallion can be selected and previewed
    // but goes no further.
    EXPECT_EQ(Player->GetEquippedVehicleForClassId("muscle"), "reference_muscle");
    EXPECT_EQ(Pending(), "none");

    Select("muscle_bruiser");
    Screen.OnEquipButtonPressed();
    EXPECT_EQ(Player->GetEquippedVehicleForClassId("muscle"), "muscle_bruiser");
    // Equipping moves the mark: the car that had it falls back to the state of an owned one.
    EXPECT_EQ(CellState(0), "Default");
    EXPECT_EQ(CellState(1), "Equipped");
    Screen.OnCustomiseButtonPressed();
    EXPECT_TRUE(Screen.PendingTransition().has_value());
    EXPECT_EQ(Menu.CarCustomisationState.SelectedVehicleId, "muscle_bruiser");
}

TEST_F(CarSelectTest, AnOwnedNewCarIsSeenWhenSelectedAndANewUnownedOneKeepsItsTagHidden) {
    Grant("muscle_bruiser");
    Menu.SetVisualCustomisationItemUnseen("muscle_bruiser", "muscle", "muscle_bruiser", std::nullopt);
    Menu.SetVisualCustomisationItemUnseen("muscle_stallion", "muscle", "muscle_stallion", std::nullopt);
    Open("muscle");
    EXPECT_EQ(CellState(2), "Purchasable");
    EXPECT_EQ(Cell->_newTagGroup->alpha, 0.0f);  // purchasable hides it
    Select("muscle_stallion");
    // Looking at a car that is not owned leaves its flag in place, while selecting the owned
    // Bruiser below clears it.
    EXPECT_TRUE(Menu.IsVisualCustomisationItemNew("muscle_stallion"));
    EXPECT_EQ(CellState(1), "Default");  // the owned Bruiser, new
    EXPECT_EQ(Cell->_newTagGroup->alpha, 1.0f);
    Select("muscle_bruiser");
    EXPECT_FALSE(Menu.IsVisualCustomisationItemNew("muscle_bruiser"));
    // Called to fill the shared cell again. Without it the tag would still show what was drawn
    // before the car was selected.
    CellState(1);
    EXPECT_EQ(Cell->_newTagGroup->alpha, 0.0f);
}

TEST_F(CarSelectTest, TheLoadingStateFollowsThePreviewCar) {
    MenuScene.Loading = true;
    Open("muscle");
    EXPECT_EQ(View->LoadingState(), "State_Loading");
    MenuScene.Loading = false;
    // The view learns that the car has finished loading through Update, so the state stays at
    // loading until the next call.
    Screen.Update();
    EXPECT_EQ(View->LoadingState(), "State_Idle");
    Leave(Screen);
    EXPECT_FALSE(MenuScene.CameraEnabled);
}

}  // namespace
}  // namespace kiln::test
