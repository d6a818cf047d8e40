/*
 * Runs the garage's region screen and car screen, along with the list cell widget that shows an
 * item. The region screen resets the shared menu state, stores the vehicle class of the chosen
 * region there and moves on; the car screen reads that class on entry and writes the selected car
 * back. A click on a cell goes from widget to view to controller as an index, and the controller
 * answers by redrawing the visible cells. Data subscriptions begin before a screen comes in,
 * button listeners once it is in, and both end before it goes out.
 */
#include "screens/garage/CarCustomisationScreens.h"

#include <algorithm>

#include "data/DatabaseResolver.h"
#include "data/Globals.h"
#include "data/LocalisationData.h"
#include "data/MenuState.h"
#include "data/PlayerData.h"
#include "data/TitleData.h"
#include "engine/scene/GameObject.h"
#include "frontend/ConnectivityOverlay.h"
#include "screens/garage/VisualCustomisationHelpers.h"

namespace kiln {

namespace {

// Attaches or detaches one handler and can be repeated without harm. The id in listener is the
// memory: zero means detached, so a second connect adds nothing and a disconnect without a connect
// does nothing.
void WireButton(engine::Button* button, bool connect, int& listener, std::function<void()> handler) {
    if (button == nullptr) return;
    if (connect) {
        if (listener == 0) listener = button->onClick.AddListener(std::move(handler));
    } else if (listener != 0) {
        button->onClick.RemoveListener(listener);
        listener = 0;
    }
}

// Changes the opacity only; the group's object stays active, unlike the items here that are
// switched with SetActive.
void SetAlpha(engine::CanvasGroup* group, bool shown) {
    if (group != nullptr) group->alpha = shown ? 1.0f : 0.0f;
}

// Shows the full price beside the current one only when the current one is lower. With 100 and 80
// the primary label shows 100 and the secondary 80. With 100 and 100, or 100 and 120, the primary
// is hidden and the secondary shows 100.
void ShowPrices(LocalisedText* primary, LocalisedText* secondary, std::int32_t fullPrice, std::int32_t currentPrice) {
    const bool discounted = currentPrice < fullPrice;
    if (primary != nullptr) {
        // Set in both directions, because the same label serves one selection after another and
        // would otherwise keep showing an earlier discount.
        primary->gameObject()->SetActive(discounted);
        if (discounted) {
            primary->SetParameter(static_cast<float>(fullPrice), 0);
            primary->SetLocalisedText();
        }
    }
    if (secondary != nullptr) {
        secondary->SetParameter(static_cast<float>(discounted ? currentPrice : fullPrice), 0);
        secondary->SetLocalisedText();
    }
}

}  // namespace


// ---- Cell widget ----

CarCustomisationItemWidget::CarCustomisationItemWidget(const CarCustomisationItemWidget& other)
    : engine::Component(other),
      _button(other._button),
      _selectedStatePlayablesController(other._selectedStatePlayablesController),
      _imageLoadingWidget(other._imageLoadingWidget),
      _saleTagGroup(other._saleTagGroup),
      _newTagGroup(other._newTagGroup),
      _exclusiveIcon(other._exclusiveIcon),
      mCellIndex(other.mCellIndex) {}

// The copy constructor does not carry over the listener id or OnItemSelected, so a cloned cell
// registers its own click here and still looks unhooked to HookCells.
void CarCustomisationItemWidget::Awake() {
    if (PlayablesButton* button = _button.Get()) mClickListener = button->onClick.AddListener([this] { OnButtonClicked(); });
}

// The click handler captures this widget, so it has to be removed before the widget is gone.
void CarCustomisationItemWidget::OnDestroy() {
    if (PlayablesButton* button = _button.Get(); button != nullptr && mClickListener != 0) {
        button->onClick.RemoveListener(mClickListener);
    }
    // Cleared so that a second call finds nothing left to remove.
    mClickListener = 0;
}

void CarCustomisationItemWidget::OnButtonClicked() {
    // Reads the index at the time of the click, so a recycled cell reports the item it shows now
    // and not the one it was first made for.
    if (OnItemSelected) OnItemSelected(mCellIndex);
}

// Fills the cell for an index. The list reuses widgets, so each state is written on every call,
// whether on or off; a state set in one direction only would leak from the previous item.
void CarCustomisationItemWidget::Setup(int cellIndex, std::shared_ptr<const engine::Texture> texture, bool isSelected,
                                       bool isEquipped, bool isLocked, bool isPurchasable, bool isDiscounted,
                                       bool isExclusive, bool isNew) {
    if (PlayablesButton* button = _button.Get()) {
        // The first match wins: locked, then equipped, then purchasable. An item that is both
        // equipped and purchasable therefore shows as equipped.
        button->SetActiveState(isLocked      ? LockedButtonState
                               : isEquipped  ? EquippedButtonState
                               : isPurchasable ? PurchasableButtonState
                                               : DefaultButtonState);
    }
    mSelectionState = isSelected ? SelectedAnimationState : DefaultAnimationState;
    if (PlayablesController* selection = _selectedStatePlayablesController.Get()) selection->Play(mSelectionState);
    // A discount matters only while the item can still be bought, so owned items never show the
    // sale tag.
    SetAlpha(_saleTagGroup.Get(), isDiscounted && isPurchasable);
    // The new tag is kept for items that are neither for sale nor locked; a new item still to be
    // bought goes without it.
    SetAlpha(_newTagGroup.Get(), isNew && !isPurchasable && !isLocked);
    if (engine::Image* icon = _exclusiveIcon.Get()) icon->gameObject()->SetActive(isExclusive);
    if (ImageLoadingWidget* image = _imageLoadingWidget.Get()) {
        // Tells a late picture from a reused cell. If cell 3 was set up without a texture and is
        // refreshed as 3 with one, its loading is finished in place. If the widget is reused for
        // 7, already has a thumbnail, or gets no texture, the image is set up from the start.
        if (texture != nullptr && cellIndex == mCellIndex && !image->HasThumbnail()) {
            image->SetLoadingFinished(std::move(texture));
        } else {
            image->Setup(std::move(texture));
        }
    }
    // Stored last, since the image test above needs the index from the previous call.
    mCellIndex = cellIndex;
}

// ---- Region select ----

void CarCustomisationRegionSelectView::Setup(std::shared_ptr<const engine::Texture> metroTexture,
                                             const std::string& metroName, bool metroNew,
                                             std::shared_ptr<const engine::Texture> alpineTexture,
                                             const std::string& alpineName, bool alpineNew) {
    // New is the only condition that changes these two buttons. Ownership and locks play no part
    // on this screen.
    if (PlayablesButton* metro = MetroButton.Get()) metro->SetActiveState(metroNew ? NewButtonState : DefaultButtonState);
    if (PlayablesButton* alpine = AlpineButton.Get()) {
        alpine->SetActiveState(alpineNew ? NewButtonState : DefaultButtonState);
    }
    // The third slot has no region yet: never new, so always locked.
    if (PlayablesButton* canyon = CanyonButton.Get()) canyon->SetActiveState(LockedButtonState);
    if (LocalisedText* label = _metroEquippedVehicleLabel.Get()) label->SetLocalisedText(metroName);
    if (LocalisedText* label = _alpineEquippedVehicleLabel.Get()) label->SetLocalisedText(alpineName);
    if (LocalisedText* label = _canyonEquippedVehicleLabel.Get()) label->SetLocalisedText("");
    SetImages(std::move(metroTexture), std::move(alpineTexture));
    if (ImageLoadingWidget* canyon = _canyonVehicleImage.Get()) canyon->Setup(nullptr);
}

// Replaces the two pictures and nothing else, so a thumbnail update can use it without disturbing
// names or button states.
void CarCustomisationRegionSelectView::SetImages(std::shared_ptr<const engine::Texture> metroTexture,
                                                 std::shared_ptr<const engine::Texture> alpineTexture) {
    if (ImageLoadingWidget* image = _metroVehicleImage.Get()) image->Setup(std::move(metroTexture));
    if (ImageLoadingWidget* image = _alpineVehicleImage.Get()) image->Setup(std::move(alpineTexture));
}

std::string CarCustomisationRegionSelectController::GetVehicleNameForRegion(
    const TitleData::Region& regionData, const PlayerData& playerData,
    const VehicleCustomisationData& vehicleCustomisationData) {
    std::string vehicleId = playerData.GetEquippedVehicleForClassId(regionData.VehicleClassId());
    // A region with no equipped car is represented by its default one. If the catalogue does not
    // know the resulting id, the name comes back empty.
    if (vehicleId.empty()) vehicleId = regionData.DefaultVehicleId();
    const auto* vehicle = vehicleCustomisationData.FindVehicle(vehicleId);
    return vehicle != nullptr ? vehicle->Name : std::string();
}

// A result other than null also proves that Services and its title data are set, which
// TransitionToCarSelect relies on.
const TitleData::Region* CarCustomisationRegionSelectController::FindRegion(const std::string& regionId) const {
    if (Services == nullptr || Services->Title == nullptr) return nullptr;
    return Services->Title->FindRegion(regionId);
}

void CarCustomisationRegionSelectController::OnBeforeTransitionIn() {
    if (Services == nullptr || Services->Menu == nullptr) return;
    // Drops the class and car chosen on an earlier visit, so later screens cannot pick up a stale
    // choice.
    Services->Menu->CarCustomisationState = MenuState::CarCustomisationSelectionState{};
    const TitleData::Region* usa = FindRegion(std::string(Globals::USA));
    const TitleData::Region* alpine = FindRegion(std::string(Globals::Alpine));
    // Both regions are required on entry, and the check comes before the view or the subscription
    // is touched. The thumbnail callback treats the same gap mildly and just returns.
    if (usa == nullptr || alpine == nullptr) {
        throw std::out_of_range("The garage needs the regions \"usa\" and \"alpine\" in the title data");
    }
    CarCustomisationRegionSelectView* view = View();
    if (view != nullptr && Services->Player != nullptr && Services->Catalogue != nullptr) {
        PlayerData& player = *Services->Player;
        const VehicleCustomisationData& catalogue = *Services->Catalogue;
        view->Setup(VisualCustomisationHelpers::ThumbnailTextureForRegion(*usa, player, catalogue, Services->Thumbnails),
                    GetVehicleNameForRegion(*usa, player, catalogue),
                    Services->Menu->HasNewVisualCustomisationsForVehicleClassId(usa->VehicleClassId()),
                    VisualCustomisationHelpers::ThumbnailTextureForRegion(*alpine, player, catalogue, Services->Thumbnails),
                    GetVehicleNameForRegion(*alpine, player, catalogue),
                    Services->Menu->HasNewVisualCustomisationsForVehicleClassId(alpine->VehicleClassId()));
    }
    // The flag keeps one subscription even if the screen is brought in twice without going out in
    // between.
    if (Services->Thumbnails != nullptr && !mSubscribed) {
        Services->Thumbnails->Subscribe(*this);
        mSubscribed = true;
    }
    if (view != nullptr && Services->Localisation != nullptr) {
        Services->Localisation->LocaliseTransformHeirarchy(*view->transform(), false);
    }
}

// Uses the renderer that sent the update and redraws both pictures, as the callback does not say
// which thumbnail changed.
void CarCustomisationRegionSelectController::OnThumbnailRenderCacheUpdated(ThumbnailRenderer& renderer) {
    CarCustomisationRegionSelectView* view = View();
    if (view == nullptr || Services == nullptr || Services->Player == nullptr || Services->Catalogue == nullptr) return;
    const TitleData::Region* usa = FindRegion(std::string(Globals::USA));
    const TitleData::Region* alpine = FindRegion(std::string(Globals::Alpine));
    if (usa == nullptr || alpine == nullptr) return;
    view->SetImages(
        VisualCustomisationHelpers::ThumbnailTextureForRegion(*usa, *Services->Player, *Services->Catalogue, &renderer),
        VisualCustomisationHelpers::ThumbnailTextureForRegion(*alpine, *Services->Player, *Services->Catalogue, &renderer));
}

void CarCustomisationRegionSelectController::Connect(bool connect) {
    CarCustomisationRegionSelectView* view = View();
    if (view == nullptr) return;
    // The handlers capture this controller, so each connect needs its matching disconnect before
    // the controller goes away.
    WireButton(view->MetroButton.Get(), connect, mMetroListener, [this] { TransitionMetro(); });
    WireButton(view->AlpineButton.Get(), connect, mAlpineListener, [this] { TransitionAlpine(); });
}

void CarCustomisationRegionSelectController::OnTransitionInComplete() { Connect(true); }

void CarCustomisationRegionSelectController::OnBeforeTransitionOut() {
    Connect(false);
    if (mSubscribed && Services != nullptr && Services->Thumbnails != nullptr) Services->Thumbnails->Unsubscribe(*this);
    // Cleared even when there was no service to unsubscribe from, so that the next entry
    // subscribes again.
    mSubscribed = false;
}

void CarCustomisationRegionSelectController::OnTransitionOutComplete() {
    // Done after the transition has finished, so the camera does not jump while the screen is
    // still leaving.
    if (Services != nullptr && Services->MenuScene != nullptr) Services->MenuScene->SetDefaultCameraPivot();
}

void CarCustomisationRegionSelectController::TransitionMetro() { TransitionToCarSelect(std::string(Globals::USA)); }
void CarCustomisationRegionSelectController::TransitionAlpine() { TransitionToCarSelect(std::string(Globals::Alpine)); }

void CarCustomisationRegionSelectController::TransitionToCarSelect(const std::string& regionId) {
    const TitleData::Region* region = FindRegion(regionId);
    if (region == nullptr || Services->Menu == nullptr) return;
    // Has to be stored before the transition starts, because the car screen reads the class as it
    // comes in.
    Services->Menu->CarCustomisationState.SelectedVehicleClassId = region->VehicleClassId();
    Transition(_carSelectTransition);
}

// ---- Car select view ----

CarCustomisationCarSelectView::CarCustomisationCarSelectView(const CarCustomisationCarSelectView& other)
    : UIAnimatedView(other),
      CustomiseButton(other.CustomiseButton),
      PurchaseButton(other.PurchaseButton),
      EquipButton(other.EquipButton),
      ScrollRect(other.ScrollRect),
      _carClassLabel(other._carClassLabel),
      _selectedItemLabel(other._selectedItemLabel),
      _cameraViewport(other._cameraViewport),
      _cameraTouchArea(other._cameraTouchArea),
      _primaryPrice(other._primaryPrice),
      _secondaryPrice(other._secondaryPrice),
      _newTagGroup(other._newTagGroup),
      _loadingPlayablesController(other._loadingPlayablesController),
      _lockStatePlayablesController(other._lockStatePlayablesController) {}

void CarCustomisationCarSelectView::SetLoadingState(bool isLoading) {
    // The state is remembered even if there is no animation controller to play it.
    mLoadingState = isLoading ? LoadingAnimationState : IdleAnimationState;
    if (kiln::PlayablesController* loading = _loadingPlayablesController.Get()) loading->Play(mLoadingState);
}

void CarCustomisationCarSelectView::Setup(const std::string& vehicleClassId) {
    if (LocalisedText* label = _carClassLabel.Get()) label->SetStringId(Globals::StringIdForVehicleClassId(vehicleClassId));
}

// Updates everything around the list for the selected car. Here primaryPrice is the full price and
// secondaryPrice the current one, in the order ShowPrices expects.
void CarCustomisationCarSelectView::SetEquipState(std::int32_t primaryPrice, std::int32_t secondaryPrice,
                                                  const std::string& itemName, bool equipped, bool locked,
                                                  bool purchasable, bool hasNewItems) {
    // Locked comes first. After that, only a car that is for sale and not equipped gets the
    // purchasable state; an owned or equipped one is idle.
    mLockState = locked                       ? LockedAnimationState
                 : (!purchasable || equipped) ? IdleAnimationState
                                              : PurchasableAnimationState;
    if (kiln::PlayablesController* lockState = _lockStatePlayablesController.Get()) lockState->Play(mLockState);
    if (LocalisedText* label = _selectedItemLabel.Get()) label->SetLocalisedText(itemName);
    SetAlpha(_newTagGroup.Get(), hasNewItems);
    if (PlayablesButton* customise = CustomiseButton.Get()) {
        // An equipped car can always be customised; any other only if it is neither for sale nor
        // locked. An owned car that is not equipped thus keeps the button, and an unowned one
        // loses it.
        const bool hidden = !equipped && (purchasable || locked);
        customise->gameObject()->SetActive(!hidden);
        if (!hidden) customise->SetActiveState(DefaultButtonState);
    }
    if (PlayablesButton* purchase = PurchaseButton.Get(); purchase != nullptr && purchasable) {
        purchase->SetActiveState(DefaultButtonState);
    }
    // The locked look marks a car that is already equipped, for which there is nothing left to do.
    if (PlayablesButton* equip = EquipButton.Get()) equip->SetActiveState(equipped ? LockedButtonState : DefaultButtonState);
    ShowPrices(_primaryPrice.Get(), _secondaryPrice.Get(), primaryPrice, secondaryPrice);
}

void CarCustomisationCarSelectView::RefreshCell(engine::RectTransform& cellTransform, int cellIndex,
                                                std::shared_ptr<const engine::Texture> texture, bool isSelected,
                                                bool isEquipped, bool isLocked, bool isPurchasable, bool isDiscounted,
                                                bool isExclusive, bool isNew) {
    // A cell without the widget is left as it is.
    if (auto* widget = cellTransform.gameObject()->GetComponent<CarCustomisationItemWidget>()) {
        widget->Setup(cellIndex, std::move(texture), isSelected, isEquipped, isLocked, isPurchasable, isDiscounted,
                      isExclusive, isNew);
    }
}

// May be called as often as needed: cells that already have a callback are skipped, so only new
// ones are hooked.
void CarCustomisationCarSelectView::HookCells() {
    RecyclingScrollRect* list = ScrollRect.Get();
    if (list == nullptr) return;
    for (engine::RectTransform* cell : list->Children()) {
        auto* widget = cell->gameObject()->GetComponent<CarCustomisationItemWidget>();
        if (widget != nullptr && !widget->OnItemSelected) {
            // Looks up the view's OnCarSelected at each click instead of copying it. The
            // controller can then set or clear that one callback and reach all hooked cells at
            // once.
            widget->OnItemSelected = [this](int index) {
                if (OnCarSelected) OnCarSelected(index);
            };
        }
    }
}

// ---- Car select controller ----

CarCustomisationCarSelectController::CarCustomisationCarSelectController()
    : mPurchase(*this, {_purchaseItemConfirmDialogTransition, _insufficientFundsDialogTransition,
                        _confirmEquipDialogTransition, _connectivityErrorOverlayController,
                        VisualCustomisationItemBodyStringId, PurchaseErrorStringId, PurchaseCancelledStringId}) {
    // Each dialog has its own tag because OnFocusRegained gets nothing but a tag; two equal ones
    // could not be told apart.
    _purchaseItemConfirmDialogTransition.FocusTag = "PurchaseItemConfirmDialog";
    _confirmEquipDialogTransition.FocusTag = "ConfirmEquipDialog";
    _insufficientFundsDialogTransition.FocusTag = "InsufficientFundsDialog";
}

// Anyone holding a copy of the flag sees from now on that the controller is gone.
CarCustomisationCarSelectController::~CarCustomisationCarSelectController() { *mAlive = false; }

// Prefers the player's saved setup and falls back on the catalogue's default. The result is null
// if the player has none and the catalogue does not know the car.
std::shared_ptr<const ReadOnlyVehicleSetup> CarCustomisationCarSelectController::GetVehicleSetup(
    PlayerData* playerData, const VehicleCustomisationData& catalogue, const std::string& vehicleClassId,
    const std::string& vehicleId) {
    if (playerData != nullptr) {
        if (auto saved = playerData->CreateVehicleSetupForVehicleId(vehicleId, vehicleClassId)) return saved;
    }
    if (catalogue.FindVehicle(vehicleId) == nullptr) return nullptr;
    // Shares no ownership: built on an empty owner, this pointer only refers to the catalogue's
    // setup and never deletes it. The catalogue must outlive it, whereas a saved setup returned
    // above is kept alive by its pointer.
    return std::shared_ptr<const ReadOnlyVehicleSetup>(std::shared_ptr<void>(), catalogue.DefaultSetupForVehicleId(vehicleId));
}

// Asks the list gathered on entry, not the menu, so something that becomes new while the screen is
// open is not seen until the next entry.
bool CarCustomisationCarSelectController::IsNew(const std::string& vehicleId) const {
    return std::find(mNewVehiclesOrSubItems.begin(), mNewVehiclesOrSubItems.end(), vehicleId) !=
           mNewVehiclesOrSubItems.end();
}

// Null if nothing is selected or the id is not among the listed cars; callers have to test for it.
const VehicleCustomisationData::VehicleMetadata* CarCustomisationCarSelectController::SelectedVehicle() const {
    for (const auto* vehicle : mVehicles) {
        if (vehicle->Id == mSelectedVehicleId) return vehicle;
    }
    return nullptr;
}

// Rebuilds the screen in a fixed order: cars of the class, equipped id, selection, then list and
// preview. The later steps read what the earlier ones set.
void CarCustomisationCarSelectController::OnBeforeTransitionIn() {
    // Emptied before the checks, so that an entry cut short leaves a list with no cells instead of
    // old pointers.
    mVehicles.clear();
    mNewVehiclesOrSubItems.clear();
    if (Services == nullptr || Services->Menu == nullptr || Services->Catalogue == nullptr) return;
    MenuState& menu = *Services->Menu;
    PlayerData* player = Services->Player;
    // Another class drops the selection. The same class keeps it, so a player coming back finds
    // the car last looked at.
    if (menu.CarCustomisationState.SelectedVehicleClassId != mSelectedVehicleClassId) {
        mSelectedVehicleClassId = menu.CarCustomisationState.SelectedVehicleClassId;
        mSelectedVehicleId.clear();
    }
    if (!mSelectedVehicleClassId.empty()) {
        for (const auto& [id, vehicle] : Services->Catalogue->Vehicles) {
            if (!vehicle->IsAvailable || vehicle->VehicleClassId() != mSelectedVehicleClassId) continue;
            // Borrowed from the catalogue, which must keep the car alive while the list is in use.
            // The position in this vector is the cell index.
            mVehicles.push_back(vehicle.get());
            if (menu.HasNewVisualCustomisationsForVehicle(id)) mNewVehiclesOrSubItems.push_back(id);
        }
    }
    mEquippedVehicleId = player != nullptr ? player->GetEquippedVehicleForClassId(mSelectedVehicleClassId) : "";
    // Taken and shown at once, so that OnUpdate has to react only to later changes.
    mLastVehicleLoadingState = Services->MenuScene != nullptr && Services->MenuScene->IsLoadingVehicle();
    CarCustomisationCarSelectView* view = View();
    if (view != nullptr) view->SetLoadingState(mLastVehicleLoadingState);
    // With no selection yet, the equipped car is taken if it is listed, otherwise the first one.
    // For cars a, b and c with b equipped, b is selected; with none equipped, a. An equipped car
    // can be absent because unavailable cars are filtered out.
    if (mSelectedVehicleId.empty()) {
        const auto equipped = std::find_if(mVehicles.begin(), mVehicles.end(),
                                           [this](const auto* vehicle) { return vehicle->Id == mEquippedVehicleId; });
        if (equipped != mVehicles.end()) {
            mSelectedVehicleId = mEquippedVehicleId;
        } else if (!mVehicles.empty()) {
            mSelectedVehicleId = mVehicles.front()->Id;
        }
        menu.CarCustomisationState.SelectedVehicleId = mSelectedVehicleId;
    }
    // Only a car the player owns is equipped on their behalf; the service
    // would refuse another, and the saved choice would name a car they lack.
    const auto* selected = SelectedVehicle();
    if (mEquippedVehicleId.empty() && selected != nullptr && selected->IsOwned && player != nullptr) {
        player->EquipVehicle(mSelectedVehicleClassId, mSelectedVehicleId);
        if (Services->Resolver != nullptr) Services->Resolver->SyncVisualCustomisationState();
        mEquippedVehicleId = mSelectedVehicleId;
    }
    if (view != nullptr) {
        // Comes after the cars and both ids are settled, since the list makes its cells from them.
        if (RecyclingScrollRect* list = view->ScrollRect.Get()) list->SetDataProvider(this);
        if (LocalisedText* label = view->_carClassLabel.Get()) {
            label->SetStringId(Globals::StringIdForVehicleClassId(mSelectedVehicleClassId));
        }
    }
    SetEquippedState();
    PreviewSelected();
    if (Services->MenuScene != nullptr && view != nullptr) {
        Services->MenuScene->SetCameraViewport(view->CameraViewport());
        Services->MenuScene->SetCameraTouchArea(view->CameraTouchArea());
        Services->MenuScene->SetCameraEnabled(true);
    }
    if (!mSubscribed) {
        if (player != nullptr) player->Subscribe(*this);
        if (Services->Thumbnails != nullptr) Services->Thumbnails->Subscribe(*this);
        mSubscribed = true;
    }
    if (view != nullptr && Services->Localisation != nullptr) {
        Services->Localisation->LocaliseTransformHeirarchy(*view->transform(), false);
    }
}

void CarCustomisationCarSelectController::PreviewSelected() {
    // Without a selection or a setup, no load is requested and the scene keeps what it shows.
    if (Services->MenuScene == nullptr || mSelectedVehicleId.empty()) return;
    if (auto setup = GetVehicleSetup(Services->Player, *Services->Catalogue, mSelectedVehicleClassId, mSelectedVehicleId)) {
        Services->MenuScene->LoadVehicle(*setup);
    }
}

void CarCustomisationCarSelectController::Connect(bool connect) {
    CarCustomisationCarSelectView* view = View();
    if (view == nullptr) return;
    WireButton(view->CustomiseButton.Get(), connect, mCustomiseListener, [this] { OnCustomiseButtonPressed(); });
    WireButton(view->EquipButton.Get(), connect, mEquipListener, [this] { OnEquipButtonPressed(); });
    WireButton(view->PurchaseButton.Get(), connect, mPurchaseListener, [this] { OnPurchaseButtonPressed(); });
    if (connect) {
        // The list makes its cells when it gets its data, after the view loaded.
        view->HookCells();
        view->OnCarSelected = [this](int index) { OnCarSelected(index); };
    } else {
        // The cells stay hooked, but their clicks now lead nowhere.
        view->OnCarSelected = nullptr;
    }
}

void CarCustomisationCarSelectController::OnTransitionInComplete() { Connect(true); }

// Ends the subscriptions first, so that no data update reaches the controller while the screen is
// leaving.
void CarCustomisationCarSelectController::OnBeforeTransitionOut() {
    if (mSubscribed && Services != nullptr) {
        if (Services->Thumbnails != nullptr) Services->Thumbnails->Unsubscribe(*this);
        if (Services->Player != nullptr) Services->Player->Unsubscribe(*this);
    }
    mSubscribed = false;
    Connect(false);
}

void CarCustomisationCarSelectController::OnTransitionOutComplete() {
    // Switched off only after the transition, so the camera keeps working while the screen moves
    // out.
    if (Services != nullptr && Services->MenuScene != nullptr) Services->MenuScene->SetCameraEnabled(false);
}

// Polls the scene and plays the loading animation only when the answer changes, not on every
// frame. A change missed without focus is caught on the first update after focus returns, because
// the last state is still the old one.
void CarCustomisationCarSelectController::OnUpdate() {
    if (!HasFocus() || Services == nullptr || Services->MenuScene == nullptr) return;
    const bool loading = Services->MenuScene->IsLoadingVehicle();
    if (loading != mLastVehicleLoadingState) {
        mLastVehicleLoadingState = loading;
        if (CarCustomisationCarSelectView* view = View()) view->SetLoadingState(loading);
    }
}

// Called by the list for each cell it wants filled. A missing thumbnail is passed on as a null
// texture, and the cell is filled again when the thumbnail cache reports an update.
void CarCustomisationCarSelectController::CellChanged(engine::RectTransform& cellTransform, int cellIndex) {
    CarCustomisationCarSelectView* view = View();
    // This check also guards the access to mVehicles below, which does no range check of its own.
    if (view == nullptr || cellIndex < 0 || cellIndex >= CellCount()) return;
    const auto& vehicle = *mVehicles[static_cast<std::size_t>(cellIndex)];
    std::shared_ptr<const engine::Texture> texture;
    if (Services->Thumbnails != nullptr) {
        if (auto setup = GetVehicleSetup(Services->Player, *Services->Catalogue, mSelectedVehicleClassId, vehicle.Id)) {
            texture = VisualCustomisationHelpers::UITexture(Services->Thumbnails->GetThumbnailForVehicleSetup(*setup));
        }
    }
    const bool equipped = vehicle.Id == mEquippedVehicleId || (cellIndex == 0 && mEquippedVehicleId.empty());
    // The two literal false values are locked and exclusive: cars in this list have neither state.
    // Purchasable is simply not owned.
    view->RefreshCell(cellTransform, cellIndex, std::move(texture), vehicle.Id == mSelectedVehicleId, equipped, false,
                      !vehicle.IsOwned, vehicle.DiscountPriceIsAvailable(TitleData::UTCServerTime()), false,
                      IsNew(vehicle.Id));
}

void CarCustomisationCarSelectController::RefreshVisibleCells() {
    if (CarCustomisationCarSelectView* view = View()) {
        if (RecyclingScrollRect* list = view->ScrollRect.Get()) list->RefreshVisibleCells();
    }
}

void CarCustomisationCarSelectController::SetEquippedState() { SetEquippedState(SelectedVehicle()); }

void CarCustomisationCarSelectController::SetEquippedState(const VehicleCustomisationData::VehicleMetadata* metadata) {
    CarCustomisationCarSelectView* view = View();
    if (view == nullptr) return;
    // Compares ids and not metadata, so mSelectedVehicleId must be up to date before this is
    // called.
    const bool equipped = mEquippedVehicleId == mSelectedVehicleId;
    if (metadata == nullptr) {
        // With no car to show, prices are zero and nothing is offered for sale.
        view->SetEquipState(0, 0, "", equipped, false, false, false);
        return;
    }
    const engine::DateTime now = TitleData::UTCServerTime();
    // A cost of 500 with a current price of 400 makes the view show both; equal values show one.
    view->SetEquipState(metadata->PremiumCurrencyCost(), metadata->GetCurrentPrice(now), metadata->Name, equipped, false,
                        !metadata->IsOwned, IsNew(mSelectedVehicleId));
}

// Ownership and prices are read anew from the metadata, so a bought car loses its price state
// here. The equipped id is not reloaded.
void CarCustomisationCarSelectController::OnDatabaseRefresh(Database&) {
    SetEquippedState();
    RefreshVisibleCells();
}

// Redraws all visible cells, as the callback does not name the car whose picture is ready.
void CarCustomisationCarSelectController::OnThumbnailRenderCacheUpdated(ThumbnailRenderer&) { RefreshVisibleCells(); }

void CarCustomisationCarSelectController::OnCarSelected(int cellIndex) {
    if (cellIndex < 0 || cellIndex >= CellCount()) return;
    const auto& vehicle = *mVehicles[static_cast<std::size_t>(cellIndex)];
    if (vehicle.Id.empty()) return;
    // Set before the calls below, which all work from this id.
    mSelectedVehicleId = vehicle.Id;
    if (Services->Menu != nullptr) {
        Services->Menu->CarCustomisationState.SelectedVehicleId = mSelectedVehicleId;
        // Looking at a car marks it as seen only if it is owned; one still for sale stays in the
        // list of new cars.
        if (IsNew(vehicle.Id) && vehicle.IsOwned) {
            Services->Menu->SetVisualCustomisationItemSeen(vehicle.Id);
            // Asked again after marking, because the car may still have new items of its own. It
            // leaves the list only when nothing new remains.
            if (!Services->Menu->HasNewVisualCustomisationsForVehicle(vehicle.Id)) {
                std::erase(mNewVehiclesOrSubItems, vehicle.Id);
            }
        }
    }
    SetEquippedState(&vehicle);
    PreviewSelected();
    RefreshVisibleCells();
}

// Serves the button and also runs as the callback handed to the purchase helper. The car must
// count as owned by then, or the call returns without equipping it.
void CarCustomisationCarSelectController::OnEquipButtonPressed() {
    const auto* vehicle = SelectedVehicle();
    if (vehicle == nullptr || !vehicle->IsOwned || Services->Player == nullptr) return;
    // Skips the save and the sync if the player's data already names this car. The local id and
    // the view are updated either way.
    if (Services->Player->GetEquippedVehicleForClassId(mSelectedVehicleClassId) != mSelectedVehicleId) {
        Services->Player->EquipVehicle(mSelectedVehicleClassId, mSelectedVehicleId);
        if (Services->Resolver != nullptr) Services->Resolver->SyncVisualCustomisationState();
    }
    mEquippedVehicleId = mSelectedVehicleId;
    SetEquippedState(vehicle);
    RefreshVisibleCells();
}

void CarCustomisationCarSelectController::OnCustomiseButtonPressed() {
    const auto* vehicle = SelectedVehicle();
    // Repeats the ownership test instead of relying on the button being hidden.
    if (vehicle == nullptr || !vehicle->IsOwned) return;
    // Written again because the region screen resets the menu state. Coming back to the same class
    // keeps mSelectedVehicleId and so bypasses the step on entry that would store it.
    if (Services->Menu != nullptr) Services->Menu->CarCustomisationState.SelectedVehicleId = mSelectedVehicleId;
    Transition(_modifyCarTransition);
}

void CarCustomisationCarSelectController::OnPurchaseButtonPressed() {
    const auto* vehicle = SelectedVehicle();
    if (vehicle == nullptr || vehicle->IsOwned) return;
    // One time for both questions, so the price and the discount flag cannot disagree if a sale
    // ends between two readings of the clock.
    const engine::DateTime now = TitleData::UTCServerTime();
    mPurchase.Start(*Services, vehicle->Id, vehicle->Name, vehicle->CategoryStringId, vehicle->GetCurrentPrice(now),
                    vehicle->DiscountPriceIsAvailable(now));
}

void CarCustomisationCarSelectController::OnFocusRegained(const std::string& focusTag) {
    if (Services == nullptr) return;
    const auto* vehicle = SelectedVehicle();
    // The id is passed only while the car is still unowned. The two callbacks leave opening the
    // store and equipping the car to this controller.
    mPurchase.OnFocusRegained(
        *Services, focusTag, vehicle != nullptr && !vehicle->IsOwned ? vehicle->Id : std::string(),
        [this] {
            if (ShowStoreEvent) PostEvent(*ShowStoreEvent);
        },
        [this] { OnEquipButtonPressed(); });
}

void CarCustomisationCarSelectController::PurchasedItemRefreshHandler(bool success, bool wasCancelled) {
    // The outcome is handled by the purchase helper; this method only supplies the services, and
    // does nothing without them.
    if (Services != nullptr) mPurchase.PurchasedItemRefreshHandler(*Services, success, wasCancelled);
}

}  // namespace kiln
