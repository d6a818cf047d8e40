#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/scene/Object.h"
#include "engine/ui/Selectable.h"
#include "screens/garage/GarageServices.h"
#include "ui/controllers/UIViewController.h"
#include "ui/views/UIAnimatedView.h"
#include "ui/widgets/LocalisedText.h"

namespace kiln {

class ConnectivityErrorOverlayController;

// What an opener reads of a confirm dialog once it has closed. The generic
// confirm dialogs take this form too, so the garage can open any of them.
class IConfirmDialogResult {
public:
    enum class Result { None = 0, Confirm = 1, Cancel = 2 };
    virtual ~IConfirmDialogResult() = default;
    virtual Result DialogResult() const = 0;
};

// The result of the confirm dialog a request opens; None when the target
// gives no result.
IConfirmDialogResult::Result ConfirmDialogResultOf(const UITransitionProperties& request);

// The confirm dialog's view with the price line.
class PurchaseItemDialogView : public UIAnimatedView {
    KILN_REFLECT(PurchaseItemDialogView)

public:
    PurchaseItemDialogView() = default;
    PurchaseItemDialogView(const PurchaseItemDialogView& other) = default;
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<PurchaseItemDialogView>(*this); }

    engine::Ref<engine::Button> LongConfirmButton;
    engine::Ref<engine::Button> ConfirmButton;
    engine::Ref<engine::Button> CancelButton;
    engine::Ref<engine::Button> CloseButton;
    engine::Ref<LocalisedText> HeaderText;
    engine::Ref<LocalisedText> Text;
    engine::Ref<LocalisedText> CostText;
};

// Asks the player to confirm buying one item at the price it shows: the
// store's price with a store id, the catalogue's without.
class PurchaseItemConfirmDialogController : public UIViewControllerOf<PurchaseItemDialogView>,
                                            public IConfirmDialogResult {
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

    // The confirm-dialog step's editor-set texts.
    std::string _headerStringId;
    std::string _bodyStringId;

    GarageServices* Services = nullptr;

    Result DialogResult() const override { return mResult; }
    // The price the dialog showed.
    std::int32_t ShownPrice() const { return mPrice; }

    void Confirm();
    void Cancel();

protected:
    void OnBeforeTransitionIn() override;
    void OnTransitionInComplete() override;
    void OnBeforeTransitionOut() override;
    void OnTransitionOutComplete() override;

private:
    void Close(Result result);
    void Connect(bool connect);

    Result mResult = Result::None;
    std::int32_t mPrice = 0;
    int mConfirmListener = 0;
    int mLongConfirmListener = 0;
    int mCancelListener = 0;
    int mCloseListener = 0;
};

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

}  // namespace kiln
