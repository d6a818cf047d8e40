/*
 * Lays out the current discounted offers in a fixed set of slots and carries a pressed offer
 * through confirmation to purchase. A press goes from slot to view to controller, which opens a
 * dialog and buys once focus returns with a confirmation. Store, catalogue and player refreshes,
 * and the earliest offer's end, each rebuild the whole layout. The list of ids in slot order ties
 * late image loads and presses to what is on display, while a second list remembers everything
 * shown during the visit. Subscriptions and the press callback last only while the screen is in
 * use, and loaded icons are released after it has gone.
 */
#include "screens/store/StoreScreen.h"

#include <algorithm>

#include "data/Globals.h"
#include "data/LocalisationData.h"
#include "data/MenuState.h"
#include "data/PlayerData.h"
#include "data/TitleData.h"
#include "engine/rendering/Texture2D.h"
#include "frontend/ConnectivityOverlay.h"
#include "screens/garage/VisualCustomisationHelpers.h"

namespace kiln {

// ---- View ----

void StoreView::Awake() {
    UIAnimatedView::Awake();
    for (const auto& slot : _visualCustomisationItems) {
        if (VisualCustomisationStoreItemWidget* widget = slot.Get()) {
            // The slots keep this callback across layouts, so a new offer needs no new wiring.
            // Only the id passed along changes.
            widget->OnClick = [this](const std::string& itemId) { PurchaseItemOnClick(itemId); };
        }
    }
}

VisualCustomisationStoreItemWidget* StoreView::Slot(int index) const {
    // Rejects negative and too large indices before the cast to an unsigned type. Callers must
    // also expect null for a slot whose reference is not set.
    if (index < 0 || index >= VisualCustomisationItemSlots()) return nullptr;
    return _visualCustomisationItems[static_cast<std::size_t>(index)].Get();
}

void StoreView::PurchaseItemOnClick(const std::string& itemId) {
    // The controller sets this callback only between the end of the transition in and the start of
    // the transition out, so presses outside that span do nothing.
    if (OnPurchaseItem) OnPurchaseItem(itemId);
}

void StoreView::SetupVisualCustomisationItem(int displayIndex, const std::string& itemId,
                                             const std::string& localisedName, const std::string& categoryStringId,
                                             const std::string& exclusivityText, std::int32_t fullPrice,
                                             std::int32_t discountPrice, const engine::DateTime& expiresDateTimeUTC,
                                             std::shared_ptr<const engine::Texture> texture, bool isLocked,
                                             bool isAvailable, bool useWide) {
    VisualCustomisationStoreItemWidget* slot = Slot(displayIndex);
    if (slot == nullptr) return;
    using State = StoreItemWidget::StoreItemState;
    // Locked wins over availability: an item not yet owned whose car is missing shows as Locked,
    // not Default. The name goes in the slot's cost text and the discounted price in its value
    // text.
    slot->Setup(itemId, localisedName, discountPrice,
                isLocked ? State::Locked : isAvailable ? State::Default : State::Unavailable);
    slot->SetupVisualCustomisationItem(fullPrice, categoryStringId, exclusivityText, expiresDateTimeUTC,
                                       std::move(texture), useWide);
}

void StoreView::ClearSlot(int displayIndex) {
    if (VisualCustomisationStoreItemWidget* slot = Slot(displayIndex)) {
        // The Unavailable state is what stops presses, and the empty id removes the link to the
        // old offer.
        slot->Setup("", "", 0, StoreItemWidget::StoreItemState::Unavailable);
    }
}

void StoreView::VisualCustomisationItemImageLoadComplete(int displayIndex, std::shared_ptr<const engine::Texture> texture) {
    if (VisualCustomisationStoreItemWidget* slot = Slot(displayIndex)) slot->OnImageLoadComplete(std::move(texture));
}

// ---- Controller ----

StoreController::StoreController() { _purchaseItemConfirmDialogTransition.FocusTag = "PurchaseItemConfirmDialog"; }

StoreController::~StoreController() { *mAlive = false; }

void StoreController::Subscribe(bool subscribe) {
    // Makes repeated calls harmless, so a listener is not added or removed twice.
    if (Services == nullptr || subscribe == mSubscribed) return;
    if (Services->Store != nullptr) subscribe ? Services->Store->Subscribe(this) : Services->Store->Unsubscribe(this);
    if (Services->Player != nullptr) subscribe ? Services->Player->Subscribe(*this) : Services->Player->Unsubscribe(*this);
    mSubscribed = subscribe;
}

void StoreController::OnBeforeTransitionIn() {
    mSelectedItemId.clear();
    // Holds pointers from the last visit, so it is emptied here once and then grows through every
    // layout of this visit.
    mVisualCustomisationItems.clear();
    SetupViewItems();
    Subscribe(true);
}

void StoreController::OnTransitionInComplete() {
    // Set only now, so a press during the animation cannot open a dialog.
    if (StoreView* view = View()) view->OnPurchaseItem = [this](const std::string& id) { OnConfirmItemPurchased(id); };
}

void StoreController::OnBeforeTransitionOut() {
    Subscribe(false);
    if (StoreView* view = View()) view->OnPurchaseItem = nullptr;
}

// Waits until the view has left, because its slots may still be drawing these textures during the
// transition.
void StoreController::OnTransitionOutComplete() { UnloadAssets(); }

void StoreController::UnloadAssets() {
    if (Services != nullptr && Services->Resources != nullptr) {
        // Covers only the paths LoadAsset recorded. An icon that was already loaded when its slot
        // was laid out is not added by that route.
        for (const std::string& path : mLoadedAssetPaths) Services->Resources->Unload(path);
    }
    mLoadedAssetPaths.clear();
}

void StoreController::SetupViewItems() {
    // Must come first, since it works out the mNextResetTime that is saved below and fills the
    // slots that are localised last.
    SetupVisualCustomisationItems();
    if (Services != nullptr && Services->Menu != nullptr) {
        Services->Menu->SeenStoreItemsTimeStamp = mNextResetTime;
        Services->Menu->Serialize();
    }
    if (StoreView* view = View(); view != nullptr && Services != nullptr && Services->Localisation != nullptr) {
        Services->Localisation->LocaliseTransformHeirarchy(*view->transform(), false);
    }
}

// Rebuilds the layout from scratch, but leaves mVisualCustomisationItems alone so that a purchase
// can still find an offer that a refresh has taken away. With six slots and four valid offers,
// slots 0 to 3 are filled and 4 and 5 are cleared.
void StoreController::SetupVisualCustomisationItems() {
    mNextResetTime = engine::DateTime::MaxValue;
    mActiveItemOrder.clear();
    StoreView* view = View();
    // Without a view there are zero slots, which also keeps the clearing loop at the end from
    // touching a null view.
    const int slots = view != nullptr ? view->VisualCustomisationItemSlots() : 0;
    int slot = 0;
    const PlayFabStoreManager::StoreItemMap* items =
        Services != nullptr && Services->Store != nullptr
            ? Services->Store->GetStoreItems(std::string(Globals::StoreId_VisualCustomisation))
            : nullptr;
    // Without a cached store there is nothing on offer yet; the refresh that
    // fills it lays the store out again.
    if (items != nullptr && Services->Catalogue != nullptr) {
        const VehicleCustomisationData& catalogue = *Services->Catalogue;
        const engine::DateTime now = TitleData::UTCServerTime();
        for (const auto& [id, storeItem] : *items) {
            // Offers beyond the last slot are left out entirely, so their end dates don't affect
            // mNextResetTime either.
            if (slot >= slots) break;
            if (const auto* item = catalogue.FindItem(id)) {
                // Skipped before slot++ so that an ended offer leaves no gap between slots.
                if (!item->DiscountPriceIsAvailable(now)) continue;
                std::string exclusivity;
                bool locked = false;
                // An item with no vehicle id, or one whose vehicle isn't in the catalogue, gets no
                // exclusivity text and is never locked.
                if (const auto* car = item->VehicleId().empty() ? nullptr : catalogue.FindVehicle(item->VehicleId())) {
                    if (Services->Localisation != nullptr) {
                        const LocalisationData::SimpleTokenRule nameRule(std::string(Globals::ItemNameTokenString),
                                                                         car->Name);
                        exclusivity = Services->Localisation->GetLocalisedText(ItemExclusivityStringId, true, {&nameRule});
                    }
                    // A customisation item can't be bought before the car it belongs to.
                    locked = !car->IsOwned;
                }
                AddCustomisationItem(*item, exclusivity, slot++, locked, false);
            } else if (const auto* car = catalogue.FindVehicle(id); car != nullptr && car->DiscountPriceIsAvailable(now)) {
                AddCustomisationItem(*car, "", slot++, false, true);
            }
        }
    }
    // A slot left without an offer would still sell what it showed before.
    for (int unused = slot; unused < slots; ++unused) view->ClearSlot(unused);
}

void StoreController::AddCustomisationItem(const VehicleCustomisationData::CustomisationMetadata& metadata,
                                           const std::string& exclusivityLocalisedText, int itemIndex, bool isLocked,
                                           bool useWide) {
    // Each call adds exactly one id and receives the next slot number, so a position in this list
    // equals a slot index. LoadAsset relies on that, and the id must be in place before the load
    // starts.
    mActiveItemOrder.push_back(metadata.Id);
    if (std::find(mVisualCustomisationItems.begin(), mVisualCustomisationItems.end(), &metadata) ==
        mVisualCustomisationItems.end()) {
        // Stores the address and not a copy, so the catalogue entry has to stay where it is for as
        // long as the list is used. The search keeps repeated layouts from adding it twice.
        mVisualCustomisationItems.push_back(&metadata);
    }
    std::shared_ptr<const engine::Texture> texture;
    if (Services->Resources != nullptr && !metadata.IconPath.empty()) {
        engine::Texture2D* loaded = nullptr;
        if (Services->Resources->TryGetResource(metadata.IconPath, loaded) && loaded != nullptr) {
            texture = VisualCustomisationHelpers::UITexture(loaded);
        } else if (StoreView* view = View(); view != nullptr && Services->AssetLoader != nullptr) {
            // The slot is set up below without a texture and receives it when the load ends.
            view->StartManagedCoroutine("LoadAsset_" + metadata.Id, LoadAsset(metadata.Id, metadata.IconPath));
        }
    }
    // Keeps the earliest end among the shown offers: ends at 14:00 and then 10:00 leave 10:00, the
    // moment the layout first goes out of date.
    if (metadata.DiscountEndDateUTC < mNextResetTime) mNextResetTime = metadata.DiscountEndDateUTC;
    if (StoreView* view = View()) {
        view->SetupVisualCustomisationItem(itemIndex, metadata.Id, metadata.Name, metadata.CategoryStringId,
                                           exclusivityLocalisedText, metadata.PremiumCurrencyCost(),
                                           metadata.PremiumCurrencyDiscountPrice, metadata.DiscountEndDateUTC,
                                           std::move(texture), isLocked, !metadata.IsOwned, useWide);
    }
}

// Takes both strings by value, because the coroutine resumes after the caller's arguments may have
// gone.
engine::Routine StoreController::LoadAsset(std::string itemId, std::string iconPath) {
    std::weak_ptr<bool> alive = mAlive;
    co_await Services->AssetLoader->Load<engine::Texture2D>(iconPath);
    // The controller can be destroyed during the wait, so this check comes before any member is
    // touched.
    if (alive.expired()) co_return;
    if (OrphanedOrTransitioningOut()) {
        // UnloadAssets may already have run for this visit, so an icon arriving this late is
        // released here and never recorded.
        if (Services->Resources != nullptr) Services->Resources->Unload(iconPath);
        co_return;
    }
    engine::Texture2D* loaded = nullptr;
    if (Services->Resources == nullptr || !Services->Resources->TryGetResource(iconPath, loaded) || loaded == nullptr) {
        co_return;
    }
    // Two offers can share one icon, and the path must be listed once so that it is unloaded once.
    if (std::find(mLoadedAssetPaths.begin(), mLoadedAssetPaths.end(), iconPath) == mLoadedAssetPaths.end()) {
        mLoadedAssetPaths.push_back(iconPath);
    }
    // Looked up after the load because a refresh may have moved the offer. If it went from slot 2
    // to slot 1, the picture goes to 1; if it is no longer shown, the path is still recorded for
    // unloading.
    const auto slot = std::find(mActiveItemOrder.begin(), mActiveItemOrder.end(), itemId);
    if (slot != mActiveItemOrder.end()) {
        if (StoreView* view = View()) {
            view->VisualCustomisationItemImageLoadComplete(static_cast<int>(slot - mActiveItemOrder.begin()),
                                                           VisualCustomisationHelpers::UITexture(loaded));
        }
    }
}

// Searches everything shown this visit, including offers that no longer have a slot. A caller that
// needs a current offer must check mActiveItemOrder as well.
const VehicleCustomisationData::CustomisationMetadata* StoreController::FindShown(const std::string& itemId) const {
    for (const auto* metadata : mVisualCustomisationItems) {
        if (metadata->Id == itemId) return metadata;
    }
    return nullptr;
}

void StoreController::OnConfirmItemPurchased(const std::string& itemId) {
    // Only what a slot shows now is for sale: an offer shown earlier in the visit may have ended.
    if (std::find(mActiveItemOrder.begin(), mActiveItemOrder.end(), itemId) == mActiveItemOrder.end()) return;
    const auto* offer = FindShown(itemId);
    if (offer == nullptr || Services == nullptr) return;
    const std::string header =
        Services->Localisation != nullptr ? Services->Localisation->GetLocalisedText(VisualCustomisationItemHeaderStringId, true)
                                          : VisualCustomisationItemHeaderStringId;
    // Passes the discounted price, the same figure the slot displays, so the dialog and the funds
    // check work from what the player saw.
    const GaragePurchaseFlow::Start start = mPurchaseFlow.Begin(
        *Services, itemId, offer->Name, offer->CategoryStringId, offer->PremiumCurrencyDiscountPrice, true,
        DialogOf(_purchaseItemConfirmDialogTransition), VisualCustomisationItemBodyStringId, header);
    if (start == GaragePurchaseFlow::Start::InsufficientFunds) {
        Transition(_insufficientFundsDialogTransition);
    } else if (start == GaragePurchaseFlow::Start::Confirm) {
        // Remembered across the dialog, because the focus callback brings back only a tag and no
        // item id.
        mSelectedItemId = itemId;
        Transition(_purchaseItemConfirmDialogTransition);
    }
}

void StoreController::OnFocusRegained(const std::string& focusTag) {
    // Focus also returns from elsewhere, and only the purchase dialog's tag may lead to a
    // purchase.
    if (focusTag != _purchaseItemConfirmDialogTransition.FocusTag) return;
    if (DialogResultOf(_purchaseItemConfirmDialogTransition) == DialogResult::Confirm) {
        PurchaseItem(mSelectedItemId);
    } else {
        // Any result other than Confirm drops the pending offer, so it can't be bought later
        // without a new press.
        mPurchaseFlow.Clear();
    }
}

void StoreController::PurchaseItem(const std::string& itemId) {
    const auto& offer = mPurchaseFlow.PendingOffer();
    // Buys only the offer the flow is holding. A cleared flow or a different id ends here, before
    // the blocking overlay is shown.
    if (!offer || offer->ItemId != itemId) return;
    BeginBlockingRequest(*this, _connectivityErrorOverlayController);
    std::weak_ptr<bool> alive = mAlive;
    mPurchaseFlow.Purchase(
        *Services,
        [this, alive, itemId](bool success) {
            // The reply can come after the controller is destroyed or has lost focus, and the
            // lifetime test has to be first because HasFocus reads the object.
            if (alive.expired() || !HasFocus()) return;
            if (!success) {
                PurchasedItemRefreshHandler(false, false);
                return;
            }
            if (const auto* bought = FindShown(itemId); bought != nullptr && Services->Menu != nullptr) {
                if (const auto* car = dynamic_cast<const VehicleCustomisationData::VehicleMetadata*>(bought)) {
                    // A car is its own vehicle, so its id is passed twice and it has no category.
                    // An item passes its vehicle's id and its category instead.
                    Services->Menu->SetVisualCustomisationItemUnseen(itemId, car->VehicleClassId(), itemId, std::nullopt);
                } else if (const auto* item = dynamic_cast<const VehicleCustomisationData::ItemMetadata*>(bought)) {
                    Services->Menu->SetVisualCustomisationItemUnseen(itemId, item->VehicleClassId, item->VehicleId(),
                                                                     item->Category());
                }
                Services->Menu->Serialize();
            }
        },
        [this, alive](bool) {
            // On a successful purchase the overlay stays up until this second callback closes it,
            // while a failure is closed with an error by the first.
            if (!alive.expired()) PurchasedItemRefreshHandler(true, false);
        });
}

void StoreController::PurchasedItemRefreshHandler(bool success, bool wasCancelled) {
    // The overlay is ended only while this screen has focus.
    if (!HasFocus()) return;
    if (success) {
        EndBlockingRequest(*this, _connectivityErrorOverlayController, std::nullopt);
        return;
    }
    const std::string& id = wasCancelled ? PurchaseCancelledStringId : PurchaseErrorStringId;
    // Without localisation the string id itself is shown, so the player still gets a message.
    EndBlockingRequest(*this, _connectivityErrorOverlayController,
                       Services->Localisation != nullptr ? Services->Localisation->GetLocalisedText(id, true) : id);
}

// Ownership may have changed, and it decides which slots are locked or unavailable.
void StoreController::OnDatabaseRefresh(Database&) { SetupViewItems(); }

void StoreController::OnCatalogRefreshed(const std::string&, PlayFabStoreManager&) { SetupViewItems(); }

void StoreController::OnStoreRefreshed(const std::string& storeId, PlayFabStoreManager&) {
    // Refreshes of other stores are ignored, as nothing here is drawn from them.
    if (storeId == Globals::StoreId_VisualCustomisation) SetupViewItems();
}

void StoreController::OnUpdate() {
    // Runs the layout again once the earliest offer has ended, which drops it and moves
    // mNextResetTime to the next end. With no offers the time is DateTime::MaxValue, so this
    // doesn't fire. It also waits while a dialog holds the focus.
    if (HasFocus() && TitleData::UTCServerTime() > mNextResetTime) SetupViewItems();
}

}  // namespace kiln
