/*
 * Declares the screen for customising one car: its view, three category tabs and the controller
 * that ties them together. The tab controllers share one base and differ in the pair of categories
 * they hand to it; a choice travels to the main controller as a category event. That controller is
 * the list's data provider, so a cell index is a position in its vector of item pointers. It also
 * keeps the equipped id apart from the selected id, so that an item can be previewed without being
 * equipped.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/storage/IDatabaseSubscriber.h"
#include "engine/routines/Routine.h"
#include "screens/garage/CarCustomisationScreens.h"
#include "ui/controllers/TabViewController.h"
#include "ui/controllers/UIEvents.h"
#include "ui/views/UIAnimatedView.h"
#include "vehicles/VehicleSetup.h"

namespace kiln {

// Declared ahead because the transition alias below names the controller before its definition.
class CarCustomisationModifyController;
using CarCustomisationModifyTransition = UITransitionToProperties<CarCustomisationModifyController>;

// Posted by a tab when the player picks one of its two item categories.
class CarCustomisationItemCategoryEvent : public UIEvent {
public:
    // A receiver learns the choice from this field alone, so the sender must set it before
    // posting; left alone it says BodyPattern.
    VehicleCustomisationCategory Category = VehicleCustomisationCategory::BodyPattern;
};

// Keeps the lock and exclusive states as strings besides playing them, so that they can be read
// back through the two getters.
class CarCustomisationModifyView : public UIAnimatedTabView {
    KILN_REFLECT(CarCustomisationModifyView)

public:
    static constexpr const char* DefaultButtonState = "Default";
    static constexpr const char* ActiveButtonState = "Active";
    static constexpr const char* LockedButtonState = "Locked";
    static constexpr const char* IdleAnimationState = "State_Idle";
    static constexpr const char* PurchasableAnimationState = "State_Purchasable";
    static constexpr const char* LockedAnimationState = "State_Locked";
    static constexpr const char* GlobalAnimationState = "State_Global";
    static constexpr const char* ExclusiveAnimationState = "State_Exclusive";

    CarCustomisationModifyView() = default;
    // Clone builds its result with this constructor. A member that cannot be copied would delete
    // it and stop Clone from compiling.
    CarCustomisationModifyView(const CarCustomisationModifyView& other) = default;
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<CarCustomisationModifyView>(*this);
    }

    // Empty until someone assigns it, and calling an empty std::function throws, so test it before
    // the call.
    std::function<void(int cellIndex)> OnItemSelected;
    engine::Ref<PlayablesButton> PurchaseButton;
    engine::Ref<PlayablesButton> EquipButton;
    engine::Ref<RecyclingScrollRect> ScrollRect;
    engine::Ref<LocalisedText> _carClassLabel;
    engine::Ref<LocalisedText> _selectedItemLabel;
    engine::Ref<LocalisedText> _lockStatusLabel;
    engine::Ref<LocalisedText> _primaryPrice;
    engine::Ref<LocalisedText> _secondaryPrice;
    engine::Ref<LocalisedText> _exclusiveLabel;
    engine::Ref<kiln::PlayablesController> _lockStatePlayablesController;
    engine::Ref<kiln::PlayablesController> _exclusivePlayablesController;
    engine::Ref<RectTransformCollection> _cameraTouchArea;
    std::vector<engine::Ref<engine::CanvasGroup>> _canvasGroup;

    RectTransformCollection* CameraTouchArea() const { return _cameraTouchArea.Get(); }

    void Setup(const std::string& vehicleName);
    // The three strings and the three flags are told apart by position only. Swapping equipped,
    // locked and purchasable still compiles, so check the order at each call.
    void SetEquipState(std::int32_t primaryPrice, std::int32_t secondaryPrice, const std::string& itemName,
                       const std::string& lockText, const std::string& exclusiveText, bool equipped, bool locked,
                       bool purchasable);
    // The flags come in the same order as in CarCustomisationItemWidget::Setup: selected,
    // equipped, locked, purchasable, discounted, exclusive, new.
    void RefreshCell(engine::RectTransform& cellTransform, int cellIndex, std::shared_ptr<const engine::Texture> texture,
                     bool isSelected, bool isEquipped, bool isLocked, bool isPurchasable, bool isDiscounted,
                     bool isExclusive, bool isNew);
    void SetAttentionStates(int attentionBitmask);
    void SetTabSelected(int index) override;
    void HookCells();

    // Returns a reference into the view, so a caller that wants to compare states across a later
    // change must copy the string first.
    const std::string& LockState() const { return mLockState; }
    const std::string& ExclusiveState() const { return mExclusiveState; }

protected:
    void Awake() override;
    // Hooks the cells present once loading is done. HookCells is public as well, so it can be run
    // again for cells the list makes later.
    void OnLoadComplete() override { HookCells(); }

private:
    std::vector<PlayablesButton*> _playableButtons;
    std::string mLockState;
    std::string mExclusiveState;
};

// A tab's view: its two category buttons with their new-item indicators and selection animations.
class CarCustomisationTabView : public UIAnimatedView {
    KILN_REFLECT(CarCustomisationTabView)

public:
    static constexpr const char* DefaultAnimationState = "State_Default";
    static constexpr const char* SelectedAnimationState = "State_Selected";

    CarCustomisationTabView() = default;
    CarCustomisationTabView(const CarCustomisationTabView& other) = default;
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<CarCustomisationTabView>(*this); }

    engine::Ref<engine::Button> FirstButton;
    engine::Ref<engine::Button> SecondButton;
    engine::Ref<engine::CanvasGroup> _firstNewGroup;
    engine::Ref<engine::CanvasGroup> _secondNewGroup;
    engine::Ref<kiln::PlayablesController> _firstSelectionController;
    engine::Ref<kiln::PlayablesController> _secondSelectionController;

    // The two flags are independent: both, one or neither of the categories can have something
    // new.
    void SetNewStates(bool first, bool second);
    // One flag covers both buttons, true for the first and false for the second, so exactly one
    // category counts as selected.
    void SetSelected(bool firstSelected);
    bool FirstSelected() const { return mFirstSelected; }

private:
    bool mFirstSelected = true;
};

using CarCustomisationBodyView = CarCustomisationTabView;
using CarCustomisationWheelsView = CarCustomisationTabView;
using CarCustomisationDecalsView = CarCustomisationTabView;

// The family of the three tabs: each offers two categories and selects the
// first when it comes in.
class CarCustomisationTabController : public UIViewControllerOf<CarCustomisationTabView> {
public:
    // Borrowed, and null until it is assigned from outside.
    MenuState* Menu = nullptr;

    VehicleCustomisationCategory FirstCategory() const { return mFirst; }
    VehicleCustomisationCategory SecondCategory() const { return mSecond; }

    void SelectFirst();
    void SelectSecond();
    void Refresh();

protected:
    // Protected, so a tab exists only as a subclass that supplies its pair of categories.
    CarCustomisationTabController(VehicleCustomisationCategory first, VehicleCustomisationCategory second);
    void OnBeforeTransitionIn() override;
    void OnTransitionInComplete() override;
    void OnBeforeTransitionOut() override;

private:
    // Both arguments describe one choice: mFirst belongs with true and mSecond with false.
    void Select(VehicleCustomisationCategory category, bool first);

    VehicleCustomisationCategory mFirst;
    VehicleCustomisationCategory mSecond;
    // Lives as long as the tab and starts with the event's own default, BodyPattern, even in the
    // wheels and decals tabs. Category therefore has to be written before a post.
    CarCustomisationItemCategoryEvent mCarCustomisationItemCategoryEvent;
    // Zero means that no listener is attached.
    int mFirstListener = 0;
    int mSecondListener = 0;
};

// The order of the constructor arguments gives SelectFirst and SelectSecond their meaning: here
// first is the pattern and second is the paint. Swapping the arguments means swapping the two
// named handlers too.
class CarCustomisationBodyController : public CarCustomisationTabController {
    KILN_REFLECT(CarCustomisationBodyController)

public:
    CarCustomisationBodyController()
        : CarCustomisationTabController(VehicleCustomisationCategory::BodyPattern, VehicleCustomisationCategory::BodyPaint) {}
    void OnSelectCategoryPattern() { SelectFirst(); }
    void OnSelectCategoryPaint() { SelectSecond(); }
};

class CarCustomisationWheelsController : public CarCustomisationTabController {
    KILN_REFLECT(CarCustomisationWheelsController)

public:
    CarCustomisationWheelsController()
        : CarCustomisationTabController(VehicleCustomisationCategory::WheelRims, VehicleCustomisationCategory::WheelPaint) {}
    // The model handler picks the first category, which this tab sets to WheelRims.
    void OnSelectCategoryModel() { SelectFirst(); }
    void OnSelectCategoryPaint() { SelectSecond(); }
};

class CarCustomisationDecalsController : public CarCustomisationTabController {
    KILN_REFLECT(CarCustomisationDecalsController)

public:
    // Both values come from the decal group, so the colour chosen here is DecalColour and not one
    // of the paint categories of the other tabs.
    CarCustomisationDecalsController()
        : CarCustomisationTabController(VehicleCustomisationCategory::DecalPattern,
                                        VehicleCustomisationCategory::DecalColour) {}
    void OnSelectCategoryPattern() { SelectFirst(); }
    void OnSelectCategoryColour() { SelectSecond(); }
};

// Customises one owned car: lists the items of a category that fit it,
// previews, equips and buys them.
class CarCustomisationModifyController : public TabViewBaseController<CarCustomisationModifyView>,
                                         public IRecyclingScrollRectDataProvider,
                                         public IDatabaseSubscriber {
    KILN_REFLECT(CarCustomisationModifyController)

public:
    CarCustomisationModifyController();
    ~CarCustomisationModifyController() override;

    PurchaseItemConfirmDialogTransition _purchaseItemConfirmDialogTransition;
    ConfirmDialogTransition _confirmEquipDialogTransition;
    ConfirmDialogTransition _insufficientFundsDialogTransition;
    ConnectivityErrorOverlayController* _connectivityErrorOverlayController = nullptr;

    // These are localisation keys and not display text, so they have to match entries in the
    // string data.
    std::string VisualCustomisationItemBodyStringId = "DESC_PURCHASE_CONFIRMATION_COSMETIC_ITEM";
    std::string PurchaseErrorStringId = "PURCHASE_ERROR_GENERIC";
    std::string PurchaseCancelledStringId = "PURCHASE_ERROR_CANCELLED";

    GarageServices* Services = nullptr;
    std::shared_ptr<const UIEvent> ShowStoreEvent;

    // Valid indices run from 0 to one less than this; three items give 0, 1 and 2. After the
    // vector changes, the list must be refreshed or its cells refer to old positions.
    int CellCount() const override { return static_cast<int>(mCustomisationItems.size()); }
    void CellChanged(engine::RectTransform& cellTransform, int cellIndex) override;
    void OnDatabaseRefresh(Database& database) override;

    void OnCustomisationCategoryChanged(const CarCustomisationItemCategoryEvent& categoryEvent);
    void SetupCustomisationForSelectedCategory();
    void SelectItemId(const std::string& itemId);
    void OnItemSelected(int cellIndex);
    void OnEquipCustomisationItem();
    void OnPurchaseCustomisationItem();
    void PurchasedItemRefreshHandler(bool success, bool wasCancelled);
    void SetEquippedState();
    void SetAttentionStates();
    void SyncMenuVehicle();

    VehicleCustomisationCategory SelectedItemCategory() const { return mSelectedItemCategory; }
    const std::string& EquippedItemId() const { return mEquippedItemId; }
    const std::string& SelectedItemId() const { return mSelectedItemId; }
    // Needs an existing setup: the pointer starts out empty and is dereferenced here without a
    // check.
    const EditableVehicleSetup& EditableSetup() const { return *mEditableVehicleSetup; }
    const std::vector<const VehicleCustomisationData::ItemMetadata*>& CustomisationItems() const {
        return mCustomisationItems;
    }
    const std::string& LoadedAssetCollection() const { return mLoadedAssetCollection; }
    // Copes with the time before the first load. A null flag gives false; after that the answer is
    // whatever the shared flag holds.
    bool IsLoadingThumbnails() const { return mAssetLoading != nullptr && *mAssetLoading; }

protected:
    void OnFirstTimeAddedToHeirarchy() override;
    void OnBeforeTransitionIn() override;
    void OnTransitionInComplete() override;
    void OnBeforeTransitionOut() override;
    void OnTransitionOutComplete() override;
    void OnFocusRegained(const std::string& focusTag) override;
    void OnUpdate() override;

private:
    const VehicleCustomisationData::ItemMetadata* SelectedItem() const;
    // Lets a caller that already has the item skip the lookup; the overload without arguments is
    // for those that do not.
    void SetEquippedState(const VehicleCustomisationData::ItemMetadata* item);
    void RefreshVisibleCells();
    void RestoreEquippedItem();
    bool LoadSavedSetup(EditableVehicleSetup& setup) const;
    void Connect(bool connect);
    void RefreshTabs();
    // Takes the flag by value, so the routine shares ownership of it and can still read its own
    // flag after mAssetLoading has been pointed at another.
    engine::Routine ProcessAssetLoading(std::shared_ptr<bool> running);

    VehicleCustomisationCategory mSelectedItemCategory = VehicleCustomisationCategory::BodyPaint;
    std::unique_ptr<EditableVehicleSetup> mEditableVehicleSetup;
    std::string mVehicleId;
    std::string mVehicleClassId;
    std::string mEquippedItemId;
    std::string mSelectedItemId;
    bool mQueuedMenuVehicleSync = false;
    // Borrowed pointers in cell order. The metadata must outlive them, and the vector must be
    // refilled if the catalogue rebuilds its items.
    std::vector<const VehicleCustomisationData::ItemMetadata*> mCustomisationItems;
    std::vector<std::string> mUnseenItemsInCategory;
    std::shared_ptr<bool> mAssetLoading;
    std::string mLoadedAssetCollection;
    bool mDidClearNewState = false;
    // Declared after the transitions and string ids because members are built in declaration
    // order; moving it above them would let it be built from members that do not exist yet.
    GaragePurchaseDialogs mPurchase;
    int mEquipListener = 0;
    int mPurchaseListener = 0;
    bool mSubscribed = false;
    // A callback can keep a copy of this pointer and still read it once the controller is gone,
    // which a plain bool member would not allow.
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};

}  // namespace kiln
