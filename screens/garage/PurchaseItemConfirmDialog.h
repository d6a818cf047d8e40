#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/scene/Object.h"
#include "screens/garage/GarageServices.h"
#include "ui/dialogs/GenericDialogs.h"
#include "ui/transitions/UITransitionProperties.h"
#include "ui/widgets/LocalisedText.h"

namespace kiln {

class ConnectivityErrorOverlayController;

// The confirm dialog's view with the price line.
class PurchaseItemDialogView : public ConfirmDialogView {
    KILN_REFLECT(PurchaseItemDialogView)

public:
    PurchaseItemDialogView() = default;
    PurchaseItemDialogView(const PurchaseItemDialogView& other) = default;
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<PurchaseItemDialogView>(*this); }

    engine::Ref<LocalisedText> CostText;
};

// Asks the player to confirm buying one item at the price it shows: the
// store's price with a store id, the catalogue's without.
class PurchaseItemConfirmDialogController : public ConfirmDialogControllerBase<PurchaseItemDialogView> {
    KILN_REFLECT(PurchaseItemConfirmDialogController)

public:
    static constexpr const char* StoreItemHeaderStringId = "HeaderStringId";
    static constexpr const char* StoreItemBodyStringId = "BodyStringId";

    // Set by the opener before the transition; cleared after the dialog has gone.
    std::string ItemId;
    std::string StoreId;
    std::string CurrencyId;
    std::string HeaderText;
    std::string BodyText;

    GarageServices* Services = nullptr;

    // The price the dialog showed.
    std::int32_t ShownPrice() const { return mPrice; }

protected:
    void OnBeforeTransitionIn() override;
    void OnTransitionOutComplete() override;

private:
    std::int32_t mPrice = 0;
};

using PurchaseItemConfirmDialogTransition = UITransitionToProperties<PurchaseItemConfirmDialogController>;

// The dialog a typed request opens: its typed field, else its general one
// when that holds a TDialog.
template <typename TDialog>
TDialog* DialogOf(const UITransitionToProperties<TDialog>& request) {
    if (request.ToController != nullptr) return request.ToController;
    return dynamic_cast<TDialog*>(request.UITransitionProperties::ToController.Get());
}

// The answer of the dialog a request opened; None when it names none.
template <typename TDialog>
DialogResult DialogResultOf(const UITransitionToProperties<TDialog>& request) {
    const TDialog* dialog = DialogOf(request);
    return dialog != nullptr ? dialog->Result() : DialogResult::None;
}

// The purchase flow the car select and the customisation screen share:
// balance check, confirmation, purchase, refresh. The offer is fixed when the
// dialog opens, so the purchase charges the price the player confirmed or
// does not happen.
class GaragePurchaseFlow {
public:
    struct Offer {
        std::string ItemId;
        std::string StoreId;  // empty: the catalogue's price
        std::int32_t Price = 0;
    };
    enum class Start { InsufficientFunds, Confirm, Unavailable };

    // The offer at the server's time now: the store's price during the
    // discount window, the catalogue's otherwise.
    static Offer CurrentOffer(const std::string& itemId, std::int32_t currentPrice, bool discounted);

    // Checks the balance and, when it suffices, fills the dialog and keeps the offer.
    Start Begin(const GarageServices& services, const std::string& itemId, const std::string& localisedName,
                const std::string& categoryStringId, std::int32_t currentPrice, bool discounted,
                PurchaseItemConfirmDialogController* dialog, const std::string& bodyStringId,
                const std::string& headerText = {});

    const std::optional<Offer>& PendingOffer() const { return mOffer; }
    void Clear() { mOffer.reset(); }

    // Buys the kept offer. `onPurchased` hears success once; on success the
    // currency and inventory are refreshed before `onRefreshed` (with the
    // refresh's outcome). A failed or unanswered purchase refreshes them too,
    // so a charge the reply did not report shows at once.
    void Purchase(const GarageServices& services, std::function<void(bool success)> onPurchased,
                  std::function<void(bool refreshed)> onRefreshed);

    // The two player-data bindings a purchase changes.
    static std::vector<std::string> RefreshKeys();

private:
    std::optional<Offer> mOffer;
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};

// Overlay and interaction handling around a request, as every garage screen does it.
void BeginBlockingRequest(UIViewController& screen, ConnectivityErrorOverlayController* overlay);
void EndBlockingRequest(UIViewController& screen, ConnectivityErrorOverlayController* overlay,
                        const std::optional<std::string>& localisedError);

// The dialogs and messages around a purchase on the car select and the
// customisation screen (their own editor-set fields), and what the answers
// lead to: a confirmed purchase of the offer still for sale goes out behind
// the connecting overlay and, once the currency and inventory are fresh,
// opens the equip offer; a failure shows its message; a confirmed
// insufficient-funds dialog asks for the store; a confirmed equip offer equips.
class GaragePurchaseDialogs {
public:
    struct Fields {
        PurchaseItemConfirmDialogTransition& Purchase;
        ConfirmDialogTransition& InsufficientFunds;
        ConfirmDialogTransition& ConfirmEquip;
        ConnectivityErrorOverlayController*& Overlay;
        const std::string& BodyStringId;
        const std::string& PurchaseErrorStringId;
        const std::string& PurchaseCancelledStringId;
    };

    GaragePurchaseDialogs(UIViewController& screen, Fields fields);
    ~GaragePurchaseDialogs();
    GaragePurchaseDialogs(const GaragePurchaseDialogs&) = delete;
    GaragePurchaseDialogs& operator=(const GaragePurchaseDialogs&) = delete;

    // Purchase pressed on an item the screen offers: the balance check, then
    // the insufficient-funds dialog or the confirmation.
    void Start(const GarageServices& services, const std::string& itemId, const std::string& localisedName,
               const std::string& categoryStringId, std::int32_t currentPrice, bool discounted);
    // Focus came back with `focusTag`; `forSale` is the item the screen still
    // offers (known and not owned), empty for none.
    void OnFocusRegained(const GarageServices& services, const std::string& focusTag, const std::string& forSale,
                         const std::function<void()>& showStore, const std::function<void()>& equip);
    // The purchase's outcome; acted on only while the screen has focus.
    void PurchasedItemRefreshHandler(const GarageServices& services, bool success, bool wasCancelled);

    const GaragePurchaseFlow& Flow() const { return mFlow; }

private:
    UIViewController& mScreen;
    Fields mFields;
    GaragePurchaseFlow mFlow;
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};

}  // namespace kiln
