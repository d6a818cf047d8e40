#include "screens/garage/PurchaseItemConfirmDialog.h"

#include "core/store/PlayFabStoreManager.h"
#include "data/Globals.h"
#include "data/LocalisationData.h"
#include "data/PlayerData.h"
#include "frontend/ConnectivityOverlay.h"

namespace kiln {

IConfirmDialogResult::Result ConfirmDialogResultOf(const UITransitionProperties& request) {
    const auto* dialog = dynamic_cast<const IConfirmDialogResult*>(request.ToController.Get());
    return dialog != nullptr ? dialog->DialogResult() : IConfirmDialogResult::Result::None;
}

// ---- Dialog ----

void PurchaseItemConfirmDialogController::OnBeforeTransitionIn() {
    PurchaseItemDialogView* view = View();
    mPrice = 0;
    std::string headerStringId;
    std::string bodyStringId;
    const PlayFabStoreManager* store = Services != nullptr ? Services->Store : nullptr;
    if (!ItemId.empty() && store != nullptr) {
        const PlayFabStoreManager::CustomDataMap* customData = nullptr;
        if (!StoreId.empty()) {
            if (const auto* item = store->GetStoreItem(StoreId, ItemId)) {
                mPrice = item->HasPrice(CurrencyId) ? item->Price(CurrencyId) : 0;
                customData = &item->CustomData;
            }
        } else if (const auto* item = store->GetCatalogItem(ItemId)) {
            mPrice = item->Price(CurrencyId, 0);
            customData = &item->CustomData;
        }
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
            cost->SetStringId(Globals::StringIdForCurrencyId(CurrencyId));
            cost->SetParameter(static_cast<float>(mPrice), 0);
        }
        // The confirm-dialog step: editor-set ids, then localisation, then the given texts,
        // which are already localised and so must not be looked up again.
        if (LocalisedText* header = view->HeaderText.Get(); header != nullptr && !_headerStringId.empty()) {
            header->SetStringId(_headerStringId);
        }
        if (LocalisedText* body = view->Text.Get(); body != nullptr && !_bodyStringId.empty()) body->SetStringId(_bodyStringId);
        if (Services != nullptr && Services->Localisation != nullptr) {
            Services->Localisation->LocaliseTransformHeirarchy(*view->transform(), true);
        }
        if (LocalisedText* header = view->HeaderText.Get(); header != nullptr && !HeaderText.empty()) {
            header->SetLocalisedText(HeaderText);
        }
        if (LocalisedText* body = view->Text.Get(); body != nullptr && !BodyText.empty()) body->SetLocalisedText(BodyText);
    }
    mResult = Result::None;
}

void PurchaseItemConfirmDialogController::Connect(bool connect) {
    PurchaseItemDialogView* view = View();
    if (view == nullptr) return;
    auto wire = [connect](engine::Button* button, int& listener, std::function<void()> handler) {
        if (button == nullptr) return;
        if (connect) {
            listener = button->onClick.AddListener(std::move(handler));
        } else if (listener != 0) {
            button->onClick.RemoveListener(listener);
            listener = 0;
        }
    };
    wire(view->ConfirmButton.Get(), mConfirmListener, [this] { Confirm(); });
    wire(view->LongConfirmButton.Get(), mLongConfirmListener, [this] { Confirm(); });
    wire(view->CancelButton.Get(), mCancelListener, [this] { Cancel(); });
    wire(view->CloseButton.Get(), mCloseListener, [this] { Cancel(); });
}

void PurchaseItemConfirmDialogController::OnTransitionInComplete() { Connect(true); }
void PurchaseItemConfirmDialogController::OnBeforeTransitionOut() { Connect(false); }

void PurchaseItemConfirmDialogController::OnTransitionOutComplete() {
    ItemId.clear();
    StoreId.clear();
    CurrencyId.clear();
    HeaderText.clear();
    BodyText.clear();
}

void PurchaseItemConfirmDialogController::Confirm() { Close(Result::Confirm); }
void PurchaseItemConfirmDialogController::Cancel() { Close(Result::Cancel); }

void PurchaseItemConfirmDialogController::Close(Result result) {
    if (!HasFocus()) return;
    mResult = result;
    TransitionBack();
}

// ---- Flow ----

std::vector<std::string> GaragePurchaseFlow::RefreshKeys() {
    return {std::string(Globals::PlayerDataKey_Currency), std::string(Globals::PlayerDataKey_VisualCustomisationInventory)};
}

GaragePurchaseFlow::Offer GaragePurchaseFlow::CurrentOffer(const std::string& itemId, std::int32_t currentPrice,
                                                           bool discounted) {
    return Offer{itemId, discounted ? std::string(Globals::StoreId_VisualCustomisation) : std::string(), currentPrice};
}

GaragePurchaseFlow::Start GaragePurchaseFlow::Begin(const GarageServices& services, const std::string& itemId,
                                                    const std::string& localisedName,
                                                    const std::string& categoryStringId, std::int32_t currentPrice,
                                                    bool discounted, PurchaseItemConfirmDialogController* dialog,
                                                    const std::string& bodyStringId, const std::string& headerText) {
    mOffer.reset();
    if (services.Player == nullptr) return Start::Unavailable;
    const std::string currency(Globals::CurrencyId_Premium);
    if (services.Player->GetCurrencyBalance(currency) < currentPrice) return Start::InsufficientFunds;
    std::string body;
    if (services.Localisation != nullptr) {
        const std::string category = services.Localisation->GetLocalisedText(categoryStringId, true);
        const LocalisationData::SimpleTokenRule nameRule(std::string(Globals::ItemNameTokenString), localisedName);
        const LocalisationData::SimpleTokenRule categoryRule(std::string(Globals::ItemCategoryTokenString), category);
        body = services.Localisation->GetLocalisedText(bodyStringId, true, {&nameRule, &categoryRule});
    }
    mOffer = CurrentOffer(itemId, currentPrice, discounted);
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
    if (!charged || *charged != offer->Price) {
        if (onPurchased) onPurchased(false);
        return;
    }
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
            if (onPurchased) onPurchased(success);
        });
}

void BeginBlockingRequest(UIViewController& screen, ConnectivityErrorOverlayController* overlay) {
    if (UIView* view = screen.View()) view->SetInteractable(false);
    if (overlay != nullptr) overlay->Show();
}

void EndBlockingRequest(UIViewController& screen, ConnectivityErrorOverlayController* overlay,
                        const std::optional<std::string>& localisedError) {
    if (UIView* view = screen.View()) view->SetInteractable(true);
    if (overlay != nullptr) overlay->Resolve(localisedError);
}

}  // namespace kiln
