/*
 * Describes the garage and store types to the engine, so that they can be created by name and have
 * their fields filled from data. The field tables come first and state, for each type, its parent
 * and the fields it adds. RegisterGarageTypes then enters the views and widgets in the component
 * registry under a text name, and the controllers in the type registry without one. A new view or
 * controller that data should hold needs both a table and a registration here, and it has to be
 * registered before such data is loaded.
 */
#include "screens/garage/GarageRegistration.h"

#include "engine/fields/TypeRegistry.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutGroup.h"
#include "screens/garage/CarCustomisationModify.h"
#include "screens/garage/CarCustomisationScreens.h"
#include "screens/garage/PurchaseItemConfirmDialog.h"
#include "screens/store/StoreItemWidgets.h"
#include "screens/store/StoreScreen.h"

namespace kiln {

// Each table gives the type, its parent and only the fields the type adds itself.
// PurchaseItemDialogView, for example, lists just CostText, although the dialog code also uses the
// HeaderText and Text it gets from ConfirmDialogView. When a member is renamed, added or given
// another parent class, its table has to change with it. Members that code fills at run time are
// left out, such as the Services pointer, the ItemId of the purchase dialog and the transitions
// between screens.
KILN_FIELD_TABLE(CarCustomisationItemWidget, engine::Reflected, KILN_FIELD(_button),
                 KILN_FIELD(_selectedStatePlayablesController), KILN_FIELD(_imageLoadingWidget), KILN_FIELD(_saleTagGroup),
                 KILN_FIELD(_newTagGroup), KILN_FIELD(_exclusiveIcon))
KILN_FIELD_TABLE(CarCustomisationRegionSelectView, UIAnimatedView, KILN_FIELD(MetroButton), KILN_FIELD(AlpineButton),
                 KILN_FIELD(CanyonButton), KILN_FIELD(_metroVehicleImage), KILN_FIELD(_alpineVehicleImage),
                 KILN_FIELD(_canyonVehicleImage), KILN_FIELD(_metroEquippedVehicleLabel),
                 KILN_FIELD(_alpineEquippedVehicleLabel), KILN_FIELD(_canyonEquippedVehicleLabel))
KILN_FIELD_TABLE(CarCustomisationCarSelectView, UIAnimatedView, KILN_FIELD(CustomiseButton), KILN_FIELD(PurchaseButton),
                 KILN_FIELD(EquipButton), KILN_FIELD(ScrollRect), KILN_FIELD(_carClassLabel), KILN_FIELD(_selectedItemLabel),
                 KILN_FIELD(_cameraTouchArea), KILN_FIELD(_primaryPrice), KILN_FIELD(_secondaryPrice),
                 KILN_FIELD(_newTagGroup), KILN_FIELD(_loadingPlayablesController),
                 KILN_FIELD(_lockStatePlayablesController))
KILN_FIELD_TABLE(PurchaseItemDialogView, ConfirmDialogView, KILN_FIELD(CostText))
KILN_FIELD_TABLE(CarCustomisationModifyView, UIAnimatedTabView, KILN_FIELD(PurchaseButton), KILN_FIELD(EquipButton),
                 KILN_FIELD(ScrollRect), KILN_FIELD(_carClassLabel), KILN_FIELD(_selectedItemLabel),
                 KILN_FIELD(_lockStatusLabel), KILN_FIELD(_primaryPrice), KILN_FIELD(_secondaryPrice),
                 KILN_FIELD(_exclusiveLabel), KILN_FIELD(_lockStatePlayablesController),
                 KILN_FIELD(_exclusivePlayablesController), KILN_FIELD(_cameraTouchArea), KILN_FIELD(_canvasGroup))
KILN_FIELD_TABLE(CarCustomisationTabView, UIAnimatedView, KILN_FIELD(FirstButton), KILN_FIELD(SecondButton),
                 KILN_FIELD(_firstNewGroup), KILN_FIELD(_secondNewGroup), KILN_FIELD(_firstSelectionController),
                 KILN_FIELD(_secondSelectionController))
KILN_FIELD_TABLE(StoreItemWidget, engine::Reflected, KILN_FIELD(_button), KILN_FIELD(_currencyCostText),
                 KILN_FIELD(_itemValueText))
KILN_FIELD_TABLE(VisualCustomisationStoreItemWidget, StoreItemWidget, KILN_FIELD(_layoutElement),
                 KILN_FIELD(_originalCostText), KILN_FIELD(_categoryText), KILN_FIELD(_exclusivityGroup),
                 KILN_FIELD(_exclusivityText), KILN_FIELD(_timerText), KILN_FIELD(_imageLoadingWidget),
                 KILN_FIELD(WideScale))
KILN_FIELD_TABLE(StoreView, UIAnimatedView, KILN_FIELD(_visualCustomisationItems))

// Controllers: the view and its cache scope; the exits are wired by whoever places them.
KILN_FIELD_TABLE(CarCustomisationRegionSelectController, UIViewController, KILN_FIELD(_viewObject),
                 KILN_FIELD(_addressableViewObject), KILN_FIELD(_loadOption))
KILN_FIELD_TABLE(CarCustomisationCarSelectController, UIViewController, KILN_FIELD(_viewObject),
                 KILN_FIELD(_addressableViewObject), KILN_FIELD(_loadOption),
                 KILN_FIELD(VisualCustomisationItemBodyStringId), KILN_FIELD(PurchaseErrorStringId),
                 KILN_FIELD(PurchaseCancelledStringId))
KILN_FIELD_TABLE(PurchaseItemConfirmDialogController, UIViewController, KILN_FIELD(_viewObject),
                 KILN_FIELD(_addressableViewObject), KILN_FIELD(_loadOption), KILN_FIELD(_headerStringId),
                 KILN_FIELD(_bodyStringId))
KILN_FIELD_TABLE(CarCustomisationBodyController, UIViewController, KILN_FIELD(_viewObject),
                 KILN_FIELD(_addressableViewObject), KILN_FIELD(_loadOption))
KILN_FIELD_TABLE(CarCustomisationWheelsController, UIViewController, KILN_FIELD(_viewObject),
                 KILN_FIELD(_addressableViewObject), KILN_FIELD(_loadOption))
KILN_FIELD_TABLE(CarCustomisationDecalsController, UIViewController, KILN_FIELD(_viewObject),
                 KILN_FIELD(_addressableViewObject), KILN_FIELD(_loadOption))
KILN_FIELD_TABLE(CarCustomisationModifyController, UIViewController, KILN_FIELD(_viewObject),
                 KILN_FIELD(_addressableViewObject), KILN_FIELD(_loadOption), KILN_FIELD(_defaultTabIndex),
                 KILN_FIELD(_tabTransitionController), KILN_FIELD(_tabControllers),
                 KILN_FIELD(VisualCustomisationItemBodyStringId), KILN_FIELD(PurchaseErrorStringId),
                 KILN_FIELD(PurchaseCancelledStringId))
KILN_FIELD_TABLE(StoreController, UIViewController, KILN_FIELD(_viewObject), KILN_FIELD(_addressableViewObject),
                 KILN_FIELD(_loadOption), KILN_FIELD(PurchaseErrorStringId), KILN_FIELD(PurchaseCancelledStringId),
                 KILN_FIELD(VisualCustomisationItemHeaderStringId), KILN_FIELD(VisualCustomisationItemBodyStringId),
                 KILN_FIELD(ItemExclusivityStringId))

namespace {

// T appears only in the body, so each call has to name it. The compiler does not compare T with
// the text beside it, so a mismatched pair would build and register the wrong class under that
// name.
template <typename T>
void RegisterComponent(const char* typeName) {
    // The test goes by name alone. If a general name such as "Image" was registered earlier by
    // other code, that registration stays and this call does nothing, which also makes a second
    // run over the components harmless.
    if (!engine::ComponentRegistry::IsRegistered(typeName)) engine::ComponentRegistry::Register<T>(typeName);
}

}  // namespace

// Has to run before a view template or controller asset that names one of these types is read. The
// plain engine components come first, then the garage and store views and widgets, then the
// controllers.
void RegisterGarageTypes() {
    // Parts of the views that carry no fields of their own.
    RegisterComponent<engine::CanvasGroup>("CanvasGroup");
    RegisterComponent<engine::LayoutElement>("LayoutElement");
    // The region buttons' hit areas.
    RegisterComponent<engine::Image>("Image");
    // The pictures of the store's thumbnails.
    RegisterComponent<engine::RawImage>("RawImage");
    // From here on the text repeats the class name. It is the key by which the component is found,
    // so renaming a class means changing the text and the data that uses it together.
    RegisterComponent<CarCustomisationItemWidget>("CarCustomisationItemWidget");
    RegisterComponent<CarCustomisationRegionSelectView>("CarCustomisationRegionSelectView");
    RegisterComponent<CarCustomisationCarSelectView>("CarCustomisationCarSelectView");
    RegisterComponent<PurchaseItemDialogView>("PurchaseItemDialogView");
    RegisterComponent<CarCustomisationModifyView>("CarCustomisationModifyView");
    // One view class serves the body, wheels and decals tabs. They differ in the view address
    // given to each controller, so a single entry is enough.
    RegisterComponent<CarCustomisationTabView>("CarCustomisationTabView");
    RegisterComponent<StoreItemWidget>("StoreItemWidget");
    // The derived widget needs an entry of its own, because the entry for StoreItemWidget stands
    // for the base class only and knows nothing of the added fields, such as the timer or the
    // original cost.
    RegisterComponent<VisualCustomisationStoreItemWidget>("VisualCustomisationStoreItemWidget");
    RegisterComponent<StoreView>("StoreView");
    // Controllers derive from UIViewController and go into the type registry, which takes no name
    // here. There is no IsRegistered test around these calls, so running the function again
    // repeats them.
    engine::TypeRegistry::Register<CarCustomisationRegionSelectController>();
    engine::TypeRegistry::Register<CarCustomisationCarSelectController>();
    engine::TypeRegistry::Register<PurchaseItemConfirmDialogController>();
    // The three tabs share a view class but not a controller class, so each controller is
    // registered separately.
    engine::TypeRegistry::Register<CarCustomisationBodyController>();
    engine::TypeRegistry::Register<CarCustomisationWheelsController>();
    engine::TypeRegistry::Register<CarCustomisationDecalsController>();
    engine::TypeRegistry::Register<CarCustomisationModifyController>();
    engine::TypeRegistry::Register<StoreController>();
}

}  // namespace kiln
