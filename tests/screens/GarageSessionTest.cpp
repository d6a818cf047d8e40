// One player's session on the local service with the shipped content: a
// campaign race earns currency, the store sells a car and a paint through its
// purchase dialog, the garage equips the car and puts the paint on it, and the
// next race's car wears it. The service's balance follows the prices shown.

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "core/resources/AddressableAssetResourceInterface.h"
#include "data/Globals.h"
#include "engine/assets/AssetSystem.h"
#include "engine/audio/SoundEngine.h"
#include "engine/json/Json.h"
#include "service/ServiceStore.h"
#include "engine/storage/PersistentData.h"
#include "race/ghosts/GhostFileService.h"
#include "engine/loop/Time.h"
#include "engine/rendering/MeshRenderer.h"
#include "race/HeadlessRace.h"
#include "race/Player.h"
#include "race/RaceBehaviour.h"
#include "race/RaceComponents.h"
#include "race/RaceLoader.h"
#include "race/RaceRegistration.h"
#include "race/RaceRunner.h"
#include "race/controls/ControlScheme.h"
#include "race/controls/ScriptedDriverInputBinding.h"
#include "race/modes/FTUERaceController.h"
#include "race/modes/GhostServiceRaceModeGhosts.h"
#include "race/modes/HeadlessModeRun.h"
#include "race/modes/RaceModeControllers.h"
#include "screens/MenuScreens.h"
#include "screens/garage/CarCustomisationModify.h"
#include "screens/garage/CarCustomisationScreens.h"
#include "screens/garage/VisualCustomisationHelpers.h"
#include "screens/postrace/HeadlessPostRace.h"
#include "screens/store/StoreScreen.h"
#include "tests/engine/StorageTestSupport.h"
#include "tests/screens/GarageTestSupport.h"
#include "tracks/TrackComponents.h"
#include "ui/sequences/PlayablesController.h"
#include "vehicles/CustomisationAssets.h"
#include "vehicles/Vehicle.h"
#include "vehicles/VehicleComponents.h"
#include "vehicles/VehicleLoader.h"

namespace kiln::test {
namespace {

using Category = VehicleCustomisationCategory;


// Drives one player through paid races, the store, the garage and a further race, comparing the
// service's own records with the client's along the way. LoadRace builds a race around the
// player's current car, RaceCampaignLap adds a driver, the result claim and the post-race run, and
// PressOffer with ConfirmPurchase carries a purchase from slot to dialog and back to the store.
// Balance and equipped look pass from one stage to the next, so the stages can't be reordered. The
// empty component declared here is what the ghost file service and the post-race run are handed as
// their host.
class RoutineHost final : public engine::Component {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<RoutineHost>(*this); }
};

// Holds what has to outlast a single lap: the assets, the storage folder, the ghost files, the
// driver and the host object. The helpers that return a value report trouble by throwing or with
// non-fatal checks, because gtest's ASSERT macros work only in functions returning void.
class GarageSessionTest : public GarageTest {
protected:
    GarageSessionTest() : GarageTest(std::nullopt), mAssets(KILN_CONTENT_DIR) {
        engine::Time::SetFixedDeltaTime(RaceComponents::FixedStep);
        // The sound engine is shared by the whole process, so it is started only if nothing has
        // started it before.
        if (!engine::SoundEngine::IsInitialized()) engine::SoundEngine::Initialize();
        RegisterVehicleComponents();
        RegisterRaceComponents();
        RegisterTrackComponents();
        RegisterRaceModeTypes();
        RegisterPlayablesComponents();
        RegisterDeliveredMenuScreenTypes();
        // The interface goes in before Initialize, and front() below relies on the list not being
        // empty. Resources owns it; Services.AssetLoader merely borrows the pointer.
        Resources._resourceInterfaces.push_back(std::make_shared<AddressableAssetResourceInterface>());
        Resources.Initialize();
        Services.Resources = &Resources;
        Services.AssetLoader = Resources._resourceInterfaces.front().get();
        engine::GameObject* host = engine::GameObject::Create("SessionHost");
        // Loading a race must not take the host away, since mHost is used again on later laps. In
        // return the destructor has to destroy it by hand.
        engine::Object::DontDestroyOnLoad(host);
        mHost = host->AddComponent<RoutineHost>();
    }
    ~GarageSessionTest() override {
        // The ghost file service was given mHost, so it is released before the host object is
        // destroyed.
        mGhostFiles.reset();
        engine::Object::DestroyImmediate(mHost->gameObject());
    }

    // An authored view, awake, as the menu shows it.
    template <typename T>
    T& Instantiate(const std::string& address) {
        // Waiting on the handle turns the asynchronous load into a plain call. A failed load and
        // an object without a T both end in the throw below, which carries the log's warnings and
        // errors so that the cause shows in the test output.
        engine::AssetHandle<engine::GameObject> handle = mAssets.InstantiateAsync(address);
        handle.WaitForCompletion();
        T* view = handle.Result() != nullptr ? handle.Result()->GetComponent<T>() : nullptr;
        if (view == nullptr) {
            std::string errors;
            for (const auto& line : Log.Lines()) {
                if (line.Type != engine::LogType::Info) errors += "\n" + line.Message;
            }
            throw std::runtime_error(address + " gives no view" + errors);
        }
        return *view;
    }

    // The race of the track with the car the region stands for, loaded.
    RaceComponents& LoadRace(const std::string& trackId) {
        const TitleData::Track* track = Title->FindTrack(trackId);
        if (track == nullptr) throw std::runtime_error("no track " + trackId);
        // The car is worked out afresh from the player's data on each call. This is how a car
        // equipped in the garage reaches the next race without being passed along.
        auto setup = VisualCustomisationHelpers::VehicleSetupForRegion(*Title->FindRegion(track->RegionId()), *Player,
                                                                       Catalogue);
        if (setup == nullptr) throw std::runtime_error("no car for the region");
        auto config = RaceConfig::CreateDefaultConfig(track->Id(), track->SceneName(), setup, track->RaceType(),
                                                      PlayerId, "Player");
        auto vehicleLoader = mAssets.LoadAssetAsync<VehicleLoader>("Data/VehicleLoader");
        if (vehicleLoader.WaitForCompletion() == nullptr) throw std::runtime_error("no car loader");
        RaceLoader* loader = RaceLoader::Create();
        loader->Load(config, vehicleLoader.Result());
        RaceComponents& race = RunRaceLoad(Engine, *loader, RaceRunner::DefaultFrameTime);
        // The loader's object has done its work once the race is loaded, and the race returned
        // here doesn't need it.
        engine::Object::Destroy(loader->gameObject());
        return race;
    }

    // One campaign lap with the scripted driver, then the result's submission
    // and the post-race figures.
    HeadlessPostRaceResult RaceCampaignLap(const std::string& trackId) {
        RaceComponents& race = LoadRace(trackId);
        ControlScheme* scheme = race.LocalPlayer()->Behaviour()->ControlScheme.Get();
        if (scheme == nullptr) throw std::runtime_error("the car has no control scheme");
        // Kept past the lap: the car's controls read it for as long as the race scene stands.
        mDriver = std::make_unique<ScriptedDriverInputBinding>(*race.LocalPlayer()->Vehicle, *race.Track());
        // The scheme gets a bare pointer while mDriver keeps ownership. The member is replaced
        // only after LoadRace has returned, so the previous lap's binding lives until the new race
        // is loaded.
        scheme->AddInputBinding(mDriver.get());
        PlayerDataTutorialSteps steps(*Player);
        // The lap counts once its ghost is kept on the device.
        if (!mGhostFiles) {
            // Made on the first lap and shared by later ones. The storage object comes first
            // because the environment, and through it the service, is given a raw pointer to it.
            mFiles = std::make_unique<engine::PersistentData>(mFolder.Path().string());
            GhostFileService::Environment environment;
            environment.Files = mFiles.get();
            environment.RoutineHost = mHost;
            environment.TitleId = "kiln";
            environment.PlayerId = PlayerId;
            mGhostFiles = std::make_unique<GhostFileService>(environment);
        }
        // Made anew for each lap because it ties this race's recorder to the shared ghost file
        // service.
        GhostServiceRaceModeGhosts ghosts(race.GhostRecorder.Get(), mGhostFiles.get());
        HeadlessRaceModeScreens screens;
        screens.Localisation = Title.get();
        RaceModeServices services;
        services.Race = &race;
        services.Menu = &Menu;
        services.Title = Title.get();
        services.Player = Player.get();
        services.TutorialSteps = &steps;
        services.Ghosts = &ghosts;
        services.Screens = &screens;
        services.SignedInPlayer = {PlayerId, "Player"};
        StartRaceSession(services, RaceType::Campaign);
        CampaignRaceController controller(services);
        const HeadlessModeRunResult run =
            RunHeadlessTimeTrial(Engine, controller, screens, RaceRunner::DefaultFrameTime, 30 * 60 * 5);
        // These checks don't stop the function, so an unfinished lap still goes on to the
        // post-race run, and the caller's check of the claim status follows.
        EXPECT_TRUE(run.Finished);
        EXPECT_GT(run.Lap.FinishTime, 0) << run.Frames << " frames\n" << ::testing::PrintToString(screens.Lines());

        ClaimServices claim;
        claim.Player = Player.get();
        claim.Title = Title.get();
        claim.Menu = &Menu;
        PlayerDataResultBackEnd backEnd(*Player);
        claim.BackEnd = &backEnd;
        claim.TutorialSteps = &steps;
        // The path lies in the fixture's folder, so successive laps use the same file.
        OwedTrackResults owed(mFolder.Path() / "owed.json");
        claim.Owed = &owed;
        claim.DeviceId = "garage-device";
        DatabaseResolver* resolver = Resolver.get();
        // A callback rather than a value, so that whoever asks sees the state of the write at that
        // moment and not at setup.
        claim.PendingPlayerDataWrite = [resolver] { return resolver->PendingPlayerDataWrite(); };
        PostRaceData data;
        data.Title = Title.get();
        data.Player = Player.get();
        data.Menu = &Menu;
        data.PlayerId = PlayerId;
        // The claim, the data and the services behind them are locals of this function. The
        // callback lets the run wait on the fixture's Until with a limit of 30.0.
        return RunHeadlessPostRace(claim, data, *mHost,
                                   [this](const std::function<bool()>& done) { return Until(done, 30.0); }, nullptr);
    }

    // The purchase dialog over its authored view: shown, confirmed with its
    // button, gone; then the opener has focus again. The price it showed.
    std::int32_t ConfirmPurchase(UIViewController& opener, const UITransitionProperties& request) {
        auto& view = Instantiate<PurchaseItemDialogView>("UI/Garage/PurchaseItemDialogView");
        Enter(PurchaseDialog, view);
        // Read before the button is pressed, while the dialog is still open with its offer.
        const std::int32_t shown = PurchaseDialog.ShownPrice();
        view.ConfirmButton->onClick.Invoke();
        Leave(PurchaseDialog);
        // The opener gets back the tag of the transition that led to the dialog. Nothing here
        // waits for the purchase to finish; the caller has to.
        ReturnFocus(opener, request.FocusTag);
        return shown;
    }

    // The player's look as the service stores it for other players to see.
    engine::Json ServiceLook() {
        // Reads straight from the service's store, so the answer doesn't depend on what the client
        // holds. A player without a stored look gives an empty object.
        auto tx = Service->Store().Begin();
        const auto records = backend::ReadUserData(tx, PlayerId, backend::UserDataKind::ReadOnly,
                                                   std::vector<std::string>{"VisualCustomisationState"}, true);
        const auto found = records.find("VisualCustomisationState");
        return found != records.end() ? engine::ParseJson(found->second.Value) : engine::Json::object();
    }

    // Presses the store slot that offers the item; the price the slot shows.
    std::int32_t PressOffer(StoreView& view, const std::string& itemId) {
        for (int i = 0; i < view.VisualCustomisationItemSlots(); ++i) {
            VisualCustomisationStoreItemWidget* slot = view.Slot(i);
            if (slot->ItemId() != itemId) continue;
            const auto& parameters = slot->_itemValueText->Parameters();
            slot->Button()->onClick.Invoke();
            // A slot whose text has no parameters gives -1, which then fails the comparison with
            // the dialog's price.
            return parameters != nullptr && !parameters->empty() ? static_cast<std::int32_t>((*parameters)[0]) : -1;
        }
        ADD_FAILURE() << "no store slot offers " << itemId;
        return -1;
    }

    engine::AssetSystem mAssets;
    ResourceManager Resources;
    engine::TemporaryFolder mFolder;
    RoutineHost* mHost = nullptr;
    std::unique_ptr<ScriptedDriverInputBinding> mDriver;
    // Members are destroyed in reverse order, so this storage outlives mGhostFiles, which was
    // given a pointer to it, and mFolder outlives both.
    std::unique_ptr<engine::PersistentData> mFiles;
    std::unique_ptr<GhostFileService> mGhostFiles;
};

// The whole number written right after `label` in `line`; -1 when absent.
std::int32_t NumberAfter(const std::string& line, const std::string& label) {
    // For "EC 1350 +50" and the label " +", reading starts at the 5 and builds 5, then 50. A label
    // with no digit straight after it gives -1 just like a missing label, so a real 0 can be told
    // from no number.
    const std::size_t at = line.find(label);
    if (at == std::string::npos) return -1;
    std::size_t end = at + label.size();
    std::int32_t value = 0;
    bool digits = false;
    for (; end < line.size() && line[end] >= '0' && line[end] <= '9'; ++end, digits = true) value = value * 10 + (line[end] - '0');
    return digits ? value : -1;
}

// What the reward summary showed of premium currency: what the run earned
// ("EC <balance> +<earned>") and the level-up bonus; -1 when it showed no summary.
std::int32_t EarnedCurrency(const HeadlessPostRaceResult& result) {
    for (const std::string& line : result.Lines) {
        if (line.rfind("reward summary:", 0) != 0) continue;
        // The search for " +" starts at the currency's own part of the line, so a plus sign
        // belonging to an earlier figure isn't picked up.
        const std::size_t ec = line.find("EC ");
        if (ec == std::string::npos) continue;
        const std::int32_t earned = NumberAfter(line.substr(ec), " +");
        if (earned < 0) continue;
        // A missing bonus comes back as -1 and is raised to 0. An earned 20 with a bonus of 50
        // gives 70, and without a bonus stays 20.
        return earned + std::max(0, NumberAfter(line, "level-up bonus "));
    }
    return -1;
}

TEST_F(GarageSessionTest, WhatARaceEarnsBuysACarAndAPaintThatTheNextRaceWears) {
    // Just enough for both offers once the races have paid out.
    SetBalance(1300);

    // The first tier's tracks, one lap each, until a level is reached and paid for.
    std::int32_t earned = 0;
    // Both balances are checked after every lap, including one that pays nothing, and the loop
    // ends with the first lap that pays.
    for (const std::string& trackId : Title->FindTier("usa_easy")->Tracks()) {
        const HeadlessPostRaceResult result = RaceCampaignLap(trackId);
        ASSERT_EQ(result.Status, ResultClaim::ResultStatus::Complete) << ::testing::PrintToString(result.Lines);
        const std::int32_t paid = EarnedCurrency(result);
        ASSERT_GE(paid, 0) << ::testing::PrintToString(result.Lines);
        earned += paid;
        EXPECT_EQ(ServiceBalance(), 1300 + earned) << trackId;
        EXPECT_EQ(Player->GetCurrencyBalance("EC"), 1300 + earned) << trackId;
        if (earned > 0) break;
    }
    // The starting 1300 would cover both offers by itself, so without this check the test could
    // pass with races that never pay.
    ASSERT_GT(earned, 0);

    // The store: the car, then the paint, each through the purchase dialog.
    StoreController store;
    store.Services = &Services;
    store._purchaseItemConfirmDialogTransition.ToController = &PurchaseDialog;
    // The qualified name reaches the base class's ToController. Code that holds the transition as
    // a UITransitionProperties reads that one, so both are set.
    store._purchaseItemConfirmDialogTransition.UITransitionProperties::ToController = &PurchaseDialog;
    store._insufficientFundsDialogTransition.ToController = &FundsDialog;
    store._connectivityErrorOverlayController = &Overlay;
    auto& storeView = Instantiate<StoreView>("UI/Store/StoreView");
    Enter(store, storeView);
    std::int64_t balance = 1300 + earned;
    for (const char* offer : {"muscle_bruiser", "paint_silver_metallic"}) {
        const std::int32_t slotPrice = PressOffer(storeView, offer);
        ASSERT_TRUE(store.PendingTransition().has_value()) << offer;
        // The tag tells the purchase dialog from the insufficient funds dialog, which the same
        // press could have asked for.
        ASSERT_EQ(store.PendingTransition()->FocusTag, store._purchaseItemConfirmDialogTransition.FocusTag) << offer;
        const std::int32_t dialogPrice = ConfirmPurchase(store, store._purchaseItemConfirmDialogTransition);
        EXPECT_EQ(dialogPrice, slotPrice) << offer;
        // The purchase is still running when the dialog closes. The view taking input again marks
        // its end, and the balances are compared only after that.
        ASSERT_TRUE(Until([&] { return storeView.Interactable(); })) << offer;
        balance -= dialogPrice;
        EXPECT_EQ(ServiceBalance(), balance) << offer;
        EXPECT_EQ(Player->GetCurrencyBalance("EC"), balance) << offer;
        EXPECT_EQ(ServiceInventoryCount(offer), 1) << offer;
    }
    // The loop shows only that slot, dialog and charge agree with one another. This line pins the
    // actual prices, 1000 for the car and 300 for the paint, which leaves exactly what was earned.
    EXPECT_EQ(balance, 1300 + earned - 1000 - 300);
    EXPECT_TRUE(Overlay.View.ErrorText().empty()) << Overlay.View.ErrorText();
    // Every offer's thumbnail is in the content, and shows once fitted.
    Frames(3);
    for (int i = 0; i < storeView.VisualCustomisationItemSlots(); ++i) {
        // Slots without an item are passed over, so they may lack an image widget.
        if (ImageLoadingWidget* image = storeView.Slot(i)->_imageLoadingWidget.Get(); !storeView.Slot(i)->ItemId().empty()) {
            ASSERT_NE(image, nullptr);
            EXPECT_TRUE(image->HasThumbnail()) << storeView.Slot(i)->ItemId();
        }
    }
    // The log is searched too, so that a warning or error naming a thumbnail fails the test even
    // when the widgets look right.
    for (const engine::LogLine& line : Log.Lines()) {
        EXPECT_FALSE(line.Type != engine::LogType::Info && line.Message.find("_thumbnail") != std::string::npos)
            << line.Message;
    }
    Leave(store);

    // The garage: the bought car is equipped, then the paint goes on it.
    CarCustomisationCarSelectController carSelect;
    carSelect.Services = &Services;
    // The tag is set by hand because the controller is built in code; it is what identifies the
    // pending transition further down.
    carSelect._modifyCarTransition.FocusTag = "Customise";
    // The class is chosen before the screen is entered, so that the car list it shows includes the
    // bought car.
    Menu.CarCustomisationState.SelectedVehicleClassId = "muscle";
    auto& carView = Instantiate<CarCustomisationCarSelectView>("UI/Garage/CarCustomisationCarSelectView");
    Enter(carSelect, carView);
    const auto& cars = carSelect.Vehicles();
    const auto bruiser = std::find_if(cars.begin(), cars.end(), [](const auto* car) { return car->Id == "muscle_bruiser"; });
    ASSERT_NE(bruiser, cars.end());
    // The view selects by position, so the iterator is turned into an index into the controller's
    // own list.
    carView.OnCarSelected(static_cast<int>(bruiser - cars.begin()));
    carView.EquipButton->onClick.Invoke();
    EXPECT_EQ(Player->GetEquippedVehicleForClassId("muscle"), "muscle_bruiser");
    carView.CustomiseButton->onClick.Invoke();
    ASSERT_TRUE(carSelect.PendingTransition().has_value());
    EXPECT_EQ(carSelect.PendingTransition()->FocusTag, "Customise");
    Leave(carSelect);

    CarCustomisationModifyController modify;
    modify.Services = &Services;
    auto& modifyView = Instantiate<CarCustomisationModifyView>("UI/Garage/CarCustomisationModifyView");
    Enter(modify, modifyView);
    // The index computed below counts within the list of the selected category, so the screen must
    // have opened on body paint.
    ASSERT_EQ(modify.SelectedItemCategory(), Category::BodyPaint);
    const auto& paints = modify.CustomisationItems();
    const auto silver =
        std::find_if(paints.begin(), paints.end(), [](const auto* item) { return item->Id == "paint_silver_metallic"; });
    ASSERT_NE(silver, paints.end());
    modify.OnItemSelected(static_cast<int>(silver - paints.begin()));
    modifyView.EquipButton->onClick.Invoke();
    EXPECT_EQ(modify.EquippedItemId(), "paint_silver_metallic");
    Leave(modify);
    // Equipping changes the player's data at once but reaches the service later. Reading the
    // stored look before the sync is done could give the old one.
    ASSERT_TRUE(Until([&] { return !Resolver->PendingVisualCustomisationSync(); }));

    // The service kept the look, the car and paint being the player's now.
    const engine::Json look = ServiceLook();
    EXPECT_EQ(look.at("EquippedVehicleIds").at("muscle"), "muscle_bruiser") << look.dump();
    EXPECT_EQ(look.at("VehicleSetupData").at("muscle_bruiser").at("BodyPaint"), "paint_silver_metallic") << look.dump();

    // The next race's car is the bought one, wearing the paint.
    RaceComponents& race = LoadRace("usa_easy_01");
    Vehicle* car = race.LocalPlayer()->Vehicle.Get();
    ASSERT_NE(car, nullptr);
    ASSERT_NE(car->VehicleSetup(), nullptr);
    // The setup comes from the region's car lookup in LoadRace, so this also shows that equipping
    // for the muscle class decides the car on this track.
    EXPECT_EQ(car->VehicleSetup()->VehicleId(), "muscle_bruiser");
    EXPECT_EQ(car->VehicleSetup()->GetCategoryItemId(Category::BodyPaint), "paint_silver_metallic");
    // Loaded separately to give the expected colour, so the check doesn't rest on a value copied
    // into the test.
    auto paint = mAssets.LoadAssetAsync<PaintAsset>("paint_silver_metallic");
    ASSERT_NE(paint.WaitForCompletion(), nullptr);
    int painted = 0;
    for (engine::MeshRenderer* renderer : car->gameObject()->GetComponentsInChildren<engine::MeshRenderer>(true)) {
        for (const engine::Material& material : renderer->materials()) {
            // Tests for a prefix, so a material whose name goes on after the paint name still
            // counts.
            if (material.name().rfind(VehicleLoader::PrimaryPaintMaterialName, 0) != 0) continue;
            EXPECT_EQ(material.GetColor("_BaseColor"), paint.Result()->PrimaryColor());
            ++painted;
        }
    }
    // Without this, a car with no matching material would pass, since the loop would have compared
    // nothing.
    EXPECT_GT(painted, 0);
    paint.Release();
    // Equipping, painting and loading the race must not have cost anything since the last
    // purchase.
    EXPECT_EQ(ServiceBalance(), balance);
}

}  // namespace
}  // namespace kiln::test
