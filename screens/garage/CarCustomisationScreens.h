/*
 * Lets a player pick a region, then browse the cars of its class to preview, equip, buy or
 * customise one. Views hold the widget references and show whatever values they are handed, while
 * controllers hold the selection and reach player and catalogue data through a shared services
 * pointer. The car list is pooled: the scroll rect asks the controller for a count and for one
 * cell at a time, and a click travels back from cell to view to controller as a row index. Both
 * controllers also receive thumbnail updates, so pictures can arrive after a screen is already set
 * up.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/storage/IDatabaseSubscriber.h"
#include "engine/math/Rect.h"
#include "engine/scene/Object.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "data/TitleData.h"
#include "screens/garage/GarageServices.h"
#include "screens/garage/PurchaseItemConfirmDialog.h"
#include "ui/dialogs/GenericDialogs.h"
#include "ui/controllers/UIEvents.h"
#include "ui/controllers/UIViewController.h"
#include "ui/views/UIAnimatedView.h"
#include "ui/widgets/Buttons.h"
#include "ui/widgets/ImageWidgets.h"
#include "ui/widgets/LayoutWidgets.h"
#include "ui/widgets/LocalisedText.h"
#include "ui/widgets/RecyclingScrollRect.h"
#include "vehicles/ThumbnailRenderer.h"
#include "vehicles/VehicleCustomisationData.h"

namespace kiln {

// The transition alias below names this controller before its definition, and the region
// controller stores that transition by value.
class CarCustomisationCarSelectController;
class ConnectivityErrorOverlayController;

using CarCustomisationCarSelectTransition = UITransitionToProperties<CarCustomisationCarSelectController>;

// One cell of the car list and of the item list: button state, selection,
// sale and new tags, exclusivity and the thumbnail.
class CarCustomisationItemWidget : public engine::Component, public engine::Reflected {
    KILN_REFLECT(CarCustomisationItemWidget)

public:
    // States are passed as text, so the compiler does not catch a misspelt one. Button states and
    // the two selection animations are separate sets, which lets a cell be both equipped and
    // selected.
    static constexpr const char* DefaultButtonState = "Default";
    static constexpr const char* EquippedButtonState = "Equipped";
    static constexpr const char* LockedButtonState = "Locked";
    static constexpr const char* PurchasableButtonState = "Purchasable";
    static constexpr const char* DefaultAnimationState = "State_Default";
    static constexpr const char* SelectedAnimationState = "State_Selected";

    // Has to be spelled out, because declaring a copy constructor suppresses the implicit default
    // one.
    CarCustomisationItemWidget() = default;
    // Written by hand rather than defaulted: a member-wise copy would duplicate the click
    // listener's number and the selection callback, both of which belong to the source cell. A
    // field added to this class is not copied until the definition handles it.
    CarCustomisationItemWidget(const CarCustomisationItemWidget& other);
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<CarCustomisationItemWidget>(*this);
    }

    engine::Ref<PlayablesButton> _button;
    engine::Ref<PlayablesController> _selectedStatePlayablesController;
    engine::Ref<ImageLoadingWidget> _imageLoadingWidget;
    engine::Ref<engine::CanvasGroup> _saleTagGroup;
    engine::Ref<engine::CanvasGroup> _newTagGroup;
    engine::Ref<engine::Image> _exclusiveIcon;
    // Empty until someone assigns it, and calling an empty std::function throws. The argument is
    // the row the cell currently shows.
    std::function<void(int cellIndex)> OnItemSelected;

    // The seven flags are positional, so two swapped arguments still compile. The view's
    // RefreshCell lists them in this same order, and the two signatures should change together.
    void Setup(int cellIndex, std::shared_ptr<const engine::Texture> texture, bool isSelected, bool isEquipped,
               bool isLocked, bool isPurchasable, bool isDiscounted, bool isExclusive, bool isNew);
    // Reads 0 before the first Setup, which is also the index of the first row, so 0 does not
    // prove that the cell has been filled.
    int CellIndex() const { return mCellIndex; }
    const std::string& SelectionState() const { return mSelectionState; }
    void OnButtonClicked();

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    int mCellIndex = 0;
    int mClickListener = 0;
    std::string mSelectionState;
};

// ---- Region select ----

class CarCustomisationRegionSelectView : public UIAnimatedView {
    KILN_REFLECT(CarCustomisationRegionSelectView)

public:
    static constexpr const char* DefaultButtonState = "Default";
    static constexpr const char* LockedButtonState = "Locked";
    static constexpr const char* NewButtonState = "New";

    CarCustomisationRegionSelectView() = default;
    // Member-wise copying suits this view because it declares only widget references. Adding a
    // callback or remembered state would call for a hand-written copy, as in the car select view.
    CarCustomisationRegionSelectView(const CarCustomisationRegionSelectView& other) = default;
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<CarCustomisationRegionSelectView>(*this);
    }

    engine::Ref<PlayablesButton> MetroButton;
    engine::Ref<PlayablesButton> AlpineButton;
    engine::Ref<PlayablesButton> CanyonButton;
    engine::Ref<ImageLoadingWidget> _metroVehicleImage;
    engine::Ref<ImageLoadingWidget> _alpineVehicleImage;
    engine::Ref<ImageLoadingWidget> _canyonVehicleImage;
    engine::Ref<LocalisedText> _metroEquippedVehicleLabel;
    engine::Ref<LocalisedText> _alpineEquippedVehicleLabel;
    engine::Ref<LocalisedText> _canyonEquippedVehicleLabel;

    void Setup(std::shared_ptr<const engine::Texture> metroTexture, const std::string& metroName, bool metroNew,
               std::shared_ptr<const engine::Texture> alpineTexture, const std::string& alpineName, bool alpineNew);
    // Takes only textures, so a thumbnail that arrives late can be swapped in without working out
    // the names and new flags again.
    void SetImages(std::shared_ptr<const engine::Texture> metroTexture,
                   std::shared_ptr<const engine::Texture> alpineTexture);
};

// The garage's first screen: a vehicle class is chosen by its region.
class CarCustomisationRegionSelectController : public UIViewControllerOf<CarCustomisationRegionSelectView>,
                                               public IThumbnailRendererSubscriber {
    KILN_REFLECT(CarCustomisationRegionSelectController)

public:
    CarCustomisationCarSelectTransition _carSelectTransition;
    // Null until assigned from outside. The raw pointer carries no ownership, so the services must
    // outlive their use here.
    GarageServices* Services = nullptr;

    void OnThumbnailRenderCacheUpdated(ThumbnailRenderer& renderer) override;
    // Static and fed only by const arguments, so the lookup needs no live screen and cannot alter
    // the player's data through them.
    static std::string GetVehicleNameForRegion(const TitleData::Region& regionData, const PlayerData& playerData,
                                               const VehicleCustomisationData& vehicleCustomisationData);

    void TransitionMetro();
    void TransitionAlpine();
    void TransitionToCarSelect(const std::string& regionId);

protected:
    void OnBeforeTransitionIn() override;
    void OnTransitionInComplete() override;
    void OnBeforeTransitionOut() override;
    void OnTransitionOutComplete() override;

private:
    // Hands back a pointer rather than a copy. It is good only as long as the title data it points
    // into, and a pointer result leaves room for no match.
    const TitleData::Region* FindRegion(const std::string& regionId) const;
    void Connect(bool connect);

    int mMetroListener = 0;
    int mAlpineListener = 0;
    // Remembers the subscription between transition hooks, so that subscribing and unsubscribing
    // can stay paired.
    bool mSubscribed = false;
};

// ---- Car select ----

class CarCustomisationCarSelectView : public UIAnimatedView {
    KILN_REFLECT(CarCustomisationCarSelectView)

public:
    static constexpr const char* DefaultButtonState = "Default";
    static constexpr const char* LockedButtonState = "Locked";
    static constexpr const char* IdleAnimationState = "State_Idle";
    static constexpr const char* LoadingAnimationState = "State_Loading";
    static constexpr const char* PurchasableAnimationState = "State_Purchasable";
    static constexpr const char* LockedAnimationState = "State_Locked";

    CarCustomisationCarSelectView() = default;
    // Not defaulted, since a member-wise copy would carry over OnCarSelected, still bound to the
    // source's target, and the recorded segment names, which describe what the source played.
    CarCustomisationCarSelectView(const CarCustomisationCarSelectView& other);
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<CarCustomisationCarSelectView>(*this);
    }

    std::function<void(int cellIndex)> OnCarSelected;
    engine::Ref<PlayablesButton> CustomiseButton;
    engine::Ref<PlayablesButton> PurchaseButton;
    engine::Ref<PlayablesButton> EquipButton;
    engine::Ref<RecyclingScrollRect> ScrollRect;
    engine::Ref<LocalisedText> _carClassLabel;
    engine::Ref<LocalisedText> _selectedItemLabel;
    engine::Rect _cameraViewport;
    engine::Ref<RectTransformCollection> _cameraTouchArea;
    engine::Ref<LocalisedText> _primaryPrice;
    engine::Ref<LocalisedText> _secondaryPrice;
    engine::Ref<engine::CanvasGroup> _newTagGroup;
    // Loading and lock state have a player each, so a car can be shown as locked while its model
    // is still loading.
    engine::Ref<kiln::PlayablesController> _loadingPlayablesController;
    engine::Ref<kiln::PlayablesController> _lockStatePlayablesController;

    const engine::Rect& CameraViewport() const { return _cameraViewport; }
    RectTransformCollection* CameraTouchArea() const { return _cameraTouchArea.Get(); }

    void SetLoadingState(bool isLoading);
    void Setup(const std::string& vehicleClassId);
    // The two prices sit side by side with the same type, as do the four flags, so the compiler
    // cannot catch a mix-up in either group.
    void SetEquipState(std::int32_t primaryPrice, std::int32_t secondaryPrice, const std::string& itemName,
                       bool equipped, bool locked, bool purchasable, bool hasNewItems);
    // Cells are reused: the transform that showed row 2 may be handed back for row 9. Every flag
    // is therefore passed each time, false ones included, or the earlier car's tags could stay
    // visible.
    void RefreshCell(engine::RectTransform& cellTransform, int cellIndex, std::shared_ptr<const engine::Texture> texture,
                     bool isSelected, bool isEquipped, bool isLocked, bool isPurchasable, bool isDiscounted,
                     bool isExclusive, bool isNew);
    // Gives every pooled cell without a handler one that raises OnCarSelected.
    void HookCells();

    // The segments played last, for what the panel shows.
    const std::string& LoadingState() const { return mLoadingState; }
    const std::string& LockState() const { return mLockState; }

protected:
    // Cells that already have a handler are left alone, so running this again does not stack
    // callbacks. The base version is not called from here.
    void OnLoadComplete() override { HookCells(); }

private:
    std::string mLoadingState;
    std::string mLockState;
};

// The cars of one class: preview, equip, buy, and the way to customisation.
class CarCustomisationCarSelectController : public UIViewControllerOf<CarCustomisationCarSelectView>,
                                            public IRecyclingScrollRectDataProvider,
                                            public IThumbnailRendererSubscriber,
                                            public IDatabaseSubscriber {
    KILN_REFLECT(CarCustomisationCarSelectController)

public:
    CarCustomisationCarSelectController();
    ~CarCustomisationCarSelectController() override;

    // Opens the customisation screen, which reads the selection from the menu state.
    UITransitionProperties _modifyCarTransition;
    PurchaseItemConfirmDialogTransition _purchaseItemConfirmDialogTransition;
    ConfirmDialogTransition _confirmEquipDialogTransition;
    ConfirmDialogTransition _insufficientFundsDialogTransition;
    ConnectivityErrorOverlayController* _connectivityErrorOverlayController = nullptr;

    std::string VisualCustomisationItemBodyStringId = "DESC_PURCHASE_CONFIRMATION_COSMETIC_ITEM";
    // A failed purchase and a cancelled one have separate texts, matching the two flags of
    // PurchasedItemRefreshHandler.
    std::string PurchaseErrorStringId = "PURCHASE_ERROR_GENERIC";
    std::string PurchaseCancelledStringId = "PURCHASE_ERROR_CANCELLED";

    GarageServices* Services = nullptr;
    // The menu's "show the store" event (the info bar's Store event), made once
    // by whoever places the screen and posted when the player asks for the store.
    std::shared_ptr<const UIEvent> ShowStoreEvent;

    // Read live from the list: 12 cars give valid rows 0 to 11, and an empty list gives no cells.
    // After the list changes, row numbers held elsewhere may point at another car or past the end.
    int CellCount() const override { return static_cast<int>(mVehicles.size()); }
    void CellChanged(engine::RectTransform& cellTransform, int cellIndex) override;
    void OnThumbnailRenderCacheUpdated(ThumbnailRenderer& renderer) override;
    void OnDatabaseRefresh(Database& database) override;

    // The index is a position in mVehicles, so 3 means the fourth car.
    void OnCarSelected(int cellIndex);
    void OnEquipButtonPressed();
    void OnPurchaseButtonPressed();
    void OnCustomiseButtonPressed();
    void PurchasedItemRefreshHandler(bool success, bool wasCancelled);

    // The catalogue is const but the player data is not, so the call is able to change the latter.
    // The result is shared and read-only: a caller may keep it but not edit it.
    static std::shared_ptr<const ReadOnlyVehicleSetup> GetVehicleSetup(PlayerData* playerData,
                                                                        const VehicleCustomisationData& catalogue,
                                                                        const std::string& vehicleClassId,
                                                                        const std::string& vehicleId);
    void SetEquippedState();

    const std::string& SelectedVehicleClassId() const { return mSelectedVehicleClassId; }
    const std::string& SelectedVehicleId() const { return mSelectedVehicleId; }
    const std::string& EquippedVehicleId() const { return mEquippedVehicleId; }
    const std::vector<const VehicleCustomisationData::VehicleMetadata*>& Vehicles() const { return mVehicles; }
    const GaragePurchaseFlow& PurchaseFlow() const { return mPurchase.Flow(); }

protected:
    void OnBeforeTransitionIn() override;
    void OnTransitionInComplete() override;
    void OnBeforeTransitionOut() override;
    void OnTransitionOutComplete() override;
    void OnFocusRegained(const std::string& focusTag) override;
    void OnUpdate() override;

private:
    const VehicleCustomisationData::VehicleMetadata* SelectedVehicle() const;
    // Spares a caller that already holds the metadata a second lookup.
    void SetEquippedState(const VehicleCustomisationData::VehicleMetadata* metadata);
    void PreviewSelected();
    void RefreshVisibleCells();
    void Connect(bool connect);
    bool IsNew(const std::string& vehicleId) const;

    std::string mSelectedVehicleClassId;
    // Kept as an id rather than a row, so the selection still names the same car after the list is
    // rebuilt in another order.
    std::string mSelectedVehicleId;
    std::string mEquippedVehicleId;
    // The loading state seen last, for comparison with the current one: false then true marks a
    // start, while true then true is no change.
    bool mLastVehicleLoadingState = false;
    // Non-owning pointers to catalogue entries. They dangle if those entries are destroyed or
    // moved, so the list must then be refilled before any row is used.
    std::vector<const VehicleCustomisationData::VehicleMetadata*> mVehicles;
    std::vector<std::string> mNewVehiclesOrSubItems;
    GaragePurchaseDialogs mPurchase;
    int mCustomiseListener = 0;
    int mEquipListener = 0;
    int mPurchaseListener = 0;
    bool mListening = false;
    bool mSubscribed = false;
    // Lifetime token for callbacks that may finish after the screen is gone: one holding a weak
    // pointer to it can tell that the controller no longer exists. Members are destroyed in
    // reverse order, so as the last one it is released before mPurchase is torn down. Keep it
    // last, and do not let a callback hold a strong copy, which would keep the token alive.
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};

}  // namespace kiln
