#include "screens/garage/GarageMenuScreens.h"

#include <stdexcept>

#include "core/app/KilnApplication.h"
#include "core/store/PlayFabStoreManager.h"
#include "screens/MenuScreens.h"
#include "screens/garage/CarCustomisationScreens.h"
#include "screens/garage/GarageRegistration.h"
#include "screens/garage/GarageServices.h"
#include "screens/garage/PurchaseItemConfirmDialog.h"
#include "screens/store/StoreScreen.h"
#include "ui/widgets/WidgetTypes.h"
#include "vehicles/ThumbnailRenderer.h"

namespace kiln {

namespace {

class GarageMenuScreens final : public IMenuScreens {
public:
    explicit GarageMenuScreens(const MenuScreenContext& context) : mTemplates(context.Templates) {
        if (mTemplates == nullptr) throw std::invalid_argument("garage menu screens: no parent for the view templates");
        mServices.Player = context.Player;
        mServices.Menu = context.Menu;
        mServices.Title = context.Title;
        mServices.Catalogue = context.Catalogue;
        mServices.Localisation = context.Localisation;
        mServices.Resolver = context.Resolver;
        if (KilnApplication* application = context.Application) {
            mServices.Store = dynamic_cast<PlayFabStoreManager*>(application->_storeManager.get());
            mServices.Thumbnails = application->GetObject<ThumbnailRenderer>();
            mServices.Resources = dynamic_cast<ResourceManager*>(application->Resources());
            if (mServices.Resources != nullptr && !mServices.Resources->_resourceInterfaces.empty()) {
                mServices.AssetLoader = mServices.Resources->_resourceInterfaces.front().get();
            }
        }

        mPurchaseDialog.SetName("PurchaseItemConfirmDialog");
        mPurchaseDialog.Services = &mServices;
        Adopt<PurchaseItemDialogView>(mPurchaseDialog, "UI/Garage/PurchaseItemDialogView");

        mStore.SetName("Store");
        mStore.Services = &mServices;
        mStore.SetBackHandler(BackHandlerType::Transition);
        mStore._purchaseItemConfirmDialogTransition = DialogRequest();
        Adopt<StoreView>(mStore, "UI/Store/StoreView");

        mCarSelect.SetName("CarSelect");
        mCarSelect.Services = &mServices;
        mCarSelect.SetBackHandler(BackHandlerType::Transition);
        mCarSelect._purchaseItemConfirmDialogTransition = DialogRequest();
        Adopt<CarCustomisationCarSelectView>(mCarSelect, "UI/Garage/CarCustomisationCarSelectView");

        mGarage.SetName("Garage");
        mGarage.Services = &mServices;
        mGarage.SetBackHandler(BackHandlerType::Transition);
        // Pushed over the garage in its parent's stack, as the menu's own grids do.
        static_cast<UITransitionProperties&>(mGarage._carSelectTransition) =
            UITransitionProperties::PushToChild(nullptr, &mCarSelect, nullptr, {}, nullptr);
        mGarage._carSelectTransition.ToController = &mCarSelect;
        Adopt<CarCustomisationRegionSelectView>(mGarage, "UI/Garage/CarCustomisationRegionSelectView");
    }

    UIViewController* Screen(const std::string& exitName) override {
        if (exitName == "Store") return &mStore;
        if (exitName == "Garage") return &mGarage;
        return nullptr;
    }

private:
    PurchaseItemConfirmDialogTransition DialogRequest() {
        PurchaseItemConfirmDialogTransition request;
        static_cast<UITransitionProperties&>(request) =
            UITransitionProperties::AddChild(nullptr, &mPurchaseDialog, nullptr);
        request.ToController = &mPurchaseDialog;
        return request;
    }

    template <typename TView, typename TController>
    void Adopt(TController& controller, const std::string& address) {
        AdoptMenuView<TView>(controller, address, mTemplates);
    }

    engine::Transform* mTemplates;
    GarageServices mServices;
    PurchaseItemConfirmDialogController mPurchaseDialog;
    StoreController mStore;
    CarCustomisationCarSelectController mCarSelect;
    CarCustomisationRegionSelectController mGarage;
};

}  // namespace

std::unique_ptr<IMenuScreens> MakeGarageMenuScreens(const MenuScreenContext& context) {
    return std::make_unique<GarageMenuScreens>(context);
}

}  // namespace kiln
