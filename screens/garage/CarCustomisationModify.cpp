/*
 * Runs a garage page where the player previews, equips and buys visual items for one vehicle. A
 * tab controller posts a category event; the page controller then lists the catalogue items of
 * that category and feeds them to a recycling list as its data provider. A tapped cell puts its
 * item into an editable copy of the setup, which goes to the menu scene as a preview, and only
 * equipping writes that copy to the player data. Leaving a category or the page puts the equipped
 * item back first. A coroutine swaps thumbnail collections as the category changes.
 */
#include "screens/garage/CarCustomisationModify.h"

#include <algorithm>

#include "core/log/Logger.h"
#include "data/DatabaseResolver.h"
#include "data/Globals.h"
#include "data/LocalisationData.h"
#include "data/MenuState.h"
#include "data/PlayerData.h"
#include "data/TitleData.h"
#include "engine/rendering/Texture2D.h"
#include "engine/routines/Routine.h"
#include "frontend/ConnectivityOverlay.h"
#include "screens/garage/VisualCustomisationHelpers.h"

namespace kiln {

namespace {

// The listener id doubles as the connection flag, with 0 meaning not connected. Connecting twice
// therefore adds one handler, and disconnecting a button that was never connected does nothing. A
// null button leaves the id as it was.
void Wire(engine::Button* button, bool connect, int& listener, std::function<void()> handler) {
    if (button == nullptr) return;
    if (connect) {
        if (listener == 0) listener = button->onClick.AddListener(std::move(handler));
    } else if (listener != 0) {
        button->onClick.RemoveListener(listener);
        listener = 0;
    }
}

// Hides through alpha alone, so the object stays active.
void Alpha(engine::CanvasGroup* group, bool shown) {
    if (group != nullptr) group->alpha = shown ? 1.0f : 0.0f;
}

bool HasNewIn(const MenuState* menu, VehicleCustomisationCategory category) {
    return menu != nullptr && menu->HasNewVisualCustomisationsInSelectedVehicleCategory(category);
}

}  // namespace

// ---- View ----

void CarCustomisationModifyView::Awake() {
    UIAnimatedTabView::Awake();
    // Cleared first so that a repeated Awake does not append the buttons again.
    _playableButtons.clear();
    for (const auto& button : Buttons()) {
        // A button of another type is stored as null instead of being dropped, which keeps
        // positions here equal to tab indices. SetTabSelected relies on that and skips the nulls.
        _playableButtons.push_back(dynamic_cast<PlayablesButton*>(button.Get()));
    }
}

void CarCustomisationModifyView::Setup(const std::string& vehicleName) {
    if (LocalisedText* label = _carClassLabel.Get()) label->SetLocalisedText(vehicleName);
}

// Pushes the whole state of the selected item to the buttons and labels in one go. The price order
// matters: primaryPrice is the full price and secondaryPrice the one to pay now.
void CarCustomisationModifyView::SetEquipState(std::int32_t primaryPrice, std::int32_t secondaryPrice,
                                               const std::string& itemName, const std::string& lockText,
                                               const std::string& exclusiveText, bool equipped, bool locked,
                                               bool purchasable) {
    // Locked wins over purchasable, and an equipped item is never shown as purchasable. Unlocked,
    // purchasable and not equipped gives the purchasable state; an owned, unlocked item falls
    // through to idle.
    mLockState = locked                        ? LockedAnimationState
                 : (purchasable && !equipped) ? PurchasableAnimationState
                                              : IdleAnimationState;
    if (kiln::PlayablesController* lockState = _lockStatePlayablesController.Get()) lockState->Play(mLockState);
    if (PlayablesButton* equip = EquipButton.Get()) equip->SetActiveState(equipped ? LockedButtonState : DefaultButtonState);
    if (PlayablesButton* purchase = PurchaseButton.Get(); purchase != nullptr && purchasable) {
        purchase->SetActiveState(DefaultButtonState);
    }
    if (LocalisedText* label = _lockStatusLabel.Get()) label->SetLocalisedText(lockText);
    if (LocalisedText* label = _selectedItemLabel.Get()) label->SetLocalisedText(itemName);
    // The state decides whether the exclusive text counts. With an empty text the label keeps its
    // old words, because only the animation state changes.
    mExclusiveState = exclusiveText.empty() ? GlobalAnimationState : ExclusiveAnimationState;
    if (kiln::PlayablesController* exclusive = _exclusivePlayablesController.Get()) exclusive->Play(mExclusiveState);
    if (LocalisedText* label = _exclusiveLabel.Get(); label != nullptr && !exclusiveText.empty()) {
        label->SetLocalisedText(exclusiveText);
    }
    // The primary label appears only for a real reduction. Prices 500 and 400 show 500 in the
    // primary label and 400 in the secondary; 500 and 500 hide the primary and show 500 in the
    // secondary. A secondary price above the primary also shows the primary amount there.
    const bool discounted = secondaryPrice < primaryPrice;
    if (LocalisedText* primary = _primaryPrice.Get()) {
        primary->gameObject()->SetActive(discounted);
        if (discounted) {
            // The parameter is set before the text is localised again, so that the refreshed text
            // carries the new number.
            primary->SetParameter(static_cast<float>(primaryPrice), 0);
            primary->SetLocalisedText();
        }
    }
    if (LocalisedText* secondary = _secondaryPrice.Get()) {
        secondary->SetParameter(static_cast<float>(discounted ? secondaryPrice : primaryPrice), 0);
        secondary->SetLocalisedText();
    }
}

void CarCustomisationModifyView::RefreshCell(engine::RectTransform& cellTransform, int cellIndex,
                                             std::shared_ptr<const engine::Texture> texture, bool isSelected,
                                             bool isEquipped, bool isLocked, bool isPurchasable, bool isDiscounted,
                                             bool isExclusive, bool isNew) {
    if (auto* widget = cellTransform.gameObject()->GetComponent<CarCustomisationItemWidget>()) {
        widget->Setup(cellIndex, std::move(texture), isSelected, isEquipped, isLocked, isPurchasable, isDiscounted,
                      isExclusive, isNew);
    }
}

void CarCustomisationModifyView::SetAttentionStates(int attentionBitmask) {
    // Bit i drives group i: a mask of 5 shows groups 0 and 2 and hides the others. The order of
    // the groups must match the bits built by the controller's SetAttentionStates.
    for (std::size_t i = 0; i < _canvasGroup.size(); ++i) Alpha(_canvasGroup[i].Get(), (attentionBitmask >> i) & 1);
}

void CarCustomisationModifyView::SetTabSelected(int index) {
    for (std::size_t i = 0; i < _playableButtons.size(); ++i) {
        if (_playableButtons[i] != nullptr) {
            _playableButtons[i]->SetActiveState(static_cast<int>(i) == index ? ActiveButtonState : DefaultButtonState);
        }
    }
}

// Gives each list cell a handler that forwards to the view's own OnItemSelected. Cells that
// already have one are left alone, so repeated calls are harmless, but cells the list creates
// after this call stay without a handler until the next one.
void CarCustomisationModifyView::HookCells() {
    RecyclingScrollRect* list = ScrollRect.Get();
    if (list == nullptr) return;
    for (engine::RectTransform* cell : list->Children()) {
        auto* widget = cell->gameObject()->GetComponent<CarCustomisationItemWidget>();
        if (widget != nullptr && !widget->OnItemSelected) {
            widget->OnItemSelected = [this](int index) {
                // Looked up at the moment of the tap, so clearing the view's callback silences the
                // cells without unhooking them.
                if (OnItemSelected) OnItemSelected(index);
            };
        }
    }
}

// ---- Tabs ----

void CarCustomisationTabView::SetNewStates(bool first, bool second) {
    Alpha(_firstNewGroup.Get(), first);
    Alpha(_secondNewGroup.Get(), second);
}

void CarCustomisationTabView::SetSelected(bool firstSelected) {
    mFirstSelected = firstSelected;
    if (kiln::PlayablesController* first = _firstSelectionController.Get()) {
        first->Play(firstSelected ? SelectedAnimationState : DefaultAnimationState);
    }
    if (kiln::PlayablesController* second = _secondSelectionController.Get()) {
        second->Play(firstSelected ? DefaultAnimationState : SelectedAnimationState);
    }
}

CarCustomisationTabController::CarCustomisationTabController(VehicleCustomisationCategory first,
                                                             VehicleCustomisationCategory second)
    : mFirst(first), mSecond(second) {}

// Entering the tab goes back to its first category and posts the event that makes the page load
// it, whatever was chosen on the last visit.
void CarCustomisationTabController::OnBeforeTransitionIn() { SelectFirst(); }

// The buttons get their handlers only once the transition has ended and lose them before the next
// one starts, so a press in between does not change the category.
void CarCustomisationTabController::OnTransitionInComplete() {
    if (CarCustomisationTabView* view = View()) {
        Wire(view->FirstButton.Get(), true, mFirstListener, [this] { SelectFirst(); });
        Wire(view->SecondButton.Get(), true, mSecondListener, [this] { SelectSecond(); });
    }
}

void CarCustomisationTabController::OnBeforeTransitionOut() {
    if (CarCustomisationTabView* view = View()) {
        Wire(view->FirstButton.Get(), false, mFirstListener, nullptr);
        Wire(view->SecondButton.Get(), false, mSecondListener, nullptr);
    }
}

void CarCustomisationTabController::SelectFirst() { Select(mFirst, true); }
void CarCustomisationTabController::SelectSecond() { Select(mSecond, false); }

// Shared path for both halves of the tab: tell the page which category is wanted, mark the chosen
// half, then update the markers for new items.
void CarCustomisationTabController::Select(VehicleCustomisationCategory category, bool first) {
    mCarCustomisationItemCategoryEvent.Category = category;
    PostEvent(mCarCustomisationItemCategoryEvent);
    if (CarCustomisationTabView* view = View()) view->SetSelected(first);
    Refresh();
}

void CarCustomisationTabController::Refresh() {
    // With no Menu set yet, HasNewIn answers false and both markers are hidden.
    if (CarCustomisationTabView* view = View()) view->SetNewStates(HasNewIn(Menu, mFirst), HasNewIn(Menu, mSecond));
}

// ---- Customisation controller ----

CarCustomisationModifyController::CarCustomisationModifyController()
    : mEditableVehicleSetup(std::make_unique<EditableVehicleSetup>()),
      mPurchase(*this, {_purchaseItemConfirmDialogTransition, _insufficientFundsDialogTransition,
                        _confirmEquipDialogTransition, _connectivityErrorOverlayController,
                        VisualCustomisationItemBodyStringId, PurchaseErrorStringId, PurchaseCancelledStringId}) {
    _purchaseItemConfirmDialogTransition.FocusTag = "PurchaseItemConfirmDialog";
    _confirmEquipDialogTransition.FocusTag = "ConfirmEquipDialog";
    _insufficientFundsDialogTransition.FocusTag = "InsufficientFundsDialog";
}

CarCustomisationModifyController::~CarCustomisationModifyController() { *mAlive = false; }

void CarCustomisationModifyController::OnFirstTimeAddedToHeirarchy() {
    TabViewControllerBase::OnFirstTimeAddedToHeirarchy();
    // Receives the events that the tab controllers post from Select; this is how a tab choice
    // reaches the page.
    AddEventHandler<CarCustomisationItemCategoryEvent>(
        [this](const CarCustomisationItemCategoryEvent& categoryEvent) { OnCustomisationCategoryChanged(categoryEvent); });
}

void CarCustomisationModifyController::OnBeforeTransitionIn() {
    // Without these services the page keeps its previous vehicle and list, and nothing below runs.
    if (Services == nullptr || Services->Menu == nullptr || Services->Catalogue == nullptr) return;
    mVehicleId = Services->Menu->CarCustomisationState.SelectedVehicleId;
    const auto* vehicle = Services->Catalogue->FindVehicle(mVehicleId);
    mVehicleClassId = vehicle != nullptr ? vehicle->VehicleClassId() : "";
    CarCustomisationModifyView* view = View();
    if (view != nullptr) view->Setup(vehicle != nullptr ? vehicle->Name : "");
    // Never the first category of a tab, so the entering tab's event always counts as a change.
    mSelectedItemCategory =
        CurrentTabIndex() == 0 ? VehicleCustomisationCategory::BodyPaint : VehicleCustomisationCategory::WheelPaint;
    // Needs the vehicle id, class id and category set above, since it filters the catalogue and
    // loads the saved setup by them.
    SetupCustomisationForSelectedCategory();
    SetEquippedState();
    if (Services->MenuScene != nullptr) {
        Services->MenuScene->SetCameraTouchArea(view != nullptr ? view->CameraTouchArea() : nullptr);
        Services->MenuScene->SetCameraEnabled(true);
    }
    // The flag keeps a second entry from subscribing twice; OnBeforeTransitionOut clears it.
    if (!mSubscribed && Services->Player != nullptr) {
        Services->Player->Subscribe(*this);
        mSubscribed = true;
    }
    if (view != nullptr && Services->Localisation != nullptr) {
        Services->Localisation->LocaliseTransformHeirarchy(*view->transform(), false);
    }
    for (const auto& tab : TabControllers()) {
        if (auto* family = dynamic_cast<CarCustomisationTabController*>(tab.Get())) family->Menu = Services->Menu;
    }
}

// Attaches or detaches the page's handlers. The listener ids are kept in members, so the same call
// with false removes exactly what was added.
void CarCustomisationModifyController::Connect(bool connect) {
    CarCustomisationModifyView* view = View();
    if (view == nullptr) return;
    Wire(view->EquipButton.Get(), connect, mEquipListener, [this] { OnEquipCustomisationItem(); });
    Wire(view->PurchaseButton.Get(), connect, mPurchaseListener, [this] { OnPurchaseCustomisationItem(); });
    if (connect) {
        // The list makes its cells when it gets its data, after the view loaded.
        view->HookCells();
        view->OnItemSelected = [this](int index) { OnItemSelected(index); };
    } else {
        view->OnItemSelected = nullptr;
    }
}

void CarCustomisationModifyController::OnTransitionInComplete() {
    TabViewControllerBase::OnTransitionInComplete();
    Connect(true);
}

void CarCustomisationModifyController::OnBeforeTransitionOut() {
    TabViewControllerBase::OnBeforeTransitionOut();
    Connect(false);
    if (mSubscribed && Services != nullptr && Services->Player != nullptr) Services->Player->Unsubscribe(*this);
    mSubscribed = false;
    if (Services != nullptr && Services->Thumbnails != nullptr && Services->Player != nullptr) {
        // The setups come from the player data and not from mEditableVehicleSetup, which can still
        // hold a preview here because the equipped item is restored only when the transition
        // completes. Capturing the player pointer keeps the callback independent of this
        // controller.
        PlayerData* player = Services->Player;
        Services->Thumbnails->ProcessPlayerVehicleThumbnails(
            [player](const std::string& vehicleId, const std::string& classId) -> std::optional<ReadOnlyVehicleSetup> {
                if (auto setup = player->CreateVehicleSetupForVehicleId(vehicleId, classId)) return *setup;
                return std::nullopt;
            });
    }
}

void CarCustomisationModifyController::OnTransitionOutComplete() {
    TabViewControllerBase::OnTransitionOutComplete();
    if (Services == nullptr) return;
    // Runs before the menu state is serialised below, because selecting the equipped item can
    // itself clear a new marker that then has to be written.
    RestoreEquippedItem();
    if (Services->Resources != nullptr && !mLoadedAssetCollection.empty()) {
        Services->Resources->UnloadAll(mLoadedAssetCollection);
    }
    mLoadedAssetCollection.clear();
    // Seen markers are gathered while the page is open and written once on leaving, and only if at
    // least one changed.
    if (mDidClearNewState && Services->Menu != nullptr) {
        Services->Menu->Serialize();
        mDidClearNewState = false;
    }
    if (Services->MenuScene != nullptr) Services->MenuScene->SetCameraEnabled(false);
}

void CarCustomisationModifyController::OnUpdate() {
    // Sends a setup that was held back while the scene was loading a vehicle. Several changes made
    // during the load collapse into one call, since SyncMenuVehicle applies the setup as it stands
    // now.
    if (HasFocus() && mQueuedMenuVehicleSync && Services != nullptr && Services->MenuScene != nullptr &&
        !Services->MenuScene->IsLoadingVehicle()) {
        SyncMenuVehicle();
    }
}

void CarCustomisationModifyController::OnCustomisationCategoryChanged(const CarCustomisationItemCategoryEvent& categoryEvent) {
    // A repeated event for the current category would otherwise reload the list and lose the
    // selection.
    if (categoryEvent.Category == mSelectedItemCategory || Services == nullptr) return;
    // Must come before the category changes, because it restores the item of
    // mSelectedItemCategory. The setup reload further down does not tell the scene, so without
    // this the vehicle would keep showing the abandoned preview.
    RestoreEquippedItem();
    mSelectedItemCategory = categoryEvent.Category;
    if (!IsLoadingThumbnails() && View() != nullptr && Services->AssetLoader != nullptr && Services->Resources != nullptr) {
        // The flag is shared with the routine, which clears it when it stops. One running routine
        // follows later category changes by itself, so another is started only when none is
        // loading.
        mAssetLoading = std::make_shared<bool>(true);
        View()->StartManagedCoroutine("ProcessAssetLoading", ProcessAssetLoading(mAssetLoading));
    }
    SetupCustomisationForSelectedCategory();
    if (CarCustomisationModifyView* view = View(); view != nullptr && Services->Localisation != nullptr) {
        Services->Localisation->LocaliseTransformHeirarchy(*view->transform(), false);
    }
}

// Fills the setup from the player's saved data, or from the vehicle's default when nothing is
// saved. It returns false for an unknown vehicle and then leaves the setup untouched. Services and
// the catalogue must be present.
bool CarCustomisationModifyController::LoadSavedSetup(EditableVehicleSetup& setup) const {
    VehicleSetupData saved;
    if (Services->Player != nullptr && Services->Player->TryGetPlayerSetupDataForVehicle(mVehicleId, saved)) {
        setup.ApplySetup(mVehicleId, mVehicleClassId, saved);
        return true;
    }
    if (const auto* vehicle = Services->Catalogue->FindVehicle(mVehicleId)) {
        setup.ApplySetup(vehicle->DefaultVehicleSetup());
        return true;
    }
    return false;
}

void CarCustomisationModifyController::SetupCustomisationForSelectedCategory() {
    mCustomisationItems.clear();
    mUnseenItemsInCategory.clear();
    // Reloaded before the loop, so the HasItem test below finds what is saved and not what was
    // being previewed.
    if (!LoadSavedSetup(*mEditableVehicleSetup)) Logger::LogWarning("Missing vehicle metadata for " + mVehicleId);
    mEquippedItemId.clear();
    for (const auto& [id, item] : Services->Catalogue->Items) {
        if (!item->IsAvailable || item->Category() != mSelectedItemCategory) continue;
        // An empty vehicle id means the item fits any vehicle; otherwise it must match the one
        // being edited.
        if (!item->VehicleId().empty() && item->VehicleId() != mVehicleId) continue;
        // The list borrows pointers owned by the catalogue, so they are usable only while the
        // catalogue keeps those items.
        mCustomisationItems.push_back(item.get());
        if (Services->Menu != nullptr && Services->Menu->IsVisualCustomisationItemNew(id)) {
            mUnseenItemsInCategory.push_back(id);
        }
        if (mEditableVehicleSetup->HasItem(id)) mEquippedItemId = id;
    }
    // When nothing is equipped the first item is marked as selected but not put on the vehicle.
    // The preview starts with a tap, and OnEquipCustomisationItem applies the item itself before
    // saving.
    mSelectedItemId = !mEquippedItemId.empty()       ? mEquippedItemId
                      : !mCustomisationItems.empty() ? mCustomisationItems.front()->Id
                                                     : std::string();
    SetEquippedState();
    if (CarCustomisationModifyView* view = View()) {
        // Handed over last, because the list asks this controller for cells and they read the
        // items and ids prepared above.
        if (RecyclingScrollRect* list = view->ScrollRect.Get()) list->SetDataProvider(this);
    }
}

// Takes a preview back. An equipped item is simply selected again; with none, the category's saved
// value is compared and written back only if it differs, which avoids a needless scene update.
void CarCustomisationModifyController::RestoreEquippedItem() {
    if (!mEquippedItemId.empty()) {
        SelectItemId(mEquippedItemId);
        return;
    }
    // Nothing of the category is equipped: put back what the saved setup has
    // there, so a previewed item never stays in the setup that Equip saves.
    EditableVehicleSetup saved;
    if (!LoadSavedSetup(saved)) return;
    const NullableText savedItem = saved.GetCategoryItemId(mSelectedItemCategory);
    if (mEditableVehicleSetup->GetCategoryItemId(mSelectedItemCategory) != savedItem) {
        mEditableVehicleSetup->EquipItem(savedItem, mSelectedItemCategory);
        SyncMenuVehicle();
    }
}

void CarCustomisationModifyController::RefreshTabs() {
    for (const auto& tab : TabControllers()) {
        auto* family = dynamic_cast<CarCustomisationTabController*>(tab.Get());
        // Only the tab that has focus or is gaining it is updated; another tab refreshes its
        // markers when it is entered.
        if (family != nullptr && family->HasOrGainingFocus()) family->Refresh();
    }
}

// Previews an item and marks it as seen. It changes neither mSelectedItemId nor the saved data, so
// RestoreEquippedItem can use it too.
void CarCustomisationModifyController::SelectItemId(const std::string& itemId) {
    if (itemId.empty()) return;
    if (const auto unseen = std::find(mUnseenItemsInCategory.begin(), mUnseenItemsInCategory.end(), itemId);
        unseen != mUnseenItemsInCategory.end()) {
        mUnseenItemsInCategory.erase(unseen);
        if (Services->Menu != nullptr) Services->Menu->SetVisualCustomisationItemSeen(itemId);
        mDidClearNewState = true;
        // Comes after the menu state has been told, because the tabs ask that state which
        // categories still hold new items.
        RefreshTabs();
    }
    // An item already in the setup needs no new equip and no scene update.
    if (!mEditableVehicleSetup->HasItem(itemId)) {
        mEditableVehicleSetup->EquipItem(itemId, mSelectedItemCategory);
        SyncMenuVehicle();
    }
}

void CarCustomisationModifyController::SyncMenuVehicle() {
    if (Services->MenuScene == nullptr) return;
    if (Services->MenuScene->IsLoadingVehicle()) {
        // The scene is busy, so the request is only noted and OnUpdate repeats it once loading
        // ends.
        mQueuedMenuVehicleSync = true;
        return;
    }
    mQueuedMenuVehicleSync = false;
    Services->MenuScene->ApplyVehicleSetup(*mEditableVehicleSetup);
}

const VehicleCustomisationData::ItemMetadata* CarCustomisationModifyController::SelectedItem() const {
    for (const auto* item : mCustomisationItems) {
        if (item->Id == mSelectedItemId) return item;
    }
    return nullptr;
}

// Fills one recycled cell for the item at that index. Unowned items are passed as purchasable,
// even when they are locked as well.
void CarCustomisationModifyController::CellChanged(engine::RectTransform& cellTransform, int cellIndex) {
    CarCustomisationModifyView* view = View();
    if (view == nullptr || cellIndex < 0 || cellIndex >= CellCount()) return;
    const auto& item = *mCustomisationItems[static_cast<std::size_t>(cellIndex)];
    // Stays null while the category's collection is still loading; ProcessAssetLoading refreshes
    // the visible cells once it has arrived.
    std::shared_ptr<const engine::Texture> texture;
    engine::Texture2D* loaded = nullptr;
    if (Services->Resources != nullptr && !item.IconPath.empty() && Services->Resources->TryGetResource(item.IconPath, loaded)) {
        texture = VisualCustomisationHelpers::UITexture(loaded);
    }
    const bool isNew = std::find(mUnseenItemsInCategory.begin(), mUnseenItemsInCategory.end(), item.Id) !=
                       mUnseenItemsInCategory.end();
    // The cell's button takes the name of the item it shows, so a headless
    // player (the menu walk) presses an item by its id.
    if (auto* widget = cellTransform.gameObject()->GetComponent<CarCustomisationItemWidget>()) {
        if (PlayablesButton* button = widget->_button.Get()) button->gameObject()->SetName(item.Id);
    }
    view->RefreshCell(cellTransform, cellIndex, std::move(texture), item.Id == mSelectedItemId,
                      item.Id == mEquippedItemId, item.IsLocked, !item.IsOwned,
                      item.DiscountPriceIsAvailable(TitleData::UTCServerTime()), item.IsExclusive(), isNew);
}

void CarCustomisationModifyController::RefreshVisibleCells() {
    if (CarCustomisationModifyView* view = View()) {
        if (RecyclingScrollRect* list = view->ScrollRect.Get()) list->RefreshVisibleCells();
    }
}

// The selected id is set first, because both the equip state and the cells compare against it. The
// final refresh moves the selection mark from the old cell to the new one and drops the new
// marker.
void CarCustomisationModifyController::OnItemSelected(int cellIndex) {
    if (cellIndex < 0 || cellIndex >= CellCount()) return;
    const auto* item = mCustomisationItems[static_cast<std::size_t>(cellIndex)];
    mSelectedItemId = item->Id;
    SelectItemId(item->Id);
    SetEquippedState(item);
    RefreshVisibleCells();
}

void CarCustomisationModifyController::SetEquippedState() { SetEquippedState(SelectedItem()); }

void CarCustomisationModifyController::SetEquippedState(const VehicleCustomisationData::ItemMetadata* item) {
    if (CarCustomisationModifyView* view = View()) {
        // In a category without items both ids are empty and so count as equal, which puts the
        // equip button in its locked state.
        const bool equipped = mEquippedItemId == mSelectedItemId;
        if (item != nullptr) {
            const engine::DateTime now = TitleData::UTCServerTime();
            view->SetEquipState(item->PremiumCurrencyCost(), item->GetCurrentPrice(now), item->Name, item->LockText,
                                item->ExclusiveText, equipped, item->IsLocked, !item->IsOwned);
        } else {
            view->SetEquipState(0, 0, "", "", "", equipped, false, false);
        }
    }
    SetAttentionStates();
}

void CarCustomisationModifyController::SetAttentionStates() {
    CarCustomisationModifyView* view = View();
    if (view == nullptr || Services == nullptr) return;
    using C = VehicleCustomisationCategory;
    const MenuState* menu = Services->Menu;
    // One bit per pair of categories: 1 for body, 2 for wheels, 4 for decals. New wheel paint and
    // a new decal pattern give 2 + 4 = 6, which lights the second and third groups.
    const int mask = ((HasNewIn(menu, C::BodyPattern) || HasNewIn(menu, C::BodyPaint)) ? 1 : 0) |
                     ((HasNewIn(menu, C::WheelRims) || HasNewIn(menu, C::WheelPaint)) ? 2 : 0) |
                     ((HasNewIn(menu, C::DecalPattern) || HasNewIn(menu, C::DecalColour)) ? 4 : 0);
    view->SetAttentionStates(mask);
}

// Reads price, lock and ownership again from the items already listed. The list, the selection and
// the equipped id stay as they are.
void CarCustomisationModifyController::OnDatabaseRefresh(Database&) {
    SetEquippedState();
    RefreshVisibleCells();
}

void CarCustomisationModifyController::OnEquipCustomisationItem() {
    const auto* item = SelectedItem();
    if (item == nullptr || item->IsLocked || !item->IsOwned || Services->Player == nullptr) return;
    // The selected item may never have been previewed, as when the first of the list is chosen by
    // default, so it is put into the setup before that setup is saved.
    SelectItemId(mSelectedItemId);
    Services->Player->SyncVehicleSetupData(*mEditableVehicleSetup);
    if (Services->Resolver != nullptr) Services->Resolver->SyncVisualCustomisationState();
    // Changed only after the save, and from here on RestoreEquippedItem returns to this item.
    mEquippedItemId = mSelectedItemId;
    SetEquippedState(item);
    RefreshVisibleCells();
}

void CarCustomisationModifyController::OnPurchaseCustomisationItem() {
    const auto* item = SelectedItem();
    if (item == nullptr || item->IsLocked || item->IsOwned) return;
    // One timestamp serves both the price and the discount flag, so they cannot disagree if a
    // discount ends between the two calls.
    const engine::DateTime now = TitleData::UTCServerTime();
    mPurchase.Start(*Services, item->Id, item->Name, item->CategoryStringId, item->GetCurrentPrice(now),
                    item->DiscountPriceIsAvailable(now));
}

void CarCustomisationModifyController::OnFocusRegained(const std::string& focusTag) {
    if (Services == nullptr) return;
    const auto* item = SelectedItem();
    mPurchase.OnFocusRegained(
        *Services, focusTag, item != nullptr && !item->IsOwned ? item->Id : std::string(),
        [this] {
            if (ShowStoreEvent) PostEvent(*ShowStoreEvent);
        },
        [this] { OnEquipCustomisationItem(); });
}

void CarCustomisationModifyController::PurchasedItemRefreshHandler(bool success, bool wasCancelled) {
    if (Services != nullptr) mPurchase.PurchasedItemRefreshHandler(*Services, success, wasCancelled);
}

// Keeps the thumbnails of the current category loaded for as long as the page has focus or is
// gaining it. It looks at the category once per frame and holds one finished collection at a time,
// unloading the old one before it loads the next.
engine::Routine CarCustomisationModifyController::ProcessAssetLoading(std::shared_ptr<bool> running) {
    // A weak reference lets the routine notice that the controller is gone without prolonging the
    // flag's life. It is tested after each wait, before any member is touched.
    std::weak_ptr<bool> alive = mAlive;
    while (true) {
        if (alive.expired()) co_return;
        if (!HasOrGainingFocus()) {
            *running = false;
            co_return;
        }
        const auto key = Globals::UIVehicleThumbnailsResourceKeys.find(mSelectedItemCategory);
        // Nothing to load: the category has no collection, or shares the one already loaded. In
        // both cases the present collection stays.
        if (key == Globals::UIVehicleThumbnailsResourceKeys.end() || key->second == mLoadedAssetCollection) {
            co_await engine::WaitForNextFrame{};
            continue;
        }
        if (!mLoadedAssetCollection.empty()) Services->Resources->UnloadAll(mLoadedAssetCollection);
        // Cleared before the wait, so that leaving the page during the load does not unload the
        // old collection a second time.
        mLoadedAssetCollection.clear();
        // Both values are copied because the player can switch category during the wait, and the
        // comparison afterwards needs what was asked for at the start.
        const std::string loading = key->second;
        const VehicleCustomisationCategory category = mSelectedItemCategory;
        co_await Services->AssetLoader->LoadAll<engine::Texture2D>(loading);
        if (alive.expired()) co_return;
        // If body paint was requested and wheel paint is selected by the time it arrives, the body
        // paint collection is released and the next pass loads the one for wheel paint.
        if (OrphanedOrTransitioningOut() || category != mSelectedItemCategory) {
            // The late collection is no longer wanted.
            Services->Resources->UnloadAll(loading);
        } else {
            mLoadedAssetCollection = loading;
            RefreshVisibleCells();
        }
    }
}

}  // namespace kiln
