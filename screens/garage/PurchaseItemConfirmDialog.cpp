/*
 * Takes a garage purchase from the press of the button to the reply of the store manager.
 * GaragePurchaseDialogs::Start has the flow check the balance and fill the confirm dialog, then
 * moves to that dialog or to the insufficient-funds one. When the screen regains focus,
 * OnFocusRegained reads the answer and, on a confirmation, has the flow compare the price again
 * and send the purchase. The pending offer links the two steps: Begin stores it and Purchase takes
 * it out. Results arrive in callbacks, which unblock the screen and open the equip offer or show
 * an error.
 */
#include "screens/garage/PurchaseItemConfirmDialog.h"

#include "core/store/PlayFabStoreManager.h"
#include "data/Globals.h"
#include "data/LocalisationData.h"
#include "data/PlayerData.h"
#include "frontend/ConnectivityOverlay.h"

namespace kiln {

// ---- Dialog ----

void PurchaseItemConfirmDialogController::OnBeforeTransitionIn() {
    // Price and texts are looked up afresh on each opening. An item that is not found, or no store
    // manager, leaves the price at 0 and the text ids empty.
    PurchaseItemDialogView* view = View();
    mPrice = 0;
    std::string headerStringId;
    std::string bodyStringId;
    const PlayFabStoreManager* store = Services != nullptr ? Services->Store : nullptr;
    if (!ItemId.empty() && store != nullptr) {
        const PlayFabStoreManager::CustomDataMap* customData = nullptr;
        if (!StoreId.empty()) {
            // With a store id only that store is asked. A missing item or currency gives 0 and
            // does not fall back to the catalogue price.
            if (const auto* item = store->GetStoreItem(StoreId, ItemId)) {
                mPrice = item->HasPrice(CurrencyId) ? item->Price(CurrencyId) : 0;
                customData = &item->CustomData;
            }
        } else if (const auto* item = store->GetCatalogItem(ItemId)) {
            mPrice = item->Price(CurrencyId, 0);
            customData = &item->CustomData;
        }
        // Custom data is optional, and so is each key in it. A missing key leaves the id empty,
        // and the dialog then keeps the text it was set up with.
        if (customData != nullptr && customData->has_value()) {
            if (auto found = (*customData)->find(StoreItemHeaderStringId); found != (*customData)->end()) {
                headerStringId = found->second;
            }
            if (auto found = (*customData)->find(StoreItemBodyStringId); found != (*customData)->end()) {
                bodyStringId = found->second;
            }
        }
    }
    if (view != nullptr) {
        if (LocalisedText* header = view->HeaderText.Get(); header != nullptr && !headerStringId.empty()) {
            header->SetStringId(headerStringId);
        }
        if (LocalisedText* body = view->Text.Get(); body != nullptr && !bodyStringId.empty()) body->SetStringId(bodyStringId);
        if (LocalisedText* cost = view->CostText.Get()) {
            // The currency picks the text, and the price goes in as its parameter 0.
            cost->SetStringId(Globals::StringIdForCurrencyId(CurrencyId));
            cost->SetParameter(static_cast<float>(mPrice), 0);
        }
    }
    // The confirm dialog's own step: its editor-set texts, localisation, no answer yet.
    if (Services != nullptr && Services->Localisation != nullptr) Localisation = Services->Localisation;
    ConfirmDialogControllerBase<PurchaseItemDialogView>::OnBeforeTransitionIn();
    // The given texts are already localised, so they go on after the lookup.
    if (view != nullptr) {
        if (LocalisedText* header = view->HeaderText.Get(); header != nullptr && !HeaderText.empty()) {
            header->SetLocalisedText(HeaderText);
        }
        if (LocalisedText* body = view->Text.Get(); body != nullptr && !BodyText.empty()) body->SetLocalisedText(BodyText);
    }
}

// One dialog object serves several screens, so texts or ids left over from one purchase would show
// up in the next. The price is not cleared here but on the next opening, so ShownPrice still
// answers after the dialog has gone.
void PurchaseItemConfirmDialogController::OnTransitionOutComplete() {
    ConfirmDialogControllerBase<PurchaseItemDialogView>::OnTransitionOutComplete();
    ItemId.clear();
    StoreId.clear();
    CurrencyId.clear();
    HeaderText.clear();
    BodyText.clear();
}

// ---- Flow ----

std::vector<std::string> GaragePurchaseFlow::RefreshKeys() {
    return {std::string(Globals::PlayerDataKey_Currency), std::string(Globals::PlayerDataKey_VisualCustomisationInventory)};
}

// The price is taken from the caller as it stands; the flag only decides where it is checked
// later. A price of 800 with discounted set gives the visual customisation store's id and 800;
// without it the id is empty and Purchase compares 800 with the catalogue.
GaragePurchaseFlow::Offer GaragePurchaseFlow::CurrentOffer(const std::string& itemId, std::int32_t currentPrice,
                                                           bool discounted) {
    return Offer{itemId, discounted ? std::string(Globals::StoreId_VisualCustomisation) : std::string(), currentPrice};
}

GaragePurchaseFlow::Start GaragePurchaseFlow::Begin(const GarageServices& services, const std::string& itemId,
                                                    const std::string& localisedName,
                                                    const std::string& categoryStringId, std::int32_t currentPrice,
                                                    bool discounted, PurchaseItemConfirmDialogController* dialog,
                                                    const std::string& bodyStringId, const std::string& headerText) {
    // Dropped first, so that an attempt that ends early cannot leave an older offer for Purchase
    // to buy.
    mOffer.reset();
    if (services.Player == nullptr) return Start::Unavailable;
    const std::string currency(Globals::CurrencyId_Premium);
    // A balance equal to the price is enough: with a price of 500, a balance of 500 goes on to the
    // confirmation and 499 returns InsufficientFunds.
    if (services.Player->GetCurrencyBalance(currency) < currentPrice) return Start::InsufficientFunds;
    std::string body;
    if (services.Localisation != nullptr) {
        // The category is localised first because it is put into the body text as a token value,
        // next to the item's name. Without localisation the body stays empty and the dialog keeps
        // its own text.
        const std::string category = services.Localisation->GetLocalisedText(categoryStringId, true);
        const LocalisationData::SimpleTokenRule nameRule(std::string(Globals::ItemNameTokenString), localisedName);
        const LocalisationData::SimpleTokenRule categoryRule(std::string(Globals::ItemCategoryTokenString), category);
        body = services.Localisation->GetLocalisedText(bodyStringId, true, {&nameRule, &categoryRule});
    }
    mOffer = CurrentOffer(itemId, currentPrice, discounted);
    // Without a dialog the offer is still kept and the result is still Confirm, so the caller may
    // ask for the confirmation in another way.
    if (dialog != nullptr) {
        dialog->ItemId = itemId;
        dialog->StoreId = mOffer->StoreId;
        dialog->CurrencyId = currency;
        dialog->HeaderText = headerText;
        dialog->BodyText = body;
    }
    return Start::Confirm;
}

void GaragePurchaseFlow::Purchase(const GarageServices& services, std::function<void(bool success)> onPurchased,
                                  std::function<void(bool refreshed)> onRefreshed) {
    // Taking the offer out makes it good for one attempt. A second call finds none and reports
    // false, so a repeated confirmation cannot buy twice.
    const std::optional<Offer> offer = std::exchange(mOffer, std::nullopt);
    if (!offer || services.Store == nullptr || services.Player == nullptr) {
        if (onPurchased) onPurchased(false);
        return;
    }
    // The store manager charges what it has cached now; a price that moved
    // since the dialog opened is not the one the player agreed to.
    const std::string currency(Globals::CurrencyId_Premium);
    std::optional<std::int32_t> charged;
    if (!offer->StoreId.empty()) {
        const auto* item = services.Store->GetStoreItem(offer->StoreId, offer->ItemId);
        if (item != nullptr && item->HasPrice(currency)) charged = item->Price(currency);
    } else if (const auto* item = services.Store->GetCatalogItem(offer->ItemId); item != nullptr && item->HasPrice(currency)) {
        charged = item->Price(currency, 0);
    }
    // If the player confirmed 800 and the cache now says 1000, or has no price in this currency,
    // the purchase ends here with false. Nothing is sent and nothing is refreshed. A lower price
    // stops it too.
    if (!charged || *charged != offer->Price) {
        if (onPurchased) onPurchased(false);
        return;
    }
    // The callbacks may run after the flow is gone. They hold a weak pointer to mAlive, which
    // expires with the flow, and do nothing from then on. The player is held as a plain pointer
    // and has to live as long as the flow.
    std::weak_ptr<bool> alive = mAlive;
    PlayerData* player = services.Player;
    services.Store->PurchaseItem(
        offer->ItemId, currency, offer->StoreId,
        [alive, player, onPurchased = std::move(onPurchased), onRefreshed = std::move(onRefreshed)](
            PlayFabStoreManager::PurchaseResult result, const std::optional<backend::ItemInstance>&) {
            if (alive.expired()) return;
            const bool success = result == PlayFabStoreManager::PurchaseResult::Success;
            if (success) {
                player->Refresh(RefreshKeys(), [alive, onRefreshed](bool refreshed) {
                    if (!alive.expired() && onRefreshed) onRefreshed(refreshed);
                });
            } else {
                // The service may have charged a purchase whose reply was lost: the
                // refresh shows what it holds, and the same purchase is not offered again.
                player->Refresh(RefreshKeys());
            }
            // Called without waiting for the refresh started above. A caller that needs the new
            // inventory has to act in onRefreshed, which is called only after a successful
            // purchase.
            if (onPurchased) onPurchased(success);
        });
}

// Every call needs a matching EndBlockingRequest, or the view stays without input and the overlay
// stays up. The view and the overlay may each be null.
void BeginBlockingRequest(UIViewController& screen, ConnectivityErrorOverlayController* overlay) {
    if (UIView* view = screen.View()) view->SetInteractable(false);
    if (overlay != nullptr) overlay->Show();
}

void EndBlockingRequest(UIViewController& screen, ConnectivityErrorOverlayController* overlay,
                        const std::optional<std::string>& localisedError) {
    if (UIView* view = screen.View()) view->SetInteractable(true);
    if (overlay != nullptr) overlay->Resolve(localisedError);
}

// ---- The screens' dialogs ----

GaragePurchaseDialogs::GaragePurchaseDialogs(UIViewController& screen, Fields fields)
    : mScreen(screen), mFields(fields) {}

GaragePurchaseDialogs::~GaragePurchaseDialogs() { *mAlive = false; }

// An Unavailable result, which means there is no player data, opens nothing. No header text is
// passed, so the dialog's header comes from the item's custom data or from its own setup.
void GaragePurchaseDialogs::Start(const GarageServices& services, const std::string& itemId,
                                  const std::string& localisedName, const std::string& categoryStringId,
                                  std::int32_t currentPrice, bool discounted) {
    const GaragePurchaseFlow::Start start = mFlow.Begin(services, itemId, localisedName, categoryStringId, currentPrice,
                                                        discounted, DialogOf(mFields.Purchase), mFields.BodyStringId);
    if (start == GaragePurchaseFlow::Start::InsufficientFunds) {
        mScreen.Transition(mFields.InsufficientFunds);
    } else if (start == GaragePurchaseFlow::Start::Confirm) {
        mScreen.Transition(mFields.Purchase);
    }
}

// The focus tag tells which dialog was closed. The tags are compared in a fixed order and the
// first match wins, so the three transitions need different tags.
void GaragePurchaseDialogs::OnFocusRegained(const GarageServices& services, const std::string& focusTag,
                                            const std::string& forSale, const std::function<void()>& showStore,
                                            const std::function<void()>& equip) {
    if (focusTag == mFields.Purchase.FocusTag) {
        const auto& offer = mFlow.PendingOffer();
        // The item for sale may have changed while the dialog was open. If the offer is for one
        // item and the screen now offers another, or none, the offer is dropped and nothing is
        // bought.
        if (DialogResultOf(mFields.Purchase) != DialogResult::Confirm || forSale.empty() || !offer ||
            offer->ItemId != forSale) {
            mFlow.Clear();
            return;
        }
        // Has to come before Purchase, which can report a failure before it returns. The handler
        // would then end a block that had not begun.
        BeginBlockingRequest(mScreen, mFields.Overlay);
        std::weak_ptr<bool> alive = mAlive;
        // Kept until the reply arrives, so the services object has to outlive the request and not
        // just this call.
        const GarageServices* held = &services;
        mFlow.Purchase(
            services,
            [this, alive, held](bool success) {
                // A success is passed over here, because the equip offer waits for the refresh
                // callback below. That callback goes on whatever the refresh reports, since the
                // purchase itself has succeeded.
                if (!alive.expired() && !success) PurchasedItemRefreshHandler(*held, false, false);
            },
            [this, alive, held](bool) {
                if (!alive.expired()) PurchasedItemRefreshHandler(*held, true, false);
            });
    } else if (focusTag == mFields.InsufficientFunds.FocusTag) {
        if (DialogResultOf(mFields.InsufficientFunds) == DialogResult::Confirm && showStore) showStore();
    } else if (focusTag == mFields.ConfirmEquip.FocusTag) {
        if (DialogResultOf(mFields.ConfirmEquip) == DialogResult::Confirm && equip) equip();
    }
}

void GaragePurchaseDialogs::PurchasedItemRefreshHandler(const GarageServices& services, bool success,
                                                        bool wasCancelled) {
    if (!mScreen.HasFocus()) return;
    if (success) {
        EndBlockingRequest(mScreen, mFields.Overlay, std::nullopt);
        mScreen.Transition(mFields.ConfirmEquip);
        return;
    }
    const std::string& id = wasCancelled ? mFields.PurchaseCancelledStringId : mFields.PurchaseErrorStringId;
    // Without localisation the raw text id is shown, so the overlay still receives an error and
    // not the empty value that stands for success.
    EndBlockingRequest(mScreen, mFields.Overlay,
                       services.Localisation != nullptr ? services.Localisation->GetLocalisedText(id, true) : id);
}

}  // namespace kiln
