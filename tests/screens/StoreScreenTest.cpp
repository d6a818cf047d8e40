// The store screen over the local service, its slot widgets, and the helpers
// that pick the setup a region stands for.

#include <gtest/gtest.h>

#include "data/Globals.h"
#include "engine/json/Json.h"
#include "engine/storage/Files.h"
#include "screens/garage/VisualCustomisationHelpers.h"
#include "screens/store/StoreItemWidgets.h"
#include "screens/store/StoreScreen.h"
#include "tests/screens/GarageTestSupport.h"

namespace kiln::test {
namespace {

using State = StoreItemWidget::StoreItemState;

class StoreScreenTest : public GarageTest {
protected:
    StoreScreenTest() {
        Screen._purchaseItemConfirmDialogTransition.ToController = &PurchaseDialog;
        // The transition type has a ToController of its own that hides the one in its base, so the
        // qualified name is needed to reach the second. Both get the same dialog, whichever of
        // them is read.
        Screen._purchaseItemConfirmDialogTransition.UITransitionProperties::ToController = &PurchaseDialog;
        Screen._insufficientFundsDialogTransition.ToController = &FundsDialog;
        Screen._connectivityErrorOverlayController = &Overlay;
        Screen.Services = &Services;
        // Created inactive, because the view must not wake before its slots have been added.
        View = &MakeView<StoreView>("StoreView", false);
        for (int i = 0; i < 4; ++i) View->_visualCustomisationItems.push_back(MakeSlot(i));
        View->gameObject()->SetActive(true);  // wakes with its slots in place
    }

    // Builds a slot while its object is inactive and activates it last. The widget reads its
    // normal width on waking, so the layout element and its 200 have to be there by then.
    VisualCustomisationStoreItemWidget* MakeSlot(int index) {
        engine::GameObject* slot = engine::GameObject::Create("Slot" + std::to_string(index));
        slot->SetActive(false);
        auto* layout = slot->AddComponent<engine::LayoutElement>();
        layout->preferredWidth = 200.0f;
        auto* widget = slot->AddComponent<VisualCustomisationStoreItemWidget>();
        widget->_layoutElement = layout;
        widget->_button = MakeStateButton(*slot, "Button", {"Default", "Locked", "Unavailable"});
        widget->_currencyCostText = MakeText(*slot, "Name");
        widget->_itemValueText = MakeText(*slot, "Value");
        slot->SetActive(true);
        return widget;
    }

    // Gives one id per slot in display order, unfilled slots included, so a comparison checks both
    // which offers are shown and where they stand.
    std::vector<std::string> SlotIds() const {
        std::vector<std::string> ids;
        for (int i = 0; i < View->VisualCustomisationItemSlots(); ++i) ids.push_back(View->Slot(i)->ItemId());
        return ids;
    }

    // Calls the click handler directly, so whether a press counts is decided by the widget's own
    // state and not by input handling.
    void Press(int slot) { View->Slot(slot)->OnButtonClicked(); }

    StoreController Screen;
    StoreView* View = nullptr;
};

TEST_F(StoreScreenTest, OpenOffersFillTheSlotsInStoreOrderAndTheRestAreEmptied) {
    // A slot that showed an offer before must not keep selling it.
    View->Slot(3)->Setup("stale_offer", "Stale", 5, State::Default);
    Enter(Screen, *View);
    // The Hornet's window is over and the rims have none.
    EXPECT_EQ(SlotIds(), (std::vector<std::string>{"muscle_bruiser", "paint_silver_metallic", "pattern_flames_unique", ""}));
    EXPECT_EQ(View->Slot(3)->ItemState(), State::Unavailable);
    // Twice the 200 set in MakeSlot; the paint beside it keeps the plain width.
    EXPECT_FLOAT_EQ(View->Slot(0)->_layoutElement->preferredWidth, 400.0f);  // a car is wide
    EXPECT_FLOAT_EQ(View->Slot(1)->_layoutElement->preferredWidth, 200.0f);
    EXPECT_EQ(View->Slot(0)->_currencyCostText->LocalisedString(), "Bruiser");
    // The earliest end among the shown offers, also what the menu state keeps.
    EXPECT_EQ(Screen.NextResetTime(), ServerNow() + engine::TimeSpan::FromSeconds(5 * 86400.0));
    EXPECT_EQ(Menu.SeenStoreItemsTimeStamp, Screen.NextResetTime());
    // The flames pattern is the reference car's, which every player owns.
    EXPECT_EQ(View->Slot(2)->ItemState(), State::Default);

    Press(3);
    EXPECT_FALSE(Screen.PendingTransition().has_value());
}

TEST_F(StoreScreenTest, AnOfferThatEndsWhileOpenLeavesAtTheNextFrame) {
    Enter(Screen, *View);
    // Day six is past the paint's end on day five. The offers after it close up, so the flames
    // pattern moves from slot 2 to slot 1 and two slots are left empty.
    SetServerTime(ServerNow() + engine::TimeSpan::FromSeconds(6 * 86400.0));
    Screen.Update();
    EXPECT_EQ(SlotIds(), (std::vector<std::string>{"muscle_bruiser", "pattern_flames_unique", "", ""}));
    EXPECT_EQ(Menu.SeenStoreItemsTimeStamp, ServerNow() + engine::TimeSpan::FromSeconds(10 * 86400.0));
    // The paint was shown earlier in this visit; its slot is gone, so it is not for sale.
    Screen.OnConfirmItemPurchased("paint_silver_metallic");
    EXPECT_FALSE(Screen.PendingTransition().has_value());
}

TEST_F(StoreScreenTest, TheBalanceIsCheckedAgainstTheOfferPrice) {
    // One below the paint's price of 300, to pin the boundary: 299 leads to the insufficient funds
    // dialog, and exactly 300 is enough to buy.
    SetBalance(299);
    Enter(Screen, *View);
    Press(1);
    ASSERT_TRUE(Screen.PendingTransition().has_value());
    EXPECT_EQ(Screen.PendingTransition()->FocusTag, Screen._insufficientFundsDialogTransition.FocusTag);
    // Drops the first transition, so the one checked below can only come from the second press.
    Screen.ClearTransitions();

    SetBalance(300);
    Press(1);
    ASSERT_TRUE(Screen.PendingTransition().has_value());
    EXPECT_EQ(Screen.PendingTransition()->FocusTag, "PurchaseItemConfirmDialog");
    EXPECT_EQ(PurchaseDialog.ItemId, "paint_silver_metallic");
    EXPECT_EQ(PurchaseDialog.StoreId, "VisualCustomisationItemStore");
    EXPECT_EQ(PurchaseDialog.HeaderText, "Confirm purchase");
    EXPECT_EQ(PurchaseDialog.BodyText, "Buy Silver metallic (Body paint)?");
}

TEST_F(StoreScreenTest, APurchaseChargesTheOfferOnceMarksItNewAndLaysTheStoreOutAgain) {
    SetBalance(300);
    Enter(Screen, *View);
    Press(1);
    // Confirming starts the purchase but does not finish it. Until the service answers, the view
    // takes no input and the overlay is up, which keeps a second press from buying twice.
    ReturnFromDialog(Screen, Screen._purchaseItemConfirmDialogTransition, DialogResult::Confirm);
    EXPECT_EQ(PurchaseDialog.ShownPrice(), 300);
    EXPECT_FALSE(View->Interactable());
    EXPECT_TRUE(Overlay.Shown());
    // The view becoming interactable again marks the end of the purchase. Results are read after
    // that, and the assert stops the test if it never comes.
    ASSERT_TRUE(Until([&] { return View->Interactable(); }));
    EXPECT_EQ(ServiceBalance(), 0);
    EXPECT_EQ(ServiceInventoryCount("paint_silver_metallic"), 1);
    EXPECT_TRUE(Menu.IsVisualCustomisationItemNew("paint_silver_metallic"));
    // The service's balance was checked above; this is the player data's own copy, which must have
    // followed it down from 300 to 0.
    EXPECT_EQ(Player->GetCurrencyBalance("EC"), 0);
    // Owned now: shown, but no longer for sale.
    Frames(2);
    EXPECT_TRUE(Catalogue.FindItem("paint_silver_metallic")->IsOwned);
    EXPECT_EQ(View->Slot(1)->ItemState(), State::Unavailable);
    EXPECT_TRUE(Overlay.View.ErrorText().empty());
}

TEST_F(StoreScreenTest, ARefusedPurchaseShowsTheErrorAndChargesNothing) {
    SetBalance(300);
    Enter(Screen, *View);
    Press(1);
    // A single failing answer with status 400, tied to the PurchaseItem call, so other calls to
    // the service still work and the balance can be read afterwards.
    backend::InjectedFault fault;
    fault.HttpStatus = 400;
    fault.Times = 1;
    Service->InjectFault("PurchaseItem", fault);
    ReturnFromDialog(Screen, Screen._purchaseItemConfirmDialogTransition, DialogResult::Confirm);
    ASSERT_TRUE(Until([&] { return View->Interactable(); }));
    Frames(2);
    EXPECT_EQ(ServiceBalance(), 300);
    EXPECT_EQ(Overlay.View.ErrorText(), "The purchase did not go through. You have not been charged.");
    EXPECT_FALSE(Menu.IsVisualCustomisationItemNew("paint_silver_metallic"));
}

TEST_F(StoreScreenTest, WithoutACachedStoreTheSlotsAreEmpty) {
    // Initialised but never asked to fetch, so it has no offers to give. With none there is no end
    // to wait for, and the reset time stays at MaxValue.
    PlayFabStoreManager neverFetched(*Client);
    neverFetched.Initialize();
    Services.Store = &neverFetched;
    Enter(Screen, *View);
    EXPECT_EQ(SlotIds(), (std::vector<std::string>{"", "", "", ""}));
    EXPECT_EQ(Screen.NextResetTime(), engine::DateTime::MaxValue);
    // The screen is a fixture member and outlives this local store manager, so it is left while
    // the manager still exists.
    Leave(Screen);
}

TEST_F(StoreScreenTest, AnItemExclusiveToACarThePlayerLacksIsLockedUntilTheCarIsOwned) {
    // The flames pattern made the Bruiser's own.
    std::string text = engine::ReadFileText(std::filesystem::path(KILN_CONTENT_DIR) / "Data" / "VehicleCustomisationData.json");
    engine::Json json = engine::ParseJson(text);
    // ItemMetadata is a string that itself contains JSON. It has to be parsed a second time to be
    // edited and dumped back to a string before the outer document is written.
    engine::Json items = engine::ParseJson(json.at("ItemMetadata").get<std::string>());
    items["pattern_flames_unique"]["VehicleId"] = "muscle_bruiser";
    json["ItemMetadata"] = items.dump();
    Catalogue.LoadFromJsonDatabaseText(json.dump());
    // Comes after the reload, so that the store is resolved against the changed catalogue before
    // the screen lays out its slots.
    Resolver->ResolveStoreManager(Store.get());

    Enter(Screen, *View);
    EXPECT_EQ(View->Slot(2)->ItemId(), "pattern_flames_unique");
    EXPECT_EQ(View->Slot(2)->ItemState(), State::Locked);
    Press(2);
    EXPECT_FALSE(Screen.PendingTransition().has_value());

    // The screen stays open here: the slot has to unlock from the grant, without being entered
    // again.
    Grant("muscle_bruiser");
    EXPECT_EQ(View->Slot(2)->ItemState(), State::Default);
}

TEST(StoreItemWidgetTest, OnlyASlotInStateDefaultTakesPresses) {
    // There is no fixture here to provide an engine, so the test makes its own before the first
    // game object. Being declared first, it is also destroyed last.
    engine::Engine engine;
    engine::GameObject* object = engine::GameObject::Create("Slot");
    auto* widget = object->AddComponent<StoreItemWidget>();
    widget->_button = MakeStateButton(*object, "Button", {"Default", "Locked", "Unavailable"});
    std::vector<std::string> clicked;
    widget->OnClick = [&](const std::string& id) { clicked.push_back(id); };
    struct Case {
        State state;
        bool takesPress;
        const char* buttonState;
    };
    // Attention and Active keep whatever the button showed before (here "Locked").
    for (const Case& c : {Case{State::Default, true, "Default"}, Case{State::Locked, false, "Locked"},
                          Case{State::Attention, false, "Locked"}, Case{State::Active, false, "Locked"},
                          Case{State::Unavailable, false, "Unavailable"}}) {
        // Puts the button into a known state before each case. Without it, Attention and Active
        // would show what the previous case left behind, and the expected "Locked" would depend on
        // the order of the rows.
        widget->Setup("locked_first", "", 0, State::Locked);
        widget->Setup("item", "Name", 10, c.state);
        clicked.clear();
        widget->OnButtonClicked();
        EXPECT_EQ(clicked.size(), c.takesPress ? 1u : 0u) << static_cast<int>(c.state);
        EXPECT_EQ(widget->Button()->ActiveState(), c.buttonState) << static_cast<int>(c.state);
    }
}

TEST(StoreItemWidgetTest, AWideSlotIsTwiceItsWidthAndNarrowAgainAfter) {
    engine::Engine engine;
    engine::GameObject* object = engine::GameObject::Create("Slot");
    // Inactive until its fields are set, since waking is when the 150 is taken as the normal
    // width.
    object->SetActive(false);
    auto* layout = object->AddComponent<engine::LayoutElement>();
    layout->preferredWidth = 150.0f;
    auto* widget = object->AddComponent<VisualCustomisationStoreItemWidget>();
    widget->_layoutElement = layout;
    engine::GameObject* group = engine::GameObject::Create("Exclusive");
    widget->_exclusivityGroup = group;
    widget->_exclusivityText = MakeText(*group, "Text");
    object->SetActive(true);  // wakes: the default width is read now
    widget->SetupVisualCustomisationItem(100, "CATEGORY_CARMODEL", "", engine::DateTime::MaxValue, nullptr, true);
    EXPECT_FLOAT_EQ(layout->preferredWidth, 300.0f);
    EXPECT_FALSE(group->activeSelf());
    // The same widget is used again, as when a slot gets another offer. Width must be worked out
    // from the 150 read on waking, not from the current 300, or a slot that was once wide would
    // never shrink back.
    widget->SetupVisualCustomisationItem(100, "CATEGORY_BODYPAINT", "Only for the Bruiser", engine::DateTime::MaxValue,
                                         nullptr, false);
    EXPECT_FLOAT_EQ(layout->preferredWidth, 150.0f);
    EXPECT_TRUE(group->activeSelf());
    EXPECT_EQ(widget->_exclusivityText->LocalisedString(), "Only for the Bruiser");
}

class VisualCustomisationHelpersTest : public GarageTest {};

// Walks the three sources from weakest to strongest on one player: nothing chosen gives the
// region's default car, equipping a car overrides that, and a saved setup for the car overrides
// its catalogue look.
TEST_F(VisualCustomisationHelpersTest, ARegionStandsForTheSavedThenTheEquippedThenTheDefaultCar) {
    const TitleData::Region& usa = *Title->FindRegion("usa");
    auto setup = VisualCustomisationHelpers::VehicleSetupForRegion(usa, *Player, Catalogue);
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup->VehicleId(), "reference_muscle");

    Grant("muscle_bruiser");
    Player->EquipVehicle("muscle", "muscle_bruiser");
    setup = VisualCustomisationHelpers::VehicleSetupForRegion(usa, *Player, Catalogue);
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup->VehicleId(), "muscle_bruiser");
    EXPECT_EQ(setup->GetCategoryItemId(VehicleCustomisationCategory::BodyPaint), "paint_black");  // its catalogue look

    EditableVehicleSetup painted;
    // Starts from the car's full default setup, so the saved one belongs to the Bruiser and
    // differs from its catalogue look just in the paint set next.
    painted.ApplySetup(Catalogue.FindVehicle("muscle_bruiser")->DefaultVehicleSetup());
    painted.EquipItem(std::string("paint_white"), VehicleCustomisationCategory::BodyPaint);
    Player->SyncVehicleSetupData(painted);
    setup = VisualCustomisationHelpers::VehicleSetupForRegion(usa, *Player, Catalogue);
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup->GetCategoryItemId(VehicleCustomisationCategory::BodyPaint), "paint_white");
    // No renderer, no thumbnail.
    EXPECT_EQ(VisualCustomisationHelpers::ThumbnailTextureForRegion(usa, *Player, Catalogue, nullptr), nullptr);
}

}  // namespace
}  // namespace kiln::test

