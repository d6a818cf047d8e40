/*
 * Declares a shop screen as a pair: a view that holds the item slots and a controller that chooses
 * what they show. Refreshes of the database, the catalogue and the store reach the controller as
 * subscriber callbacks, beside the screen's own transitions and its per-frame update. A press
 * travels the other way, from a slot through the view's callback to the controller, and carries
 * only an item id. Purchase methods take that same id, so the order of active items and the
 * current selection are kept as ids too.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/storage/IDatabaseSubscriber.h"
#include "core/store/PlayFabStoreManager.h"
#include "engine/routines/Routine.h"
#include "engine/time/DateTime.h"
#include "screens/garage/CarCustomisationScreens.h"
#include "screens/garage/GarageServices.h"
#include "screens/garage/PurchaseItemConfirmDialog.h"
#include "screens/store/StoreItemWidgets.h"
#include "ui/controllers/UIViewController.h"
#include "ui/views/UIAnimatedView.h"
#include "vehicles/VehicleCustomisationData.h"

namespace kiln {

class ConnectivityErrorOverlayController;

// The store's slots; a press on a slot reaches OnPurchaseItem.
class StoreView : public UIAnimatedView {
    KILN_REFLECT(StoreView)

public:
    StoreView() = default;
    // OnPurchaseItem is left out of the initialiser list, so a copy, and with it a Clone, starts
    // with an empty callback and the handler has to be assigned again. Any new member has to be
    // added here by hand if copies should carry it.
    StoreView(const StoreView& other) : UIAnimatedView(other), _visualCustomisationItems(other._visualCustomisationItems) {}
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<StoreView>(*this); }

    std::function<void(const std::string& itemId)> OnPurchaseItem;
    std::vector<engine::Ref<VisualCustomisationStoreItemWidget>> _visualCustomisationItems;

    // Cast to int to match the signed displayIndex of the slot methods; valid indices run from 0
    // to this value minus one.
    int VisualCustomisationItemSlots() const { return static_cast<int>(_visualCustomisationItems.size()); }
    VisualCustomisationStoreItemWidget* Slot(int index) const;

    void SetupVisualCustomisationItem(int displayIndex, const std::string& itemId, const std::string& localisedName,
                                      const std::string& categoryStringId, const std::string& exclusivityText,
                                      std::int32_t fullPrice, std::int32_t discountPrice,
                                      const engine::DateTime& expiresDateTimeUTC,
                                      std::shared_ptr<const engine::Texture> texture, bool isLocked, bool isAvailable,
                                      bool useWide);
    // A slot with no offer: nothing to buy in it.
    void ClearSlot(int displayIndex);
    // Takes only the slot index and the texture, so an icon that arrives late can be put in
    // without passing the names and prices again.
    void VisualCustomisationItemImageLoadComplete(int displayIndex, std::shared_ptr<const engine::Texture> texture);
    void PurchaseItemOnClick(const std::string& itemId);

protected:
    void Awake() override;
};

// Sells the offers of the customisation store while their windows are open.
class StoreController : public UIViewControllerOf<StoreView>,
                        public IDatabaseSubscriber,
                        public IPlayFabStoreManagerSubscriber {
    KILN_REFLECT(StoreController)

public:
    StoreController();
    ~StoreController() override;

    PurchaseItemConfirmDialogTransition _purchaseItemConfirmDialogTransition;
    ConfirmDialogTransition _insufficientFundsDialogTransition;
    ConnectivityErrorOverlayController* _connectivityErrorOverlayController = nullptr;

    std::string PurchaseErrorStringId = "PURCHASE_ERROR_GENERIC";
    std::string PurchaseCancelledStringId = "PURCHASE_ERROR_CANCELLED";
    std::string VisualCustomisationItemHeaderStringId = "HEADER_CONFIRMATION";
    std::string VisualCustomisationItemBodyStringId = "DESC_PURCHASE_CONFIRMATION_COSMETIC_ITEM";
    std::string ItemExclusivityStringId = "LABEL_CAR_EXCLUSIVE";

    GarageServices* Services = nullptr;

    void OnDatabaseRefresh(Database& database) override;
    void OnCatalogRefreshed(const std::string& catalogVersion, PlayFabStoreManager& storeManager) override;
    void OnStoreRefreshed(const std::string& storeId, PlayFabStoreManager& storeManager) override;

    void SetupViewItems();
    void OnConfirmItemPurchased(const std::string& itemId);
    void PurchaseItem(const std::string& itemId);
    // A cancelled purchase is told apart from a failed one, in line with the two separate error
    // texts above.
    void PurchasedItemRefreshHandler(bool success, bool wasCancelled);
    void UnloadAssets();

    // Returns a reference to the live member: its content follows later changes and it must not be
    // kept beyond the controller's life.
    const std::vector<std::string>& ActiveItemOrder() const { return mActiveItemOrder; }
    const engine::DateTime& NextResetTime() const { return mNextResetTime; }
    const std::vector<std::string>& LoadedAssetPaths() const { return mLoadedAssetPaths; }

protected:
    void OnBeforeTransitionIn() override;
    void OnTransitionInComplete() override;
    void OnBeforeTransitionOut() override;
    void OnTransitionOutComplete() override;
    void OnFocusRegained(const std::string& focusTag) override;
    void OnUpdate() override;

private:
    void SetupVisualCustomisationItems();
    void AddCustomisationItem(const VehicleCustomisationData::CustomisationMetadata& metadata,
                              const std::string& exclusivityLocalisedText, int itemIndex, bool isLocked, bool useWide);
    // Both strings are taken by value, because a routine can go on after the call that started it,
    // when references to the caller's strings might dangle.
    engine::Routine LoadAsset(std::string itemId, std::string iconPath);
    const VehicleCustomisationData::CustomisationMetadata* FindShown(const std::string& itemId) const;
    void Subscribe(bool subscribe);

    // Raw pointers that this list does not own: an entry is valid only as long as the metadata it
    // points to stays in place.
    std::vector<const VehicleCustomisationData::CustomisationMetadata*> mVisualCustomisationItems;
    std::vector<std::string> mActiveItemOrder;
    std::vector<std::string> mLoadedAssetPaths;
    // Starts at the largest time, so a comparison with the present cannot find it passed before a
    // real reset time is set.
    engine::DateTime mNextResetTime = engine::DateTime::MaxValue;
    std::string mSelectedItemId;
    GaragePurchaseFlow mPurchaseFlow;
    bool mSubscribed = false;
    // On the heap behind a shared pointer, so a callback that holds its own copy can still read
    // the flag after the controller is gone.
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};

}  // namespace kiln
