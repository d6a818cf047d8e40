/*
 * Builds the store and the garage as a set of view controllers owned by one object, and hands out
 * the two entry screens by exit name. The constructor fills one shared block of services, sets up
 * the dialogs, and then sets up the screens from the innermost outwards, so that each link points
 * at a controller that is already prepared. The garage leads to the car select and that to the
 * customisation screen. The store, the car select and the customisation screen all open the same
 * purchase and insufficient-funds dialogs.
 */
#include "screens/garage/GarageMenuScreens.h"

#include <stdexcept>

#include "core/app/KilnApplication.h"
#include "core/store/PlayFabStoreManager.h"
#include "screens/MenuScreens.h"
#include "frontend/menu/MenuEvents.h"
#include "screens/garage/CarCustomisationModify.h"
#include "screens/garage/CarCustomisationScreens.h"
#include "screens/garage/GarageRegistration.h"
#include "screens/garage/GarageServices.h"
#include "screens/garage/PurchaseItemConfirmDialog.h"
#include "screens/store/StoreScreen.h"
#include "ui/dialogs/GenericDialogs.h"
#include "ui/widgets/WidgetTypes.h"
#include "vehicles/ThumbnailRenderer.h"

namespace kiln {

namespace {

// The controllers hold raw pointers to mServices and to one another, so an instance has to stay at
// the address where it was built. The factory creates it in place on the heap.
class GarageMenuScreens final : public IMenuScreens {
public:
    explicit GarageMenuScreens(const MenuScreenContext& context) : mTemplates(context.Templates) {
        // Checked before the first Adopt call, since every view below is adopted with this
        // transform.
        if (mTemplates == nullptr) throw std::invalid_argument("garage menu screens: no parent for the view templates");
        mServices.Player = context.Player;
        mServices.Menu = context.Menu;
        mServices.Title = context.Title;
        mServices.Catalogue = context.Catalogue;
        mServices.Localisation = context.Localisation;
        mServices.Resolver = context.Resolver;
        // Without an application these four services stay null and the screens are still built.
        // The casts also give null when the application holds another kind of store manager or
        // resources, so users of mServices have to test the pointers.
        if (KilnApplication* application = context.Application) {
            mServices.Store = dynamic_cast<PlayFabStoreManager*>(application->_storeManager.get());
            mServices.Thumbnails = application->GetObject<ThumbnailRenderer>();
            mServices.Resources = dynamic_cast<ResourceManager*>(application->Resources());
            // front() on an empty vector is undefined, hence the test. When there are several
            // interfaces, the first one becomes the loader.
            if (mServices.Resources != nullptr && !mServices.Resources->_resourceInterfaces.empty()) {
                mServices.AssetLoader = mServices.Resources->_resourceInterfaces.front().get();
            }
        }

        mPurchaseDialog.SetName("PurchaseItemConfirmDialog");
        mPurchaseDialog.Services = &mServices;
        Adopt<PurchaseItemDialogView>(mPurchaseDialog, "UI/Garage/PurchaseItemDialogView");

        // The generic confirm dialogs the garage opens, with the garage's texts.
        auto showStore = std::make_shared<PlayerInfoBarEvent>();
        showStore->EventId = PlayerInfoBarEvent::Event::Store;
        // Kept as a pointer to const because the customisation screen and the car select share
        // this one event. It has to be set before either of them is wired below, or they would
        // copy a null pointer.
        mShowStoreEvent = showStore;
        SetUpConfirmDialog(mFundsDialog, "InsufficientFundsDialog", "HEADER_INSUFFICIENT_FUNDS",
                           "DESC_INSUFFICIENT_FUNDS", context);
        SetUpConfirmDialog(mEquipDialog, "ConfirmEquipDialog", "HEADER_EQUIP_PURCHASE", "DESC_EQUIP_PURCHASE", context);

        mStore.SetName("Store");
        mStore.Services = &mServices;
        mStore.SetBackHandler(BackHandlerType::Transition);
        // A purchase goes out behind the menu's "connecting" overlay.
        mStore._connectivityErrorOverlayController = context.ConnectivityOverlay;
        // The old transition is read for its focus tag before the result replaces it, so the tag
        // survives the assignment. The store is wired by hand because WirePurchaseDialogs would
        // also assign an equip request.
        mStore._purchaseItemConfirmDialogTransition = DialogRequest(mStore._purchaseItemConfirmDialogTransition);
        mStore._insufficientFundsDialogTransition = ConfirmRequest(mFundsDialog, mStore._insufficientFundsDialogTransition);
        Adopt<StoreView>(mStore, "UI/Store/StoreView");

        // The customisation screen with its three tabs, over the car select.
        mBody.SetName("CustomisationBody");
        mWheels.SetName("CustomisationWheels");
        mDecals.SetName("CustomisationDecals");
        Adopt<CarCustomisationTabView>(mBody, "UI/Garage/CarCustomisationBodyView");
        Adopt<CarCustomisationTabView>(mWheels, "UI/Garage/CarCustomisationWheelsView");
        Adopt<CarCustomisationTabView>(mDecals, "UI/Garage/CarCustomisationDecalsView");
        mModify.SetName("Customisation");
        mModify.Services = &mServices;
        mModify.ShowStoreEvent = mShowStoreEvent;
        mModify.SetBackHandler(BackHandlerType::Transition);
        mModify._connectivityErrorOverlayController = context.ConnectivityOverlay;
        // The order fixes each tab's index: body 0, wheels 1, decals 2. The pointers are not
        // owning; the tabs are members of this object.
        mModify._tabControllers = {&mBody, &mWheels, &mDecals};
        WirePurchaseDialogs(mModify);
        Adopt<CarCustomisationModifyView>(mModify, "UI/Garage/CarCustomisationModifyView");

        mCarSelect.SetName("CarSelect");
        mCarSelect.Services = &mServices;
        mCarSelect.SetBackHandler(BackHandlerType::Transition);
        mCarSelect.ShowStoreEvent = mShowStoreEvent;
        mCarSelect._connectivityErrorOverlayController = context.ConnectivityOverlay;
        WirePurchaseDialogs(mCarSelect);
        // The focus tag is left empty here, unlike in the dialog requests, which carry one over to
        // tell the answers apart.
        mCarSelect._modifyCarTransition = UITransitionProperties::PushToChild(nullptr, &mModify, nullptr, {}, nullptr);
        Adopt<CarCustomisationCarSelectView>(mCarSelect, "UI/Garage/CarCustomisationCarSelectView");

        mGarage.SetName("Garage");
        mGarage.Services = &mServices;
        mGarage.SetBackHandler(BackHandlerType::Transition);
        // Pushed over the garage in its parent's stack, as the menu's own grids do.
        static_cast<UITransitionProperties&>(mGarage._carSelectTransition) =
            UITransitionProperties::PushToChild(nullptr, &mCarSelect, nullptr, {}, nullptr);
        // The assignment above fills only the base part of the typed transition, so the typed
        // target has to be set as well.
        mGarage._carSelectTransition.ToController = &mCarSelect;
        Adopt<CarCustomisationRegionSelectView>(mGarage, "UI/Garage/CarCustomisationRegionSelectView");
    }

    // The match is exact and case-sensitive, and any other name gives null. The returned screen
    // still belongs to this object, so the caller must not delete it or use it after this object
    // is gone.
    UIViewController* Screen(const std::string& exitName) override {
        if (exitName == "Store") return &mStore;
        if (exitName == "Garage") return &mGarage;
        return nullptr;
    }

private:
    // A dialog pushed over the screen: the screen loses focus and regains it
    // with the focus tag by which it knows the answer.
    PurchaseItemConfirmDialogTransition DialogRequest(const UITransitionProperties& current) {
        // A typed request has two targets, the general one in its base and its own typed one. Both
        // are set to the same dialog, since code such as DialogOf looks at the typed one first.
        PurchaseItemConfirmDialogTransition request;
        static_cast<UITransitionProperties&>(request) =
            UITransitionProperties::PushToChild(nullptr, &mPurchaseDialog, nullptr, current.FocusTag, nullptr);
        request.ToController = &mPurchaseDialog;
        return request;
    }
    ConfirmDialogTransition ConfirmRequest(ConfirmDialogController& dialog, const UITransitionProperties& current) {
        ConfirmDialogTransition request;
        static_cast<UITransitionProperties&>(request) =
            UITransitionProperties::PushToChild(nullptr, &dialog, nullptr, current.FocusTag, nullptr);
        request.ToController = &dialog;
        return request;
    }
    // A template because it relies only on the three field names. Each field keeps its own focus
    // tag, while the dialogs behind them are shared between screens.
    template <typename TScreen>
    void WirePurchaseDialogs(TScreen& screen) {
        screen._purchaseItemConfirmDialogTransition = DialogRequest(screen._purchaseItemConfirmDialogTransition);
        screen._insufficientFundsDialogTransition = ConfirmRequest(mFundsDialog, screen._insufficientFundsDialogTransition);
        screen._confirmEquipDialogTransition = ConfirmRequest(mEquipDialog, screen._confirmEquipDialogTransition);
    }
    void SetUpConfirmDialog(ConfirmDialogController& dialog, const char* name, const char* headerStringId,
                            const char* bodyStringId, const MenuScreenContext& context) {
        dialog.SetName(name);
        dialog._headerStringId = headerStringId;
        dialog._bodyStringId = bodyStringId;
        dialog.Localisation = context.Localisation;
        Adopt<ConfirmDialogView>(dialog, "UI/Dialogs/ConfirmDialog");
    }

    // Only the view type is spelled out at the call; the controller type is deduced from the
    // argument.
    template <typename TView, typename TController>
    void Adopt(TController& controller, const std::string& address) {
        AdoptMenuView<TView>(controller, address, mTemplates);
    }

    engine::Transform* mTemplates;
    // Declared before the controllers that point at it, so it is destroyed after them. In the same
    // way the dialogs and tabs come before the screens that refer to them, and mGarage, which
    // leads to the others, goes first.
    GarageServices mServices;
    std::shared_ptr<const UIEvent> mShowStoreEvent;
    PurchaseItemConfirmDialogController mPurchaseDialog;
    ConfirmDialogController mFundsDialog;
    ConfirmDialogController mEquipDialog;
    StoreController mStore;
    CarCustomisationBodyController mBody;
    CarCustomisationWheelsController mWheels;
    CarCustomisationDecalsController mDecals;
    CarCustomisationModifyController mModify;
    CarCustomisationCarSelectController mCarSelect;
    CarCustomisationRegionSelectController mGarage;
};

}  // namespace

// Throws std::invalid_argument when the context has no Templates. The context itself is read only
// during construction, but the objects it points to are kept by pointer and must outlive the
// result.
std::unique_ptr<IMenuScreens> MakeGarageMenuScreens(const MenuScreenContext& context) {
    return std::make_unique<GarageMenuScreens>(context);
}

}  // namespace kiln
