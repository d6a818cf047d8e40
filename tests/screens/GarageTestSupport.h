#pragma once

// The garage and store screens over the local service in process: a signed-in
// player with the shipped title data and catalogue, a store whose offers have
// windows around a fixed server time, the resolver joining them, a menu scene
// that records what it is asked, and views built in code.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/client/PlayFabClientAPI.h"
#include "backend/client/PlayFabCloudScriptAPI.h"
#include "backend/client/PlayFabInProcessTransport.h"
#include "core/backend/PlayFabDataDatabaseConnection.h"
#include "core/store/PlayFabStoreManager.h"
#include "core/records/Serializer.h"
#include "tests/screens/CountingSerializer.h"
#include "data/DatabaseResolver.h"
#include "data/LocalisationData.h"
#include "data/MenuState.h"
#include "data/PlayerData.h"
#include "data/TitleData.h"
#include "engine/log/LogCapture.h"
#include "engine/loop/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/tasks/WorkerPool.h"
#include "engine/time/DateTime.h"
#include "frontend/ConnectivityOverlay.h"
#include "screens/garage/GarageServices.h"
#include "screens/garage/PurchaseItemConfirmDialog.h"
#include "ui/dialogs/GenericDialogs.h"
#include "service/BackendService.h"
#include "engine/ui/Canvas.h"
#include "ui/widgets/Buttons.h"
#include "ui/widgets/LocalisedText.h"
#include "ui/controllers/IUIScreenManager.h"
#include "vehicles/VehicleCustomisationData.h"
#include "vehicles/VehicleSetup.h"

namespace kiln::test {

// Records the preview car and camera calls; loading is set by the test.
class RecordingMenuScene final : public IGarageMenuScene {
public:
    void LoadVehicle(const VehicleSetup& vehicleSetup) override { Loaded.emplace_back(vehicleSetup); }
    void ApplyVehicleSetup(const VehicleSetup& vehicleSetup) override { Applied.emplace_back(vehicleSetup); }
    bool IsLoadingVehicle() const override { return Loading; }
    void SetCameraEnabled(bool enabled) override { CameraEnabled = enabled; }
    void SetCameraViewport(const engine::Rect&) override { ++ViewportSets; }
    void SetCameraTouchArea(RectTransformCollection*) override { ++TouchAreaSets; }
    void SetDefaultCameraPivot() override { ++DefaultPivots; }

    std::vector<ReadOnlyVehicleSetup> Loaded;
    std::vector<ReadOnlyVehicleSetup> Applied;
    bool Loading = false;
    bool CameraEnabled = false;
    int ViewportSets = 0;
    int TouchAreaSets = 0;
    int DefaultPivots = 0;
};

// A confirm dialog with a result the test sets.
class ScriptedConfirmDialog final : public ConfirmDialogController {
public:
    void Answer(DialogResult result) { mResult = result; }
};

// The screen manager a root controller needs, without a canvas.
class BareScreenManager final : public IUIScreenManager {
public:
    KilnApplication* Application() const override { return nullptr; }
    UIViewCache* GetUIViewCache() const override { return nullptr; }
    engine::Transform* RootViewTransform() const override { return nullptr; }
    void ShowOverlay(UIOverlayController&, const UIOverlayTransitionController*) override {}
    void HideOverlay(UIOverlayController&, const UIOverlayTransitionController*) override {}
};

// One store entry of the seed: an id, its store price and its window (days
// from the fixture's server time; none: no window).
struct Offer {
    std::string ItemId;
    int Price = 0;
    std::optional<int> StartDays;
    std::optional<int> EndDays;
};

class GarageTest : public ::testing::Test {
protected:
    // Early June 2026, the fixture's server time.
    static engine::DateTime ServerNow();

    // No offers: the shipped store, as the content seed gives it.
    explicit GarageTest(std::optional<std::vector<Offer>> offers = DefaultOffers());
    ~GarageTest() override;

    // The store: the Bruiser 1200 → 1000 and the silver paint 400 → 300 in
    // their windows, the Hornet's window over, the flames pattern (the
    // reference muscle car's own) in its window.
    static std::vector<Offer> DefaultOffers();

    bool Until(const std::function<bool()>& condition, double seconds = 10.0);
    void Frames(int count);
    bool Refresh(Database& database, const std::optional<std::vector<std::string>>& names = std::nullopt);
    // Sets the player's balance on the service and refreshes the currency.
    void SetBalance(std::int64_t amount);
    std::int64_t ServiceBalance();
    int ServiceInventoryCount(const std::string& itemId);
    // Grants an item on the service and refreshes the inventory.
    void Grant(const std::string& itemId);
    void SetServerTime(engine::DateTime time);

    // A root view object with a view component of type T; an asleep one
    // wakes when the test activates it, once its parts are in place.
    template <typename T>
    T& MakeView(const std::string& name, bool awake = true) {
        engine::GameObject* object = engine::GameObject::Create(name);
        object->SetActive(awake);
        return *object->AddComponent<T>();
    }
    template <typename T>
    T* Child(engine::GameObject& parent, const std::string& name) {
        engine::GameObject* object = engine::GameObject::Create(name);
        object->transform()->SetParent(parent.transform(), false);
        return object->AddComponent<T>();
    }

    // Runs a root controller with the view through its entry until it has focus.
    void Enter(UIViewController& controller, UIView& view);
    void Leave(UIViewController& controller);
    // The dialog of `request` closes with `result` and focus returns to `screen`.
    template <typename TDialog>
    void ReturnFromDialog(UIViewController& screen, const UITransitionToProperties<TDialog>& request,
                          DialogResult result) {
        TDialog* dialog = DialogOf(request);
        if (auto* scripted = dynamic_cast<ScriptedConfirmDialog*>(dialog)) scripted->Answer(result);
        if (auto* purchase = dynamic_cast<PurchaseItemConfirmDialogController*>(dialog)) AnswerPurchase(*purchase, result);
        ReturnFocus(screen, request.FocusTag);
    }
    // The purchase dialog as the player sees it: in, answered with its buttons, out.
    void AnswerPurchase(PurchaseItemConfirmDialogController& dialog, DialogResult result);
    void ReturnFocus(UIViewController& screen, const std::string& focusTag);

    engine::LogCapture Log;
    engine::Engine Engine;
    std::filesystem::path Seed;
    std::unique_ptr<backend::BackendService> Service;
    std::unique_ptr<backend::PlayFabClientAPI> Client;
    std::unique_ptr<backend::PlayFabCloudScriptAPI> CloudScript;
    engine::WorkerPool Pool{2};
    std::shared_ptr<PlayFabDataDatabaseConnection> Connection = std::make_shared<PlayFabDataDatabaseConnection>();
    std::unique_ptr<TitleData> Title;
    std::unique_ptr<PlayerData> Player;
    MenuState Menu;
    std::shared_ptr<CountingSerializer> MenuSaves = std::make_shared<CountingSerializer>();
    VehicleCustomisationData Catalogue;
    LocalisationData Localisation;
    std::unique_ptr<PlayFabStoreManager> Store;
    std::unique_ptr<DatabaseResolver> Resolver;
    RecordingMenuScene MenuScene;
    ConnectivityErrorOverlayController Overlay;
    BareScreenManager Screens;
    GarageServices Services;
    std::string PlayerId;
    ScriptedConfirmDialog EquipDialog;
    ScriptedConfirmDialog FundsDialog;
    PurchaseItemConfirmDialogController PurchaseDialog;

private:
    engine::GameObject* mHost = nullptr;
};

}  // namespace kiln::test

namespace kiln::test {

// A button with the named state sets, so tests can read which one is active.
PlayablesButton* MakeStateButton(engine::GameObject& parent, const std::string& name,
                                 const std::vector<std::string>& states);
LocalisedText* MakeText(engine::GameObject& parent, const std::string& name);
engine::CanvasGroup* MakeGroup(engine::GameObject& parent, const std::string& name);

}  // namespace kiln::test
